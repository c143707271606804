/* SPDX-License-Identifier: MIT */
/*
 * control_access.h - the kernel half's check of who may open the control
 * device: administrators only (control_access.c says how).
 */
#ifndef MXSIM_CONTROL_ACCESS_H
#define MXSIM_CONTROL_ACCESS_H

/* Prepares the check; DriverEntry calls it first. */
NTSTATUS control_access_init(void);

/* For an IRP_MJ_CREATE: nonzero when its opener is an administrator. */
int control_access_allowed(PIRP irp, PIO_STACK_LOCATION stack);

#endif /* MXSIM_CONTROL_ACCESS_H */

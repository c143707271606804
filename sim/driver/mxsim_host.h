/* SPDX-License-Identifier: MIT */
/*
 * mxsim_host.h - the OS-free half of the driver host: the one model instance
 * and everything the two devices do with it, behind a plain C interface.
 * The kernel half (mxusb_driver.c) turns I/O requests into these calls.
 *
 * None of these functions locks: the caller holds the driver's lock around
 * every call (one lock for the model, the product device and the control
 * device alike). The user-mode host (sim/user) uses them too, on a state it
 * binds with mxsim_host_bind, under its own lock.
 */
#ifndef MXSIM_HOST_H
#define MXSIM_HOST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Results of mxsim_host_control. */
enum MxsimHostStatus {
    MXSIM_HOST_OK = 0,
    MXSIM_HOST_BAD_PARAMETER = 1, /* missing, short or out-of-range input */
    MXSIM_HOST_TOO_SMALL = 2,     /* the output buffer cannot hold the answer */
    MXSIM_HOST_NO_ROOM = 3,       /* report bytes would overflow the model's queue */
    MXSIM_HOST_UNKNOWN = 4        /* not a control code */
};

/* Resets the model as at driver start (plugged in, defaults), the request
 * counter and the schedule of timed reports. */
void mxsim_host_init(void);

/* The product device. open returns 0 while unplugged, else 1 and the
 * generation to keep with the handle. */
int mxsim_host_open(uint64_t now_us, uint32_t *generation);
void mxsim_host_close(uint64_t now_us, uint32_t generation);

/* One request on a product handle, arriving at now_us (timed reports that
 * are due by then become pending first): in = the system buffer (TransferHeader for
 * TRANSFER and READ, nothing for GET_INFO and READY), out = the data / output
 * buffer. Returns nonzero on success with *bytes_returned set. */
int mxsim_host_request(uint64_t now_us, uint32_t generation, uint32_t code,
                       void *in, uint32_t in_len, void *out, uint32_t out_len,
                       uint32_t *bytes_returned);
/* The same for a host that can write the caller's header (in_writable
 * nonzero: the model may answer busy), as the user-mode host can. */
int mxsim_host_request_local(uint64_t now_us, uint32_t generation, uint32_t code,
                             void *in, uint32_t in_len, int in_writable, void *out,
                             uint32_t out_len, uint32_t *bytes_returned);

/* 1 while the unit is plugged in, else 0. */
int mxsim_host_present(void);

/* One request on the control device (METHOD_BUFFERED: `buffer` holds in_len
 * input bytes and receives the output, out_len bytes at most), arriving at
 * now_us. Returns a MxsimHostStatus; *information = output bytes written (0
 * on failure). */
int mxsim_host_control(uint64_t now_us, uint32_t code, void *buffer, uint32_t in_len,
                       uint32_t out_len, uint32_t *information);

#ifdef __cplusplus
}

#include "synth_model.h"
#include "mxsim_control.h"

/* One timed report (MXSIM_IOCTL_REPORT_TIMED), due on the host's clock. */
struct MxsimTimedReport {
    uint64_t due_us;
    uint8_t byte;
    uint8_t reserved[7];
};

/* Everything the host keeps, in one place. Fixed-width fields only, so it
 * has one layout in 32-bit and 64-bit builds: the user-mode host (sim/user)
 * keeps it in a section that processes of both bitnesses share. */
struct MxsimHostState {
    SimModel model;
    uint32_t requests;    /* product requests since mxsim_host_init */
    uint32_t timed_head;  /* timed[timed_head, timed_count) are still to come */
    uint32_t timed_count;
    uint32_t reserved;
    MxsimTimedReport timed[MXSIM_MAX_TIMED];
};

/* Makes every function above act on `state` (NULL: the host's own state,
 * which is what the driver uses). Not itself serialised: a host binds once,
 * before its first call. */
extern "C" void mxsim_host_bind(MxsimHostState *state);
#endif

#endif /* MXSIM_HOST_H */

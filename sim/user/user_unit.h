/* SPDX-License-Identifier: MIT */
/*
 * user_unit.h - the user-mode host of the simulated synthesizer: one
 * simulated unit per desktop session, shared by every process that loads a
 * simulated library (sim\x64\mxusbd64.dll, sim\x86\mxusbd.dll) of either
 * bitness, by `mxsimctl --user` and by tests.
 *
 * The unit is the driver host's state (MxsimHostState: the model, the
 * request counter, the timed reports), acted on by the same code
 * (mxsim_host.h), kept in a named section that every such process maps. A
 * named mutex guards it. What the section holds has one layout in 32-bit and
 * 64-bit builds (fixed-width fields, the layout word first, the size checked
 * at compile time in both), and the section lives while any process holds it:
 * when the last one has gone, the next starts a new unit.
 *
 * Nothing in the section is trusted: every index the code uses is brought
 * back into its array each time the unit is locked, and a section whose
 * layout or size word is wrong is reset. A holder that died (the system
 * releases its mutex and reports WAIT_ABANDONED) may have left the unit torn,
 * so the next holder resets it. No wait is without a bound: a holder that
 * keeps the unit longer than USER_UNIT_LOCK_MS makes the others' requests
 * fail, as a broken device would, until it lets go.
 *
 * Lock order: the unit's mutex before anything a caller takes inside it
 * (device_port_sim.cpp's handle table); nothing that waits runs under it.
 */
#ifndef MXSIM_USER_UNIT_H
#define MXSIM_USER_UNIT_H

#include <windows.h>
#include <stdint.h>

#include "mxsim_host.h"

/* The layout word. A new layout takes new names, so that programs built
 * with different layouts never share a unit. */
#define USER_UNIT_LAYOUT       1u
#define USER_UNIT_SECTION_NAME L"Local\\MorvoxUsbSimulatedUnit.1"
#define USER_UNIT_MUTEX_NAME   L"Local\\MorvoxUsbSimulatedUnit.1.lock"
#define USER_UNIT_LOCK_MS      1000 /* the longest wait for the unit */

struct UserUnitSection {
    uint32_t layout;     /* USER_UNIT_LAYOUT; 0 in a section just made */
    uint32_t size;       /* sizeof(UserUnitSection) */
    uint32_t recoveries; /* resets after a holder died or the words above were wrong */
    uint32_t reserved;
    MxsimHostState host;
};
/* The same number in the i686 and the x86_64 build: both map one section. */
#define USER_UNIT_SECTION_SIZE 1004792u
static_assert(sizeof(UserUnitSection) == USER_UNIT_SECTION_SIZE,
              "the unit's section must have one layout in both bitnesses");

/* Maps the session's unit; with `create`, makes it when no process holds it
 * yet. Idempotent; false (GetLastError says why) when it cannot. */
bool user_unit_attach(bool create);

/* Takes the unit: its state, bound for the mxsim_host_ calls, or NULL (last
 * error ERROR_TIMEOUT or that of a failed attach) when it is not attached or
 * cannot be had within USER_UNIT_LOCK_MS. Every successful lock is followed
 * by user_unit_unlock on the same thread. */
MxsimHostState *user_unit_lock(void);
void user_unit_unlock(void);

/* The unit's clock in microseconds: one clock for every process. */
uint64_t user_unit_now_us(void);

/* Resets a locked unit to its defaults, at the simulated library's default
 * speaking rate. With `stale_handles`, handles open before it fail once, as
 * after the driver host's RESET or an unplug; without, they serve on. */
void user_unit_reset_locked(MxsimHostState *host, bool stale_handles);

/* One control code of mxsim_control.h on the unit, with the buffers and the
 * results of DeviceIoControl on the driver host's control device. */
BOOL user_unit_control(uint32_t code, const void *in, DWORD in_len, void *out, DWORD out_len,
                       DWORD *returned);

/* The section's header words (tests): 0 when not attached. */
uint32_t user_unit_recoveries(void);

#endif /* MXSIM_USER_UNIT_H */

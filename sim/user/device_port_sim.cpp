/* SPDX-License-Identifier: MIT */
/*
 * device_port_sim.cpp - the library's device seam (lib/device_port.h) bound
 * to the session's simulated unit (user_unit.h): what makes the library's
 * own objects into the simulated library.
 *
 * A handle is a value the system never hands out (PORT_HANDLE_BASE + 4 *
 * slot) naming a slot of this process that holds the unit's generation at
 * the open, as a driver keeps it with an open file. Requests reach the model
 * with the caller's TransferHeader in reach, so the unit answers `busy` end
 * to end. The unit being out of reach (a holder that keeps it past the bound)
 * fails a request as a broken device would: the library reconnects.
 *
 * g_slots_lock guards the slots; it is a leaf lock, taken inside the unit's
 * mutex when both are held.
 */
#include "device_port.h"
#include "user_unit.h"

namespace {

const uintptr_t PORT_HANDLE_BASE = 0x4D550000;
const unsigned PORT_SLOTS = 64; /* the library holds at most a few at once */

struct PortSlot {
    bool open;
    uint32_t generation;
};

SRWLOCK g_slots_lock = SRWLOCK_INIT;
PortSlot g_slots[PORT_SLOTS];
unsigned g_next_slot; /* round robin, so a closed handle stays invalid long */

/* The slot of an open handle, or -1 (last error ERROR_INVALID_HANDLE). */
int open_slot(HANDLE device, uint32_t *generation)
{
    const uintptr_t v = (uintptr_t)device;
    int slot = -1;
    AcquireSRWLockShared(&g_slots_lock);
    if (v >= PORT_HANDLE_BASE && v < PORT_HANDLE_BASE + 4 * PORT_SLOTS && (v & 3) == 0 &&
        g_slots[(v - PORT_HANDLE_BASE) / 4].open) {
        slot = (int)((v - PORT_HANDLE_BASE) / 4);
        *generation = g_slots[slot].generation;
    }
    ReleaseSRWLockShared(&g_slots_lock);
    if (slot < 0)
        SetLastError(ERROR_INVALID_HANDLE);
    return slot;
}

} /* namespace */

HANDLE DevicePortOpen(void)
{
    if (!user_unit_attach(true))
        return INVALID_HANDLE_VALUE;
    if (user_unit_lock() == nullptr)
        return INVALID_HANDLE_VALUE;
    const uint64_t now = user_unit_now_us();
    uint32_t generation = 0;
    HANDLE device = INVALID_HANDLE_VALUE;
    DWORD error = ERROR_FILE_NOT_FOUND; /* unplugged: as opening a missing device */
    if (mxsim_host_open(now, &generation)) {
        AcquireSRWLockExclusive(&g_slots_lock);
        for (unsigned k = 0; k < PORT_SLOTS && device == INVALID_HANDLE_VALUE; k++) {
            const unsigned i = (g_next_slot + k) % PORT_SLOTS;
            if (!g_slots[i].open) {
                g_slots[i].open = true;
                g_slots[i].generation = generation;
                g_next_slot = (i + 1) % PORT_SLOTS;
                device = (HANDLE)(PORT_HANDLE_BASE + 4 * i);
            }
        }
        ReleaseSRWLockExclusive(&g_slots_lock);
        if (device == INVALID_HANDLE_VALUE) {
            mxsim_host_close(now, generation);
            error = ERROR_TOO_MANY_OPEN_FILES;
        }
    }
    user_unit_unlock();
    if (device == INVALID_HANDLE_VALUE)
        SetLastError(error);
    return device;
}

BOOL DevicePortRequest(HANDLE device, DWORD code, void *in, DWORD in_len, void *out,
                       DWORD out_len, DWORD *returned)
{
    uint32_t generation = 0, got = 0;
    if (returned)
        *returned = 0;
    if (open_slot(device, &generation) < 0 || user_unit_lock() == nullptr)
        return FALSE;
    const int ok = mxsim_host_request_local(user_unit_now_us(), generation, code, in, in_len, 1,
                                            out, out_len, &got);
    user_unit_unlock();
    if (!ok) {
        SetLastError(ERROR_GEN_FAILURE); /* as the driver's failed request */
        return FALSE;
    }
    if (returned)
        *returned = got;
    return TRUE;
}

BOOL DevicePortClose(HANDLE device)
{
    uint32_t generation = 0;
    const int slot = open_slot(device, &generation);
    if (slot < 0)
        return FALSE;
    AcquireSRWLockExclusive(&g_slots_lock);
    g_slots[slot].open = false;
    ReleaseSRWLockExclusive(&g_slots_lock);
    /* The unit out of reach: the handle is closed all the same; only the
     * unit's count of open handles stays one too high. */
    if (user_unit_lock() != nullptr) {
        mxsim_host_close(user_unit_now_us(), generation);
        user_unit_unlock();
    }
    return TRUE;
}

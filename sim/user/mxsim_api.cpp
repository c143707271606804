/* SPDX-License-Identifier: MIT */
/*
 * mxsim_api.cpp - what the simulated library adds to the access library: the
 * MXSIM_ test API of mxsim.h on the session's unit, and the one line that
 * the first USBMX_OpenSynth of a process writes with OutputDebugString (the
 * .def exports USBMX_OpenSynth as SimOpenSynth, which then calls the
 * library's own).
 */
#include <stddef.h>

#include <atomic>

#include "mxsim.h"
#include "mxusbd.h"
#include "user_unit.h"

// The asserts tie MXSIM_REQUEST to SimLogEntry: same size, and the same offsets for code, data and
// busy. If either struct changes so that these fields move, the build stops.
static_assert(sizeof(MXSIM_REQUEST) == sizeof(SimLogEntry) &&
              offsetof(MXSIM_REQUEST, code) == offsetof(SimLogEntry, code) &&
              offsetof(MXSIM_REQUEST, data) == offsetof(SimLogEntry, data) &&
              offsetof(MXSIM_REQUEST, busy) == offsetof(SimLogEntry, busy),
              "mxsim.h shows the log entries as the model keeps them");
// Makes the numbers published in mxsim.h equal to the model's own, so the header cannot state a
// rate, an input capacity, a reply mode or a log code that the model does not use.
static_assert(MXSIM_DEFAULT_RATE == SIM_DEFAULT_RATE && MXSIM_INPUT_CAPACITY == SIM_INPUT_CAPACITY &&
              MXSIM_REPLIES_WRONG == SIM_REPLIES_WRONG && MXSIM_LOG_OPEN == SIM_LOG_OPEN,
              "mxsim.h states the model's numbers");

namespace {

/* Runs `change` on the unit, its clock moved to now. 1 when the unit was
 * reached, 0 when it is out of reach. */
template <typename Change> int with_unit(Change change)
{
    // The attach creates the section when no process holds it yet. If the attach fails, or the
    // lock times out after USER_UNIT_LOCK_MS, host is null and `change` never runs.
    MxsimHostState *host = user_unit_attach(true) ? user_unit_lock() : nullptr;
    if (host == nullptr)
        return 0;
    const uint64_t now = user_unit_now_us();
    // Advancing the model to now first means texts whose time has passed are already spoken, so a
    // new rate, an unplug or a cleared transcript applies only from this moment on.
    sim_advance(&host->model, now);
    // The change runs under the unit's mutex and gets the same `now` used for the advance, so
    // everything it does happens at one instant of the unit's clock.
    change(host->model, now);
    user_unit_unlock();
    return 1;
}

uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

const char NOTICE_64[] =
    "mxusbd64.dll is the SIMULATED Morvox USB library: no unit is driven (development only, do not ship)\n";
const char NOTICE_32[] =
    "mxusbd.dll is the SIMULATED Morvox USB library: no unit is driven (development only, do not ship)\n";

} /* namespace */

extern "C" int MXUSB_CALL SimOpenSynth(void)
{
    // Only the first exchange sees 0. So each process writes the notice once, even when several
    // threads open at the same time, and every open still reaches the library's own.
    static std::atomic<int> told{0};
    if (told.exchange(1) == 0)
        OutputDebugStringA(sizeof(void *) == 8 ? NOTICE_64 : NOTICE_32);
    return USBMX_OpenSynth();
}

extern "C" int MXSIM_CALL MXSIM_Reset(void)
{
    MxsimHostState *host = user_unit_attach(true) ? user_unit_lock() : nullptr;
    if (host == nullptr)
        return 0;
    // Passing false keeps the generation, so the library's open handle keeps serving after the
    // reset. The reset sets the default rate from the clock itself.
    user_unit_reset_locked(host, false);
    user_unit_unlock();
    return 1;
}

extern "C" int MXSIM_CALL MXSIM_Unplug(void)
{
    return with_unit([](SimModel &m, uint64_t) { sim_unplug(&m); });
}

extern "C" int MXSIM_CALL MXSIM_Replug(void)
{
    return with_unit([](SimModel &m, uint64_t) { sim_replug(&m); });
}

extern "C" int MXSIM_CALL MXSIM_FailNext(int requests)
{
    // A negative count returns 0 without touching the unit. A count of 0 still reaches the unit,
    // where it replaces any count still pending.
    return requests >= 0 && with_unit([=](SimModel &m, uint64_t) { m.fail_next = (uint32_t)requests; });
}

extern "C" int MXSIM_CALL MXSIM_BusyNext(int transfers)
{
    return transfers >= 0 && with_unit([=](SimModel &m, uint64_t) { m.busy_next = (uint32_t)transfers; });
}

extern "C" int MXSIM_CALL MXSIM_Report(const unsigned char *bytes, int count)
{
    int taken = 0;
    // Range checks come before the unit is reached, so bad input returns 0 without taking the
    // mutex.
    if (bytes == nullptr || count < 1 || count > MXSIM_MAX_REPORT)
        return 0;
    with_unit([&](SimModel &m, uint64_t) {
        /* Refused whole rather than cut short. */
        if ((taken = (uint32_t)count <= SIM_REPORT_CAPACITY - sim_pending(&m)))
            sim_report(&m, bytes, (uint32_t)count);
    });
    return taken;
}

extern "C" int MXSIM_CALL MXSIM_SetFirmware(int word)
{
    // Only a 16-bit word is taken: 0xFFFF succeeds, 0x10000 returns 0.
    return word >= 0 && word <= 0xFFFF &&
           with_unit([=](SimModel &m, uint64_t) { m.firmware = (uint32_t)word; });
}

extern "C" int MXSIM_CALL MXSIM_SetReady(unsigned int word)
{
    return with_unit([=](SimModel &m, uint64_t) { m.ready_word = word; });
}

extern "C" int MXSIM_CALL MXSIM_SetVersion(const unsigned char *bytes, int count)
{
    if (bytes == nullptr || (count != 6 && count != 8))
        return 0;
    return with_unit([=](SimModel &m, uint64_t) {
        // Bytes 0 to 5 replace the version reply and bytes 6 and 7 the boot monitor's. With 6
        // bytes, the boot reply keeps whatever it held.
        for (int i = 0; i < count; i++)
            (i < 6 ? m.version_reply[i] : m.boot_version_reply[i - 6]) = bytes[i];
    });
}

extern "C" int MXSIM_CALL MXSIM_SetReplies(int mode)
{
    return mode >= SIM_REPLIES_ON && mode <= SIM_REPLIES_WRONG &&
           with_unit([=](SimModel &m, uint64_t) { m.reply_mode = (uint32_t)mode; });
}

extern "C" int MXSIM_CALL MXSIM_SetRate(int chars_per_second)
{
    // A rate of 0 is accepted. The new rate starts at `now`, after the advance above has spoken
    // what was due at the old rate.
    return chars_per_second >= 0 &&
           with_unit([=](SimModel &m, uint64_t now) { sim_set_rate(&m, (uint32_t)chars_per_second, now); });
}

extern "C" int MXSIM_CALL MXSIM_Clear(void)
{
    // The comma operator runs both clears under one lock, so no request can be logged between
    // them.
    return with_unit([](SimModel &m, uint64_t) { sim_clear_log(&m), sim_clear_transcript(&m); });
}

extern "C" int MXSIM_CALL MXSIM_Transcript(char *text, int size)
{
    int length = -1;
    with_unit([&](SimModel &m, uint64_t) {
        // n is what fits with a terminating 0. A 30-byte transcript with size 10 copies 9 bytes
        // and a 0. With size 0 or a null text, nothing is written, but the whole length still
        // comes back, so a first call can size the buffer.
        const uint32_t n = size > 0 && text ? min_u32(m.transcript_length, (uint32_t)size - 1) : 0;
        for (uint32_t i = 0; i < n; i++)
            text[i] = (char)m.transcript[i];
        if (size > 0 && text)
            text[n] = 0;
        // When the unit is out of reach the lambda never runs, and length stays -1.
        length = (int)m.transcript_length;
    });
    return length;
}

extern "C" int MXSIM_CALL MXSIM_ReadLog(int first, MXSIM_REQUEST *entries, int max)
{
    int copied = -1;
    // Bad arguments return 0, not -1, so a caller cannot tell them from an empty read. A null
    // `entries` is allowed only with max 0.
    if (first < 0 || max < 0 || (max > 0 && entries == nullptr))
        return 0;
    with_unit([&](SimModel &m, uint64_t) {
        // With log_count 10, first 8 and max 5, two entries are copied. A first at or past
        // log_count copies none.
        const uint32_t n = (uint32_t)first < m.log_count ? min_u32(m.log_count - first, (uint32_t)max) : 0;
        for (uint32_t i = 0; i < n; i++) {
            const SimLogEntry &e = m.log[first + i];
            MXSIM_REQUEST &r = entries[i];
            r.time_us = e.time_us;
            r.code = e.code;
            r.mode = e.mode;
            r.length = e.length;
            for (uint32_t k = 0; k < sizeof r.data; k++)
                r.data[k] = e.data[k];
            r.ok = e.ok;
            r.busy = e.busy;
            // The reserved bytes are zeroed so the caller's buffer never shows leftovers there.
            r.reserved[0] = r.reserved[1] = 0;
        }
        copied = (int)n;
    });
    return copied;
}

/* SPDX-License-Identifier: MIT */
/*
 * speech_output.cpp - everything the library sends: the speech byte filter,
 * one-byte and block transfers, raw and out-of-band bytes, stop, pause,
 * resume and language selection; in the 32-bit build the WriteQueue's writer
 * side and the WriterThread that drains it.
 *
 * Stop means stop: USBMX_ShutUp counts itself in g_stops before it empties
 * anything or sends the stop byte. Every data transfer carries a StopMark,
 * the count as it was when the transfer was asked for, and makes no further
 * attempt once the count has moved; only a request already on its way to the
 * driver may still arrive after the stop byte. The 32-bit writer thread's
 * bytes come from the WriteQueue that every process shares, so they are
 * marked with the queue's own count of stops (g_shared.queue_stops), which
 * USBMX_ShutUp in any process bumps as it empties the queue.
 */
#include <string.h>

#include "library_state.h"
#include "mxusbd.h"

std::atomic<int32_t> g_last_byte{-1};

/* USBMX_ShutUp calls of this process. */
static std::atomic<uint32_t> g_stops{0};

static StopMark MarkStops(void)
{
    return StopMark{&g_stops, g_stops.load()};
}

/* How long USBMX_SelectLanguage waits for a writer thread to finish with its
 * 0x03 (32-bit build), and its pause between the 0x03 and the command. */
#define LANGUAGE_WAIT_MS  2000
#define LANGUAGE_PAUSE_MS 5

#define BYTE_BUSY_SLEEP_MS        1   /* between busy repeats of a one-byte transfer */
#define BLOCK_BUSY_SLEEP_MS       5   /* between busy repeats of a block's chunk */
#define IMMEDIATE_FAILED_PAUSE_MS 10  /* after a failed out-of-band byte and its reconnect */
#define WRITER_WAIT_MS            100 /* the WriterThread's longest wait for its wake event */

/* The 32-bit WriterThread gives up on a byte still busy after this many
 * repeats (11 requests in all); everything else repeats without limit. */
#define FILTERED_BUSY_REPEATS_32 10
#define NO_REPEAT_LIMIT -1

/* How a data transfer ended. */
enum SendOutcome { SEND_FAILED = 0, SEND_TAKEN = 1, SEND_ABANDONED = 2, SEND_STOPPED = 3 };

/* One data transfer of `length` bytes: repeats while the device is busy,
 * sleeping `busy_sleep_ms` between attempts, at most `max_repeats` times
 * (NO_REPEAT_LIMIT = until taken). No attempt is made once `stop` has seen a
 * stop. `check_connected` makes every attempt first look at Connected (the
 * block transfer does). A failed request runs ReconnectDevice. */
static SendOutcome TransferData(const unsigned char *bytes, DWORD length, int max_repeats,
                                DWORD busy_sleep_ms, bool check_connected, StopMark stop)
{
    TransferHeader header;
    header.mode = TRANSFER_DATA;
    header.busy = 0;
    unsigned char data[SYNTH_MAX_TRANSFER];
    memcpy(data, bytes, length);
    DWORD returned = 0;
    for (int repeats = 0;; ++repeats) {
        if (stop.Stopped())
            return SEND_STOPPED;
        /* Repeats reuse the header as the driver left it. */
        if ((check_connected && ReconnectIfClosed()) ||
            !DeviceRequest(IOCTL_SYNTH_TRANSFER, &header, sizeof header, data, length, &returned))
            return SEND_FAILED;
        if (header.busy == 0)
            return SEND_TAKEN;
        if (max_repeats != NO_REPEAT_LIMIT && repeats >= max_repeats)
            return SEND_ABANDONED;
        Sleep(busy_sleep_ms); /* no request is under way here */
    }
}

/* One out-of-band byte; no busy check, no repeat. Returns the request's success. */
static BOOL TransferImmediate(unsigned char b)
{
    TransferHeader header;
    header.mode = TRANSFER_IMMEDIATE;
    header.busy = 0;
    DWORD returned = 0;
    return DeviceRequest(IOCTL_SYNTH_TRANSFER, &header, sizeof header, &b, 1, &returned);
}

int SendFilteredByte(int b, StopMark stop)
{
    if (stop.Stopped())
        return 0; /* a byte held over a stop leaves no trace, not even in the filter */
    b &= 0xFF;
    if (b == SYNTH_STOP_TEXT) {
        EmptyRingsAndHalt();
        g_last_byte.store(-1);
    } else {
        g_shared.index_halted.store(0, std::memory_order_release);
    }
    if (b > SYNTH_HIGHEST_TEXT)
        return 1;
    int last = g_last_byte.load();
    if (b == last && (b == SYNTH_LINE_FEED || b == SYNTH_SPACE || b == SYNTH_FULL_STOP))
        return 1; /* a run of line feeds, spaces or full stops reaches the device as one */
    g_last_byte.store(b);
    if (ReconnectIfClosed())
        return 0;
    unsigned char byte = (unsigned char)b;
#if MX_HAS_WRITE_QUEUE
    /* The WriterThread abandons a byte that stays busy, without reconnecting. */
    SendOutcome outcome = TransferData(&byte, 1, FILTERED_BUSY_REPEATS_32, BYTE_BUSY_SLEEP_MS, false, stop);
#else
    SendOutcome outcome = TransferData(&byte, 1, NO_REPEAT_LIMIT, BYTE_BUSY_SLEEP_MS, false, stop);
#endif
    if (outcome == SEND_STOPPED)
        g_last_byte.store(-1); /* as the stop left it: this byte never went out */
    return outcome == SEND_TAKEN;
}

#if MX_HAS_WRITE_QUEUE
/* Drains the WriteQueue each time it wakes. The quit flag is looked at
 * before every byte, so a close is never held up by a queue that another
 * producer keeps filling (close empties the queue anyway). */
DWORD WINAPI WriterThread(LPVOID arg)
{
    ThreadRun *run = (ThreadRun *)arg;
    HANDLE wake = run->wake; /* set before the thread was started */
    run->started.store(1);
    while (run->quit.load() == 0) {
        WaitForSingleObject(wake, WRITER_WAIT_MS);
        int b;
        uint32_t stops;
        while (run->quit.load() == 0 && (b = GetQueuedByte(&stops)) != -1) {
            SendFilteredByte(b, StopMark{&g_shared.queue_stops, stops});
            if (b == SYNTH_STOP_TEXT)
                g_shared.stop_texts_done.fetch_add(1);
        }
    }
    RetireWakeEvent(run);
    run->stopped.store(1); /* the last thing: unload may now let the image go */
    return 0;
}
#endif

extern "C" int MXUSB_CALL USBMX_WriteByte(int byte)
{
#if MX_HAS_WRITE_QUEUE
    int queued = PutQueuedByte(byte & 0xFF);
    WakeWriter();
    return queued;
#else
    return SendFilteredByte(byte, MarkStops());
#endif
}

extern "C" int MXUSB_CALL USBMX_WriteString(const unsigned char *bytes, int count)
{
    StopMark stop = MarkStops();
    g_last_byte.store(-1);
    g_shared.index_halted.store(0, std::memory_order_release);
    if (count <= 0)
        return 1;
    if (bytes == NULL)
        return 0; /* nothing to read from: send nothing */
    int remaining = count;
    while (remaining > 0) {
        DWORD length = remaining < SYNTH_MAX_TRANSFER ? (DWORD)remaining : SYNTH_MAX_TRANSFER;
        if (TransferData(bytes, length, NO_REPEAT_LIMIT, BLOCK_BUSY_SLEEP_MS, true, stop) != SEND_TAKEN)
            return 0; /* failed or stopped: earlier chunks stay sent */
        bytes += length;
        remaining -= (int)length;
    }
    return 1;
}

extern "C" int MXUSB_CALL USBMX_RawWriteByte(int byte)
{
    StopMark stop = MarkStops();
    g_shared.index_halted.store(0, std::memory_order_release);
    if (ReconnectIfClosed())
        return 0;
    unsigned char b = (unsigned char)byte;
    return TransferData(&b, 1, NO_REPEAT_LIMIT, BYTE_BUSY_SLEEP_MS, false, stop) == SEND_TAKEN;
}

extern "C" void MXUSB_CALL USBMX_RawWriteByteImmediate(int byte)
{
    if (!ReconnectIfClosed() && !TransferImmediate((unsigned char)byte))
        Sleep(IMMEDIATE_FAILED_PAUSE_MS);
}

extern "C" int MXUSB_CALL USBMX_ShutUp(void)
{
    g_stops.fetch_add(1); /* first: no transfer asked for before this call starts from here on */
    EmptyRingsAndStop();
    g_last_byte.store(-1);
    return !ReconnectIfClosed() && TransferImmediate(SYNTH_OOB_STOP);
}

extern "C" int MXUSB_CALL USBMX_PauseSpeech(void)
{
    return USBMX_RawWriteByte(SYNTH_PAUSE);
}

extern "C" int MXUSB_CALL USBMX_ResumeSpeech(void)
{
    return USBMX_RawWriteByte(SYNTH_RESUME);
}

extern "C" void MXUSB_CALL USBMX_SelectLanguage(int language)
{
    if (language < 0 || language >= SYNTH_LANGUAGE_COUNT)
        return;
    StopMark stop = MarkStops();
    const int command[] = {SYNTH_CMD_LEAD, SYNTH_CMD_LANGUAGE, '0' + language};
#if MX_HAS_WRITE_QUEUE
    /* The writer that takes the 0x03 empties the queue: the command goes in
     * only once a writer has finished with the 0x03 (bounded; at once when
     * this process runs no writer), so it is never emptied with it. */
    uint32_t done = g_shared.stop_texts_done.load();
    int queued = PutQueuedByte(SYNTH_STOP_TEXT);
    if (WakeWriter() && queued) {
        for (DWORD start = GetTickCount(); g_shared.stop_texts_done.load() == done && !stop.Stopped() &&
                                           GetTickCount() - start < LANGUAGE_WAIT_MS;)
            Sleep(1);
    }
    Sleep(LANGUAGE_PAUSE_MS);
    for (int b : command)
        if (!stop.Stopped())
            USBMX_WriteByte(b);
#else
    SendFilteredByte(SYNTH_STOP_TEXT, stop);
    Sleep(LANGUAGE_PAUSE_MS);
    for (int b : command)
        SendFilteredByte(b, stop);
#endif
}

/* SPDX-License-Identifier: MIT */
/*
 * index_monitor.cpp - the IndexMonitorThread: takes one received byte per
 * pass, from the library or (after {regindexes}) from the LocalIndexRing,
 * keeps it in the ring for the service operations and shows it in the index
 * line; and its stop at shutdown, after which it calls the library no more.
 */
#include "index_monitor.h"

#include "app_state.h"
#include "mxusb_protocol.h"
#include "mxusbd.h"

/* Held by the monitor while it looks at QuitFlag and takes a byte, so that
 * once StopIndexMonitor has had it after setting QuitFlag, no call into the
 * library is under way and none can begin. */
static SRWLOCK g_monitor_call_lock = SRWLOCK_INIT;

/* Bound of StopIndexMonitor: for a call under way to return, and for the
 * thread to end. */
#define MONITOR_STOP_MS      1000
#define MONITOR_STOP_POLL_MS 1

/* A pass: a wait before the byte is taken, a sleep after it (a paused pass
 * has the wait only), so that at most about 28 bytes a second move. */
#define MONITOR_PASS_WAIT_MS  30
#define MONITOR_PASS_SLEEP_MS 5

/* One byte, or -1, from the LocalIndexRing or the library; false once
 * QuitFlag is set (and then nothing is called). */
static bool TakeIndexValue(int *value)
{
    AcquireSRWLockExclusive(&g_monitor_call_lock);
    bool quit = QuitFlag != 0;
    if (!quit)
        *value = NotifyRegistered ? GetLocalIndex() : USBMX_ReadByte();
    ReleaseSRWLockExclusive(&g_monitor_call_lock);
    return !quit;
}

BOOL StopIndexMonitor(HANDLE monitor)
{
    QuitFlag = 1;
    DWORD start = GetTickCount();
    while (!TryAcquireSRWLockExclusive(&g_monitor_call_lock)) {
        if (GetTickCount() - start >= MONITOR_STOP_MS)
            return FALSE; /* a call has been under way for the whole bound */
        Sleep(MONITOR_STOP_POLL_MS);
    }
    ReleaseSRWLockExclusive(&g_monitor_call_lock);
    DWORD waited = GetTickCount() - start;
    WaitForSingleObject(monitor, waited < MONITOR_STOP_MS ? MONITOR_STOP_MS - waited : 0);
    return TRUE;
}

DWORD WINAPI IndexMonitorThread(LPVOID)
{
    SetIndexDisplayLabel();
    while (!QuitFlag) {
        Sleep(MONITOR_PASS_WAIT_MS);
        if (!MonitorPassMayRun(&MonitorPaused))
            continue;

        int value;
        if (!TakeIndexValue(&value))
            break;
        unsigned int byte = (unsigned int)value & 0xFFu;
        if (byte != SYNTH_NO_BYTE) { /* 0xFF (and -1) stands for no byte */
            if (!NotifyRegistered)
                PutLocalIndex((int32_t)byte);
            if (!DisplaySuppressed)
                ShowIndexByte(byte);
        }
        Sleep(MONITOR_PASS_SLEEP_MS);
    }
    return 0;
}

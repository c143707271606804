/* SPDX-License-Identifier: MIT */
/*
 * index_monitor.h - the IndexMonitorThread, for the main window
 * (main_window.cpp). The state it fills is in app_state.h.
 */
#ifndef MXUAPP_INDEX_MONITOR_H
#define MXUAPP_INDEX_MONITOR_H

#include <windows.h>

/* The thread procedure: sets the text to "Indexes:", then passes until
 * QuitFlag is set (30 ms wait, take one byte unless paused, store and show
 * it, 5 ms sleep); ends with 0. The wait is a plain sleep: the design's
 * MonitorWakeEvent, which nothing ever signalled, is not made. */
DWORD WINAPI IndexMonitorThread(LPVOID unused);

/* Shutdown: sets QuitFlag, waits until no call of the monitor into the
 * library is under way (from then on it makes none), then for the thread to
 * end; at most 1 s in all. Returns TRUE when the library may be closed, FALSE
 * when a call was still under way after 1 s. */
BOOL StopIndexMonitor(HANDLE monitor);

#endif /* MXUAPP_INDEX_MONITOR_H */

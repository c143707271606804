/* SPDX-License-Identifier: MIT */
/*
 * mxsim.h - the test API of the simulated Morvox USB synthesizer.
 *
 * The simulated libraries, sim\x64\mxusbd64.dll and sim\x86\mxusbd.dll, are
 * drop-in copies of the access library: the same 19 USBMX_ functions of
 * mxusbd.h, built from the same sources, with a simulated unit behind them
 * instead of the mxusb driver. Put one beside your program (or first on its
 * DLL search path) and the program runs unchanged, with nothing installed.
 * They also export the MXSIM_ functions below, for your own automated tests:
 * script the unit, then read back what it received.
 *
 * There is no import library for these: MXSIM_Load takes them with
 * GetProcAddress from the access library that your program has already
 * loaded (through its import table, or LoadLibrary before the call). So one
 * build of a test runs against either library, and when MXSIM_Load returns 0
 * the test can say plainly "this is not the simulated library" instead of
 * failing to start.
 *
 *     MXSIM_API sim;
 *     if (!MXSIM_Load(&sim)) { puts("this is not the simulated library"); return 1; }
 *     sim.Unplug();   ...   sim.Replug();
 *
 * The unit: one per desktop session, shared by every process that has a
 * simulated library of either bitness loaded (and by `mxsimctl --user`); it
 * lives while one of them runs, and starts afresh (plugged in, defaults, empty
 * transcript and log) when the first one loads. It speaks in time: a text
 * (the bytes before its 0x0B) takes its length at the speaking rate, and its
 * index byte comes when it has been spoken; 0x0E holds the clock and 0x0F
 * lets it run; USBMX_ShutUp, 0x03 and the out-of-band reset drop what is not
 * yet spoken, whose index byte then never comes. The unit's input holds
 * MXSIM_INPUT_CAPACITY bytes of unspoken text; while it is full, data
 * transfers are answered busy while a text is being spoken (when nothing
 * can make room - the unit paused, or one text longer than the input still
 * without its 0x0B - text that finds no room is dropped). Commands,
 * dictionary and boot data and the service replies take no time. It speaks
 * nothing aloud.
 *
 * Results: 1 for success and 0 for failure unless a function says otherwise;
 * a function fails only when the unit cannot be reached (another process
 * holds it for more than a second) or an argument is out of range. Every
 * function may be called from any thread.
 */
#ifndef MXSIM_H
#define MXSIM_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Calling convention of every MXSIM_ function: __stdcall in 32-bit code, as
 * the USBMX_ functions. */
#define MXSIM_CALL WINAPI

#define MXSIM_DEFAULT_RATE   15   /* characters a second, the unit's talking speed */
#define MXSIM_INPUT_CAPACITY 1024 /* bytes of unspoken text the unit's input holds */

/* Reply modes of the service commands (version bytes, dictionary sum, 'f',
 * ':'); index bytes come in every mode. */
#define MXSIM_REPLIES_ON    0 /* correct replies */
#define MXSIM_REPLIES_OFF   1 /* none */
#define MXSIM_REPLIES_WRONG 2 /* wrong values: sum + 1, each version byte + 1, 'x' for 'f', '?' for ':' */

/* One request the unit received, in arrival order. */
typedef struct MXSIM_REQUEST {
    unsigned long long time_us; /* the unit's clock, microseconds */
    unsigned int code;          /* IOCTL_SYNTH_ control code, or MXSIM_LOG_OPEN / MXSIM_LOG_CLOSE */
    unsigned int mode;          /* the TransferHeader's mode: 0 data, 1 out-of-band, 2 poll, 3 read */
    unsigned int length;        /* data bytes sent (transfer) or delivered (read) */
    unsigned char data[64];     /* the first 64 of them */
    unsigned char ok;           /* 1 = the request succeeded */
    unsigned char busy;         /* 1 = answered busy (the bytes were not taken) */
    unsigned char reserved[2];
} MXSIM_REQUEST;
#define MXSIM_LOG_OPEN  0xFFFF0001u /* the device was opened */
#define MXSIM_LOG_CLOSE 0xFFFF0002u /* a handle was closed */

typedef struct MXSIM_API {
    HMODULE library; /* the simulated library the functions come from */

    /* The whole unit as at start: plugged in, the defaults below, the
     * default rate, empty transcript, log and queues, nothing half said.
     * The library's open handle serves on. */
    int(MXSIM_CALL *Reset)(void);
    /* Unplug: every request fails and the device cannot be opened until
     * Replug; the library's handle stays stale after the replug, so the
     * library reopens the device by itself at its next request. */
    int(MXSIM_CALL *Unplug)(void);
    int(MXSIM_CALL *Replug)(void);
    /* The next `requests` requests (of any kind) fail; 0 cancels. */
    int(MXSIM_CALL *FailNext)(int requests);
    /* The next `transfers` data transfers are answered busy; 0 cancels.
     * (The 32-bit library's writer thread gives a byte up after 10 busy
     * repeats: USBMX_WriteByte bytes then go missing, as with the unit.) */
    int(MXSIM_CALL *BusyNext)(int transfers);
    /* Bytes for the unit to report, read by USBMX_ReadByte after the bytes
     * waiting already (1 to 4096 bytes). */
    int(MXSIM_CALL *Report)(const unsigned char *bytes, int count);
    /* The firmware version word (USBMX_GetFirmwareVersion; default 0x104). */
    int(MXSIM_CALL *SetFirmware)(int word);
    /* The ready word (USBMX_ReadyCheck; default 1). */
    int(MXSIM_CALL *SetReady)(unsigned int word);
    /* The reply to the version query (6 bytes; default 10 32 54 76 05 01),
     * or 8 bytes: then also the boot monitor's 2 (default 07 02). */
    int(MXSIM_CALL *SetVersion)(const unsigned char *bytes, int count);
    /* MXSIM_REPLIES_ON, _OFF or _WRONG (default on). */
    int(MXSIM_CALL *SetReplies)(int mode);
    /* The speaking rate in characters a second (default MXSIM_DEFAULT_RATE);
     * 0 speaks every text the moment its 0x0B arrives. */
    int(MXSIM_CALL *SetRate)(int chars_per_second);
    /* Forgets the transcript and the request log. */
    int(MXSIM_CALL *Clear)(void);
    /* What the unit spoke: each text ended by '\n'; a text that was cut is
     * its spoken part, "[cut]", the part never spoken, '\n'. Copies at most
     * size - 1 bytes and a terminating 0 into `text` (when size > 0) and
     * returns the transcript's whole length; -1 when the unit cannot be
     * reached. */
    int(MXSIM_CALL *Transcript)(char *text, int size);
    /* Copies at most `max` requests of the log, from entry `first` on, into
     * `entries`; returns how many it copied (0 past the end), -1 when the
     * unit cannot be reached. The log keeps the first 8192 requests after a
     * Clear. */
    int(MXSIM_CALL *ReadLog)(int first, MXSIM_REQUEST *entries, int max);
} MXSIM_API;

/* Fills `api` from the access library loaded in this process (mxusbd64.dll
 * in 64-bit code, mxusbd.dll in 32-bit code). Returns 1 when it is the
 * simulated library; 0 when no such library is loaded or it is the shipped
 * one ("this is not the simulated library"). */
static __inline int MXSIM_Load(MXSIM_API *api)
{
#ifdef _WIN64
    HMODULE m = GetModuleHandleA("mxusbd64.dll");
#else
    HMODULE m = GetModuleHandleA("mxusbd.dll");
#endif
    api->library = m;
    if (m == NULL)
        return 0;
    api->Reset = (int(MXSIM_CALL *)(void))(void *)GetProcAddress(m, "MXSIM_Reset");
    api->Unplug = (int(MXSIM_CALL *)(void))(void *)GetProcAddress(m, "MXSIM_Unplug");
    api->Replug = (int(MXSIM_CALL *)(void))(void *)GetProcAddress(m, "MXSIM_Replug");
    api->FailNext = (int(MXSIM_CALL *)(int))(void *)GetProcAddress(m, "MXSIM_FailNext");
    api->BusyNext = (int(MXSIM_CALL *)(int))(void *)GetProcAddress(m, "MXSIM_BusyNext");
    api->Report = (int(MXSIM_CALL *)(const unsigned char *, int))(void *)GetProcAddress(m, "MXSIM_Report");
    api->SetFirmware = (int(MXSIM_CALL *)(int))(void *)GetProcAddress(m, "MXSIM_SetFirmware");
    api->SetReady = (int(MXSIM_CALL *)(unsigned int))(void *)GetProcAddress(m, "MXSIM_SetReady");
    api->SetVersion =
        (int(MXSIM_CALL *)(const unsigned char *, int))(void *)GetProcAddress(m, "MXSIM_SetVersion");
    api->SetReplies = (int(MXSIM_CALL *)(int))(void *)GetProcAddress(m, "MXSIM_SetReplies");
    api->SetRate = (int(MXSIM_CALL *)(int))(void *)GetProcAddress(m, "MXSIM_SetRate");
    api->Clear = (int(MXSIM_CALL *)(void))(void *)GetProcAddress(m, "MXSIM_Clear");
    api->Transcript = (int(MXSIM_CALL *)(char *, int))(void *)GetProcAddress(m, "MXSIM_Transcript");
    api->ReadLog =
        (int(MXSIM_CALL *)(int, MXSIM_REQUEST *, int))(void *)GetProcAddress(m, "MXSIM_ReadLog");
    return api->Reset && api->Unplug && api->Replug && api->FailNext && api->BusyNext &&
           api->Report && api->SetFirmware && api->SetReady && api->SetVersion &&
           api->SetReplies && api->SetRate && api->Clear && api->Transcript && api->ReadLog;
}

#ifdef __cplusplus
}
#endif

#endif /* MXSIM_H */

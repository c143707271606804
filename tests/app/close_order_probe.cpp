/* SPDX-License-Identifier: MIT */
/* close_order_probe.cpp - a stand-in for mxusbd64.dll beside a copy of mxuapp64.exe. Its first
 * USBMX_ReadByte (the index monitor's) closes the main window and stays inside for 600 ms: a
 * USBMX_CloseSynth meanwhile ends the utility with exit code 3, a USBMX_ReadByte after it with 4. */
#include "mxusbd.h"
#include "resource.h"

static volatile LONG g_inside, g_closed, g_reads;

#define MX_IDLE(type, name, params, result) \
    extern "C" __declspec(dllexport) type MXUSB_CALL name params { return result; }
MX_IDLE(int, USBMX_OpenSynth, (void), 1)
MX_IDLE(int, USBMX_CheckWdmStatus, (void), 1)
MX_IDLE(int, USBMX_GetFirmwareVersion, (void), 0x104)
MX_IDLE(int, USBMX_WriteByte, (int), 1)
MX_IDLE(int, USBMX_RawWriteByte, (int), 1)
MX_IDLE(void, USBMX_RawWriteByteImmediate, (int), )
MX_IDLE(int, USBMX_ShutUp, (void), 1)
MX_IDLE(void, USBMX_ResumeIndexes, (int), )
MX_IDLE(int, USBMX_RegisterWindowIndexes, (HWND, UINT), 1)

extern "C" __declspec(dllexport) void MXUSB_CALL USBMX_CloseSynth(void)
{
    g_inside ? ExitProcess(3) : (void)(g_closed = 1);
}

extern "C" __declspec(dllexport) int MXUSB_CALL USBMX_ReadByte(void)
{
    if (g_closed)
        ExitProcess(4);
    if (InterlockedIncrement(&g_reads) == 1) {
        g_inside = 1;
        DWORD pid = 0;
        for (HWND w = NULL; (w = FindWindowExA(NULL, w, IDS_CLASS_NAME, NULL)) != NULL;)
            if (GetWindowThreadProcessId(w, &pid) && pid == GetCurrentProcessId())
                PostMessageA(w, WM_CLOSE, 0, 0);
        Sleep(600);
        g_inside = 0;
    }
    return -1;
}

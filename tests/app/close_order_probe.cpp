/*
 * close_order_probe.cpp - a stand-in for mxusbd64.dll, put beside a copy of
 * mxuapp64.exe, that checks the utility's shutdown order: no call into the
 * library may be under way, or begin, once USBMX_CloseSynth has been called.
 * Its first USBMX_ReadByte (made by the index monitor) closes the main window
 * and stays inside the library for 600 ms, longer than a 300 ms grace for the
 * monitor. A close while a call is under way ends the utility with exit code
 * 3, a call after the close with exit code 4.
 */
#include "mxusbd.h"

static volatile LONG g_inside, g_closed, g_reads;

static void NoCallAfterClose(void)
{
    if (g_closed)
        ExitProcess(4);
}

#define MX_EXPORT extern "C" __declspec(dllexport)
#define MX_IDLE(type, name, params, result) \
    MX_EXPORT type MXUSB_CALL name params { NoCallAfterClose(); return result; }
MX_IDLE(int, USBMX_OpenSynth, (void), 1)
MX_IDLE(int, USBMX_CheckWdmStatus, (void), 1)
MX_IDLE(int, USBMX_GetFirmwareVersion, (void), 0x104)
MX_IDLE(int, USBMX_WriteByte, (int), 1)
MX_IDLE(int, USBMX_RawWriteByte, (int), 1)
MX_IDLE(void, USBMX_RawWriteByteImmediate, (int), )
MX_IDLE(int, USBMX_ShutUp, (void), 1)
MX_IDLE(void, USBMX_ResumeIndexes, (int), )
MX_IDLE(int, USBMX_RegisterWindowIndexes, (HWND, UINT), 1)

MX_EXPORT void MXUSB_CALL USBMX_CloseSynth(void)
{
    if (g_inside)
        ExitProcess(3);
    g_closed = 1;
}

MX_EXPORT int MXUSB_CALL USBMX_ReadByte(void)
{
    NoCallAfterClose();
    if (InterlockedIncrement(&g_reads) == 1) {
        g_inside = 1;
        DWORD pid = 0;
        for (HWND w = NULL; (w = FindWindowExA(NULL, w, "TEST_CLASS", NULL)) != NULL;)
            if (GetWindowThreadProcessId(w, &pid) && pid == GetCurrentProcessId())
                PostMessageA(w, WM_CLOSE, 0, 0);
        Sleep(600);
        g_inside = 0;
    }
    return -1;
}

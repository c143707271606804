/* SPDX-License-Identifier: MIT */
/*
 * device_port_win.cpp - the device seam (device_port.h) bound to the
 * platform: the mxusb driver's device \\.\mxusb-0. The 64-bit library opens
 * it with the wide-character call, the 32-bit library with the narrow one.
 */
#include "device_port.h"
#include "mxusb_protocol.h"

HANDLE DevicePortOpen(void)
{
#if defined(_WIN64)
    return CreateFileW(MXUSB_DEVICE_PATH_W, GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
#else
    return CreateFileA(MXUSB_DEVICE_PATH_A, GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
#endif
}

BOOL DevicePortRequest(HANDLE device, DWORD code, void *in, DWORD in_len, void *out,
                       DWORD out_len, DWORD *returned)
{
    return DeviceIoControl(device, code, in, in_len, out, out_len, returned, NULL);
}

BOOL DevicePortClose(HANDLE device)
{
    return CloseHandle(device);
}

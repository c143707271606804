/* SPDX-License-Identifier: MIT */
/*
 * device_port.h - the library's one seam to its device: the three calls it
 * makes (open, request, close). DeviceChannel (device_channel.cpp) is their
 * only caller; it owns the handles and the reconnect rule.
 *
 * The shipped libraries bind them to the platform (device_port_win.cpp:
 * \\.\mxusb-0 through CreateFileW or CreateFileA, DeviceIoControl and
 * CloseHandle). The simulated libraries bind them to the simulated unit in
 * user mode (sim/user/device_port_sim.cpp). Everything else is the same
 * object code in both.
 */
#ifndef MXUSBD_DEVICE_PORT_H
#define MXUSBD_DEVICE_PORT_H

#include <windows.h>

/* Opens the device for synchronous requests. INVALID_HANDLE_VALUE when it
 * cannot be opened (GetLastError says why). */
HANDLE DevicePortOpen(void);

/* One device I/O control request, as DeviceIoControl without OVERLAPPED:
 * FALSE on failure (GetLastError says why), *returned = output bytes. */
BOOL DevicePortRequest(HANDLE device, DWORD code, void *in, DWORD in_len, void *out,
                       DWORD out_len, DWORD *returned);

/* Closes a handle that DevicePortOpen returned. */
BOOL DevicePortClose(HANDLE device);

#endif /* MXUSBD_DEVICE_PORT_H */

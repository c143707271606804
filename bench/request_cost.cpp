/* SPDX-License-Identifier: MIT */
/*
 * request_cost.cpp - what the library adds to one device request: N calls of
 * USBMX_RawWriteByte against N bare DeviceIoControl calls to the same device,
 * measured side by side in alternating rounds (best round of each counts).
 *
 *   mxbench_request_cost            the in-process simulator: the library's
 *                                   imports patched, the bare calls made
 *                                   through the same patched function
 *   mxbench_request_cost --driver   the driver host (scripts/simdrv.sh up):
 *                                   the library as shipped, the bare calls
 *                                   through the real DeviceIoControl
 *
 * The in-process device answers in about a tenth of a microsecond, so there
 * the ratio shows the library's own fixed cost (the channel lock and the
 * flag stores) against a plain function call; through a device that the
 * system serves, that cost disappears in the request itself.
 */
#include <string.h>

#include "bench_common.h"
#include "inproc_host.h"
#include "mxusb_protocol.h"

typedef int(WINAPI *RawWriteByteFn)(int);
typedef unsigned(WINAPI *ReadyCheckFn)(void);
typedef BOOL(WINAPI *DeviceIoControlFn)(HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, LPOVERLAPPED);
typedef HANDLE(WINAPI *CreateFileWFn)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);

/* Best time per request, in microseconds, of each side. */
static void MeasureSideBySide(RawWriteByteFn raw, DeviceIoControlFn ioctl, HANDLE device, int n, int rounds,
                              bool clear_sim_log, double *lib_us, double *bare_us)
{
    double best_lib = 1e9, best_bare = 1e9;
    for (int round = 0; round < rounds; ++round) {
        /* Alternate which side goes first, so neither gains from warm caches. */
        for (int side = 0; side < 2; ++side) {
            bool library = (side + round) % 2 == 0;
            if (clear_sim_log)
                inproc_clear_log();
            double t0 = BenchSeconds();
            if (library) {
                for (int i = 0; i < n; ++i)
                    raw('a');
            } else {
                for (int i = 0; i < n; ++i) {
                    TransferHeader header = {TRANSFER_DATA, 0};
                    unsigned char byte = 'a';
                    DWORD returned = 0;
                    ioctl(device, IOCTL_SYNTH_TRANSFER, &header, sizeof header, &byte, 1, &returned, NULL);
                }
            }
            double took = BenchSeconds() - t0;
            double &best = library ? best_lib : best_bare;
            if (took < best)
                best = took;
        }
    }
    *lib_us = best_lib / n * 1e6;
    *bare_us = best_bare / n * 1e6;
}

/* The driver host's figure is a row with a goal; the in-process one is a
 * note: there the device costs nothing and the ratio shows only the
 * library's fixed cost against a plain function call. */
static int Report(bool driver, double lib_us, double bare_us, int n, int rounds)
{
    double r = lib_us / bare_us;
    if (driver)
        BenchRow("request cost through the driver host, us (USBMX_RawWriteByte)", BenchFormat("%.1f", lib_us).c_str(),
                 BenchFormat("%.1f bare DeviceIoControl", bare_us).c_str(), BenchFormat("%.3f", r).c_str(), "<= 1.10",
                 r <= 1.10 ? "met" : "NOT MET");
    else
        BenchNote("request cost in process (the device answers at once): USBMX_RawWriteByte %.3f us, bare call "
                  "%.3f us, ratio %.2f (best of %d rounds of %d)",
                  lib_us, bare_us, r, rounds, n);
    return 0;
}

static int InProcess(void)
{
    const int N = 20000, ROUNDS = 9;
    std::wstring dll = BenchLibraryPath();
    HMODULE module = inproc_load_library(dll.c_str());
    if (!module) {
        fprintf(stderr, "cannot load %ls (error %lu)\n", dll.c_str(), GetLastError());
        return 1;
    }
    RawWriteByteFn raw = BenchExport<RawWriteByteFn>(module, "USBMX_RawWriteByte");
    ReadyCheckFn ready = BenchExport<ReadyCheckFn>(module, "USBMX_ReadyCheck");
    if (!raw || !ready)
        return 1;
    ready(); /* the library's channel opens through the simulator */
    DeviceIoControlFn ioctl = (DeviceIoControlFn)inproc_hook("DeviceIoControl");
    HANDLE device = ((CreateFileWFn)inproc_hook("CreateFileW"))(MXUSB_DEVICE_PATH_W, GENERIC_READ | GENERIC_WRITE,
                                                                FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (device == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "cannot open the simulated device\n");
        return 1;
    }
    double lib_us, bare_us;
    MeasureSideBySide(raw, ioctl, device, N, ROUNDS, true, &lib_us, &bare_us);
    FreeLibrary(module);
    return Report(false, lib_us, bare_us, N, ROUNDS);
}

static int ThroughDriver(void)
{
    const int N = 1000, ROUNDS = 5;
    std::wstring dll = BenchLibraryPath();
    HMODULE module = LoadLibraryW(dll.c_str());
    if (!module) {
        fprintf(stderr, "cannot load %ls (error %lu)\n", dll.c_str(), GetLastError());
        return 1;
    }
    RawWriteByteFn raw = BenchExport<RawWriteByteFn>(module, "USBMX_RawWriteByte");
    ReadyCheckFn ready = BenchExport<ReadyCheckFn>(module, "USBMX_ReadyCheck");
    HANDLE device = CreateFileW(MXUSB_DEVICE_PATH_W, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                NULL, OPEN_EXISTING, 0, NULL);
    if (!raw || !ready || device == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "the driver host does not answer (scripts/simdrv.sh up first)\n");
        return 1;
    }
    ready();
    double lib_us, bare_us;
    MeasureSideBySide(raw, DeviceIoControl, device, N, ROUNDS, false, &lib_us, &bare_us);
    CloseHandle(device);
    FreeLibrary(module);
    return Report(true, lib_us, bare_us, N, ROUNDS);
}

int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "--driver") == 0)
        return ThroughDriver();
    return InProcess();
}

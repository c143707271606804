/* SPDX-License-Identifier: MIT */
/*
 * bench_common.cpp - what the benchmarks share (declared in bench_common.h):
 * loading the library and its exports, requests to the driver host's two
 * devices, the Wine process's threads and their kernel CPU clocks read from
 * /proc, and the table's rows, notes and quantiles.
 */
#include "bench_common.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>

#include "mxusb_protocol.h"
#include "mxsim_control.h"

// The library is expected next to this executable: the module path is cut after its last
// separator, then the 64-bit or 32-bit DLL name is added, chosen by pointer size. With no
// separator, npos + 1 wraps to 0 and only the bare name remains.
std::wstring BenchLibraryPath(void)
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(NULL, path, MAX_PATH);
    std::wstring dll(path, n);
    dll.resize(dll.find_last_of(L"\\/") + 1);
    dll += sizeof(void *) == 8 ? L"mxusbd64.dll" : L"mxusbd.dll";
    return dll;
}

bool BenchLoadApi(BenchApi *api)
{
    std::wstring dll = BenchLibraryPath();
    HMODULE m = LoadLibraryW(dll.c_str());
    if (!m) {
        fprintf(stderr, "cannot load %ls (error %lu)\n", dll.c_str(), GetLastError());
        return false;
    }
    api->module = m;
    api->open = BenchExport<decltype(api->open)>(m, "USBMX_OpenSynth");
    api->close = BenchExport<decltype(api->close)>(m, "USBMX_CloseSynth");
    api->write_byte = BenchExport<decltype(api->write_byte)>(m, "USBMX_WriteByte");
    api->write_string = BenchExport<decltype(api->write_string)>(m, "USBMX_WriteString");
    api->shut_up = BenchExport<decltype(api->shut_up)>(m, "USBMX_ShutUp");
    api->read_byte = BenchExport<decltype(api->read_byte)>(m, "USBMX_ReadByte");
    api->halt_indexes = BenchExport<decltype(api->halt_indexes)>(m, "USBMX_HaltIndexes");
    api->resume_indexes = BenchExport<decltype(api->resume_indexes)>(m, "USBMX_ResumeIndexes");
    api->register_window = BenchExport<decltype(api->register_window)>(m, "USBMX_RegisterWindowIndexes");
    // True only when every one of the nine exports resolved. On false after a successful load,
    // api->module still holds the loaded module.
    return api->open && api->close && api->write_byte && api->write_string && api->shut_up && api->read_byte &&
           api->halt_indexes && api->resume_indexes && api->register_window;
}

HANDLE BenchOpenDevice(void)
{
    return CreateFileW(MXUSB_DEVICE_PATH_W, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       NULL, OPEN_EXISTING, 0, NULL);
}

HANDLE BenchOpenDeviceAndLibrary(const BenchApi &api, const char *what)
{
    HANDLE device = BenchOpenDevice();
    // api.open() is called only once the device handle is open. When it fails, the handle is
    // closed here, so the caller gets either both or neither.
    if (device != INVALID_HANDLE_VALUE && api.open())
        return device;
    fprintf(stderr, "%s: cannot open the device\n", what);
    if (device != INVALID_HANDLE_VALUE)
        CloseHandle(device);
    return INVALID_HANDLE_VALUE;
}

bool BenchControl(uint32_t code, const void *in, DWORD in_len, void *out, DWORD out_len, DWORD *returned)
{
    // Opened on the first call and then reused. A failed open leaves it INVALID_HANDLE_VALUE, so
    // the next call tries again.
    static HANDLE control = INVALID_HANDLE_VALUE; /* kept open for the whole run */
    if (control == INVALID_HANDLE_VALUE)
        control = CreateFileW(MXSIM_CONTROL_PATH_W, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING, 0, NULL);
    if (control == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "the driver host does not answer (scripts/simdrv.sh up first)\n");
        return false;
    }
    DWORD got = 0;
    BOOL ok = DeviceIoControl(control, code, const_cast<void *>(in), in_len, out, out_len, &got, NULL);
    // The byte count is passed back even when the request failed.
    if (returned)
        *returned = got;
    return ok != FALSE;
}

bool BenchSpoken(uint32_t *transcript_length, uint32_t *text_length)
{
    MxsimState s;
    DWORD got = 0;
    // The reply counts only when it fills MxsimState exactly and its own size field agrees.
    if (!BenchControl(MXSIM_IOCTL_GET_STATE, NULL, 0, &s, sizeof s, &got) || got != sizeof s ||
        s.size != sizeof s)
        return false;
    *transcript_length = s.transcript_length;
    *text_length = s.text_length;
    return true;
}

uint32_t BenchRequests(void)
{
    MxsimState s;
    DWORD got = 0;
    // A failed request gives 0, which reads the same as a count of zero requests.
    if (!BenchControl(MXSIM_IOCTL_GET_STATE, NULL, 0, &s, sizeof s, &got) || got != sizeof s)
        return 0;
    return s.requests;
}

/* --- the Linux side --- */

static int g_linux_pid;

/* Reads a small /proc file (its size reads as 0, so read to the end). */
static std::string ReadProcFile(const std::string &path)
{
    // Linux paths are reached through the Z: drive, with each slash turned to a backslash.
    std::string dos = "Z:" + path;
    std::replace(dos.begin(), dos.end(), '/', '\\');
    HANDLE f = CreateFileA(dos.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_EXISTING,
                           0, NULL);
    std::string text;
    if (f == INVALID_HANDLE_VALUE)
        return text;
    char buffer[512];
    DWORD got;
    // Read in pieces of 512 bytes until a read returns nothing or fails; a file that cannot be
    // opened gives an empty string.
    while (ReadFile(f, buffer, sizeof buffer, &got, NULL) && got > 0)
        text.append(buffer, got);
    CloseHandle(f);
    return text;
}

bool BenchLinuxPidInit(void)
{
    const char *pid = getenv("MX_BENCH_PID");
    // atoi gives 0 for a value that is not a number, so such a value is refused like a missing
    // variable.
    g_linux_pid = pid ? atoi(pid) : 0;
    if (g_linux_pid <= 0) {
        fprintf(stderr, "MX_BENCH_PID is not set: run this through scripts/bench.sh\n");
        return false;
    }
    /* The command line names this program (under qemu, after the emulator). */
    std::string cmdline = ReadProcFile(BenchFormat("/proc/%d/cmdline", g_linux_pid));
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(NULL, self, MAX_PATH);
    std::string name(self, n);
    name = name.substr(name.find_last_of("\\/") + 1);
    // /proc cmdline separates arguments with zero bytes; std::string::find searches across them,
    // so the name is found in any argument.
    if (cmdline.find(name) == std::string::npos) {
        fprintf(stderr, "Linux process %d is not %s\n", g_linux_pid, name.c_str());
        g_linux_pid = 0;
        return false;
    }
    return true;
}

std::vector<int> BenchTasks(void)
{
    std::vector<int> tids;
    std::string pattern = BenchFormat("Z:\\proc\\%d\\task\\*", g_linux_pid);
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return tids;
    do {
        // Each numeric entry under /proc/<pid>/task is a thread id; "." and ".." give atoi 0 and
        // are skipped.
        int tid = atoi(found.cFileName);
        if (tid > 0)
            tids.push_back(tid);
    } while (FindNextFileA(h, &found));
    FindClose(h);
    // Sorted so that BenchNewTasks can binary_search the earlier list.
    std::sort(tids.begin(), tids.end());
    return tids;
}

std::vector<int> BenchNewTasks(const std::vector<int> &before, const std::vector<int> &after)
{
    std::vector<int> added;
    // before must be sorted, as BenchTasks leaves it; the result keeps the order of after.
    for (int tid : after)
        if (!std::binary_search(before.begin(), before.end(), tid))
            added.push_back(tid);
    return added;
}

int64_t BenchThreadCpuNs(int tid)
{
    std::string text = ReadProcFile(BenchFormat("/proc/%d/task/%d/schedstat", g_linux_pid, tid));
    if (text.empty())
        return -1;
    // schedstat begins with the thread's time on the CPU in nanoseconds, and strtoll reads only
    // that first field. The result is -1 when the file cannot be read.
    return strtoll(text.c_str(), NULL, 10);
}

/* --- results --- */

static std::string FormatV(const char *format, va_list args)
{
    char buffer[1024];
    // Output longer than 1023 characters is cut off by vsnprintf.
    vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

std::string BenchFormat(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = FormatV(format, args);
    va_end(args);
    return s;
}

void BenchRow(const char *measure, const char *library, const char *reference, const char *ratio,
              const char *goal, const char *verdict)
{
    // One tab-separated line per row, with the build placed between the measure and the library
    // value. It is flushed at once, so each row goes out even when stdout is a pipe.
    printf("ROW\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", measure, BenchBuild(), library, reference, ratio, goal, verdict);
    fflush(stdout);
}

void BenchNote(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    printf("NOTE\t%s-bit: %s\n", BenchBuild(), FormatV(format, args).c_str());
    va_end(args);
    fflush(stdout);
}

// values is taken by value, so the sort leaves the caller's vector in its own order.
double BenchQuantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // Example with 10 values: q = 0.5 gives rank 5 (values[4]); q = 0.95 gives 9.5 + 0.999999, so
    // rank 10, the largest. q = 0 gives rank 0, which is raised to 1 below.
    size_t rank = (size_t)(q * (double)values.size() + 0.999999); /* nearest rank, 1-based */
    if (rank < 1)
        rank = 1;
    if (rank > values.size())
        rank = values.size();
    return values[rank - 1];
}

/* SPDX-License-Identifier: MIT */
/*
 * e2e_util.h - what the test programs on Windows share: the driver host's
 * control device, the library beside the program loaded when a test says
 * (so that the test decides when process attach runs), bounded waits,
 * named events between processes, the process's thread count. The end-to-end
 * programs, tests/lib and tests/simlib include it.
 */
#ifndef MXTEST_E2E_UTIL_H
#define MXTEST_E2E_UTIL_H

#include <windows.h>
#include <tlhelp32.h>

#include <stdio.h>

#include <string>
#include <vector>

#include "mxsim_control.h"
#include "mxusb_protocol.h"
#include "mxusbd.h"

namespace e2e {

/* This program's path; a file's path in this program's folder. */
inline std::string self_path()
{
    char path[MAX_PATH];
    return std::string(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
}
inline std::string beside(const std::string &name)
{
    const std::string self = self_path();
    return self.substr(0, self.find_last_of("\\/") + 1) + name;
}

/* One request on \\.\mxsim-control; the success flag. */
inline bool control(uint32_t code, const void *in = nullptr, DWORD in_len = 0,
                    void *out = nullptr, DWORD out_len = 0, DWORD *returned = nullptr)
{
    HANDLE h = CreateFileA(MXSIM_CONTROL_PATH_A, GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD got = 0;
    BOOL ok = DeviceIoControl(h, code, const_cast<void *>(in), in_len, out, out_len, &got, nullptr);
    const DWORD error = GetLastError(); /* for the caller's check to print */
    if (h == INVALID_HANDLE_VALUE)
        printf("e2e: no %s: is the driver host up?\n", MXSIM_CONTROL_PATH_A);
    CloseHandle(h);
    SetLastError(error);
    if (returned)
        *returned = got;
    return ok != FALSE;
}

/* The model's counters; all zero when the request fails. */
inline MxsimState state()
{
    MxsimState s = {};
    control(MXSIM_IOCTL_GET_STATE, nullptr, 0, &s, sizeof(s));
    return s;
}

/* The spoken texts, each ended by '\n' (the buffer holds the whole transcript). */
inline std::string transcript()
{
    std::vector<char> buffer(MXSIM_BLOB_HEADER + SIM_TRANSCRIPT_CAPACITY);
    DWORD got = 0;
    control(MXSIM_IOCTL_GET_TRANSCRIPT, "\0\0\0\0", 4, buffer.data(), (DWORD)buffer.size(), &got);
    return got < MXSIM_BLOB_HEADER ? "" : std::string(&buffer[MXSIM_BLOB_HEADER], got - MXSIM_BLOB_HEADER);
}

/* Polls cond() every step_ms; the ms it took, or -1 after timeout_ms. */
template <typename Cond> long wait_for(Cond cond, DWORD timeout_ms, DWORD step_ms = 5)
{
    for (const DWORD start = GetTickCount();; Sleep(step_ms)) {
        if (cond())
            return (long)(GetTickCount() - start);
        if (GetTickCount() - start > timeout_ms)
            return -1;
    }
}

/* Polls get() every 2 ms until it returns `want` or timeout_ms has passed;
 * the last value got, for the check to print: EXPECT_EQ(want, await(...)). */
template <typename Get, typename T> T await(Get get, T want, DWORD timeout_ms)
{
    T got = get();
    for (const DWORD start = GetTickCount(); !(got == want) && GetTickCount() - start <= timeout_ms; got = get())
        Sleep(2);
    return got;
}

/* The named manual-reset event TAG_name of one run, never closed: a signal
 * made before the other process opens the event is kept. */
inline HANDLE event(const std::string &tag, const std::string &name)
{
    return CreateEventA(nullptr, TRUE, FALSE, ("mx_e2e_" + tag + "_" + name).c_str());
}

/* A child process, "EXE" ARGS (in folder `dir`, else this one's). finish() gives its exit code,
 * or -1 (and kills it) when it has not ended within timeout_ms; so does the destructor. */
struct Child {
    PROCESS_INFORMATION pi = {};
    bool start(const std::string &exe, const std::string &args, BOOL inherit_handles = FALSE, const char *dir = nullptr)
    {
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        std::string line = "\"" + exe + "\" " + args;
        return CreateProcessA(nullptr, &line[0], nullptr, nullptr, inherit_handles, 0, nullptr, dir, &si, &pi);
    }
    long finish(DWORD timeout_ms)
    {
        DWORD code = (DWORD)-1;
        if (!pi.hProcess)
            return -1;
        if (WaitForSingleObject(pi.hProcess, timeout_ms) != WAIT_OBJECT_0 || !GetExitCodeProcess(pi.hProcess, &code))
            TerminateProcess(pi.hProcess, 99), WaitForSingleObject(pi.hProcess, 10000), code = (DWORD)-1;
        CloseHandle(pi.hProcess), CloseHandle(pi.hThread), pi = {};
        return (long)code;
    }
    ~Child() { finish(0); }
};

/* Threads of this process now. */
inline int thread_count()
{
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 t = {sizeof(t), 0, 0, 0, 0, 0, 0};
    int n = 0;
    for (BOOL ok = Thread32First(snap, &t); ok; ok = Thread32Next(snap, &t))
        n += t.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snap);
    return n;
}

/* The library of this bitness from this program's folder, its 19 exports. */
#define E2E_EXPORTS(X) X(OpenSynth) X(CloseSynth) X(CheckWdmStatus) X(GetFirmwareVersion) \
    X(ReadyCheck) X(WriteByte) X(WriteString) X(RawWriteByte) X(RawWriteByteImmediate) X(ShutUp) \
    X(PauseSpeech) X(ResumeSpeech) X(SelectLanguage) X(ReadByte) X(DisableReadByte) \
    X(ForceIndexRead) X(HaltIndexes) X(ResumeIndexes) X(RegisterWindowIndexes)
struct Mxusbd {
    HMODULE module = nullptr;
#define E2E_FIELD(name) decltype(&USBMX_##name) name = nullptr;
    E2E_EXPORTS(E2E_FIELD)

    /* Loads it with `loader` (process attach runs now); false, with the
     * reason printed, when it or an export is missing. */
    bool load(HMODULE (*loader)(const wchar_t *) = [](const wchar_t *path) { return LoadLibraryW(path); })
    {
        wchar_t path[MAX_PATH];
        std::wstring dll(path, GetModuleFileNameW(nullptr, path, MAX_PATH));
        dll = dll.substr(0, dll.find_last_of(L"\\/") + 1) + (sizeof(void *) == 8 ? L"mxusbd64.dll" : L"mxusbd.dll");
        if (!(module = loader(dll.c_str())))
            return printf("e2e: cannot load %ls, error %lu\n", dll.c_str(), GetLastError()), false;
#define E2E_RESOLVE(name) \
    if (!(name = (decltype(name))(void *)GetProcAddress(module, "USBMX_" #name))) \
        return printf("e2e: no export USBMX_" #name "\n"), false;
        E2E_EXPORTS(E2E_RESOLVE)
        return true;
    }
    /* FreeLibrary's result (TRUE with no library loaded). */
    BOOL unload()
    {
        BOOL ok = !module || FreeLibrary(module);
        module = ok ? nullptr : module;
        return ok;
    }
    /* Each byte through USBMX_WriteByte; how many calls returned 1. */
    int write(const std::string &text)
    {
        int ok = 0;
        for (unsigned char c : text)
            ok += WriteByte(c) == 1;
        return ok;
    }
    /* USBMX_ReadByte until a byte comes; -1 after timeout_ms. */
    int read_within(DWORD timeout_ms)
    {
        int b = -1;
        wait_for([&] { return (b = ReadByte()) >= 0; }, timeout_ms);
        return b;
    }
};

} /* namespace e2e */

#endif /* MXTEST_E2E_UTIL_H */

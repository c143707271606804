/* simlib_test.h - what the simulated library's test program shares: bounded
 * waits, a clock, a child process with named events between the two, and
 * the count of the simulated library's debug lines. */
#ifndef SIMLIB_TEST_H
#define SIMLIB_TEST_H

#include <windows.h>

#include <stdlib.h>
#include <string>

namespace simlib {

/* Milliseconds on the performance counter. */
inline double NowMs()
{
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
}

/* Polls cond() every 5 ms; its last answer after timeout_ms. */
template <typename Cond> bool WaitUntil(Cond cond, DWORD timeout_ms)
{
    for (const double start = NowMs(); !cond(); Sleep(5))
        if (NowMs() - start > timeout_ms)
            return cond();
    return true;
}

/* This program's copy in another folder, or another role of it: named
 * manual-reset events "simlib_<tag>_<name>" between the two, never closed (a
 * signal made before the other side opens the event is kept). */
class Child {
public:
    explicit Child(const char *role, std::string tag = "")
        : role_(role), tag_(tag.empty() ? std::to_string(GetCurrentProcessId()) : tag) {}
    ~Child() { Finish(0); }
    bool Start(const std::string &exe)
    {
        std::string line = "\"" + exe + "\" " + role_ + " " + tag_;
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        return !exe.empty() && CreateProcessA(exe.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                                              nullptr, &si, &process_) != FALSE;
    }
    void Signal(const char *name) { SetEvent(Event(name)); }
    bool Await(const char *name, DWORD timeout_ms)
    {
        HANDLE wait[2] = {Event(name), process_.hProcess};
        return WaitForMultipleObjects(process_.hProcess ? 2 : 1, wait, FALSE, timeout_ms) == WAIT_OBJECT_0;
    }
    /* Its exit code; -1, and killed, when it does not end within timeout_ms. */
    long Finish(DWORD timeout_ms)
    {
        DWORD code = (DWORD)-1;
        if (!process_.hProcess)
            return -1;
        if (WaitForSingleObject(process_.hProcess, timeout_ms) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process_.hProcess, &code))
            code = (DWORD)-1;
        Kill();
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
        process_ = {};
        return (long)code;
    }
    void Kill()
    {
        if (process_.hProcess && TerminateProcess(process_.hProcess, 99))
            WaitForSingleObject(process_.hProcess, 10000);
    }

private:
    HANDLE Event(const char *name)
    {
        return CreateEventA(nullptr, TRUE, FALSE, ("simlib_" + tag_ + "_" + name).c_str());
    }
    std::string role_, tag_;
    PROCESS_INFORMATION process_ = {};
};

/* This program, built in the 32-bit tree (MX_SIMLIB_CHILD32, a Unix path
 * under Wine), or "". */
inline std::string Child32Path()
{
    const char *given = getenv("MX_SIMLIB_CHILD32");
    const std::string path = given ? std::string(given[0] == '/' ? "Z:" : "") + given : "";
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES ? path : "";
}

/* This program's own path. */
inline std::string SelfPath()
{
    char path[MAX_PATH];
    return std::string(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
}

/* Debug lines that name the simulated library, counted from main on. */
extern int g_simulated_lines;
void CountDebugLines();

/* The robustness tests' holder: takes the unit, says so, and keeps it. */
int HoldUnit(const std::string &tag);

} // namespace simlib

#endif

/* close_order_test.cpp - the utility's shutdown order, against a stand-in library
 * (close_order_probe.cpp): no library call outlives the close. */
#include <windows.h>

#include <gtest/gtest.h>
#include <string>

TEST(Utility, NoLibraryCallOutlivesTheClose)
{
    char path[MAX_PATH];
    std::string bin(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
    bin.resize(bin.find_last_of('\\') + 1);
    std::string exe = bin + "close-probe\\mxuapp64.exe";
    ASSERT_TRUE(CopyFileA((bin + "mxuapp64.exe").c_str(), exe.c_str(), FALSE)) << "error " << GetLastError();
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(exe.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &pi))
        << "error " << GetLastError();
    DWORD code = 1;
    if (WaitForSingleObject(pi.hProcess, 20000) != WAIT_OBJECT_0)
        TerminateProcess(pi.hProcess, 1);
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(0u, code) << "3: USBMX_CloseSynth while the monitor was inside the library, 4: a call after it, "
                           "1: did not end within 20 s";
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
}

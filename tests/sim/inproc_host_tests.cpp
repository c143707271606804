/* SPDX-License-Identifier: MIT */
/* inproc_host_tests.cpp - the in-process host's import patching, through inproc_probe.dll:
 * the device path opens fake handles served by the model, failures carry the host's error
 * codes, stale and closed handles fail, everything else reaches Windows. */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "inproc_host.h"
#include "mxusb_protocol.h"

namespace {

// The probe DLL's four exports, looked up after the DLL is loaded through inproc_load_library.
// Each one makes a single kernel32 call through the DLL's own import table, so every call here
// goes through the host's patching.
HANDLE (*open_w)(const wchar_t *);
HANDLE (*open_a)(const char *);
BOOL (*probe_ioctl)(HANDLE, DWORD, void *, DWORD, void *, DWORD, DWORD *);
BOOL (*close)(HANDLE);

// Passes a TransferHeader of `mode` with busy 0 as the input and `data` as the output buffer. When
// `busy` is given, it receives the header's busy word after the call, so the test can see whether
// the model wrote into the caller's header. The BOOL result is returned either way.
BOOL ioctl(HANDLE h, uint32_t code, uint32_t mode, const char *data, DWORD len, uint32_t *busy = nullptr)
{
    TransferHeader header = {mode, 0};
    DWORD returned = 0;
    BOOL ok = probe_ioctl(h, code, &header, sizeof header, (void *)data, len, &returned);
    return busy ? (*busy = header.busy, ok) : ok;
}

// Folds the result and the host's error code into one value, so a single EXPECT_EQ checks both.
DWORD error_of(BOOL ok) { return ok ? 0 : GetLastError(); }

TEST(InprocHost, PatchedImportsServeTheDeviceAndPassTheRestThrough)
{
    wchar_t path[MAX_PATH];
    // The wstring takes the length GetModuleFileNameW returns. The DLL path is everything up to
    // and including the last slash or backslash, followed by inproc_probe.dll.
    std::wstring dll(path, GetModuleFileNameW(nullptr, path, MAX_PATH)); /* beside this program */
    HMODULE probe = inproc_load_library((dll.substr(0, dll.find_last_of(L"\\/") + 1) + L"inproc_probe.dll").c_str());
    ASSERT_NE(probe, nullptr) << "error " << GetLastError();
    open_w = (decltype(open_w))(void *)GetProcAddress(probe, "probe_open_w");
    open_a = (decltype(open_a))(void *)GetProcAddress(probe, "probe_open_a");
    probe_ioctl = (decltype(probe_ioctl))(void *)GetProcAddress(probe, "probe_ioctl");
    close = (decltype(close))(void *)GetProcAddress(probe, "probe_close");
    ASSERT_TRUE(open_w && open_a && probe_ioctl && close) << "inproc_probe.dll lacks an export";
    EXPECT_FALSE(inproc_patch_module(GetModuleHandleW(L"ntdll.dll"))) << "it imports none of the calls";
    // Resetting first means the count of two checked below covers only the opens made here.
    inproc_reset();
    HANDLE w = open_w(L"\\\\.\\MXUSB-0"), a = open_a(MXUSB_DEVICE_PATH_A);
    ASSERT_EQ(2u, inproc_open_handles());
    ASSERT_NE(w, a);
    EXPECT_EQ(open_w(L"\\\\.\\mxusb-01"), INVALID_HANDLE_VALUE) << "a near miss goes to the real CreateFileW";

    uint32_t busy = 7;
    // Only the transfer on w is answered busy. The busy answer takes no data, so two sends of the
    // same 0x0B-ended text leave one text spoken.
    inproc_busy_next(1);
    EXPECT_EQ(error_of(ioctl(w, IOCTL_SYNTH_TRANSFER, TRANSFER_DATA, "hi\x0b", 3, &busy)), 0u);
    EXPECT_EQ(busy, 1u) << "busy written into the caller's header";
    EXPECT_EQ(error_of(ioctl(a, IOCTL_SYNTH_TRANSFER, TRANSFER_DATA, "hi\x0b", 3, &busy)), 0u);
    EXPECT_EQ(busy, 0u);
    EXPECT_EQ(inproc_model()->texts_spoken, 1u);

    // The sequence runs in four steps. An injected failure comes back as ERROR_GEN_FAILURE. An
    // open while unplugged fails with ERROR_FILE_NOT_FOUND. After the replug, w still belongs to
    // the earlier plug, so its transfer fails, yet it closes without error.
    inproc_fail_next(1);
    EXPECT_EQ(error_of(ioctl(w, IOCTL_SYNTH_READY, 0, nullptr, 0)), (DWORD)ERROR_GEN_FAILURE);
    inproc_unplug();
    EXPECT_EQ(error_of(open_a(MXUSB_DEVICE_PATH_A) != INVALID_HANDLE_VALUE), (DWORD)ERROR_FILE_NOT_FOUND);
    inproc_replug();
    EXPECT_EQ(error_of(ioctl(w, IOCTL_SYNTH_TRANSFER, TRANSFER_DATA, "x", 1)), (DWORD)ERROR_GEN_FAILURE) << "stale";
    EXPECT_EQ(error_of(close(w)), 0u);
    // Clearing the log here makes the log_count check below count only the requests on bad
    // handles.
    inproc_clear_log();
    // The closed handle, a null handle and INVALID_HANDLE_VALUE all get the same error.
    for (HANDLE bad : {w, (HANDLE) nullptr, INVALID_HANDLE_VALUE})
        EXPECT_EQ(error_of(ioctl(bad, IOCTL_SYNTH_TRANSFER, TRANSFER_DATA, "x", 1)), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(error_of(close(w)), (DWORD)ERROR_INVALID_HANDLE) << "closed twice";
    EXPECT_EQ(inproc_model()->log_count, 0u) << "requests on no device are not logged";
    inproc_reset();
    EXPECT_EQ(error_of(close(a)), 0u) << "a handle from before a reset still closes";
    // Both the model's count and the host's count must be zero.
    EXPECT_EQ(inproc_model()->open_handles + inproc_open_handles(), 0u);

    HANDLE event /* a real handle: the product's codes refused, the real CloseHandle */ = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    // The event is a handle the host did not open. The device code is refused on it, and closing
    // it goes to the real CloseHandle.
    EXPECT_EQ(error_of(ioctl(event, IOCTL_SYNTH_READY, 0, nullptr, 0)), (DWORD)ERROR_INVALID_HANDLE);
    EXPECT_EQ(error_of(close(event)), 0u);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED) << "not closed";
    FreeLibrary(probe);
}

} /* namespace */

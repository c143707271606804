/* SPDX-License-Identifier: MIT */
/* mx_test_support.h - what the library tests share: the shipped DLL through
 * the in-process simulator, its `.shared` section, the request log. Its
 * exports, bounded waits and the thread count are tests/e2e/e2e_util.h's. */
#ifndef MXTEST_MX_TEST_SUPPORT_H
#define MXTEST_MX_TEST_SUPPORT_H

#include <windows.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mxusbd.h"
#include "mxusb_protocol.h"
#include "inproc_host.h"
#include "rings.h"
#include "e2e_util.h"

#define MX_IS_32BIT (sizeof(void *) == 4)

/* The simulator's request log; counts (mode -1 = any); bytes the device took in a mode. */
std::vector<SimLogEntry> MxLog(void);
int MxCountRequests(uint32_t code, int mode);
std::string MxSent(uint32_t mode = TRANSFER_DATA);

/* Runs `action` inside each device request before it is answered (it may hold it). */
void MxOnRequest(std::function<void(DWORD code, uint32_t mode)> action);
/* Runs `body` in a thread and waits at most timeout_ms for it: the ms it took,
 * or (not returned) the ms waited, which is more than timeout_ms. */
DWORD MxCallMs(DWORD timeout_ms, std::function<void()> body);

/* Each test loads a fresh copy of the library against a fresh simulator. */
class LibTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    /* USBMX_WriteByte each byte; wait until the device took `expect_sent` in all. */
    void WriteAndWait(const std::string &bytes, size_t expect_sent);
    std::vector<int> ReadAll(size_t want, DWORD timeout_ms = 3000); /* USBMX_ReadByte until `want` */
    void FillRing(int count, int (*value)(int)); /* slots 0..count-1, under the ring lock */

    e2e::Mxusbd mx;
    MxSharedSection *shared = NULL;
};

/* A test that starts with USBMX_OpenSynth done. */
class OpenLibTest : public LibTest {
protected:
    void SetUp() override
    {
        LibTest::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(1, mx.OpenSynth());
    }
};

#endif /* MXTEST_MX_TEST_SUPPORT_H */

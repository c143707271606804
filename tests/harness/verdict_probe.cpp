/* SPDX-License-Identifier: MIT */
/* verdict_probe.cpp - a GoogleTest program that ends the ways a broken test
 * program can end, so that the harness's verdict on each is tested:
 *
 *   verdict_probe pass           two tests pass                   -> exit 0
 *   verdict_probe crash          a library-style thread writes
 *                                through a null pointer mid-test  -> fails
 *   verdict_probe vanish         the process exits 0 mid-test,
 *                                before the summary               -> fails
 *   verdict_probe crash-at-exit  all tests pass, then a crash
 *                                after the summary                -> fails
 *
 * Each mode prints "verdict_probe: MODE" first, so that the check can tell a
 * probe that ran from one that never started. */
#include <windows.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <thread>

static std::string g_mode;

static void WriteThroughNull(void)
{
    *(volatile int *)(uintptr_t)8 = 1;
}

TEST(VerdictProbe, First)
{
    if (g_mode == "crash") {
        std::thread worker([] { Sleep(50); WriteThroughNull(); });
        worker.join();
    }
    if (g_mode == "vanish")
        ExitProcess(0);
    SUCCEED();
}

TEST(VerdictProbe, Second)
{
    SUCCEED();
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    g_mode = argc > 1 ? argv[1] : "pass";
    printf("verdict_probe: %s\n", g_mode.c_str());
    fflush(stdout);
    if (g_mode == "crash-at-exit")
        atexit(WriteThroughNull);
    return RUN_ALL_TESTS();
}

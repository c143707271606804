/* SPDX-License-Identifier: MIT */
/* close_order_test.cpp - the utility's shutdown order, against a stand-in library
 * (close_order_probe.cpp): no library call outlives the close. */
#include <gtest/gtest.h>

#include "e2e_util.h"

TEST(Utility, NoLibraryCallOutlivesTheClose)
{
    const std::string exe = e2e::beside("close-probe\\mxuapp64.exe");
    ASSERT_TRUE(CopyFileA(e2e::beside("mxuapp64.exe").c_str(), exe.c_str(), FALSE)) << "error " << GetLastError();
    e2e::Child utility;
    ASSERT_TRUE(utility.start(exe, "")) << "error " << GetLastError();
    EXPECT_EQ(0, utility.finish(20000)) << "3: USBMX_CloseSynth while the monitor was inside the library, "
                                           "4: a call after it, -1: did not end within 20 s";
}

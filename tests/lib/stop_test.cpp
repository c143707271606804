/* SPDX-License-Identifier: MIT */
/* stop_test.cpp - USBMX_ShutUp from another thread: nothing asked for before it starts after the stop byte. */
#include "mx_test_support.h"

TEST_F(OpenLibTest, AStopEndsAWriteStringUnderWay)
{
    uint32_t seed = 15; /* 4 transfers in 5 answer busy */
    MxOnRequest([&](DWORD code, uint32_t mode) {
        if (code == IOCTL_SYNTH_TRANSFER && mode == TRANSFER_DATA)
            inproc_busy_next(((seed = seed * 1103515245u + 12345u) >> 16) % 5 != 0);
    });
    std::vector<unsigned char> text(6400, 'a');
    int result = -1, after = -1;
    std::thread speaker([&] { result = mx.WriteString(text.data(), (int)text.size()); });
    Sleep(300);
    EXPECT_EQ(1, mx.ShutUp());
    speaker.join();
    MxOnRequest(nullptr);
    for (const SimLogEntry &e : MxLog()) /* data requests from the stop byte on */
        after += after >= 0 ? e.mode == TRANSFER_DATA : e.mode == TRANSFER_IMMEDIATE && e.data[0] == SYNTH_OOB_STOP;
    EXPECT_EQ(0, result) << "USBMX_WriteString must report that it was stopped";
    EXPECT_TRUE(after >= 0 && after <= 1) << after << " requests after the stop byte (-1: no stop byte)";
    inproc_clear_log();
    EXPECT_EQ(1, mx.WriteString(text.data(), 3)) << "a call after the stop works as always";
    EXPECT_EQ("aaa", MxSent());
}

TEST_F(OpenLibTest, AStopEndsEveryBusyRepeatLoop)
{
    HANDLE stopped = CreateEventW(NULL, TRUE, FALSE, NULL);
    std::atomic<int> attempts{0};
    /* Busy until the stop: the second attempt is held in the driver while the
     * stop is made, and answered busy; any attempt after it would be taken. */
    MxOnRequest([&](DWORD code, uint32_t mode) {
        int n = code == IOCTL_SYNTH_TRANSFER && mode == TRANSFER_DATA ? ++attempts : 0;
        n ? inproc_busy_next(n <= 2) : (void)0;
        n == 2 ? (void)WaitForSingleObject(stopped, 5000) : (void)0;
    });
    struct { const char *name; std::function<int()> call; int stopped_result; char byte; } cases[] = {
        {"USBMX_WriteByte (32-bit: the writer thread's byte)", [&] { return mx.WriteByte('w'); }, MX_IS_32BIT, 'w'},
        {"USBMX_RawWriteByte", [&] { return mx.RawWriteByte('r'); }, 0, 'r'},
        {"USBMX_PauseSpeech", [&] { return mx.PauseSpeech(); }, 0, SYNTH_PAUSE},
        {"USBMX_ResumeSpeech", [&] { return mx.ResumeSpeech(); }, 0, SYNTH_RESUME},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        attempts = 0, ResetEvent(stopped), inproc_clear_log();
        int result = -1;
        std::thread caller([&] { result = c.call(); });
        EXPECT_EQ(2, e2e::await([&] { return attempts.load(); }, 2, 3000)) << "attempts before the stop";
        mx.ShutUp(), SetEvent(stopped), caller.join();
        Sleep(100); /* a writer thread that went on would send now */
        EXPECT_EQ(c.stopped_result, result);
        EXPECT_EQ(2, attempts.load()) << "an attempt started after the stop; sent " << MxSent();
        EXPECT_EQ(1, c.call()) << "a call after the stop works as always";
        EXPECT_EQ(std::string(1, c.byte), e2e::await([] { return MxSent(); }, std::string(1, c.byte), 3000));
    }
    mx.HaltIndexes(0); /* no polls while the hook goes */
    MxOnRequest(nullptr);
    CloseHandle(stopped);
}

/*
 * unit_robustness_test.cpp - the session's unit against what other
 * processes may do to it: keep it, die holding it, leave any words and
 * indices in its section. Uses the unit's internals (user_unit.h) beside the
 * simulated library, which maps the same section.
 */
#include <gtest/gtest.h>

#include <stddef.h>
#include <string.h>

#include <vector>

#include <mxusbd.h>
#include <mxsim.h>

#include "simlib_test.h"
#include "user_unit.h"

namespace simlib {

int g_simulated_lines = 0;

/* OutputDebugString raises an exception that a vectored handler sees first. */
static LONG CALLBACK OnDebugLine(EXCEPTION_POINTERS *e)
{
    const EXCEPTION_RECORD *r = e->ExceptionRecord;
    const char *text = nullptr;
    if (r->ExceptionCode == DBG_PRINTEXCEPTION_C && r->NumberParameters >= 2)
        text = (const char *)r->ExceptionInformation[1];
    else if (r->ExceptionCode == 0x4001000A /* the wide form */ && r->NumberParameters >= 4)
        text = (const char *)r->ExceptionInformation[3];
    g_simulated_lines += text && strstr(text, "SIMULATED") ? 1 : 0;
    return EXCEPTION_CONTINUE_SEARCH;
}

void CountDebugLines()
{
    AddVectoredExceptionHandler(1, OnDebugLine);
}

int HoldUnit(const std::string &tag)
{
    Child parent("--hold-unit", tag);
    if (!user_unit_attach(true) || user_unit_lock() == nullptr)
        return 10;
    parent.Signal("holding");
    Sleep(60000); /* the parent kills it long before */
    return 0;
}

} // namespace simlib

namespace {

UserUnitSection &Section(MxsimHostState *host)
{
    return *(UserUnitSection *)((char *)host - offsetof(UserUnitSection, host));
}

class UnitRobustness : public ::testing::Test {
protected:
    MXSIM_API sim;
    void SetUp() override
    {
        ASSERT_TRUE(MXSIM_Load(&sim)) << "this is not the simulated library";
        ASSERT_TRUE(user_unit_attach(true));
        ASSERT_TRUE(sim.Reset());
        ASSERT_EQ(1, USBMX_OpenSynth());
    }
    void TearDown() override { USBMX_CloseSynth(); }
};

TEST_F(UnitRobustness, AHolderDelaysOthersBoundedlyAndOneKilledBlocksNobody)
{
    ASSERT_TRUE(sim.SetFirmware(0x999));
    ASSERT_EQ(0x999, USBMX_GetFirmwareVersion());
    const uint32_t recoveries = user_unit_recoveries();
    simlib::Child holder("--hold-unit");
    ASSERT_TRUE(holder.Start(simlib::SelfPath()));
    ASSERT_TRUE(holder.Await("holding", 60000)) << "the holder did not take the unit";

    /* The request, its reconnect's close and open: each waits its bound. */
    const double start = simlib::NowMs();
    EXPECT_EQ(-1, USBMX_GetFirmwareVersion()) << "a request went through a held unit";
    EXPECT_LT(simlib::NowMs() - start, 3 * USER_UNIT_LOCK_MS + 1000) << "ms a request waited";

    holder.Kill(); /* inside the unit */
    int version = -1;
    EXPECT_TRUE(simlib::WaitUntil([&] { return (version = USBMX_GetFirmwareVersion()) != -1; }, 3000))
        << "the unit stays blocked after its holder died";
    EXPECT_EQ(0x104, version) << "the unit the dead holder left was not reset";
    EXPECT_EQ(recoveries + 1, user_unit_recoveries());
}

/* Words another process may have left in the section, and whether the unit
 * must start afresh because of them. */
const struct {
    const char *what;
    void (*spoil)(UserUnitSection &s);
    bool resets;
} kSpoiled[] = {
    {"layout word", [](UserUnitSection &s) { s.layout = 0xDEADBEEF; }, true},
    {"size word", [](UserUnitSection &s) { s.size = 12; }, true},
    {"report queue", [](UserUnitSection &s) { s.host.model.report_head = 0xFFFFFFF0, s.host.model.report_count = 0x7FFFFFFF; }, false},
    {"text length", [](UserUnitSection &s) { s.host.model.text_length = 0x100000; }, false},
    {"read arguments", [](UserUnitSection &s) { s.host.model.parse_state = 3, s.host.model.read_args = 0x10000000; }, false},
    {"log count", [](UserUnitSection &s) { s.host.model.log_count = 0xFFFFFFF0; }, false},
    {"transcript length", [](UserUnitSection &s) { s.host.model.transcript_length = 0x80000000; }, false},
    {"timed reports", [](UserUnitSection &s) { s.host.timed_head = 5, s.host.timed_count = 0xFFFFFFFF; }, false},
};

TEST_F(UnitRobustness, WhateverTheSectionHoldsTheUnitServesOn)
{
    for (const auto &spoiled : kSpoiled) {
        SCOPED_TRACE(spoiled.what);
        ASSERT_TRUE(sim.Reset());
        const uint32_t recoveries = user_unit_recoveries();
        MxsimHostState *host = user_unit_lock();
        ASSERT_TRUE(host != nullptr);
        spoiled.spoil(Section(host));
        user_unit_unlock();

        /* Everything that reads the section: the library's requests and its
         * reader, the test API, the control codes. */
        ASSERT_TRUE(sim.SetRate(0));
        const unsigned char mark = 0x42;
        sim.Report(&mark, 1); /* refused when the queue is full */
        USBMX_ResumeIndexes(0);
        for (unsigned char c : std::string("Serves on.\x0b"))
            USBMX_WriteByte(c);
        Sleep(100); /* the reader's polls and reads */
        char text[256];
        EXPECT_GE(sim.Transcript(text, sizeof text), 0);
        MXSIM_REQUEST log[4];
        EXPECT_GE(sim.ReadLog(0, log, 4), 0);
        std::vector<uint8_t> out(8192);
        DWORD got = 0;
        for (uint32_t code : {MXSIM_IOCTL_GET_STATE, MXSIM_IOCTL_GET_LOG, MXSIM_IOCTL_GET_TRANSCRIPT})
            EXPECT_TRUE(user_unit_control(code, "\0\0\0\0", 4, out.data(), (DWORD)out.size(), &got)) << code;
        EXPECT_TRUE(simlib::WaitUntil([] { return USBMX_GetFirmwareVersion() == 0x104; }, 2000))
            << "the library's requests are not answered";
        EXPECT_EQ(recoveries + (spoiled.resets ? 1 : 0), user_unit_recoveries());
    }
}

} // namespace

/* SPDX-License-Identifier: MIT */
/*
 * simlib_test.cpp - the simulated library beside this program, which links the ordinary import
 * library (both trees; run from bin/simlib): timing as mxsim.h states it, busy answers, two
 * processes of each bitness on one unit, holders that linger or die inside the unit, a spoiled
 * section. The guide's complete test (sdk_simlib) covers unplug, replug, busy and a stop as a
 * developer writes them. Roles: "--child TAG" speaks beside the parent, "--hold TAG" keeps the unit.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <mxusbd.h>
#include <mxsim.h>

#include "e2e_util.h"
#include "user_unit.h"

namespace {

const int kRate = MXSIM_DEFAULT_RATE;

double NowMs()
{
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c), QueryPerformanceFrequency(&f);
    return (double)c.QuadPart * 1000.0 / (double)f.QuadPart;
}

template <typename Cond> bool WaitUntil(Cond cond, DWORD timeout_ms) { return e2e::wait_for(cond, timeout_ms) >= 0; }

/* A child process running `exe role tag`. */
struct Child : e2e::Child {
    std::string tag = std::to_string(GetCurrentProcessId());
    bool Start(std::string exe, const char *role) { return start(exe, std::string(role) + " " + tag); }
};

std::string Child32() /* this program built in the 32-bit tree (a Unix path), or "" */
{
    const std::string path = "Z:" + std::string(getenv("MX_SIMLIB_CHILD32") ? getenv("MX_SIMLIB_CHILD32") : "");
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES ? path : "";
}

void Say(const std::string &text, bool at_once = false)
{
    const std::string bytes = text + '\x0b';
    if (at_once) /* one transfer: nothing of another process comes between */
        USBMX_WriteString((const unsigned char *)bytes.data(), (int)bytes.size());
    else
        for (unsigned char c : bytes)
            USBMX_WriteByte(c);
}

int ReadWithin(DWORD ms)
{
    int b = -1;
    return e2e::wait_for([&] { return (b = USBMX_ReadByte()) != -1; }, ms), b;
}

double SpeakingMs(const std::string &text) { return text.size() * 1000.0 / kRate; }

class SimLib : public ::testing::Test {
protected:
    MXSIM_API sim;
    void SetUp() override
    {
        ASSERT_TRUE(MXSIM_Load(&sim)) << "this is not the simulated library";
        ASSERT_TRUE(sim.Reset() && user_unit_attach(true));
        ASSERT_EQ(1, USBMX_OpenSynth());
    }
    void TearDown() override { USBMX_CloseSynth(); }
    std::string Transcript() { char text[4096] = ""; return sim.Transcript(text, sizeof text), text; }
};

TEST_F(SimLib, AnIndexByteComesOnceItsTextIsSpokenAndAStopCutsWhereTheClockStands)
{
    const std::string short_text = "Spoken in full.", long_text = "This one takes the unit about four seconds to say.";
    double start = NowMs();
    Say(short_text); /* also resumes index collection */
    EXPECT_EQ(1, ReadWithin(SpeakingMs(short_text) + 3000));
    EXPECT_GE(NowMs() - start, SpeakingMs(short_text)) << "ms to the index byte";

    start = NowMs();
    Say(long_text);
    const double said = NowMs();
    Sleep((DWORD)SpeakingMs(long_text) / 3);
    const double stop = NowMs();
    ASSERT_EQ(1, USBMX_ShutUp());
    const double stopped = NowMs();
    USBMX_ResumeIndexes(0); /* an index byte would show */
    EXPECT_EQ(-1, ReadWithin((DWORD)SpeakingMs(long_text))) << "the cut text's index byte";
    const std::string spoken = Transcript();
    const size_t cut = spoken.find("[cut]");
    ASSERT_NE(std::string::npos, cut) << spoken;
    EXPECT_EQ(short_text + "\n" + long_text + "\n", spoken.substr(0, cut) + spoken.substr(cut + 5));
    /* Spoken as far as the clock had run at the stop, give or take a character. */
    const double spoken_chars = (double)(cut - short_text.size() - 1);
    EXPECT_GE(spoken_chars + 1, (stop - said) * kRate / 1000) << spoken;
    EXPECT_LE(spoken_chars - 1, (stopped - start) * kRate / 1000) << spoken;
    Say("Still there.");
    EXPECT_EQ(2, ReadWithin(SpeakingMs("Still there.") + 3000)) << "the unit speaks after a stop";
}

TEST_F(SimLib, BusyAnswersReachTheLibraryAndEveryByteArrivesOnce)
{
    const int busy = sizeof(void *) == 4 ? 10 : 200; /* the 32-bit writer gives a byte up after 10 */
    const std::string text = "Every byte once.";
    ASSERT_TRUE(sim.BusyNext(busy));
    Say(text);
    EXPECT_EQ(1, ReadWithin(SpeakingMs(text) + 3000));
    EXPECT_EQ(text + "\n", Transcript());
    auto busy_answers = [&] { /* the transcripts show every byte arrived once */
        std::vector<MXSIM_REQUEST> log(4096);
        int n = 0;
        for (int i = 0, got = sim.ReadLog(0, log.data(), (int)log.size()); i < got; ++i)
            n += log[i].code == 0x222051 && log[i].mode == 0 && log[i].busy;
        return n;
    };
    EXPECT_EQ(busy, busy_answers());
    if (sizeof(void *) == 4)
        return;
    /* Texts beyond the unit's input: busy while it speaks, until there is room (64-bit: no limit). */
    std::string all;
    ASSERT_TRUE(sim.Clear() && sim.SetRate(400)); /* slower than any writer, so the input fills */
    for (int i = 0; all.size() < MXSIM_INPUT_CAPACITY + 400; ++i)
        Say(std::string(49, (char)('a' + i % 26))), all += std::string(49, (char)('a' + i % 26)) + "\n";
    EXPECT_TRUE(WaitUntil([&] { return Transcript() == all; }, 15000)) << Transcript().size();
    EXPECT_GT(busy_answers(), 0) << "the full input never answered busy";
}

TEST_F(SimLib, TwoProcessesOfEachBitnessShareOneUnit)
{
    Child child;
    if (sizeof(void *) == 4 || Child32().empty())
        GTEST_SKIP() << "the 64-bit run starts the 32-bit tree's copy (MX_SIMLIB_CHILD32)";
    ASSERT_TRUE(child.Start(Child32(), "--child"));
    USBMX_ResumeIndexes(0);
    Say("Said by the parent.", true);
    EXPECT_TRUE(WaitUntil([&] {
        const std::string t = Transcript();
        return t.find("Said by the parent.\n") != t.npos && t.find("Said by the child.\n") != t.npos;
    }, 120000)) << "one transcript for both: " << Transcript();
    const unsigned char mark = 0xEE;
    ASSERT_TRUE(sim.Report(&mark, 1));
    int mine = 0;
    WaitUntil([&] { return (mine += ReadWithin(0) == mark), false; }, 2000);
    const long theirs = child.finish(30000);
    ASSERT_TRUE(theirs == 0 || theirs == 1) << "the child failed: exit " << theirs;
    EXPECT_EQ(1, mine + theirs) << "reads of the reported byte, here " << mine;
}

/* Exit 1 when it read the parent's mark, 0 when it did not. */
int SpeakingChild()
{
    MXSIM_API sim;
    if (!MXSIM_Load(&sim) || USBMX_OpenSynth() != 1)
        return 10;
    Say("Said by the child.", true); /* also resumes index collection */
    int marks = 0; /* the parent reports its mark once both texts are spoken, within 3 s */
    WaitUntil([&] { return (marks += ReadWithin(0) == 0xEE), false; }, 8000);
    return USBMX_CloseSynth(), marks;
}

TEST_F(SimLib, AHolderDelaysOthersBoundedlyAndOneKilledBlocksNobody)
{
    ASSERT_TRUE(sim.SetFirmware(0x999));
    ASSERT_EQ(0x999, USBMX_GetFirmwareVersion());
    const uint32_t recoveries = user_unit_recoveries();
    Child holder;
    ASSERT_TRUE(holder.Start(e2e::self_path(), "--hold"));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(e2e::event(holder.tag, "holding"), 60000));
    const double start = NowMs(); /* the request, its reconnect's close and open each wait */
    EXPECT_EQ(-1, USBMX_GetFirmwareVersion()) << "a request through a held unit";
    EXPECT_LT(NowMs() - start, 3 * USER_UNIT_LOCK_MS + 1000) << "ms a request waited";
    TerminateProcess(holder.pi.hProcess, 99); /* inside the unit */
    int version = -1;
    EXPECT_TRUE(WaitUntil([&] { return (version = USBMX_GetFirmwareVersion()) != -1; }, 3000));
    EXPECT_EQ(0x104, version) << "the unit its holder died in was not reset";
    EXPECT_EQ(recoveries + 1, user_unit_recoveries());
}

/* Words another process may leave in the section; whether the unit then starts afresh. */
const struct {
    const char *what; void (*spoil)(UserUnitSection &s, SimModel &m); bool resets;
} kSpoiled[] = {
    {"layout word", [](UserUnitSection &s, SimModel &) { s.layout = 0xDEADBEEF; }, true},
    {"size word", [](UserUnitSection &s, SimModel &) { s.size = 12; }, true},
    {"report queue", [](UserUnitSection &, SimModel &m) { m.report_head = 0xFFFFFFF0, m.report_count = ~0u; }, false},
    {"text length", [](UserUnitSection &, SimModel &m) { m.text_length = 0x100000; }, false},
    {"read arguments", [](UserUnitSection &, SimModel &m) { m.parse_state = 3, m.read_args = 0x10000000; }, false},
    {"transcript length", [](UserUnitSection &, SimModel &m) { m.transcript_length = 0x80000000; }, false},
    {"timed reports", [](UserUnitSection &s, SimModel &) { s.host.timed_head = 5, s.host.timed_count = ~0u; }, false},
};

TEST_F(SimLib, WhateverTheSectionHoldsTheUnitServesOn)
{
    for (const auto &spoiled : kSpoiled) {
        SCOPED_TRACE(spoiled.what);
        ASSERT_TRUE(sim.Reset() && sim.SetRate(0));
        const uint32_t recoveries = user_unit_recoveries();
        MxsimHostState *host = user_unit_lock();
        ASSERT_TRUE(host != nullptr);
        spoiled.spoil(*(UserUnitSection *)((char *)host - offsetof(UserUnitSection, host)), host->model);
        user_unit_unlock();
        /* What reads the section: the library's requests and reader, the test API, the control codes. */
        sim.Report((const unsigned char *)"\x42", 1);
        Say("Serves on.");
        Sleep(100);
        char text[64];
        MXSIM_REQUEST log[4];
        EXPECT_TRUE(sim.Transcript(text, sizeof text) >= 0 && sim.ReadLog(0, log, 4) >= 0);
        std::vector<uint8_t> out(8192);
        DWORD got = 0;
        for (uint32_t code : {MXSIM_IOCTL_GET_STATE, MXSIM_IOCTL_GET_LOG, MXSIM_IOCTL_GET_TRANSCRIPT})
            EXPECT_TRUE(user_unit_control(code, "\0\0\0\0", 4, out.data(), (DWORD)out.size(), &got)) << code;
        EXPECT_TRUE(WaitUntil([] { return USBMX_GetFirmwareVersion() == 0x104; }, 2000)) << "requests go unanswered";
        EXPECT_EQ(recoveries + (spoiled.resets ? 1 : 0), user_unit_recoveries());
    }
}

} /* namespace */

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc == 3 && !strcmp(argv[1], "--child"))
        return SpeakingChild();
    if (argc == 3 && !strcmp(argv[1], "--hold")) {
        if (!user_unit_attach(true) || user_unit_lock() == nullptr)
            return 10;
        SetEvent(e2e::event(argv[2], "holding"));
        Sleep(60000); /* the parent kills it long before */
        return 0;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

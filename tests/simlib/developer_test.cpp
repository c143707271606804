/*
 * developer_test.cpp - tests written as an application developer writes
 * them against the simulated library: the program links the ordinary import
 * library (mxusbd.h), the simulated DLL sits beside it, and mxsim.h scripts
 * the unit. Built in both trees; run beside bin/simlib's DLL.
 *
 * Also the program's main, and its child roles: "--child TAG" speaks and
 * reads as a second process on the same unit (the 64-bit run starts the
 * 32-bit tree's copy of this program), "--hold-unit TAG" is the robustness
 * tests' holder (unit_robustness_test.cpp).
 */
#include <gtest/gtest.h>

#include <string>

#include <mxusbd.h>
#include <mxsim.h>

#include "simlib_test.h"

namespace {

const int kRate = MXSIM_DEFAULT_RATE;

/* Every byte of a line, then 0x0B: the unit speaks it. */
void Say(const std::string &text)
{
    for (unsigned char c : text)
        USBMX_WriteByte(c);
    USBMX_WriteByte(0x0B);
}

/* The first byte USBMX_ReadByte returns within timeout_ms; -1 if none. */
int ReadWithin(DWORD timeout_ms)
{
    int b = -1;
    simlib::WaitUntil([&] { return (b = USBMX_ReadByte()) != -1; }, timeout_ms);
    return b;
}

/* A whole line and its 0x0B in one transfer: nothing of another process's
 * comes between its bytes. */
void SayAtOnce(const std::string &text)
{
    const std::string bytes = text + '\x0b';
    USBMX_WriteString((const unsigned char *)bytes.data(), (int)bytes.size());
}

/* Milliseconds a text takes at the rate. */
DWORD SpeakingMs(const std::string &text) { return (DWORD)(text.size() * 1000 / kRate); }

class Developer : public ::testing::Test {
protected:
    MXSIM_API sim;
    void SetUp() override
    {
        ASSERT_TRUE(MXSIM_Load(&sim)) << "this is not the simulated library";
        ASSERT_TRUE(sim.Reset());
        ASSERT_EQ(1, USBMX_OpenSynth());
    }
    void TearDown() override { USBMX_CloseSynth(); }
    std::string Transcript()
    {
        char text[4096];
        EXPECT_GE(sim.Transcript(text, sizeof text), 0);
        return text;
    }
};

TEST_F(Developer, UnplugIsReportedAndReplugRecoversByItself)
{
    const std::string first = "Before the unplug.";
    const double start = simlib::NowMs();
    Say(first); /* also resumes index collection */
    ASSERT_EQ(1, ReadWithin(SpeakingMs(first) + 3000)) << "index byte of the first text";
    EXPECT_GE(simlib::NowMs() - start, SpeakingMs(first)) << "an index byte before its text was spoken";

    ASSERT_TRUE(sim.Unplug());
    EXPECT_EQ(0, USBMX_RawWriteByte('x')) << "a request to an unplugged unit";
    EXPECT_EQ(-1, USBMX_GetFirmwareVersion());
    EXPECT_EQ(0, USBMX_CheckWdmStatus());

    ASSERT_TRUE(sim.Replug());
    EXPECT_TRUE(simlib::WaitUntil([] { return USBMX_CheckWdmStatus() == 1; }, 2000))
        << "the library's reader thread did not reopen the device";
    Say("After the replug.");
    EXPECT_EQ(2, ReadWithin(SpeakingMs("After the replug.") + 3000));
    EXPECT_EQ(first + "\nAfter the replug.\n", Transcript());
}

TEST_F(Developer, BusyUnitStillGetsEveryByteOnce)
{
    /* The 32-bit library's writer gives a byte up after 10 busy repeats. */
    const int busy = sizeof(void *) == 4 ? 10 : 200;
    const std::string text = "Every byte once.";
    ASSERT_TRUE(sim.BusyNext(busy));
    Say(text);
    EXPECT_EQ(1, ReadWithin(SpeakingMs(text) + 3000));
    EXPECT_EQ(text + "\n", Transcript());

    int busy_answers = 0, taken = 0;
    MXSIM_REQUEST log[256];
    const int n = sim.ReadLog(0, log, 256);
    for (int i = 0; i < n; ++i) {
        const bool data = log[i].code == 0x222051 && log[i].mode == 0;
        busy_answers += data && log[i].busy;
        taken += data && log[i].ok && !log[i].busy ? (int)log[i].length : 0;
    }
    EXPECT_EQ(busy, busy_answers);
    EXPECT_EQ((int)text.size() + 1, taken) << "bytes the unit took, 0x0B included";
}

TEST_F(Developer, ShutUpCutsALongTextAndItsIndexNeverComes)
{
    const std::string text = "This sentence takes the simulated unit about four seconds to say.";
    const double before_say = simlib::NowMs();
    Say(text);
    const double said = simlib::NowMs();
    Sleep(SpeakingMs(text) / 3);
    const double before_stop = simlib::NowMs();
    ASSERT_EQ(1, USBMX_ShutUp());
    const double stopped = simlib::NowMs();
    USBMX_ResumeIndexes(0); /* collect again: the index byte would show */
    EXPECT_EQ(-1, ReadWithin(SpeakingMs(text) + 1000)) << "the cut text's index byte came";

    const std::string spoken = Transcript();
    const size_t cut = spoken.find("[cut]");
    ASSERT_NE(std::string::npos, cut) << spoken;
    EXPECT_EQ(text + "\n", spoken.substr(0, cut) + spoken.substr(cut + 5));
    /* As much as the time from the text to the stop allows, give or take a character. */
    EXPECT_GE((double)cut + 1, (before_stop - said) * kRate / 1000) << "spoken: " << spoken;
    EXPECT_LE((double)cut - 1, (stopped - before_say) * kRate / 1000) << "spoken: " << spoken;

    Say("Still there.");
    EXPECT_EQ(2, ReadWithin(SpeakingMs("Still there.") + 3000)) << "the unit speaks after a stop";
}

/* The first OpenSynth of a process writes one debug line saying what this is
 * (main counts them: every test here opens). */
TEST_F(Developer, TheDebugLineSaysSimulatedOnce)
{
    ASSERT_EQ(1, USBMX_OpenSynth());
    EXPECT_EQ(1, simlib::g_simulated_lines) << "lines naming the simulated library";
}

/* Two processes, one of each bitness: one unit, one transcript, and a byte
 * the unit reports is read by exactly one of them. */
TEST_F(Developer, TwoProcessesOfEachBitnessShareOneUnit)
{
    if (sizeof(void *) == 4 || simlib::Child32Path().empty())
        GTEST_SKIP() << "the 64-bit run starts the 32-bit tree's copy (MX_SIMLIB_CHILD32)";
    simlib::Child child("--child");
    ASSERT_TRUE(child.Start(simlib::Child32Path())) << simlib::Child32Path();
    ASSERT_TRUE(child.Await("ready", 120000)) << "the child did not open the unit";
    USBMX_ResumeIndexes(0);
    child.Signal("go");
    SayAtOnce("Said by the parent.");
    ASSERT_TRUE(simlib::WaitUntil([&] {
        const std::string t = Transcript();
        return t.find("Said by the parent.\n") != std::string::npos &&
               t.find("Said by the child.\n") != std::string::npos;
    }, 10000)) << "one transcript holds both texts: " << Transcript();

    const unsigned char mark = 0xEE;
    ASSERT_TRUE(sim.Report(&mark, 1));
    int mine = 0;
    simlib::WaitUntil([&] { /* index bytes 1 and 2 may come too */
        for (int b; (b = USBMX_ReadByte()) != -1;)
            mine += b == mark;
        return false;
    }, 2000);
    child.Signal("stop");
    const long theirs = child.Finish(30000);
    ASSERT_TRUE(theirs == 0 || theirs == 1) << "the child failed: exit " << theirs;
    EXPECT_EQ(1, mine + theirs) << "times the reported byte was read (here " << mine << ")";
}

/* The child of the test above: opens the unit, says its line when told, and
 * reads until told to stop. Exit 1: it read the parent's mark, 0: it did not. */
int SpeakingChild(const std::string &tag)
{
    MXSIM_API sim;
    simlib::Child parent("--child", tag);
    if (!MXSIM_Load(&sim) || USBMX_OpenSynth() != 1)
        return 10;
    USBMX_ResumeIndexes(0);
    parent.Signal("ready");
    if (!parent.Await("go", 60000))
        return 11;
    SayAtOnce("Said by the child.");
    int marks = 0;
    while (!parent.Await("stop", 5))
        for (int b; (b = USBMX_ReadByte()) != -1;)
            marks += b == 0xEE;
    USBMX_CloseSynth();
    return marks;
}

} // namespace

int main(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IONBF, 0);
    simlib::CountDebugLines();
    if (argc == 3 && !strcmp(argv[1], "--child"))
        return SpeakingChild(argv[2]);
    if (argc == 3 && !strcmp(argv[1], "--hold-unit"))
        return simlib::HoldUnit(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

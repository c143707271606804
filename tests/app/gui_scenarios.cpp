/* SPDX-License-Identifier: MIT */
/*
 * gui_scenarios.cpp - what a user does with mxuapp64.exe and what must follow.
 * The scenarios, one step to a line: boxes, the bytes the unit receives with
 * the pauses between them, the index line. Played in this order by the runner
 * (gui_harness.cpp); the steps are described in gui_harness.h.
 */
#include "gui_harness.h"

namespace gui {
namespace {

// Window captions passed to Open and Box. A step compares the whole caption, so the doubled spaces
// around the dash must stay exactly as written. kSendText and kSendFile differ only in their final
// word.
const char kSendText[] = "Morvox USB  -  Send Text", kSendFile[] = "Morvox USB  -  Send Text File";
// Caption of the compile dialog. It is opened both in CompileDictionaryDoesNothingVisible and
// after the unit is unplugged.
const char kCompile[] = "Morvox USB  -  Compile User Dictionary";
// Caption of the download dialog. Every download scenario opens it through IDM_DOWNLOAD_DICT.
const char kDownload[] = "Morvox USB  -  Download User Dictionary";
// This caption has a single hyphen and single spaces, unlike the three above, so it cannot be
// built from a shared prefix. Every version box names it explicitly, because the caption differs
// from the main window's.
const char kVersionInfo[] = "Morvox Utility - Version Info";
// Expected in two places: at startup with the unit unplugged (caption "Morvox USB Utility", no
// owner), and in each dialog of EveryDialogRefusesWithTheDriverClosed, where it takes the dialog's
// caption.
const char kDriver[] = "***Error: Morvox USB driver mxusb.sys is not loaded.";
// Always expected with an icon, which the other download boxes in these scenarios do not carry.
const char kDownloaded[] = "Dictionary downloaded successfully.";
// The same text is expected both for wrong replies and for absent replies (replies off). The two
// cases differ only in their timing bounds and in whether 'p' is sent.
const char kCrc[] = "***Error: 16 bit CRC Failed. Dictionary download aborted.";
// Asked after {bootstrap} is typed in Send Text. Bootstrap answers it with IDYES or IDNO through
// Answer.
const char kQuestion[] = "Would you like to download the boot monitor initialization files?";
// Expected both before {bootmonitor} and after {normal}. Either way the unit still receives i:06.
const char kNotInBootMonitor[] = "You must be in boot monitor mode to use this command.";
// Sent as a WM_COMMAND in MenuCommandsAndClosing, where no dialog may appear within 1000 ms.
const long kUnusedCommand = 103; /* between the menu commands of resource.h, used by none */

/* A user dictionary: the header N, M, then bytes from fill(k) up to length. */
std::string Dictionary(uint32_t n, uint32_t m, size_t length, unsigned char (*fill)(size_t))
{
    // The string starts as zeros, so every byte that fill does not supply is defined.
    std::string d(length, '\0');
    // Bytes 0-3 are n and bytes 4-7 are m, both low byte first. The char cast keeps the low 8 bits
    // of each shift. fill receives the absolute index, so it never sees k below 8. For example,
    // Dictionary(3, 20, 40, Pattern) gives 03 00 00 00 14 00 00 00, then Pattern(8) to
    // Pattern(39). If length is 8 or less, the result is only the header (or part of it).
    for (size_t k = 0; k < length; k++)
        d[k] = (char)(k < 8 ? (k < 4 ? n : m) >> (8 * (k % 4)) : fill(k));
    // Returned by value; Scenarios keeps the results as const locals and reuses them in several
    // File and Download steps.
    return d;
}
// k*37+11 modulo 256. Because 37 is odd, any 256 consecutive k give 256 distinct bytes, so a
// shifted or dropped byte changes what the unit receives. For example, Pattern(8) = 307 & 0xFF =
// 0x33.
unsigned char Pattern(size_t k) { return (unsigned char)(k * 37 + 11); }
// count bytes starting at from, each step higher, wrapping modulo 256 through the char cast.
// Bytes(0x20, 18) is 0x20 to 0x31; Bytes(0, 8, 0) is eight zero bytes.
std::string Bytes(unsigned from, unsigned count, unsigned step = 1)
{
    // Grown one byte at a time, so embedded zero bytes are kept.
    std::string out;
    for (unsigned i = 0; i < count; i++)
        out += (char)(from + i * step);
    // An empty string for count 0.
    return out;
}
// The 16-bit sum of the bytes, built in an unsigned int and masked at the end. Even 65535 bytes of
// 0xFF stay far below 2^32, so the mask alone decides the result. For example, "\x01\x02" sums to
// 3.
unsigned Sum(const std::string &bytes)
{
    // Each byte is read as unsigned char, so 0x80 and above add 128-255 rather than a negative
    // value.
    unsigned sum = 0;
    for (unsigned char c : bytes)
        sum += c;
    // lastTry sends this low byte first, then sum >> 8, as the unit's reply.
    return sum & 0xFFFF;
}
/* A download in language d up to the file's last byte. */
std::string Download(int d, const std::string &file)
{
    // The filled-in header is 55 characters plus the terminator, which fits in 64.
    char head[64];
    // The language goes out as the character '0'+d (d=3 gives d:33). The size follows low byte
    // then high byte: 300 gives d:2c d:01, 40 gives d:28 d:00. "+3000" and "+50" demand pauses of
    // about that many milliseconds before the next byte.
    snprintf(head, sizeof head, "i:06 d:01 d:6c d:%02x +3000 i:06 d:01 d:75 +50 d:%02x d:%02x ", '0' + d,
             (unsigned)file.size() & 0xFF, (unsigned)file.size() >> 8);
    // The file's bytes follow in the same notation. Callers append whatever comes after the last
    // byte, such as " d:70 i:07".
    return head + Data(file);
}
// Concatenates step lists in the order given. This lets the three steps of Bootstrap be spliced
// between a scenario's own steps, even repeatedly as in BootstrapDownloadsTheBootFiles.
std::vector<Step> Join(std::initializer_list<std::vector<Step>> parts)
{
    // Starts empty, so Join({}) yields a scenario with no steps.
    std::vector<Step> all;
    // Steps are copied, so one shared list such as Bootstrap's can appear more than once.
    for (const std::vector<Step> &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    // Returned by value into the Scenario's steps.
    return all;
}
/* In a new Send Text dialog, up to the question. */
std::vector<Step> Bootstrap(int answer)
{
    // A fresh dialog each time, so repeated calls never type into an ended dialog. The question
    // box must carry an icon, and answer decides which branch the utility takes: IDNO leads to
    // "Boot strap mode initiated.", while IDYES leads to the firmware and file checks.
    return {
        Open(IDM_SEND_TEXT, kSendText),
        Type("{bootstrap}"),
        Box(kQuestion).Icon().Answer(answer)};
}

} /* namespace */

// Builds the whole list anew on each call. Each Scenario pairs a name (printed by PrintTo), the
// own flag and its steps.
std::vector<Scenario> Scenarios()
{
    // init is 600 bytes stepping by 13 and wrapping. monitor steps by 255, which is -1 modulo 256,
    // so it runs 0xFF, 0xFE, down to 0x9C. These become bootinit.b and bootmon.b.
    const std::string init = Bytes(0, 600, 13), monitor = Bytes(255, 100, 255);
    // Longer than the 255 characters that PlainTextEscapesAndLimits expects to reach the unit, so
    // the cut is visible.
    std::string longLine;
    // 'a' to 'z' repeated, so index 255 is a known letter and the truncation point can be checked.
    for (int i = 0; i < 300; i++)
        longLine += (char)('a' + i % 26);
    // dict is 40 bytes, and dict300's size is announced as 0x2C 0x01. dict4k is large enough that
    // Await can catch the unit mid-download at 1000 bytes.
    const std::string dict = Dictionary(3, 20, 40, Pattern), dict300 = Dictionary(1, 288, 300, Pattern),
                      dict4k = Dictionary(10, 3952, 4000, Pattern);
    /* Its sum 0xFFFF matches a reply that never comes (0xFF, 0xFF): 'p' goes out. */
    const std::string ffff = Dictionary(0, 257, 265, [](size_t k) { return (unsigned char)(k < 263 ? 0xFF : 0xFE); });
    /* The reply to the 4000 bytes, then 499 bytes that the wait for 'f' drops:
     * 'f' comes on its 500th and last try. */
    const std::string lastTry = std::string{(char)(Sum(dict4k) & 0xFF), (char)(Sum(dict4k) >> 8)} +
                                std::string(499, 'g') + "f";
    // Must equal the index line after Report(Bytes(0x20, 18)).
    std::string eighteen = "Indexes:"; /* 18 entries of 4 characters make 80: the line wraps */
    // Data of one byte starts with "d:" (the in-band notation), so substr(2) keeps just the two
    // hex digits. The loop yields "Indexes: 20, 21, ..., 31,", and the next report, 0x32, starts
    // the new line " 32,".
    for (unsigned b = 0x20; b < 0x32; b++)
        eighteen += " " + Data(std::string(1, (char)b)).substr(2) + ",";
    // Two separate pipes: the text one is read by Send Text File and the dictionary one by
    // Download. Break serves "abc" on each and then fails the read.
    const char *pipeText = "\\\\.\\pipe\\mxgui-broken.txt", *pipeDict = "\\\\.\\pipe\\mxgui-broken.dic";
    // One step reused wherever replies must stop, including mid-scenario in the version and
    // download-failure cases.
    const Step off = Set(MXSIM_IOCTL_SET_REPLIES, SIM_REPLIES_OFF);
    // This box has no owner even though a dialog is in front. It is expected each time
    // {regindexes} is typed, including a second time in a row.
    const Step registered = Box("Index callback routine has been registered.").Owned(kNoOwner);

    // Played in this order by the runner. Scenarios whose own flag is false begin without a Start
    // step.
    return {
        {"StartupWithoutTheUnit", true, {
            Control(MXSIM_IOCTL_UNPLUG),
            Start(false),
            Box(kDriver, "Morvox USB Utility").Owned(kNoOwner),
            Exit(0)}},
        /* Also run against the simulated library (run_gui_tests.sh --simlib), which speaks in time. */
        {"TypedLineIsSpokenAndVersionsShown", true, {
            Start(),
            Shot("main_window"),
            Open(IDM_SEND_TEXT, kSendText),
            Line("Indexes:"),
            Type("Hello  world."),
            Sent(Data("Hello world.\x0b")),
            Edit(""),
            Line("Indexes: 1,"),
            Shot("main_window_index_shown"),
            Cancel(),
            Command(IDM_VERSION_INFO),
            Box("Morvox USB Firmware: 0x105\nMorvox Engine: 0x76543210\nEprom Firmware: 0x104", kVersionInfo).Icon(),
            Sent("i:06 d:01 d:02 d:3f")}},
        /* The line drawn is the newest: the completed one until the next has an entry. */
        {"IndexLineWraps", false, {
            Open(IDM_SEND_TEXT, kSendText),
            Type(""),
            Sent("d:0b"), /* resumes collection */
            Line("Indexes:"),
            Report(Bytes(0x20, 18)),
            Line(eighteen),
            Shot("main_window_index_line_full"),
            Report("\x32"),
            Line(" 32,"),
            Shot("main_window_index_line_wrapped")}},
        {"PlainTextEscapesAndLimits", false, {
            Open(IDM_SEND_TEXT, kSendText),
            Type(""),
            Sent("d:0b"),
            Edit(""),
            Type("^kA"),
            Sent(Data("\x0b" "A\x0b")),
            Edit(""),
            Type("x^`y"),
            Sent(Data(std::string("x\0\x0b", 3))),
            Type("{RESET}"),
            Sent(Data("{RESET}\x0b")),
            Type(longLine),
            Sent(Data(longLine.substr(0, 255) + "\x0b")),
            Edit("")}},
        {"BaudResetAndIndexRegistration", false, {
            Open(IDM_SEND_TEXT, kSendText),
            Type(""),
            Sent("d:0b"),
            Type("{baud=57600}"),
            Box("Baud rate reset to 57,600bps.").Editing("{baud=57600}"),
            Edit(""),
            Sent("i:04"),
            Type("{baud=19200}"),
            Box("Baud rate reset to 19,200bps.").Editing("{baud=19200}"),
            Edit(""),
            Sent("i:05"),
            Type("{reset}"),
            Box("Morvox USB has been reset.").Editing("{reset}").After(1800),
            Edit(""),
            Sent("i:07"),
            Type("{regindexes}"),
            registered,
            Type("{regindexes}"),
            registered,
            Report("\x5a"),
            Line("Indexes: 5a,"), /* posted to the window as message 1280 */
            Type("{unregindexes}"),
            Box("Index callback routine has been unregistered.").Owned(kNoOwner),
            Report("\x5b"),
            Line("Indexes: 5a, 5b,"),
            Edit("")}},
        {"BootMonitorModeAndRead", false, {
            Open(IDM_SEND_TEXT, kSendText),
            Type("{read}00000001"),
            Box(kNotInBootMonitor),
            Sent("i:06"),
            Alive(),
            Type("{bootmonitor}"),
            Box("Entering boot monitor mode.").Editing("").After(2700),
            Sent("d:01 d:02 d:42 +400 i:07 +2000 i:04 +400 d:01 d:02 d:42"),
            Type("{read}123"),
            Box("***Error: The {read} command needs eight digits after {read}."),
            Sent("i:06"),
            Type("{reset}"),
            Box("Morvox USB has been reset."),
            Sent("i:07"), /* keeps boot monitor mode */
            Type("{read}0001A2F0"),
            Gone(),
            NoBox(500),
            Sent("i:06 d:01 d:02 d:52 d:00 d:0f d:02 d:0a d:01 d:00 d:00 d:00"),
            Open(IDM_SEND_TEXT, kSendText),
            Type("{normal}"),
            Box("Morvox USB reset to normal mode.").Editing("{normal}").After(3400),
            Sent("i:04 +400 d:01 d:02 d:4e +1000 i:07 +2000 i:05"),
            Type("{read}00000000"),
            Box(kNotInBootMonitor),
            Edit(""),
            Sent("i:06")}},
        {"BootstrapWithoutPrompt", false, {
            off,
            Open(IDM_SEND_TEXT, kSendText),
            Type("{bootstrap}"),
            Box("***Error: Unable to enter boot strap mode. \nMake sure jumpers are positioned correctly on circuit "
                "board.").After(7000).Within(40000),
            Sent("i:04 +400 i:07 +2000 d:61"),
            Edit("")}},
        {"BootstrapAnsweredNo", false, Join({Bootstrap(IDNO), {
            Box("Boot strap mode initiated."),
            Gone(),
            Sent("i:04 i:07 d:61 i:0b")}})},
        {"BootstrapRefusedByFirmware259", false, Join({{Set(MXSIM_IOCTL_SET_FIRMWARE, 259)}, Bootstrap(IDYES), {
            Box("***Error: Eprom firmware needs to be updated before you can download boot monitor."),
            Gone(),
            Sent("i:04 i:07 d:61")}})},
        {"BootstrapDownloadsTheBootFiles", false, Join({{Set(MXSIM_IOCTL_SET_FIRMWARE, 260)}, Bootstrap(IDYES), {
            Box("***Error: Unable to open bootinit.b file."),
            Gone(),
            Sent("i:04 i:07 d:61 i:0a"),
            File("bootinit.b", init)}, Bootstrap(IDYES), {
            Box("***Error: Unable to open bootmon.b file."),
            Gone(),
            Sent("i:04 i:07 d:61 i:0a " + Data(init)),
            File("bootmon.b", monitor)}, Bootstrap(IDYES), {
            Box("Boot monitor and initialization files downloaded successfully.").Icon(),
            Gone(),
            Sent("i:04 i:07 d:61 i:0a " + Data(init) + " " + Data(monitor) + " i:0b")}})},
        {"SendFileSpeaksFilesAndStaysOpen", false, {
            File("hello.txt", "Hello there, unit"),
            File("second.txt", "Second"),
            File("high.txt", "caf\xe9 ok\x80\xff!"),
            File("empty.txt", ""),
            Open(IDM_SEND_FILE, kSendFile),
            Type("HELLO.TXT"),
            Sent(Data("Hello there, unit\x0b")),
            Edit(""),
            Type("high.txt"),
            Sent(Data("caf ok!\x0b")), /* the library's filter keeps 0x80 and above back */
            Type("hello.txt"),
            Edit(""),
            Type("second.txt"),
            Sent(Data("Hello there, unit\x0bSecond\x0b")),
            Type("empty.txt"),
            Sent("d:0b"),
            Edit(""),
            Type("C:\\NoSuch\\MISSING.TXT"),
            Box("The file c:\\nosuch\\missing.txt could not be found."),
            Edit("C:\\NoSuch\\MISSING.TXT"),
            Type(""),
            Box("The file  could not be found."),
            Sent(""),
            Pipe(pipeText),
            Type(pipeText),
            Break("abc"),
            Box("***Error: The file " + std::string(pipeText) + " could not be read."),
            Sent(Data("abc\x0b")),
            Edit(pipeText)}},
        {"CompileDictionaryDoesNothingVisible", false, {
            File("mydict.dic", Dictionary(0, 0, 8, Pattern)),
            Open(IDM_COMPILE_DICT, kCompile),
            Type("MYDICT.DIC"),
            NoBox(1500),
            Type(""),
            NoBox(1000),
            Alive(),
            Sent("")}},
        {"EveryDialogRefusesWithTheDriverClosed", true, {
            Start(),
            File("t.txt", "x"),
            File("d.dic", Bytes(0, 8, 0)),
            Control(MXSIM_IOCTL_UNPLUG),
            Open(IDM_SEND_FILE, kSendFile),
            Type("t.txt"),
            Edit(""), /* finds it broken */
            Type("t.txt"),
            Box(kDriver),
            Edit("t.txt"),
            Cancel(),
            Open(IDM_COMPILE_DICT, kCompile),
            Type("d.dic"),
            Box(kDriver),
            Cancel(),
            Open(IDM_DOWNLOAD_DICT, kDownload),
            Type("d.dic"),
            Box(kDriver),
            Alive(),
            Sent("")}},
        {"DownloadSucceeds", false, {
            File("lang.dic", dict),
            Open(IDM_DOWNLOAD_DICT, kDownload),
            Radio(IDC_LANG_US_ENGLISH),
            Type("LANG.DIC"),
            Box(kDownloaded).Icon().After(2700).Within(30000),
            Gone().After(1300),
            Sent(Download(0, dict) + " d:70 i:07"),
            /* 300 bytes are announced low byte first, 0x2C 0x01; the radio buttons are one group. */
            File("small.dic", dict300),
            Open(IDM_DOWNLOAD_DICT, kDownload),
            Click(IDC_LANG_LATAM_SPANISH),
            Radio(IDC_LANG_LATAM_SPANISH),
            Shot("download_latin_american"),
            Type("small.dic"),
            Box(kDownloaded).Icon().Within(30000),
            Gone(),
            Sent(Download(3, dict300) + " d:70 i:07")}},
        {"DownloadConfirmedOnTheLastTry", false, {
            off,
            File("big.dic", dict4k),
            Open(IDM_DOWNLOAD_DICT, kDownload),
            Click(IDC_LANG_CAST_SPANISH),
            Type("big.dic"),
            Await(&MxsimState::dict_length, 1000), /* no other scenario sends 1000 bytes */
            Report(lastTry),
            Box(kDownloaded).Icon().After(50000).Within(150000),
            Gone(),
            State(&MxsimState::language, 2),
            State(&MxsimState::dict_length, 4000),
            State(&MxsimState::dict_committed, 1)}},
        {"DownloadRefusesFilesThatAreNotDictionaries", false, {
            File("words.txt", Dictionary(0, 0, 8, Pattern)),
            File("wrong.dic", Dictionary(2, 5, 22, Pattern)),
            File("empty.dic", ""),
            File("a.dict.txt", Bytes(2, 21)),
            /* 65534 bytes are read whole (and fail the header); 65535 are too many. */
            File("largest.dic", Dictionary(0, 0, 65534, Pattern)),
            File("toolarge.dic", Dictionary(0, 65535 - 8, 65535, Pattern)),
            Pipe(pipeDict),
            Open(IDM_DOWNLOAD_DICT, kDownload),
            Type("words.txt"),
            Box("***File Error: File is not a dictionary file (.DIC)."),
            Edit("words.txt"),
            Type("C:\\NoSuch\\GONE.DIC"),
            Box("The file c:\\nosuch\\gone.dic could not be found."),
            Edit("C:\\NoSuch\\GONE.DIC"),
            Type("WRONG.DIC"),
            Box("***Error: The file wrong.dic is not a Morvox USB dictionary file."),
            Edit(""),
            Type("empty.dic"),
            Box("***Error: The file empty.dic is not a Morvox USB dictionary file."),
            Edit(""),
            Type("A.DICT.TXT"),
            Box("***Error: The file a.dict.txt is not a Morvox USB dictionary file."),
            Edit(""),
            Type("largest.dic"),
            Box("***Error: The file largest.dic is not a Morvox USB dictionary file."),
            Type(pipeDict),
            Break("abc"),
            Box("***Error: The file " + std::string(pipeDict) + " could not be read."),
            Alive(),
            Type("toolarge.dic"),
            Box("***Error: Dictionary file size is to large. (Max=64K Bytes)"),
            Gone(),
            Sent("")}},
        {"DownloadFailsOnWrongOrMissingReplies", false, {
            File("replies.dic", dict),
            File("silent.dic", ffff),
            Set(MXSIM_IOCTL_SET_REPLIES, SIM_REPLIES_WRONG),
            Open(IDM_DOWNLOAD_DICT, kDownload),
            Click(IDC_LANG_GERMAN),
            Type("replies.dic"),
            Box(kCrc).Within(30000),
            Gone(),
            Sent(Download(5, dict) + " i:07"),
            off,
            Open(IDM_DOWNLOAD_DICT, kDownload),
            Click(IDC_LANG_FRENCH),
            Type("replies.dic"),
            Box(kCrc).After(7500).Within(40000),
            Gone(),
            Sent(Download(4, dict) + " i:07"),
            Open(IDM_DOWNLOAD_DICT, kDownload),
            Click(IDC_LANG_UK_ENGLISH),
            Type("silent.dic"),
            Box("***Error: Program timed out waiting for download confirmation.").After(58000).Within(150000),
            Gone(),
            Sent(Download(1, ffff) + " d:70")}},
        {"VersionInfo", false, {
            Set(MXSIM_IOCTL_SET_FIRMWARE, 0x259),
            Control(MXSIM_IOCTL_SET_VERSION, "\xEF\xBE\xAD\xDE\x34\x12\x07\x02"),
            Command(IDM_VERSION_INFO),
            Box("Morvox USB Firmware: 0x1234\nMorvox Engine: 0xdeadbeef\nEprom Firmware: 0x259", kVersionInfo).Icon(),
            Sent("i:06 d:01 d:02 d:3f"),
            off,
            Command(IDM_VERSION_INFO),
            Sent("i:06 d:01 d:02 d:3f"),
            Report("\x10\x32\x54\x76\x05"),
            Box("Eprom Firmware: 0x259", kVersionInfo).Icon(), /* five of the six bytes */
            Command(IDM_VERSION_INFO),
            Box("Eprom Firmware: 0x259", kVersionInfo).Icon().After(1700)}},
        {"VersionInfoInBootMonitorModeAndWithNotification", false, {
            Set(MXSIM_IOCTL_SET_FIRMWARE, 0x104),
            Open(IDM_SEND_TEXT, kSendText),
            Type("{bootmonitor}"),
            Box("Entering boot monitor mode."),
            Cancel(),
            Sent("d:01 d:02 d:42 i:07 i:04 d:01 d:02 d:42"),
            Command(IDM_VERSION_INFO),
            Box("Boot Monitor: 0x207\nEprom Firmware: 0x104", kVersionInfo).Icon(),
            Sent("i:06 d:01 d:02 d:51"),
            off,
            Command(IDM_VERSION_INFO),
            Sent("i:06 d:01 d:02 d:51"),
            Report("\x07"), /* one of the two bytes */
            Box("Eprom Firmware: 0x104", kVersionInfo).Icon(),
            Set(MXSIM_IOCTL_SET_REPLIES, SIM_REPLIES_ON),
            Open(IDM_SEND_TEXT, kSendText),
            Type("{normal}"),
            Box("Morvox USB reset to normal mode."),
            Type("{regindexes}"),
            registered,
            Cancel(),
            Sent("i:04 d:01 d:02 d:4e i:07 i:05"),
            Command(IDM_VERSION_INFO), /* the replies now go to the sleeping main window: */
            Box("Eprom Firmware: 0x104", kVersionInfo).Icon(),
            Sent("i:06 d:01 d:02 d:3f"),
            Open(IDM_SEND_TEXT, kSendText),
            Type("{unregindexes}"),
            Box("Index callback routine has been unregistered.").Owned(kNoOwner)}},
        {"MenuCommandsAndClosing", true, {
            Start(),
            Menu(),
            Command(kUnusedCommand),
            NoDialog(1000),
            Open(IDM_COMPILE_DICT, kCompile),
            Cancel(),
            Sent(""),
            SysCommand(SC_CLOSE),
            Exit(0),
            Sent("i:06"), /* the library stops speech on the way out */
            Start(),
            Command(IDM_EXIT),
            Exit(0)}},
    };
}

} /* namespace gui */

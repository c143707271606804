/* SPDX-License-Identifier: MIT */
/* mxsay_logic_test.cpp - mxsay's logic with no Windows calls: folding and
 * decoding, lines as they arrive, the command line. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_reader.h"
#include "mxsay_options.h"
#include "text_fold.h"

namespace {

std::string fold(const std::string &utf8, unsigned long *dropped = nullptr, size_t cap = 4096)
{
    std::vector<char> out(cap);
    FoldStats stats = {};
    FoldText t = {out.data(), cap, 0, &stats};
    fold_utf8(&t, reinterpret_cast<const unsigned char *>(utf8.data()), utf8.size());
    if (dropped)
        *dropped = stats.dropped;
    return std::string(out.data(), t.len);
}

TEST(Fold, PlainLettersAndDrops)
{
    const struct {
        const char *in, *out;
        unsigned long dropped;
    } cases[] = {
        {"Crème brûlée à la française", "Creme brulee a la francaise", 0},
        {"Straße, Œuvre, Ærø, Þing, İzmir, Łódź, Șt", "Strasse, OEuvre, AEro, Thing, Izmir, Lodz, St", 0},
        {"¿Qué? ¡Sí! «citation»", "Que? Si! \"citation\"", 0},
        {"“double” ‘single’ a–b—c…", "\"double\" 'single' a-b-c...", 0},
        {"e\xcc\x81 soft\xc2\xadhyphen\xc2\xa0nbsp", "e softhyphen nbsp", 0},      /* combining accent, U+00AD, U+00A0 */
        {"tab\tline\nvt\x0b" "cr\rend", "tab line vt cr end", 0},                  /* 0x0B never ends a text early */
        {"\x01l2\x03\x0e\x7f", "l2", 4},                                            /* no command byte reaches the unit */
        {"3×4÷2 中文 😀", "342  ", 5},
        {"\xc3 \xc0\xaf \xed\xa0\x80 \xf4\x90\x80\x80", "   ", 10},               /* cut, overlong, surrogate, > U+10FFFF */
    };
    for (const auto &c : cases) {
        unsigned long dropped = 0;
        EXPECT_EQ(fold(c.in, &dropped), c.out) << c.in;
        EXPECT_EQ(dropped, c.dropped) << c.in;
    }
}

/* Every code point folds to bytes the unit takes, or is dropped; the
 * table's placeholders never leak out. */
TEST(Fold, EveryCodePointGivesSpeakableBytesOnly)
{
    for (uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
        char out[FOLD_MAX_BYTES];
        int n = fold_code_point(cp, out);
        ASSERT_LE(n, FOLD_MAX_BYTES) << std::hex << cp;
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(out[i] >= 32 && out[i] <= 126 && (out[i] != '*' || cp == '*')) << std::hex << cp;
        if (cp >= 0xC0 && cp <= 0x17F && cp != 0xD7 && cp != 0xF7) {
            ASSERT_TRUE(n > 0 && isalpha((unsigned char)out[0])) << "a Latin letter without a letter: " << std::hex << cp;
        }
    }
}

TEST(Fold, DroppedCharactersAreListedOnceWithTheirCount)
{
    FoldStats stats = {};
    char out[64];
    FoldText t = {out, sizeof(out), 0, &stats};
    const std::string s = "☺a☺b中☺";
    fold_utf8(&t, reinterpret_cast<const unsigned char *>(s.data()), s.size());
    ASSERT_EQ(stats.kinds, 2u);
    EXPECT_EQ(stats.listed[0], 0x263Au);
    EXPECT_EQ(stats.times[0], 3ul);
    EXPECT_EQ(stats.listed[1], 0x4E2Du);
    for (uint32_t cp = 0x4E00; cp < 0x4E00 + 2 * FOLD_LISTED_KINDS; ++cp)
        fold_append(&t, cp);
    EXPECT_EQ(stats.kinds, (unsigned)FOLD_LISTED_KINDS) << "the list is bounded";
    EXPECT_EQ(stats.dropped, 4ul + 2 * FOLD_LISTED_KINDS) << "every drop is counted";
}

TEST(Fold, Utf16PairsAcrossChunksAndTheOutputBound)
{
    /* 254 units, then a surrogate pair that fold_utf16le's chunks of 255 would split. */
    std::vector<unsigned char> le;
    for (int i = 0; i < 254; ++i)
        le.insert(le.end(), {'a', 0});
    le.insert(le.end(), {0x3D, 0xD8, 0x00, 0xDE, 0xE9, 0x00, 0x00, 0xDC}); /* U+1F600, é, lone low half */
    std::vector<char> out(300);
    FoldStats stats = {};
    FoldText t = {out.data(), out.size(), 0, &stats};
    fold_utf16le(&t, le.data(), le.size());
    EXPECT_EQ(std::string(out.data(), t.len), std::string(254, 'a') + "e");
    ASSERT_EQ(stats.kinds, 2u);
    EXPECT_EQ(stats.listed[0], 0x1F600u) << "the pair was split";
    EXPECT_EQ(stats.listed[1], 0xFFFDu);

    EXPECT_EQ(fold("ßßß", nullptr, 5), "sssss") << "stops at the capacity";
}

TEST(Fold, Utf8ValidityAndTextPieces)
{
    const struct {
        const char *bytes;
        int valid;
    } utf8[] = {{"plain", 1}, {"caf\xc3\xa9 \xf0\x9f\x98\x80 \xef\xbf\xbd", 1}, {"caf\xe9", 0},
                {"\xc3", 0},  {"\xe0\x80\xaf", 0}, {"\xed\xb0\x80", 0}};
    for (const auto &c : utf8)
        EXPECT_EQ(utf8_valid(reinterpret_cast<const unsigned char *>(c.bytes), strlen(c.bytes)), c.valid) << c.bytes;

    const struct {
        const char *text;
        size_t max, piece;
    } pieces[] = {{"short", 10, 5}, {"one two three", 9, 8}, {"abcdefghij", 4, 4}, {"ab cd", 2, 2}};
    for (const auto &c : pieces)
        EXPECT_EQ(text_piece(c.text, strlen(c.text), c.max), c.piece) << c.text;
}

/* A source that hands out its bytes chunk bytes at a time, then fails or ends. */
struct Source {
    std::string bytes;
    size_t chunk, pos = 0;
    bool fail_at_end = false;
    static int read(void *context, unsigned char *buffer, size_t cap)
    {
        Source *s = static_cast<Source *>(context);
        size_t n = std::min({s->chunk, cap, s->bytes.size() - s->pos});
        if (n == 0)
            return s->fail_at_end ? -1 : 0;
        memcpy(buffer, s->bytes.data() + s->pos, n);
        s->pos += n;
        return (int)n;
    }
};

TEST(LineReader, LinesEncodingsAndEnds)
{
    const std::string u16 = std::string("\xff\xfe" "G\0r\0\xfc\0\r\0\n\0x\0", 14);
    const struct {
        std::string input;
        size_t chunk, cap;
        bool fail_at_end;
        std::vector<std::string> lines;
        int last, encoding;
    } cases[] = {
        {"one\ntwo\r\n\nlast", 1, 64, false, {"one", "two", "", "last"}, 0, LINE_AUTO},
        {"\xef\xbb\xbfmark\n", 4096, 64, false, {"mark"}, 0, LINE_UTF8},
        {u16, 3, 64, false, {std::string("G\0r\0\xfc\0", 6), std::string("x\0", 2)}, 0, LINE_UTF16LE},
        {"\xef\xbbx\n", 1, 64, false, {"\xef\xbbx"}, 0, LINE_AUTO},            /* not a whole mark */
        {"typed\n\x1a" "after", 4096, 64, false, {"typed"}, 0, LINE_AUTO},    /* Ctrl+Z ends the input */
        {"abcdefgh\n", 4096, 3, false, {"abc", "def", "gh"}, 0, LINE_AUTO},
        {"kept\npart", 2, 64, true, {"kept", "part"}, -1, LINE_AUTO},       /* a failed read after the lines */
    };
    for (const auto &c : cases) {
        Source source{c.input, c.chunk};
        source.fail_at_end = c.fail_at_end;
        LineReader reader;
        line_reader_init(&reader, Source::read, &source);
        std::vector<unsigned char> line(c.cap);
        std::vector<std::string> got;
        size_t n = 0;
        int rc;
        while ((rc = line_next(&reader, line.data(), c.cap, &n)) == 1)
            got.emplace_back(reinterpret_cast<char *>(line.data()), n);
        EXPECT_EQ(got, c.lines) << c.input;
        EXPECT_EQ(rc, c.last) << c.input;
        EXPECT_EQ(reader.encoding, c.encoding) << c.input;
    }
}

/* A line typed into a pipe is returned before the next bytes are asked for. */
TEST(LineReader, ALineIsReturnedWithoutWaitingForMoreInput)
{
    Source source{"hi\nnever", 1};
    LineReader reader;
    line_reader_init(&reader, Source::read, &source);
    unsigned char line[16];
    size_t n = 0;
    ASSERT_EQ(line_next(&reader, line, sizeof(line), &n), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(line), n), "hi");
    EXPECT_EQ(source.pos, 3u) << "read past the line's end";
}

std::vector<char *> command_line(const std::vector<const char *> &args, std::string *text)
{
    std::vector<char *> argv{const_cast<char *>("mxsay")};
    for (const char *a : args)
        argv.push_back(const_cast<char *>(a)), *text += std::string(" ") + a;
    return argv;
}

TEST(Options, CommandLines)
{
    const struct {
        std::vector<const char *> args;
        int action, source, language, wait;
        long timeout_ms, count;
    } cases[] = {
        {{"Hello", "world"}, MXSAY_SPEAK, MXSAY_ARGUMENTS, -1, 1, -1, -1},
        {{"-l", "French", "-t", "2.5", "-v", "Bonjour"}, MXSAY_SPEAK, MXSAY_ARGUMENTS, 4, 1, 2500, -1},
        {{"--language=latam", "-n", "-f", "x.txt"}, MXSAY_SPEAK, MXSAY_FILE, 3, 0, -1, -1},
        {{"-l5", "-"}, MXSAY_SPEAK, MXSAY_STDIN, 5, 1, -1, -1},
        {{"-s"}, MXSAY_SPEAK, MXSAY_NO_TEXT, -1, 1, -1, -1},
        {{"-l", "u.s english"}, MXSAY_SPEAK, MXSAY_NO_TEXT, 0, 1, -1, -1},
        {{"--", "-5 degrees"}, MXSAY_SPEAK, MXSAY_ARGUMENTS, -1, 1, -1, -1},
        {{"say", "-v"}, MXSAY_SPEAK, MXSAY_ARGUMENTS, -1, 1, -1, -1}, /* "-v" is a word after the text */
        {{"--marks", "-c", "3", "--timeout", "0.001"}, MXSAY_MARKS, MXSAY_NO_TEXT, -1, 1, 1, 3},
        {{"--status"}, MXSAY_STATUS, MXSAY_NO_TEXT, -1, 1, -1, -1},
    };
    for (const auto &c : cases) {
        std::string line;
        std::vector<char *> argv = command_line(c.args, &line);
        MxsayOptions o;
        ASSERT_EQ(mxsay_parse((int)argv.size(), argv.data(), &o), 0) << line << ": " << o.error;
        EXPECT_EQ(o.action, c.action) << line;
        EXPECT_EQ(o.source, c.source) << line;
        EXPECT_EQ(o.language, c.language) << line;
        EXPECT_EQ(o.wait, c.wait) << line;
        EXPECT_EQ(o.timeout_ms, c.timeout_ms) << line;
        EXPECT_EQ(o.count, c.count) << line;
    }
    const std::vector<const char *> usage_errors[] = {
        {}, {"--bogus", "x"}, {"-l", "6", "x"}, {"-l"}, {"-t", "0", "x"}, {"-t", "1.5s", "x"},
        {"-t", "86401", "x"}, {"-n", "-t", "1", "x"}, {"-f", "a", "b"}, {"-", "-f", "a"},
        {"--status", "--marks"}, {"--pause", "x"}, {"--status", "-t", "1"}, {"-c", "2", "x"},
        {"--marks", "-c", "0"}, {"-s", "-n"}, {"--stop=now"},
    };
    for (const auto &args : usage_errors) {
        std::string line;
        std::vector<char *> argv = command_line(args, &line);
        MxsayOptions o;
        EXPECT_EQ(mxsay_parse((int)argv.size(), argv.data(), &o), MXSAY_EXIT_USAGE) << line;
        EXPECT_TRUE(o.error[0] && !strchr(o.error, '\n')) << line;
    }
}

} // namespace

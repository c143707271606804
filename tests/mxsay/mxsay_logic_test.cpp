/* SPDX-License-Identifier: MIT */
/* mxsay_logic_test.cpp - mxsay's logic with no Windows calls: folding and
 * decoding, lines as they arrive (its command line is tested on the
 * program, tests/mxsay/mxsay_test.sh). */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "line_reader.h"
#include "text_fold.h"

namespace {

/* The folded text of UTF-8 (or little-endian UTF-16) in at most cap bytes. */
std::string fold(const std::string &in, FoldStats *stats, size_t cap = 4096, bool utf16le = false)
{
    std::vector<char> out(cap);
    FoldText t = {out.data(), cap, 0, stats};
    const auto *bytes = reinterpret_cast<const unsigned char *>(in.data());
    utf16le ? fold_utf16le(&t, bytes, in.size()) : fold_utf8(&t, bytes, in.size());
    return std::string(out.data(), t.len);
}

TEST(Fold, PlainLettersAndDrops)
{
    const struct { const char *in, *out; unsigned long dropped; } cases[] = {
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
        FoldStats stats = {};
        EXPECT_EQ(fold(c.in, &stats), c.out) << c.in;
        EXPECT_EQ(stats.dropped, c.dropped) << c.in;
    }
    FoldStats stats = {};
    EXPECT_EQ(fold("ßßß", &stats, 5), "sssss") << "stops at the capacity";
    /* 254 units, a pair that fold_utf16le's chunks of 255 would split, é, a lone low half. */
    std::string le;
    for (int i = 0; i < 254; ++i)
        le += std::string("a\0", 2);
    EXPECT_EQ(fold(le + std::string("\x3d\xd8\x00\xde\xe9\x00\x00\xdc", 8), &stats, 300, true),
              std::string(254, 'a') + "e");
    EXPECT_EQ(std::vector<uint32_t>(stats.listed, stats.listed + stats.kinds), (std::vector<uint32_t>{0x1F600, 0xFFFD}));
    /* Each dropped character is listed once, at most FOLD_LISTED_KINDS of them, and every drop counted. */
    fold("☺a☺b中☺", &stats);
    for (uint32_t cp = 0x4E00; cp < 0x4E00 + 2 * FOLD_LISTED_KINDS; ++cp)
        fold("\xe4" + std::string(1, (char)(0xB8 + (cp - 0x4E00) / 64)) + std::string(1, (char)(0x80 + cp % 64)), &stats);
    EXPECT_EQ(std::vector<unsigned long>({stats.kinds, stats.dropped, stats.listed[2], stats.times[2]}),
              std::vector<unsigned long>({FOLD_LISTED_KINDS, 2 + 4 + 2 * FOLD_LISTED_KINDS, 0x263A, 3}));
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
            ASSERT_TRUE(out[i] >= 32 && out[i] <= 126 && (out[i] != '*' || cp == '*'))
                << std::hex << cp << " gives byte " << (int)(unsigned char)out[i];
        if (cp >= 0xC0 && cp <= 0x17F && cp != 0xD7 && cp != 0xF7) {
            ASSERT_TRUE(n > 0 && isalpha((unsigned char)out[0]))
                << "a Latin letter without a letter: " << std::hex << cp << " gives \"" << std::string(out, n) << "\"";
        }
    }
}

TEST(Fold, LongTextsAreCutAtASpace)
{
    const struct { const char *text; size_t max, piece; } pieces[] = {{"short", 10, 5}, {"one two three", 9, 8}, {"abcdefghij", 4, 4}, {"ab cd", 2, 2}};
    for (const auto &c : pieces)
        EXPECT_EQ(text_piece(c.text, strlen(c.text), c.max), c.piece) << c.text;
}

/* A source that hands out its bytes chunk at a time, then ends (fails when fail). */
struct Source {
    std::string bytes;
    size_t chunk, pos;
    bool fail;
    static int read(void *context, unsigned char *buffer, size_t cap)
    {
        Source *s = static_cast<Source *>(context);
        size_t n = std::min({s->chunk, cap, s->bytes.size() - s->pos});
        memcpy(buffer, s->bytes.data() + s->pos, n);
        s->pos += n;
        return n ? (int)n : s->fail ? -1 : 0;
    }
};

/* first_read: bytes taken from the source when the first line came (0: not
 * checked): a line typed into a pipe is returned before more is asked for. */
TEST(LineReader, LinesEncodingsAndEnds)
{
    const std::string u16 = std::string("\xff\xfe" "G\0r\0\xfc\0\r\0\n\0x\0", 14);
    const struct {
        std::string input; size_t chunk, cap; std::vector<std::string> lines; int last, encoding; size_t first_read;
    } cases[] = {
        {"a\ntwo\r\n\nlast", 1, 64, {"a", "two", "", "last"}, 0, LINE_AUTO, 2},
        {"\xef\xbb\xbfmark\nnever", 1, 64, {"mark", "never"}, 0, LINE_UTF8, 8},
        {u16, 3, 64, {std::string("G\0r\0\xfc\0", 6), std::string("x\0", 2)}, 0, LINE_UTF16LE, 0},
        {"\xef\xbbx\n", 1, 64, {"\xef\xbbx"}, 0, LINE_AUTO, 4},           /* not a whole mark */
        {"typed\n\x1a" "after", 4096, 64, {"typed"}, 0, LINE_AUTO, 0},         /* Ctrl+Z ends the input */
        {"abcdefgh\n", 4096, 3, {"abc", "def", "gh"}, 0, LINE_AUTO, 0},
        {"kept\npart", 2, 64, {"kept", "part"}, -1, LINE_AUTO, 0},             /* a failed read after the lines */
    };
    for (const auto &c : cases) {
        Source source{c.input, c.chunk, 0, c.last < 0};
        LineReader reader;
        line_reader_init(&reader, Source::read, &source);
        std::vector<unsigned char> line(c.cap);
        std::vector<std::string> got;
        size_t n = 0;
        int rc;
        while ((rc = line_next(&reader, line.data(), c.cap, &n)) == 1) {
            got.emplace_back(reinterpret_cast<char *>(line.data()), n);
            EXPECT_TRUE(got.size() > 1 || !c.first_read || source.pos == c.first_read) << c.input << ": read " << source.pos;
        }
        EXPECT_EQ(got, c.lines) << c.input;
        EXPECT_EQ(rc, c.last) << c.input;
        EXPECT_EQ(reader.encoding, c.encoding) << c.input;
    }
}

} /* namespace */

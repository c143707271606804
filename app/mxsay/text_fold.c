/* SPDX-License-Identifier: MIT */
/*
 * text_fold.c - folding text to the bytes the unit speaks, and decoding the
 * UTF-8 and UTF-16 it comes in (see text_fold.h).
 */
#include "text_fold.h"

#include <string.h>

/* The plain letter of each character from U+00C0 to U+017F (Latin-1's
 * letters and Latin Extended-A); '*' sends the lookup to fold_special. */
static const char latin_letters[] =
    "AAAAAA*CEEEEIIII" "DNOOOOO*OUUUUY**" "aaaaaa*ceeeeiiii" "dnooooo*ouuuuy*y" /* C0-FF */
    "AaAaAaCcCcCcCcDd" "DdEeEeEeEeEeGgGg" "GgGgHhHhIiIiIiIi" "Ii**JjKkkLlLlLlL" /* 100-13F */
    "lLlNnNnNnnNnOoOo" "Oo**RrRrRrSsSsSs" "SsTtTtTtUuUuUuUu" "UuUuWwYyYZzZzZzs";/* 140-17F */
#define LATIN_FIRST 0xC0u
_Static_assert(sizeof(latin_letters) == 0x180 - LATIN_FIRST + 1, "one letter per code point");

/* Everything else that folds, and the letters above marked '*'. A NULL
 * string drops the character. */
static const struct {
    uint32_t first, last;
    const char *spoken;
} fold_special[] = {
    {0x00A0, 0x00A0, " "},   {0x00A1, 0x00A1, ""},    {0x00AA, 0x00AA, "a"},
    {0x00AB, 0x00AB, "\""},  {0x00AD, 0x00AD, ""},    {0x00B2, 0x00B2, "2"},
    {0x00B3, 0x00B3, "3"},   {0x00B4, 0x00B4, "'"},   {0x00B9, 0x00B9, "1"},
    {0x00BA, 0x00BA, "o"},   {0x00BB, 0x00BB, "\""},  {0x00BF, 0x00BF, ""},
    {0x00C6, 0x00C6, "AE"},  {0x00D7, 0x00D7, NULL},  {0x00DE, 0x00DE, "Th"},
    {0x00DF, 0x00DF, "ss"},  {0x00E6, 0x00E6, "ae"},  {0x00F7, 0x00F7, NULL},
    {0x00FE, 0x00FE, "th"},  {0x0132, 0x0132, "IJ"},  {0x0133, 0x0133, "ij"},
    {0x0152, 0x0152, "OE"},  {0x0153, 0x0153, "oe"},  {0x0218, 0x0218, "S"},
    {0x0219, 0x0219, "s"},   {0x021A, 0x021A, "T"},   {0x021B, 0x021B, "t"},
    {0x0300, 0x036F, ""},    /* combining accents: the letter before them stays */
    {0x1E9E, 0x1E9E, "SS"},  {0x2000, 0x200A, " "},   {0x200B, 0x200D, ""},
    {0x2010, 0x2015, "-"},   {0x2018, 0x201B, "'"},   {0x201C, 0x201F, "\""},
    {0x2026, 0x2026, "..."}, {0x202F, 0x202F, " "},   {0x2032, 0x2032, "'"},
    {0x2033, 0x2033, "\""},  {0x2039, 0x203A, "'"},   {0x205F, 0x205F, " "},
    {0x2060, 0x2060, ""},    {0x2212, 0x2212, "-"},   {0x3000, 0x3000, " "},
    {0xFEFF, 0xFEFF, ""},    /* a byte order mark inside the text */
};

#define REPLACEMENT 0xFFFDu

int fold_code_point(uint32_t cp, char out[FOLD_MAX_BYTES])
{
    const char *s = NULL;
    size_t i;
    if (cp >= 32 && cp <= 126) {
        out[0] = (char)cp;
        return 1;
    }
    if (cp == '\t' || cp == '\n' || cp == '\v' || cp == '\f' || cp == '\r')
        s = " ";
    for (i = 0; !s && i < sizeof(fold_special) / sizeof(fold_special[0]); ++i)
        if (cp >= fold_special[i].first && cp <= fold_special[i].last) {
            if (!fold_special[i].spoken)
                return -1;
            s = fold_special[i].spoken;
        }
    if (!s && cp >= LATIN_FIRST && cp < LATIN_FIRST + sizeof(latin_letters) - 1)
        return fold_code_point((unsigned char)latin_letters[cp - LATIN_FIRST], out);
    if (!s)
        return -1; /* controls, DEL, symbols, other scripts */
    for (i = 0; s[i]; ++i)
        out[i] = s[i];
    return (int)i;
}

static void count_dropped(FoldStats *stats, uint32_t cp)
{
    unsigned i;
    stats->dropped++;
    for (i = 0; i < stats->kinds; ++i)
        if (stats->listed[i] == cp) {
            stats->times[i]++;
            return;
        }
    if (stats->kinds < FOLD_LISTED_KINDS) {
        stats->listed[stats->kinds] = cp;
        stats->times[stats->kinds++] = 1;
    }
}

void fold_append(FoldText *text, uint32_t cp)
{
    char spoken[FOLD_MAX_BYTES];
    int i, n = fold_code_point(cp, spoken);
    if (n < 0 && text->stats)
        count_dropped(text->stats, cp);
    for (i = 0; i < n && text->len < text->cap; ++i)
        text->out[text->len++] = spoken[i];
}

/* The code point of the UTF-8 sequence at in[0 .. n-1] and its length in
 * *used; REPLACEMENT with *used = 1 when it is not a valid sequence. */
static uint32_t utf8_next(const unsigned char *in, size_t n, size_t *used)
{
    static const uint32_t least[4] = {0, 0x80, 0x800, 0x10000}; /* no overlong forms */
    unsigned char b = in[0];
    size_t extra, i;
    uint32_t cp;
    *used = 1;
    if (b < 0x80)
        return b;
    if (b >= 0xC2 && b <= 0xDF)
        extra = 1, cp = b & 0x1F;
    else if (b >= 0xE0 && b <= 0xEF)
        extra = 2, cp = b & 0x0F;
    else if (b >= 0xF0 && b <= 0xF4)
        extra = 3, cp = b & 0x07;
    else
        return REPLACEMENT;
    if (extra >= n)
        return REPLACEMENT;
    for (i = 1; i <= extra; ++i) {
        if ((in[i] & 0xC0) != 0x80)
            return REPLACEMENT;
        cp = (cp << 6) | (in[i] & 0x3F);
    }
    if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return REPLACEMENT;
    *used = extra + 1;
    return cp;
}

void fold_utf8(FoldText *text, const unsigned char *in, size_t n)
{
    size_t used;
    while (n > 0) {
        fold_append(text, utf8_next(in, n, &used));
        in += used;
        n -= used;
    }
}

int utf8_valid(const unsigned char *in, size_t n)
{
    size_t used;
    while (n > 0) {
        if (utf8_next(in, n, &used) == REPLACEMENT && used == 1)
            return 0;
        in += used;
        n -= used;
    }
    return 1;
}

void fold_utf16(FoldText *text, const uint16_t *in, size_t n)
{
    size_t i;
    for (i = 0; i < n; ++i) {
        uint32_t cp = in[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (in[++i] - 0xDC00u);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = REPLACEMENT;
        fold_append(text, cp);
    }
}

void fold_utf16le(FoldText *text, const unsigned char *in, size_t n_bytes)
{
    uint16_t units[256];
    size_t i, n = n_bytes / 2;
    while (n > 0) {
        size_t chunk = n < 256 ? n : 255; /* a pair split between chunks is kept together below */
        for (i = 0; i < chunk; ++i)
            units[i] = (uint16_t)(in[2 * i] | in[2 * i + 1] << 8);
        if (chunk < n && units[chunk - 1] >= 0xD800 && units[chunk - 1] <= 0xDBFF) {
            units[chunk] = (uint16_t)(in[2 * chunk] | in[2 * chunk + 1] << 8);
            chunk++;
        }
        fold_utf16(text, units, chunk);
        in += 2 * chunk;
        n -= chunk;
    }
}

size_t text_piece(const char *text, size_t len, size_t max)
{
    size_t i;
    if (len <= max)
        return len;
    for (i = max; i > 0; --i)
        if (text[i - 1] == ' ')
            return i;
    return max;
}

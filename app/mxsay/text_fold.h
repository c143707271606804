/* SPDX-License-Identifier: MIT */
/*
 * text_fold.h - what mxsay makes of the text it is given: the unit speaks the
 * bytes 32 to 126 only, so every other character is folded to the plain
 * letter where there is one (é -> e, ß -> ss, Œ -> OE, a curly quote -> a
 * straight one, … -> ...) and dropped where there is none (a dropped
 * character is counted, so that --verbose can say which). Tabs and line
 * breaks become spaces; no control byte ever reaches the unit (0x0B would
 * end the text early, 0x01 would begin a command).
 *
 * Input is UTF-8 or UTF-16 (Windows turns the other code pages into UTF-16
 * before it comes here). No Windows calls: built into mxsay.exe and into the
 * native unit tests.
 */
#ifndef MXSAY_TEXT_FOLD_H
#define MXSAY_TEXT_FOLD_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Distinct dropped characters listed by FoldStats; more are only counted. */
#define FOLD_LISTED_KINDS 32

/* What folding dropped, over every text of a run. */
typedef struct FoldStats {
    uint32_t listed[FOLD_LISTED_KINDS];  /* code points, in the order first seen */
    unsigned long times[FOLD_LISTED_KINDS];
    unsigned kinds;                      /* entries of listed[] in use */
    unsigned long dropped;               /* every dropped character, listed or not */
} FoldStats;

/* A text being made: the folded bytes go to out[0 .. cap-1] (no zero is
 * written); len counts them. What does not fit is cut off, never written
 * past cap. */
typedef struct FoldText {
    char *out;
    size_t cap, len;
    FoldStats *stats;                    /* may be NULL */
} FoldText;

/* The spoken form of one code point, written to out: its length, 0 to
 * FOLD_MAX_BYTES bytes each 32 to 126 (0 for a character that carries
 * nothing to say, such as a combining accent or a soft hyphen); -1 when the
 * unit has nothing for it. */
#define FOLD_MAX_BYTES 3
int fold_code_point(uint32_t cp, char out[FOLD_MAX_BYTES]);

/* Appends the spoken form of cp, or counts it as dropped. */
void fold_append(FoldText *text, uint32_t cp);

/* Folds n bytes of UTF-8 / n units of UTF-16 (little-endian pairs for
 * fold_utf16le). A byte that is not part of a valid sequence, and an
 * unpaired surrogate, is dropped as U+FFFD. */
void fold_utf8(FoldText *text, const unsigned char *in, size_t n);
void fold_utf16(FoldText *text, const uint16_t *in, size_t n);
void fold_utf16le(FoldText *text, const unsigned char *in, size_t n_bytes);

/* Nonzero when the n bytes are valid UTF-8 (no overlong forms, no
 * surrogates, nothing above U+10FFFF). Plain ASCII is valid UTF-8. */
int utf8_valid(const unsigned char *in, size_t n);

/* Length of the first text to speak of a long one: all of it when it has at
 * most max bytes, else up to the last space within max (the space stays
 * with the first piece), else max. */
size_t text_piece(const char *text, size_t len, size_t max);

#ifdef __cplusplus
}
#endif

#endif /* MXSAY_TEXT_FOLD_H */

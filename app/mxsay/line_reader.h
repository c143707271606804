/* SPDX-License-Identifier: MIT */
/*
 * line_reader.h - cutting what mxsay reads (a file, standard input) into
 * lines as the bytes arrive, so that a line written to a pipe is spoken
 * before the next one is typed. The input's byte order mark says its
 * encoding: EF BB BF is UTF-8, FF FE is UTF-16 little-endian (what Windows
 * PowerShell 5 writes); without one, each line is UTF-8 when it is valid
 * UTF-8 and in the code page otherwise (mxsay.c decides which).
 *
 * No Windows calls: built into mxsay.exe and into the native unit tests.
 */
#ifndef MXSAY_LINE_READER_H
#define MXSAY_LINE_READER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum LineEncoding {
    LINE_AUTO = 0,    /* no byte order mark */
    LINE_UTF8 = 1,    /* began with EF BB BF */
    LINE_UTF16LE = 2  /* began with FF FE: lines are pairs of bytes */
};

/* Reads up to cap bytes into buffer; returns how many (at least 1), 0 at
 * the end of the input, -1 when the read failed. It may block. */
typedef int (*LineSource)(void *context, unsigned char *buffer, size_t cap);

typedef struct LineReader {
    LineSource source;
    void *context;
    unsigned char buffer[4096];
    size_t pos, end;  /* bytes not yet taken: buffer[pos .. end-1] */
    int encoding;     /* enum LineEncoding, known once the first line is read */
    int started, ended, failed;
} LineReader;

void line_reader_init(LineReader *reader, LineSource source, void *context);

/* The next line, without its end (LF or CR LF, in UTF-16 the same as
 * units), into line[0 .. *len-1]. A line longer than cap bytes comes as
 * pieces of cap bytes (a whole number of units). A 0x1A (the DOS end of
 * file, what Ctrl+Z types) ends the input. Returns 1 for a line, 0 at the
 * end of the input, -1 when the input could not be read (the lines before
 * the failure come first). */
int line_next(LineReader *reader, unsigned char *line, size_t cap, size_t *len);

#ifdef __cplusplus
}
#endif

#endif /* MXSAY_LINE_READER_H */

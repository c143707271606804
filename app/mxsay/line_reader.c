/* SPDX-License-Identifier: MIT */
/*
 * line_reader.c - lines of a byte stream as they arrive (see line_reader.h).
 */
#include "line_reader.h"

#include <string.h>

#define DOS_END_OF_FILE 0x1A

void line_reader_init(LineReader *reader, LineSource source, void *context)
{
    memset(reader, 0, sizeof(*reader));
    reader->source = source;
    reader->context = context;
}

/* Nonzero when at least k bytes wait in the buffer; reads (and blocks) only
 * while fewer do. */
static int have(LineReader *r, size_t k)
{
    while (r->end - r->pos < k && !r->ended) {
        int n;
        memmove(r->buffer, r->buffer + r->pos, r->end - r->pos);
        r->end -= r->pos;
        r->pos = 0;
        n = r->source(r->context, r->buffer + r->end, sizeof(r->buffer) - r->end);
        if (n <= 0) {
            r->ended = 1;
            r->failed = n < 0;
        } else {
            r->end += (size_t)n;
        }
    }
    return r->end - r->pos >= k;
}

/* A byte order mark at the very start sets the encoding. More bytes are
 * awaited only when the first ones may begin a mark, so a short first line
 * typed into a pipe is not held back. */
static void read_mark(LineReader *r)
{
    const unsigned char *b;
    r->started = 1;
    if (!have(r, 1))
        return;
    b = r->buffer + r->pos;
    if (b[0] == 0xEF && have(r, 3) && !memcmp(r->buffer + r->pos, "\xEF\xBB\xBF", 3)) {
        r->encoding = LINE_UTF8;
        r->pos += 3;
    } else if (b[0] == 0xFF && have(r, 2) && r->buffer[r->pos + 1] == 0xFE) {
        r->encoding = LINE_UTF16LE;
        r->pos += 2;
    }
}

int line_next(LineReader *r, unsigned char *line, size_t cap, size_t *len)
{
    size_t unit, n = 0;
    int ended_by_break = 0;
    if (!r->started)
        read_mark(r);
    unit = r->encoding == LINE_UTF16LE ? 2 : 1;
    cap -= cap % unit;
    while (n < cap) {
        unsigned c;
        if (!have(r, unit)) { /* the end (an odd last byte of UTF-16 is dropped) */
            r->pos = r->end;
            break;
        }
        c = r->buffer[r->pos] | (unit == 2 ? (unsigned)r->buffer[r->pos + 1] << 8 : 0u);
        if (c == DOS_END_OF_FILE) {
            r->ended = 1;
            r->pos = r->end;
            break;
        }
        r->pos += unit;
        if (c == '\n') {
            ended_by_break = 1;
            break;
        }
        memcpy(line + n, r->buffer + r->pos - unit, unit);
        n += unit;
    }
    if (n == 0 && !ended_by_break)
        return r->failed ? -1 : 0;
    if ((ended_by_break || n < cap) && n >= unit && line[n - unit] == '\r' &&
        (unit == 1 || line[n - 1] == 0))
        n -= unit; /* CR LF */
    *len = n;
    return 1;
}

/* SPDX-License-Identifier: MIT */
/*
 * boot_stream.h - streaming one boot file to the unit, byte by byte.
 *
 * No Windows calls: built into the utility and into the native unit tests.
 */
#ifndef MXUAPP_BOOT_STREAM_H
#define MXUAPP_BOOT_STREAM_H

#include "byte_reader.h"

struct BootStreamSink {
    void (*send)(unsigned char byte, void *context); /* one in-band byte */
    void (*beep)(void *context);                     /* progress beep */
    void *context;
};

/* Reads source to its end and sends every byte in order, beeping by
 * ProgressBeepAfter over its reads (so a file of 500 bytes beeps once, on
 * the last read). Returns 1 at the end of the source, 0 after a read error
 * (the bytes before it have been sent). */
int StreamBootFile(ByteReader read, void *source, const BootStreamSink *sink);

#endif /* MXUAPP_BOOT_STREAM_H */

/* SPDX-License-Identifier: MIT */
/*
 * boot_stream.cpp - streaming one boot file to the unit (boot_stream.h).
 * StreamBootFile: every byte read is sent, with the progress beeps.
 */
#include "boot_stream.h"

int StreamBootFile(ByteReader read, void *source, const BootStreamSink *sink)
{
    for (uint32_t reads = 0;; reads++) {
        int c = read(source);
        if (c == BYTE_READ_ERROR)
            return 0;
        if (c >= 0)
            sink->send((unsigned char)c, sink->context);
        if (ProgressBeepAfter(reads))
            sink->beep(sink->context);
        if (c == BYTE_READ_END)
            return 1;
    }
}

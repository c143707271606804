/* SPDX-License-Identifier: MIT */
/*
 * byte_reader.cpp - reading a file one byte at a time (byte_reader.h).
 * ReadFileByte, and ProgressBeepAfter, the beep rule of the long transfers.
 */
#include "byte_reader.h"

#include <stdio.h>

int ReadFileByte(void *file)
{
    FILE *f = static_cast<FILE *>(file);
    int c = fgetc(f);
    if (c != EOF)
        return c & 0xFF;
    return ferror(f) ? BYTE_READ_ERROR : BYTE_READ_END;
}

int ProgressBeepAfter(uint32_t index)
{
    return index != 0 && index % PROGRESS_BEEP_EVERY == 0;
}

/* SPDX-License-Identifier: MIT */
/*
 * byte_reader.h - how the utility reads a file: one byte at a time, telling
 * the end of the file from a read error. Send File, the dictionary download
 * and the boot file stream all read this way; a loop that tested for the end
 * of the file alone would never end on a read error. Also the one rule by
 * which the long transfers beep as they go.
 *
 * No Windows calls: built into the utility and into the native unit tests.
 */
#ifndef MXUAPP_BYTE_READER_H
#define MXUAPP_BYTE_READER_H

#include <stdint.h>

/* What a byte reader returns besides a byte 0 to 255. */
#define BYTE_READ_END   (-1) /* end of file */
#define BYTE_READ_ERROR (-2) /* the read failed; nothing more will come */

/* Next byte of a source, or BYTE_READ_END / BYTE_READ_ERROR. */
typedef int (*ByteReader)(void *source);

/* ByteReader over a stdio FILE* opened "rb". */
int ReadFileByte(void *file);

/* Nonzero when a long transfer beeps after its item with zero-based index
 * index: 500, 1000, 1500 ... (after the 501st item, the 1001st, ...). A
 * dictionary counts the bytes it sends; a boot file counts its reads, the
 * last one, which finds no byte, included. */
#define PROGRESS_BEEP_EVERY 500
int ProgressBeepAfter(uint32_t index);

#endif /* MXUAPP_BYTE_READER_H */

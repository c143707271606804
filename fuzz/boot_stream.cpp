/* SPDX-License-Identifier: MIT */
/*
 * boot_stream.cpp - fuzz target: a boot file ("bootinit.b", "bootmon.b")
 * streamed to the unit (boot_stream.h): every byte in order, a beep on read
 * 501 and every 500th read after it, the last read that finds no byte
 * counted; and the same file once more with a read error at a position the
 * input chooses.
 *
 * Input: the file.
 */
#include <string.h>

#include <vector>

#include "boot_stream.h"
#include "fuzz_input.h"

namespace {

struct MemoryFile {
    const uint8_t *data;
    size_t size;
    size_t pos;
    size_t error_at; /* the read at this position fails */
    size_t reads;
};

int ReadMemoryByte(void *source)
{
    MemoryFile *file = static_cast<MemoryFile *>(source);
    file->reads++;
    if (file->pos == file->error_at)
        return BYTE_READ_ERROR;
    if (file->pos >= file->size)
        return BYTE_READ_END;
    return file->data[file->pos++];
}

struct Unit {
    std::vector<uint8_t> bytes;
    size_t beeps = 0;
};

void Send(unsigned char byte, void *context) { static_cast<Unit *>(context)->bytes.push_back(byte); }
void Beep(void *context) { static_cast<Unit *>(context)->beeps++; }

void Stream(const uint8_t *data, size_t size, size_t error_at)
{
    MemoryFile file = { data, size, 0, error_at, 0 };
    Unit unit;
    const BootStreamSink sink = { Send, Beep, &unit };
    int complete = StreamBootFile(ReadMemoryByte, &file, &sink);

    const bool fails = error_at <= size;
    const size_t sent = fails ? error_at : size;
    FUZZ_CHECK(complete == !fails, "result %d, error at %zu of %zu", complete, error_at, size);
    FUZZ_CHECK(unit.bytes.size() == sent && (sent == 0 || memcmp(unit.bytes.data(), data, sent) == 0),
               "%zu bytes reached the unit, %zu expected", unit.bytes.size(), sent);
    FUZZ_CHECK(file.reads == sent + 1, "%zu reads for %zu bytes", file.reads, sent);
    if (!fails) /* beeps on reads 501, 1001, ... */
        FUZZ_CHECK(unit.beeps == size / 500, "%zu beeps for %zu bytes", unit.beeps, size);
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Stream(data, size, (size_t)-1);
    /* The first byte, if any, places a read error in the file. */
    if (size > 0)
        Stream(data, size, data[0] * size / 256);
    return 0;
}

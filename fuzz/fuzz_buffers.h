/* SPDX-License-Identifier: MIT */
/*
 * fuzz_buffers.h - the buffers a request carries, as a fuzz input describes
 * them: a null pointer with any length, a real block of any size, or a
 * length larger than any request may use. A target keeps a copy of what it
 * passed, so it can tell what the code under test wrote.
 */
#ifndef MX_FUZZ_BUFFERS_H
#define MX_FUZZ_BUFFERS_H

#include <string.h>

#include <memory>
#include <vector>

#include "fuzz_input.h"

/* The most a fuzz buffer really holds. A longer length is passed as it is
 * over a block of this size: no request of the unit touches more than 64
 * bytes of a buffer, so a code that touched the rest would be at fault. */
#define FUZZ_BUFFER_BACKED 4096u

struct FuzzBuffer {
    std::unique_ptr<uint8_t[]> block; /* exactly `size` bytes; none for a null pointer */
    size_t size = 0;
    std::vector<uint8_t> before;       /* the contents when passed */
    uint32_t length = 0;               /* the length passed with it */
    bool null = false;

    void *pointer() { return null ? nullptr : block.get(); }
    /* Whether any byte from `from` on differs from what was passed. */
    bool changed_from(size_t from) const
    {
        return from < size && memcmp(block.get() + from, before.data() + from, size - from) != 0;
    }
};

/* A buffer from the stream: a kind byte, then a length (a null pointer with
 * any length, a length of one byte, of 16 bits, or of 32 bits over at most
 * FUZZ_BUFFER_BACKED bytes), then as many content bytes as the stream still
 * has; the rest of the block is zero. A zero length still has an address
 * (DeviceIoControl passes one), with no byte behind it. */
inline void FuzzReadBuffer(FuzzInput *in, FuzzBuffer *b)
{
    uint8_t kind = FuzzByte(in) % 4;
    b->null = kind == 0;
    b->length = kind == 1 ? FuzzByte(in)
              : kind == 2 ? (uint32_t)(FuzzByte(in) | FuzzByte(in) << 8)
                          : FuzzU32(in);
    b->size = b->null ? 0 : (b->length < FUZZ_BUFFER_BACKED ? b->length : FUZZ_BUFFER_BACKED);
    b->block.reset(new uint8_t[b->size]);
    memset(b->block.get(), 0, b->size);
    const uint8_t *content;
    size_t got = FuzzBytes(in, b->size, &content);
    if (got)
        memcpy(b->block.get(), content, got);
    b->before.assign(b->block.get(), b->block.get() + b->size);
}

#endif /* MX_FUZZ_BUFFERS_H */

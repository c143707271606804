/* SPDX-License-Identifier: MIT */
/*
 * index_line.cpp - fuzz target: the bytes the unit sends back, on their way
 * through the utility: the local ring (local_index_ring.h), which any
 * process can feed by posting the index message to the main window, and the
 * index line they are shown on (index_text.h), with the resets the service
 * commands make in between.
 *
 * Input: a sequence of operations, each a selector byte and its operands
 * (table below). Runs of puts and appends reach a full ring and a full text
 * from short inputs.
 */
#include <string.h>

#include <deque>
#include <new>
#include <vector>

#include "fuzz_input.h"
#include "index_text.h"
#include "local_index_ring.h"

namespace {

struct IndexPath {
    LocalRing ring;
    IndexDisplay display;
    /* The ring's rule written plainly: first in, first out, and a value
     * arriving at a full ring (4095 values) empties it first. */
    std::deque<int32_t> expected;
};

void Put(IndexPath *p, int32_t value)
{
    LocalRingPut(&p->ring, value);
    if (p->expected.size() == LOCAL_RING_SLOTS - 1)
        p->expected.clear();
    p->expected.push_back(value);
}

/* Shows what the monitor takes from the ring, as it does: only the low byte. */
void ShowFromRing(IndexPath *p)
{
    int32_t value = LocalRingGet(&p->ring);
    int32_t expected = -1;
    if (!p->expected.empty()) {
        expected = p->expected.front();
        p->expected.pop_front();
    }
    FUZZ_CHECK(value == expected, "got %d from the ring, %d was next", value, expected);
    if (value >= 0)
        IndexTextAppendByte(&p->display, (unsigned int)value);
}

void OpPut(IndexPath *p, FuzzInput *in) { Put(p, FuzzByte(in)); }
void OpPutAny(IndexPath *p, FuzzInput *in) { Put(p, (int32_t)FuzzU32(in)); }
void OpPutRun(IndexPath *p, FuzzInput *in)
{
    unsigned int n = FuzzByte(in) * 32u, byte = FuzzByte(in);
    for (unsigned int i = 0; i < n; i++)
        Put(p, (int32_t)((byte + i) & 0xFF));
}
void OpGet(IndexPath *p, FuzzInput *) { ShowFromRing(p); }
void OpGetRun(IndexPath *p, FuzzInput *in)
{
    for (unsigned int n = FuzzByte(in) * 16u; n > 0; n--)
        ShowFromRing(p);
}
void OpAppend(IndexPath *p, FuzzInput *in) { IndexTextAppendByte(&p->display, FuzzByte(in)); }
void OpAppendRun(IndexPath *p, FuzzInput *in)
{
    unsigned int n = FuzzByte(in) * 8u, byte = FuzzByte(in);
    for (unsigned int i = 0; i < n; i++)
        IndexTextAppendByte(&p->display, (byte + i) & 0xFF);
}
void OpResetRing(IndexPath *p, FuzzInput *)
{
    LocalRingReset(&p->ring);
    p->expected.clear();
}
void OpClear(IndexPath *p, FuzzInput *) { IndexTextClear(&p->display); }
void OpLabel(IndexPath *p, FuzzInput *) { IndexTextSetLabel(&p->display); }

/* The painted line, into a buffer of exactly the size given. */
void OpShownLine(IndexPath *p, FuzzInput *in)
{
    size_t size = FuzzByte(in);
    std::vector<char> out(size ? size : 1);
    IndexTextShownLine(&p->display, size ? out.data() : nullptr, size);
    if (size == 0)
        return;
    size_t length = strlen(out.data());
    FUZZ_CHECK(length < size && memchr(out.data(), '\n', length) == nullptr, "shown line \"%s\"", out.data());
}

void OpCopy(IndexPath *p, FuzzInput *in)
{
    size_t size = FuzzU32(in) % (2 * INDEX_TEXT_SIZE) + 1;
    std::vector<char> out(size);
    int counter = IndexTextCopy(&p->display, out.data(), size);
    FUZZ_CHECK(counter >= 1 && strlen(out.data()) < size, "counter %d", counter);
}

/* The operations. Append new ones at the end: selectors of existing seeds
 * keep their meaning. */
const FuzzOp<IndexPath> Ops[] = {
    { "put", OpPut },
    { "put any value", OpPutAny },
    { "put a run", OpPutRun },
    { "get and show", OpGet },
    { "get and show a run", OpGetRun },
    { "append", OpAppend },
    { "append a run", OpAppendRun },
    { "reset ring", OpResetRing },
    { "clear display", OpClear },
    { "set label", OpLabel },
    { "shown line", OpShownLine },
    { "copy text", OpCopy },
};

/* What the ring and the line promise after any operation. */
void Check(IndexPath *p)
{
    int32_t count = LocalRingCount(&p->ring);
    FUZZ_CHECK(count >= 0 && (size_t)count == p->expected.size(), "ring count %d, %zu expected", count,
               p->expected.size());
    FUZZ_CHECK(p->ring.read >= 0 && p->ring.read < LOCAL_RING_SLOTS && p->ring.write >= 0 &&
                   p->ring.write < LOCAL_RING_SLOTS,
               "ring positions %d, %d", p->ring.read, p->ring.write);

    const char *text = p->display.text;
    size_t length = strnlen(text, INDEX_TEXT_SIZE);
    FUZZ_CHECK(length < INDEX_TEXT_SIZE, "the text has no zero");
    FUZZ_CHECK(length == 0 || text[0] == ' ' || strncmp(text, INDEX_TEXT_LABEL, strlen(INDEX_TEXT_LABEL)) == 0,
               "the text starts with \"%.12s\"", text);
    /* The counter is the line being filled: one more than the line feeds. */
    int feeds = 0;
    size_t line_start = 0;
    for (size_t i = 0; i <= length; i++) {
        if (i < length && text[i] != '\n')
            continue;
        /* An entry (4 characters at most) closes a line once it reaches the width. */
        FUZZ_CHECK(i - line_start <= INDEX_LINE_WIDTH + 3, "a line of %zu characters", i - line_start);
        if (i < length)
            feeds++;
        line_start = i + 1;
    }
    FUZZ_CHECK(p->display.line_counter == feeds + 1, "counter %d with %d line feeds",
               p->display.line_counter, feeds);
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static IndexPath *path = static_cast<IndexPath *>(::operator new(sizeof(IndexPath)));
    new (path) IndexPath; /* a fresh ring and an empty line for every input */
    IndexTextSetLabel(&path->display);
    FuzzInput in = { data, size, 0 };
    FuzzRunOps(Ops, path, &in, Check);
    path->~IndexPath();
    return 0;
}

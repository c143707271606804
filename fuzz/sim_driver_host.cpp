/* SPDX-License-Identifier: MIT */
/*
 * sim_driver_host.cpp - fuzz target: the driver host's requests as the
 * kernel half hands them over (mxsim_host.h): the product device's four
 * codes with the buffers the I/O manager gives them, and the control device
 * (mxsim_control.h), which any process on the machine can open, with any
 * code and any buffer. Nothing may touch memory outside the buffers and the
 * host's own, and every answer stays inside its buffer.
 *
 * Input: a sequence of operations, each a selector byte and its operands.
 * Buffers are what the I/O manager makes of a caller's: METHOD_BUFFERED
 * requests get one block of max(in, out) bytes holding the input (null when
 * both are 0); TRANSFER and READ (direct) get the input block and an output
 * block of exactly the lengths. Lengths are real here, up to 128 KiB: the
 * I/O manager refuses what it cannot allocate before the driver sees it.
 *
 * Adding an operation: an Op function that reads its operands from the
 * FuzzInput, appended to Ops[]; what it promises goes into its function or
 * into CheckHost().
 */
#include <string.h>

#include <memory>
#include <vector>

#include "fuzz_input.h"
#include "mxsim_control.h"
#include "mxsim_host.h"
#include "mxusb_protocol.h"

namespace {

#define MAX_LENGTH (128u * 1024u)

struct Bench {
    uint64_t clock;
    uint32_t generation;
};

/* A length: one byte, 16 bits, or 32 bits taken modulo the largest. */
uint32_t ReadLength(FuzzInput *in)
{
    switch (FuzzByte(in) % 3) {
    case 0: return FuzzByte(in);
    case 1: return FuzzByte(in) | FuzzByte(in) << 8;
    default: return FuzzU32(in) % (MAX_LENGTH + 1);
    }
}

/* A block of exactly n bytes (none: null), filled from the stream. */
struct Block {
    std::unique_ptr<uint8_t[]> bytes;
    std::vector<uint8_t> before;
    uint32_t size = 0;

    void fill(FuzzInput *in, uint32_t n)
    {
        size = n;
        bytes.reset(n ? new uint8_t[n]() : nullptr);
        const uint8_t *from;
        size_t got = FuzzBytes(in, n, &from);
        if (got)
            memcpy(bytes.get(), from, got);
        before.assign(bytes.get(), bytes.get() + n);
    }
    bool changed_from(uint32_t from) const
    {
        return from < size && memcmp(bytes.get() + from, before.data() + from, size - from) != 0;
    }
};

void OpProductRequest(Bench *b, FuzzInput *in)
{
    static const uint32_t codes[] = { IOCTL_SYNTH_TRANSFER, IOCTL_SYNTH_READ, IOCTL_SYNTH_GET_INFO,
                                      IOCTL_SYNTH_READY };
    uint8_t c = FuzzByte(in) % 5;
    uint32_t code = c < 4 ? codes[c] : FuzzU32(in);
    uint32_t generation = FuzzByte(in) & 1 ? FuzzU32(in) : b->generation;
    uint32_t in_len = ReadLength(in), out_len = ReadLength(in);
    Block system, data;
    void *inp = nullptr, *outp = nullptr;
    uint32_t in_size = 0, out_size = 0;
    if (code == IOCTL_SYNTH_GET_INFO || code == IOCTL_SYNTH_READY) {
        system.fill(in, in_len > out_len ? in_len : out_len);
        outp = system.bytes.get();
        out_size = outp ? out_len : 0;
    } else if (code == IOCTL_SYNTH_TRANSFER || code == IOCTL_SYNTH_READ) {
        system.fill(in, in_len);
        data.fill(in, out_len);
        inp = system.bytes.get();
        in_size = in_len;
        outp = data.bytes.get();
        out_size = out_len;
    }
    uint32_t returned = 0xDEADBEEFu;
    int ok = mxsim_host_request(b->clock, generation, code, inp, in_size, outp, out_size, &returned);
    FUZZ_CHECK(ok || returned == 0, "failed with %u bytes returned", returned);
    if (code == IOCTL_SYNTH_TRANSFER) {
        FUZZ_CHECK(!data.changed_from(0) && !system.changed_from(0),
                   "a transfer wrote the caller's buffers (the host cannot write them back)");
    } else {
        FUZZ_CHECK(returned <= out_size, "%u bytes returned into %u", returned, out_size);
        FUZZ_CHECK(!system.changed_from(code == IOCTL_SYNTH_READ ? 0 : returned) && !data.changed_from(returned),
                   "written past the %u bytes returned", returned);
    }
}

void OpControl(Bench *b, FuzzInput *in)
{
    uint8_t c = FuzzByte(in);
    /* The control codes are functions 0x900 to 0x916; a few bytes reach
     * any other code. */
    uint32_t code = c < 0xF0 ? MXSIM_CTL(0x900 + c % 0x17) : FuzzU32(in);
    uint32_t in_len = ReadLength(in), out_len = ReadLength(in);
    Block system;
    system.fill(in, in_len > out_len ? in_len : out_len);
    uint32_t information = 0xDEADBEEFu;
    int status = mxsim_host_control(b->clock, code, system.bytes.get(), in_len, out_len, &information);
    FUZZ_CHECK(status >= MXSIM_HOST_OK && status <= MXSIM_HOST_UNKNOWN, "status %d", status);
    FUZZ_CHECK(status == MXSIM_HOST_OK || information == 0, "status %d with %u bytes", status, information);
    FUZZ_CHECK(information <= out_len, "%u bytes answered into %u", information, out_len);
    FUZZ_CHECK(!system.changed_from(information), "written past the %u bytes answered (code %#x)",
               information, code);
}

void OpOpen(Bench *b, FuzzInput *) { mxsim_host_open(b->clock, &b->generation); }
void OpClose(Bench *b, FuzzInput *in) { mxsim_host_close(b->clock, FuzzByte(in) & 1 ? FuzzU32(in) : b->generation); }
void OpClockStep(Bench *b, FuzzInput *in) { b->clock += FuzzU32(in); }
void OpClockJump(Bench *b, FuzzInput *in) { b->clock = FuzzU64(in); }

/* The operations. Append new ones at the end. */
const FuzzOp<Bench> Ops[] = {
    { "product request", OpProductRequest },
    { "control request", OpControl },
    { "open", OpOpen },
    { "close", OpClose },
    { "clock step", OpClockStep },
    { "clock jump", OpClockJump },
};

/* What the state the control device reports promises. */
void CheckHost(Bench *b)
{
    MxsimState s;
    uint32_t information = 0;
    int status = mxsim_host_control(b->clock, MXSIM_IOCTL_GET_STATE, &s, 0, sizeof s, &information);
    FUZZ_CHECK(status == MXSIM_HOST_OK && information == sizeof s && s.size == sizeof s, "state %d, %u bytes",
               status, information);
    FUZZ_CHECK(s.pending <= SIM_REPORT_CAPACITY, "pending %u", s.pending);
    FUZZ_CHECK(s.log_count <= SIM_LOG_CAPACITY, "log %u", s.log_count);
    FUZZ_CHECK(s.transcript_length <= SIM_TRANSCRIPT_CAPACITY, "transcript %u", s.transcript_length);
    FUZZ_CHECK(s.text_length <= SIM_TEXT_CAPACITY, "text %u", s.text_length);
    FUZZ_CHECK(s.unspoken <= SIM_INPUT_CAPACITY && (s.rate || s.unspoken == 0), "%u unspoken at rate %u",
               s.unspoken, s.rate);
    FUZZ_CHECK(s.reply_mode <= SIM_REPLIES_WRONG, "reply mode %u", s.reply_mode);
    FUZZ_CHECK(s.language < SYNTH_LANGUAGE_COUNT, "language %u", s.language);
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Bench bench = { 1000, 0 };
    mxsim_host_init();
    mxsim_host_open(bench.clock, &bench.generation);
    FuzzInput in = { data, size, 0 };
    FuzzRunOps(Ops, &bench, &in, CheckHost);
    return 0;
}

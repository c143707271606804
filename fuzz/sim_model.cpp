/* SPDX-License-Identifier: MIT */
/*
 * sim_model.cpp - fuzz target: the simulated unit's model (synth_model.h) as
 * its hosts drive it, with requests no well-behaved library would make. The
 * model runs inside a kernel driver, so no request from any process, in any
 * order, may make it touch memory outside its model and the caller's
 * buffers, or break what it promises.
 *
 * Input: a sequence of operations, each a selector byte and its operands,
 * run on one model with one open handle. Requests take any code, any input
 * and output buffer (null, short, exact, huge: fuzz_buffers.h), any
 * generation and either in_writable; scripting calls take any values; the
 * clock moves by any step or jumps anywhere, at any speaking rate.
 *
 * Adding an operation (a new request mode, a scripting call, the timed
 * speaking mode's clock): write an Op function that reads its operands with
 * the FuzzInput readers, append it to the end of Ops[], and add what the
 * model promises about it to CheckRequest() or CheckModel(). Appending keeps
 * the meaning of every checked-in seed.
 */
#include <string.h>

#include <vector>

#include "fuzz_buffers.h"
#include "fuzz_input.h"
#include "mxusb_protocol.h"
#include "synth_model.h"

namespace {

struct Bench {
    SimModel *m;
    uint64_t clock;
    uint32_t generation; /* of the last handle opened */
};

uint32_t Min(uint32_t a, uint32_t b) { return a < b ? a : b; }

/* The generation a request comes with: mostly the open handle's, else one
 * from before the last unplug, else any. */
uint32_t ReadGeneration(Bench *b, FuzzInput *in)
{
    switch (FuzzByte(in) % 3) {
    case 0: return b->generation;
    case 1: return b->m->generation - 1;
    default: return FuzzU32(in);
    }
}

uint32_t ReadCode(FuzzInput *in)
{
    static const uint32_t codes[] = { IOCTL_SYNTH_TRANSFER, IOCTL_SYNTH_READ, IOCTL_SYNTH_GET_INFO,
                                      IOCTL_SYNTH_READY };
    uint8_t c = FuzzByte(in) % 5;
    return c < 4 ? codes[c] : FuzzU32(in);
}

/* One request, and what the driver side promises about every request. A
 * data transfer may also answer busy while the unit's input is full (timed
 * mode), without counting busy_next down. */
SimResult Request(Bench *b, uint32_t generation, uint32_t code, FuzzBuffer *inb, int in_writable,
                  FuzzBuffer *outb)
{
    SimModel *m = b->m;
    const uint32_t pending = sim_pending(m), logged = m->log_count + m->log_dropped;
    const uint32_t fail_next = m->fail_next, busy_next = m->busy_next;
    const bool reachable = m->present && generation == m->generation;
    const TransferHeader *header = inb->size >= sizeof(TransferHeader) && !inb->null
                                       ? (const TransferHeader *)inb->before.data() : nullptr;
    const uint32_t mode = header ? header->mode : 0xFFFFFFFFu;
    const uint32_t out_len = outb->null ? 0 : outb->length;

    SimResult r = sim_request(m, b->clock, generation, code, inb->pointer(), inb->length, in_writable,
                              outb->pointer(), outb->length);

    FUZZ_CHECK(m->log_count + m->log_dropped == logged + 1, "a request was not logged");
    FUZZ_CHECK(r.ok || r.bytes_returned == 0, "failed with %u bytes returned", r.bytes_returned);
    FUZZ_CHECK(reachable || !r.ok, "a request on a stale handle or an unplugged unit succeeded");
    if (reachable && fail_next > 0)
        FUZZ_CHECK(!r.ok && m->fail_next == fail_next - 1, "fail_next %u went to %u", fail_next, m->fail_next);

    /* The caller's header: only a writable one, only its busy word, only on a data transfer. */
    const bool may_write_busy = in_writable && code == IOCTL_SYNTH_TRANSFER && mode == TRANSFER_DATA;
    if (may_write_busy)
        FUZZ_CHECK(!memcmp(inb->block.get(), inb->before.data(), 4) && !inb->changed_from(8),
                   "more than the busy word of the header was written");
    else
        FUZZ_CHECK(!inb->changed_from(0), "the input buffer was written (code %#x, mode %u)", code, mode);
    if (may_write_busy && r.ok) {
        uint32_t busy;
        memcpy(&busy, inb->block.get() + 4, 4);
        FUZZ_CHECK(busy <= 1, "busy word %u", busy);
    }

    /* Busy: only on a data transfer whose header the host can write, one of
     * busy_next each time. */
    if (may_write_busy && r.ok && busy_next > 0)
        FUZZ_CHECK(m->busy_next == busy_next - 1 && !memcmp(inb->block.get() + 4, "\1\0\0\0", 4),
                   "busy_next %u went to %u", busy_next, m->busy_next);
    else
        FUZZ_CHECK(m->busy_next == busy_next, "busy_next %u went to %u", busy_next, m->busy_next);
    /* A data transfer takes 1 to 64 bytes, an out-of-band one exactly 1. */
    if (code == IOCTL_SYNTH_TRANSFER && r.ok)
        FUZZ_CHECK(mode == TRANSFER_DATA ? out_len >= 1 && out_len <= SYNTH_MAX_TRANSFER : out_len == 1,
                   "mode %u took %u bytes", mode, out_len);

    /* Poll and read answer from the bytes pending when they are served:
     * those pending before, and any the request itself made due. */
    const uint32_t after = sim_pending(m);
    if (code == IOCTL_SYNTH_TRANSFER) {
        /* The data of a transfer is read, never written. A poll answers a
         * count of pending bytes (not a length), every other mode none. */
        FUZZ_CHECK(!outb->changed_from(0), "the data of a transfer was written");
        if (r.ok && mode == TRANSFER_POLL)
            FUZZ_CHECK(r.bytes_returned == Min(after, SYNTH_MAX_READ) && after >= pending,
                       "poll answered %u with %u pending", r.bytes_returned, after);
        else
            FUZZ_CHECK(r.bytes_returned == 0, "mode %u returned %u bytes", mode, r.bytes_returned);
    } else {
        /* Nothing returned past the buffer, nothing written past what is returned. */
        FUZZ_CHECK(r.bytes_returned <= out_len, "%u bytes returned into %u", r.bytes_returned, out_len);
        FUZZ_CHECK(!outb->changed_from(r.bytes_returned), "written past the %u bytes returned",
                   r.bytes_returned);
        if (code == IOCTL_SYNTH_READ && r.ok)
            FUZZ_CHECK(r.bytes_returned == Min(Min(out_len, SYNTH_MAX_READ), after + r.bytes_returned) &&
                           after + r.bytes_returned >= pending,
                       "read %u of %u pending into %u", r.bytes_returned, pending, out_len);
    }
    return r;
}

/* ---- the operations ---- */

void OpRequest(Bench *b, FuzzInput *in)
{
    uint32_t code = ReadCode(in);
    uint32_t generation = ReadGeneration(b, in);
    int in_writable = FuzzByte(in) & 1;
    FuzzBuffer inb, outb;
    FuzzReadBuffer(in, &inb);
    FuzzReadBuffer(in, &outb);
    Request(b, generation, code, &inb, in_writable, &outb);
}

/* A well-formed transfer of 1 to 64 bytes (the firmware's commands need
 * many in order): mode, count, the bytes. */
void OpTransfer(Bench *b, FuzzInput *in)
{
    FuzzBuffer inb, outb;
    inb.length = inb.size = sizeof(TransferHeader);
    inb.block.reset(new uint8_t[inb.size]());
    const uint32_t mode = FuzzByte(in) % 3; /* DATA, IMMEDIATE, POLL */
    memcpy(inb.block.get(), &mode, 4);
    inb.before.assign(inb.block.get(), inb.block.get() + inb.size);
    outb.length = outb.size = FuzzByte(in) % SYNTH_MAX_TRANSFER + 1;
    outb.block.reset(new uint8_t[outb.size]());
    const uint8_t *bytes;
    size_t got = FuzzBytes(in, outb.size, &bytes);
    if (got)
        memcpy(outb.block.get(), bytes, got);
    outb.before.assign(outb.block.get(), outb.block.get() + outb.size);
    Request(b, b->generation, IOCTL_SYNTH_TRANSFER, &inb, 1, &outb);
}

/* Many full data transfers of one byte value, enough to fill the text, the
 * dictionary and the boot image: count (times 5), value. */
void OpTransferRun(Bench *b, FuzzInput *in)
{
    unsigned int count = FuzzByte(in) * 5u;
    uint8_t value = FuzzByte(in);
    FuzzBuffer inb, outb;
    inb.length = inb.size = sizeof(TransferHeader);
    inb.block.reset(new uint8_t[inb.size]());
    outb.length = outb.size = SYNTH_MAX_TRANSFER;
    outb.block.reset(new uint8_t[outb.size]);
    memset(outb.block.get(), value, outb.size);
    for (unsigned int i = 0; i < count; i++) {
        memset(inb.block.get(), 0, inb.size);
        inb.before.assign(inb.block.get(), inb.block.get() + inb.size);
        outb.before.assign(outb.block.get(), outb.block.get() + outb.size);
        Request(b, b->generation, IOCTL_SYNTH_TRANSFER, &inb, 1, &outb);
    }
}

/* What the library's reader does: a poll, then a read of what it found
 * (operand: the read's length when the poll found nothing). */
void OpPollAndRead(Bench *b, FuzzInput *in)
{
    const uint32_t read_length = FuzzByte(in) % 32 + 1; /* when the poll finds nothing */
    FuzzBuffer inb, outb;
    inb.length = inb.size = sizeof(TransferHeader);
    inb.block.reset(new uint8_t[inb.size]());
    inb.block[0] = TRANSFER_POLL;
    inb.before.assign(inb.block.get(), inb.block.get() + inb.size);
    outb.length = outb.size = 1;
    outb.block.reset(new uint8_t[1]{ SYNTH_POLL_BYTE });
    outb.before.assign(outb.block.get(), outb.block.get() + 1);
    SimResult polled = Request(b, b->generation, IOCTL_SYNTH_TRANSFER, &inb, 1, &outb);

    inb.block[0] = TRANSFER_READ;
    inb.before.assign(inb.block.get(), inb.block.get() + inb.size);
    outb.length = outb.size = polled.bytes_returned ? polled.bytes_returned : read_length;
    outb.block.reset(new uint8_t[outb.size]());
    outb.before.assign(outb.block.get(), outb.block.get() + outb.size);
    Request(b, b->generation, IOCTL_SYNTH_READ, &inb, 0, &outb);
}

void OpOpen(Bench *b, FuzzInput *in)
{
    if (FuzzByte(in) & 1)
        sim_open(b->m, b->clock, nullptr);
    else
        sim_open(b->m, b->clock, &b->generation);
}

void OpClose(Bench *b, FuzzInput *in) { sim_close(b->m, b->clock, ReadGeneration(b, in)); }
void OpUnplug(Bench *b, FuzzInput *) { sim_unplug(b->m); }
void OpReplug(Bench *b, FuzzInput *) { sim_replug(b->m); }

void OpReport(Bench *b, FuzzInput *in)
{
    uint32_t count = FuzzByte(in);
    std::vector<uint8_t> bytes(count);
    const uint8_t *from;
    size_t got = FuzzBytes(in, count, &from);
    if (got)
        memcpy(bytes.data(), from, got);
    sim_report(b->m, bytes.data(), count);
}

/* Enough bytes at once to fill the report queue. */
void OpReportRun(Bench *b, FuzzInput *in)
{
    std::vector<uint8_t> bytes(FuzzByte(in) * 512u, FuzzByte(in));
    sim_report(b->m, bytes.data(), (uint32_t)bytes.size());
}

void OpClearLog(Bench *b, FuzzInput *) { sim_clear_log(b->m); }
void OpClearTranscript(Bench *b, FuzzInput *) { sim_clear_transcript(b->m); }
void OpInit(Bench *b, FuzzInput *) { sim_init(b->m); }

/* The knobs a test or tool writes directly, with any value. */
void OpSetKnob(Bench *b, FuzzInput *in)
{
    uint8_t which = FuzzByte(in) % 7;
    uint32_t value = FuzzU32(in);
    SimModel *m = b->m;
    switch (which) {
    case 0: m->fail_next = value; break;
    case 1: m->busy_next = value; break;
    case 2: m->firmware = value; break;
    case 3: m->ready_word = value; break;
    case 4: m->reply_mode = value; break;
    case 5: memcpy(m->version_reply, &value, 4); break;
    default: memcpy(m->boot_version_reply, &value, 2); break;
    }
}

void OpClockStep(Bench *b, FuzzInput *in) { b->clock += FuzzU32(in); }
void OpClockJump(Bench *b, FuzzInput *in) { b->clock = FuzzU64(in); }

/* The timed mode: any rate (a byte's worth mostly, so texts take a while),
 * and the host moving the clock between requests. */
void OpSetRate(Bench *b, FuzzInput *in)
{
    uint8_t kind = FuzzByte(in);
    sim_set_rate(b->m, kind & 1 ? FuzzU32(in) : FuzzByte(in), b->clock);
}
void OpAdvance(Bench *b, FuzzInput *) { sim_advance(b->m, b->clock); }

/* The operations. Append new ones at the end. */
const FuzzOp<Bench> Ops[] = {
    { "request", OpRequest },
    { "transfer", OpTransfer },
    { "poll and read", OpPollAndRead },
    { "open", OpOpen },
    { "close", OpClose },
    { "unplug", OpUnplug },
    { "replug", OpReplug },
    { "report", OpReport },
    { "report a run", OpReportRun },
    { "clear log", OpClearLog },
    { "clear transcript", OpClearTranscript },
    { "init", OpInit },
    { "set knob", OpSetKnob },
    { "clock step", OpClockStep },
    { "clock jump", OpClockJump },
    { "transfer a run", OpTransferRun },
    { "set rate", OpSetRate },
    { "advance", OpAdvance },
};

/* What the model promises about its state after anything. */
void CheckModel(Bench *b)
{
    const SimModel *m = b->m;
    FUZZ_CHECK(m->report_count <= SIM_REPORT_CAPACITY && m->report_head < SIM_REPORT_CAPACITY,
               "report queue %u at %u", m->report_count, m->report_head);
    FUZZ_CHECK(m->text_length <= SIM_TEXT_CAPACITY, "text %u", m->text_length);
    FUZZ_CHECK(m->transcript_length <= SIM_TRANSCRIPT_CAPACITY, "transcript %u", m->transcript_length);
    FUZZ_CHECK(m->log_count <= SIM_LOG_CAPACITY, "log %u", m->log_count);
    FUZZ_CHECK(m->input_count <= SIM_INPUT_CAPACITY && m->input_head < SIM_INPUT_CAPACITY,
               "input %u at %u", m->input_count, m->input_head);
    FUZZ_CHECK(m->rate || m->input_count == 0, "%u bytes unspoken by an instant unit", m->input_count);
    FUZZ_CHECK(m->speech_units < 1000000, "%u millionths into a character", m->speech_units);
    FUZZ_CHECK(m->read_args <= 8, "read operand %u", m->read_args);
    FUZZ_CHECK(m->dict_length <= 0xFFFF && m->dict_expected <= 0xFFFF, "dictionary %u of %u", m->dict_length,
               m->dict_expected); /* a 16-bit length announces it */
    FUZZ_CHECK(m->language < SYNTH_LANGUAGE_COUNT, "language %u", m->language);
    FUZZ_CHECK(m->next_index >= 1 && m->next_index <= 254, "next index %u", m->next_index);
    FUZZ_CHECK(m->baud == 19200 || m->baud == 57600, "baud %u", m->baud);
    FUZZ_CHECK(m->boot_monitor <= 1 && m->boot_strap <= 1 && m->paused <= 1 && m->boot_receiving <= 1,
               "flags %u %u %u %u", m->boot_monitor, m->boot_strap, m->paused, m->boot_receiving);
    FUZZ_CHECK(!m->boot_receiving || m->boot_strap, "a boot download outside boot strap mode");
    FUZZ_CHECK(m->open_handles <= m->open_count, "%u handles from %u opens", m->open_handles, m->open_count);
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    /* A model fresh from sim_init for every input, copied: initialising
     * a megabyte a word at a time would take most of the run. */
    static SimModel *pristine = [] { SimModel *m = new SimModel; sim_init(m); return m; }();
    static SimModel *model = new SimModel;
    memcpy(model, pristine, sizeof *model);
    Bench bench = { model, 1000, 0 };
    sim_open(model, bench.clock, &bench.generation);
    FuzzInput in = { data, size, 0 };
    FuzzRunOps(Ops, &bench, &in, CheckModel);
    return 0;
}

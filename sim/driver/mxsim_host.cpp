/* SPDX-License-Identifier: MIT */
/*
 * mxsim_host.cpp - the OS-free half of the driver host (see mxsim_host.h):
 * the model instance, the product requests and the control codes of
 * mxsim_control.h. Freestanding like the model: no OS calls, no heap, no
 * static constructors, so it links into the kernel driver and into native
 * tests alike. The caller serialises every call.
 *
 * The state lives in one MxsimHostState: the driver's own, or one that
 * another host binds (the user-mode host keeps it in a shared section).
 */
#include "mxsim_host.h"

#include "mxusb_protocol.h"
#include "synth_model.h"
#include "mxsim_control.h"

namespace {

MxsimHostState g_own;            /* the driver's one unit */
MxsimHostState *g_host = &g_own; /* the state every call acts on (mxsim_host_bind) */

// Wraps the compiler builtin so this freestanding file needs no C library header; every copy in
// the file, whether of structures or of raw buffers, goes through it.
void copy_bytes(void *to, const void *from, uint32_t count)
{
    __builtin_memcpy(to, from, count);
}

// Copies byte-wise, so the input need not be aligned. A longer input is accepted and only its
// first four bytes are read; a null or shorter one yields false, which callers turn into
// MXSIM_HOST_BAD_PARAMETER.
bool read_u32(const void *in, uint32_t in_len, uint32_t *value)
{
    if (!in || in_len < sizeof(uint32_t))
        return false;
    copy_bytes(value, in, sizeof(uint32_t));
    return true;
}

// The memset first means padding, and any field the model has no value for, goes out as zero.
// `size` lets a client built against another layout notice the mismatch.
void fill_state(MxsimState *s)
{
    const SimModel &m = g_host->model;
    __builtin_memset(s, 0, sizeof(*s));
    s->size = sizeof(MxsimState);
    s->present = m.present;
    s->generation = m.generation;
    s->open_count = m.open_count;
    s->open_handles = m.open_handles;
    s->language = m.language;
    s->boot_monitor = m.boot_monitor;
    s->boot_strap = m.boot_strap;
    s->paused = m.paused;
    s->baud = m.baud;
    s->resets = m.resets;
    s->next_index = m.next_index;
    s->dict_length = m.dict_length;
    s->dict_committed = m.dict_committed;
    s->boot_length = m.boot_length;
    s->boot_downloads = m.boot_downloads;
    s->read_requests = m.read_requests;
    copy_bytes(s->read_request, m.read_request, sizeof(s->read_request));
    // Pending bytes are counted by the model rather than stored, so they include any timed bytes
    // already released by this request.
    s->pending = sim_pending(&m);
    s->firmware = m.firmware;
    s->ready_word = m.ready_word;
    s->reply_mode = m.reply_mode;
    s->fail_next = m.fail_next;
    copy_bytes(s->version_reply, m.version_reply, sizeof(s->version_reply));
    copy_bytes(s->boot_version_reply, m.boot_version_reply, sizeof(s->boot_version_reply));
    s->log_count = m.log_count;
    s->log_dropped = m.log_dropped;
    s->transcript_length = m.transcript_length;
    s->requests = g_host->requests;
    s->text_length = m.text_length;
    s->rate = m.rate;
    // The model's input_count is what the control header calls `unspoken`.
    s->unspoken = m.input_count;
    s->texts_cut = m.texts_cut;
    s->text_dropped = m.text_dropped;
}

uint32_t min_u32(uint32_t a, uint32_t b) { return a < b ? a : b; }

/* A chunk of an image from `offset` into a MxsimBlob; returns bytes written. */
uint32_t copy_blob(void *out, uint32_t out_len, uint32_t offset,
                   const uint8_t *image, uint32_t length)
{
    MxsimBlob header;
    header.total = length;
    header.offset = offset;
    // The callers ensure out_len is at least the header, so the subtraction cannot wrap. For
    // example, length 100, offset 40 and out_len 44 give min(60, 32) = 32 bytes. An offset at or
    // past the end gives count 0, but `total` still tells the client where the image ends.
    header.count = offset < length ? min_u32(length - offset, out_len - MXSIM_BLOB_HEADER) : 0;
    copy_bytes(out, &header, MXSIM_BLOB_HEADER);
    if (header.count)
        copy_bytes((uint8_t *)out + MXSIM_BLOB_HEADER, image + offset, header.count);
    // Matches bytes-returned: the header plus only the bytes copied, not the whole output buffer.
    return MXSIM_BLOB_HEADER + header.count;
}

uint32_t copy_log(void *out, uint32_t out_len, uint32_t first)
{
    MxsimLogChunk header;
    // Entries past SIM_LOG_CAPACITY were never stored, so indexing is limited to those kept.
    // `total` below still reports the unclamped log_count.
    const uint32_t kept = min_u32(g_host->model.log_count, SIM_LOG_CAPACITY);
    uint32_t count = 0;
    if (first < kept) {
        // For example, out_len = 16 + 3 entries' worth returns at most 3 entries; a larger buffer
        // is further capped at MXSIM_LOG_CHUNK (64) by the next line.
        count = min_u32(kept - first, (out_len - MXSIM_LOG_CHUNK_HEADER) / sizeof(SimLogEntry));
        count = min_u32(count, MXSIM_LOG_CHUNK);
        copy_bytes((uint8_t *)out + MXSIM_LOG_CHUNK_HEADER, &g_host->model.log[first],
                   count * sizeof(SimLogEntry));
    }
    header.total = g_host->model.log_count;
    header.dropped = g_host->model.log_dropped;
    header.first = first;
    header.count = count;
    // The header goes in at offset 0, over the input that held the first index; that index was
    // already read into `first`.
    copy_bytes(out, &header, MXSIM_LOG_CHUNK_HEADER);
    return MXSIM_LOG_CHUNK_SIZE(count);
}

void clear_timed()
{
    g_host->timed_head = g_host->timed_count = 0;
}

/* Hands the model every timed byte due by now, in order. */
void release_timed(uint64_t now_us)
{
    MxsimHostState &h = *g_host;
    // Stops at the first entry not yet due. schedule_timed keeps due times non-decreasing, so
    // nothing later in the array can be due either.
    while (h.timed_head < h.timed_count && h.timed[h.timed_head].due_us <= now_us) {
        sim_report(&h.model, &h.timed[h.timed_head].byte, 1);
        ++h.timed_head;
    }
    // Once all entries are released, the queue restarts at index 0 so the whole array is free
    // again.
    if (h.timed_head == h.timed_count)
        clear_timed();
}

int schedule_timed(uint64_t now_us, void *buffer, uint32_t in_len, uint32_t out_len,
                   uint32_t *information)
{
    // The input must be a whole number of 8-byte entries. For example, 24 bytes is 3 entries,
    // while 20 bytes is refused.
    const uint32_t n = in_len / sizeof(MxsimTimedByte);
    if (!buffer || in_len == 0 || in_len % sizeof(MxsimTimedByte) || n > MXSIM_MAX_TIMED)
        return MXSIM_HOST_BAD_PARAMETER;
    // Output is optional, but if given it must hold the uint64_t clock value.
    if (out_len != 0 && out_len < sizeof(uint64_t))
        return MXSIM_HOST_TOO_SMALL;
    MxsimHostState &h = *g_host;
    /* Check everything before keeping anything. */
    uint64_t last = h.timed_head < h.timed_count ? h.timed[h.timed_count - 1].due_us : 0;
    // This first pass only validates. `last` starts at the due time of the last unreleased entry,
    // so a new schedule cannot begin before it. For example, with a kept due time of 5000, now
    // 4000 and delay 500, the time 4500 is refused.
    for (uint32_t i = 0; i < n; ++i) {
        MxsimTimedByte e;
        copy_bytes(&e, (const uint8_t *)buffer + i * sizeof e, sizeof e);
        if (e.byte > 0xFF || now_us + e.delay_us < last)
            return MXSIM_HOST_BAD_PARAMETER;
        last = now_us + e.delay_us;
    }
    // Room counts only unreleased entries. Because this check comes after validation, a malformed
    // schedule reports BAD_PARAMETER rather than NO_ROOM.
    if (n > MXSIM_MAX_TIMED - (h.timed_count - h.timed_head))
        return MXSIM_HOST_NO_ROOM;
    // Compaction keeps unreleased entries contiguous from index 0, so the append below can use
    // timed_count as the next free slot.
    if (h.timed_head > 0) { /* move what is left to the front */
        const uint32_t left = h.timed_count - h.timed_head;
        for (uint32_t i = 0; i < left; ++i)
            h.timed[i] = h.timed[h.timed_head + i];
        h.timed_head = 0;
        h.timed_count = left;
    }
    // A second pass rereads the input, since nothing was stored during validation.
    for (uint32_t i = 0; i < n; ++i) {
        MxsimTimedByte e;
        copy_bytes(&e, (const uint8_t *)buffer + i * sizeof e, sizeof e);
        h.timed[h.timed_count].due_us = now_us + e.delay_us;
        h.timed[h.timed_count].byte = (uint8_t)e.byte;
        ++h.timed_count;
    }
    if (out_len) { /* the buffer held the input: written only now */
        copy_bytes(buffer, &now_us, sizeof now_us);
        *information = sizeof now_us;
    }
    return MXSIM_HOST_OK;
}

} /* namespace */

extern "C" void mxsim_host_init(void)
{
    // Acts on whatever state is bound, so a host that calls mxsim_host_bind first initialises its
    // own shared state, not g_own.
    sim_init(&g_host->model);
    g_host->requests = 0;
    clear_timed();
}

extern "C" int mxsim_host_open(uint64_t now_us, uint32_t *generation)
{
    // The model hands back the generation the handle belongs to. That value is passed back on each
    // request and on close, so requests from before an unplug or reset can be told apart.
    return sim_open(&g_host->model, now_us, generation);
}

extern "C" void mxsim_host_close(uint64_t now_us, uint32_t generation)
{
    sim_close(&g_host->model, now_us, generation);
}

extern "C" void mxsim_host_bind(MxsimHostState *state)
{
    // Null rebinds to the driver's own state.
    g_host = state ? state : &g_own;
}

extern "C" int mxsim_host_request(uint64_t now_us, uint32_t generation, uint32_t code,
                                  void *in, uint32_t in_len, void *out, uint32_t out_len,
                                  uint32_t *bytes_returned)
{
    /* The caller's header lives in another process: no busy answers. */
    return mxsim_host_request_local(now_us, generation, code, in, in_len, 0, out, out_len,
                                    bytes_returned);
}

extern "C" int mxsim_host_request_local(uint64_t now_us, uint32_t generation, uint32_t code,
                                        void *in, uint32_t in_len, int in_writable, void *out,
                                        uint32_t out_len, uint32_t *bytes_returned)
{
    // Counts every product request, including ones that fail; RESET does not clear this counter.
    ++g_host->requests;
    // Bytes due by now become pending before the model sees the request, so a poll arriving at
    // their time finds them.
    release_timed(now_us);
    /* Only the four codes get buffers; the model logs and fails any other. */
    if (code != IOCTL_SYNTH_GET_INFO && code != IOCTL_SYNTH_READY &&
        code != IOCTL_SYNTH_TRANSFER && code != IOCTL_SYNTH_READ) {
        in = nullptr;
        in_len = 0;
        out = nullptr;
        out_len = 0;
    }
    // `in_writable` is the only path by which the model may write a busy word into the caller's
    // header.
    SimResult r = sim_request(&g_host->model, now_us, generation, code, in, in_len, in_writable,
                              out, out_len);
    *bytes_returned = r.ok ? r.bytes_returned : 0;
    return r.ok != 0;
}

extern "C" int mxsim_host_present(void)
{
    return g_host->model.present ? 1 : 0;
}

extern "C" int mxsim_host_control(uint64_t now_us, uint32_t code, void *buffer, uint32_t in_len,
                                  uint32_t out_len, uint32_t *information)
{
    // A single value is read from the input for whichever code needs one.
    uint32_t value = 0;
    *information = 0;
    release_timed(now_us); /* what is due is pending before anything else */
    sim_advance(&g_host->model, now_us); /* and what is spoken by now */
    switch (code) {
    // Scheduling happens after release_timed above, so the queue it appends to holds only entries
    // not yet due.
    case MXSIM_IOCTL_REPORT_TIMED:
        return schedule_timed(now_us, buffer, in_len, out_len, information);
    case MXSIM_IOCTL_RESET: {
        /* Handles still open stay open but go stale (a new generation); their
         * count is kept so that their closes balance. */
        const uint32_t generation = g_host->model.generation;
        const uint32_t handles = g_host->model.open_handles;
        // sim_init's values for generation and open_handles are overwritten just after. generation
        // + 1 differs from that of every handle already open.
        sim_init(&g_host->model);
        clear_timed();
        g_host->model.generation = generation + 1;
        g_host->model.open_handles = handles;
        return MXSIM_HOST_OK;
    }
    case MXSIM_IOCTL_UNPLUG:
        sim_unplug(&g_host->model);
        return MXSIM_HOST_OK;
    case MXSIM_IOCTL_REPLUG:
        sim_replug(&g_host->model);
        return MXSIM_HOST_OK;
    case MXSIM_IOCTL_REPORT:
        // Bounds checks against the documented 1..MXSIM_MAX_REPORT come before the room check.
        if (!buffer || in_len == 0 || in_len > MXSIM_MAX_REPORT)
            return MXSIM_HOST_BAD_PARAMETER;
        /* Refused whole rather than cut short. */
        if (in_len > SIM_REPORT_CAPACITY - sim_pending(&g_host->model))
            return MXSIM_HOST_NO_ROOM;
        sim_report(&g_host->model, (const uint8_t *)buffer, in_len);
        return MXSIM_HOST_OK;
    case MXSIM_IOCTL_SET_FIRMWARE:
        if (!read_u32(buffer, in_len, &value))
            return MXSIM_HOST_BAD_PARAMETER;
        g_host->model.firmware = value;
        return MXSIM_HOST_OK;
    case MXSIM_IOCTL_SET_READY:
        if (!read_u32(buffer, in_len, &value))
            return MXSIM_HOST_BAD_PARAMETER;
        g_host->model.ready_word = value;
        return MXSIM_HOST_OK;
    case MXSIM_IOCTL_SET_VERSION:
        // Any other length, such as 7 bytes, is refused and leaves both replies unchanged.
        if (!buffer || (in_len != 6 && in_len != 8))
            return MXSIM_HOST_BAD_PARAMETER;
        copy_bytes(g_host->model.version_reply, buffer, 6);
        if (in_len == 8)
            copy_bytes(g_host->model.boot_version_reply, (uint8_t *)buffer + 6, 2);
        return MXSIM_HOST_OK;
    case MXSIM_IOCTL_SET_REPLIES:
        // Values above SIM_REPLIES_WRONG are outside SimReplyMode and are refused.
        if (!read_u32(buffer, in_len, &value) || value > SIM_REPLIES_WRONG)
            return MXSIM_HOST_BAD_PARAMETER;
        g_host->model.reply_mode = value;
        return MXSIM_HOST_OK;
    case MXSIM_IOCTL_SET_RATE:
        if (!read_u32(buffer, in_len, &value))
            return MXSIM_HOST_BAD_PARAMETER;
        // The rate applies from now_us; sim_advance has already spoken everything due under the
        // old rate.
        sim_set_rate(&g_host->model, value, now_us);
        return MXSIM_HOST_OK;
    case MXSIM_IOCTL_FAIL_NEXT:
        if (!read_u32(buffer, in_len, &value))
            return MXSIM_HOST_BAD_PARAMETER;
        // Zero cancels any failures still to come.
        g_host->model.fail_next = value;
        return MXSIM_HOST_OK;
    case MXSIM_IOCTL_CLEAR:
        // An empty input clears both. A mask with any other bit set is refused before anything is
        // cleared.
        if (in_len == 0)
            value = MXSIM_CLEAR_LOG | MXSIM_CLEAR_TRANSCRIPT;
        else if (!read_u32(buffer, in_len, &value) ||
                 (value & ~(MXSIM_CLEAR_LOG | MXSIM_CLEAR_TRANSCRIPT)))
            return MXSIM_HOST_BAD_PARAMETER;
        if (value & MXSIM_CLEAR_LOG)
            sim_clear_log(&g_host->model);
        if (value & MXSIM_CLEAR_TRANSCRIPT)
            sim_clear_transcript(&g_host->model);
        return MXSIM_HOST_OK;
    case MXSIM_IOCTL_GET_STATE:
        // A larger buffer is accepted, but bytes-returned is exactly sizeof(MxsimState).
        if (!buffer || out_len < sizeof(MxsimState))
            return MXSIM_HOST_TOO_SMALL;
        fill_state((MxsimState *)buffer);
        *information = sizeof(MxsimState);
        return MXSIM_HOST_OK;
    case MXSIM_IOCTL_GET_LOG:
        // Input and output share one buffer, so the index is read before copy_log overwrites it.
        if (!read_u32(buffer, in_len, &value))
            return MXSIM_HOST_BAD_PARAMETER;
        if (out_len < MXSIM_LOG_CHUNK_HEADER)
            return MXSIM_HOST_TOO_SMALL;
        *information = copy_log(buffer, out_len, value);
        return MXSIM_HOST_OK;
    case MXSIM_IOCTL_GET_TRANSCRIPT:
    case MXSIM_IOCTL_GET_DICT:
    case MXSIM_IOCTL_GET_BOOT:
        if (!read_u32(buffer, in_len, &value))
            return MXSIM_HOST_BAD_PARAMETER;
        if (out_len < MXSIM_BLOB_HEADER)
            return MXSIM_HOST_TOO_SMALL;
        // Each length is clamped to its array's capacity, so the copy never reads past the image,
        // and `total` reports the clamped length.
        if (code == MXSIM_IOCTL_GET_TRANSCRIPT)
            *information = copy_blob(buffer, out_len, value, g_host->model.transcript,
                                     min_u32(g_host->model.transcript_length, SIM_TRANSCRIPT_CAPACITY));
        else if (code == MXSIM_IOCTL_GET_DICT)
            *information = copy_blob(buffer, out_len, value, g_host->model.dict,
                                     min_u32(g_host->model.dict_length, SIM_DICT_CAPACITY));
        else
            *information = copy_blob(buffer, out_len, value, g_host->model.boot_image,
                                     min_u32(g_host->model.boot_length, SIM_BOOT_CAPACITY));
        return MXSIM_HOST_OK;
    default:
        // Unknown codes leave the model untouched apart from the timed release and time advance
        // done above.
        return MXSIM_HOST_UNKNOWN;
    }
}

/* SPDX-License-Identifier: MIT */
/*
 * stop_latency.cpp - what a stop does while another thread speaks: how soon
 * the stop byte of USBMX_ShutUp reaches the unit, and what of the speech
 * still reaches it afterwards.
 *
 * A speaker thread sends one long block with USBMX_WriteString (256 KB,
 * 4096 transfers, so it is always under way); 20 to 60 ms later (at
 * random) the application calls USBMX_ShutUp. The driver's request log gives
 * the arrival of the stop byte and every data transfer after it. The
 * reference, in alternating rounds, is the same without the library: a bare
 * thread sends the 64-byte transfers with DeviceIoControl and the stop byte
 * is one bare DeviceIoControl, so both sides meet the same load (on two
 * cores, the speaker, the Wine server and the driver's host process all want
 * to run, and a stop's tail is mostly the wait for a core). A stop made while
 * a request of the speaker is inside the driver may wait for that one
 * request, and for nothing else. Goals: the p99 within one request (the p99
 * of a bare transfer, timed once in every round) of the bare stop's p99; at
 * most one chunk (64 bytes) after the stop byte. An idle stop, with no
 * speaker, is a note.
 */
#include "bench_common.h"

#include "mxusb_protocol.h"
#include "mxsim_control.h"

namespace {

const int ROUNDS = 200;               /* stops of each kind: the p99 is a tail, and a tail wants samples */
const int BLOCK_BYTES = 256 * 1024;   /* the speaker's block */
const DWORD STOP_AFTER_MS = 20;       /* the stop comes 20 to 60 ms into the block */
const DWORD STOP_AFTER_SPREAD_MS = 41;
const DWORD SPEAKER_END_MS = 30000;   /* for the stopped speaker's thread to end */

struct Stop {
    double latency_ms;      /* call to the stop byte's arrival */
    uint32_t bytes_after;   /* data bytes the unit took after the stop byte */
};

/* The request log of the driver, from its start. */
std::vector<SimLogEntry> Log(void)
{
    static uint8_t buffer[MXSIM_LOG_CHUNK_SIZE(MXSIM_LOG_CHUNK)];
    std::vector<SimLogEntry> log;
    for (uint32_t first = 0;;) {
        const MxsimLogChunk *chunk = (const MxsimLogChunk *)buffer;
        if (!BenchControl(MXSIM_IOCTL_GET_LOG, &first, sizeof first, buffer, sizeof buffer))
            return log;
        log.insert(log.end(), chunk->entries, chunk->entries + chunk->count);
        first += chunk->count;
        if (chunk->count == 0 || first >= chunk->total)
            return log;
    }
}

/* The speaker: the library's USBMX_WriteString, or (bare) the same 64-byte
 * transfers by DeviceIoControl until stopped; and the stop each side makes. */
struct Speaker {
    const BenchApi *api;
    std::vector<unsigned char> block;
    volatile int result;
    HANDLE device;            /* bare: the speaker's and the stop's handle */
    volatile LONG bare_stop;  /* bare: set once the stop byte has gone */
};

DWORD WINAPI Speak(LPVOID arg)
{
    Speaker *s = (Speaker *)arg;
    s->result = s->api->write_string(s->block.data(), (int)s->block.size());
    return 0;
}

DWORD WINAPI SpeakBare(LPVOID arg)
{
    Speaker *s = (Speaker *)arg;
    TransferHeader header = {TRANSFER_DATA, 0};
    DWORD returned = 0;
    for (size_t at = 0; at < s->block.size() && !s->bare_stop; at += SYNTH_MAX_TRANSFER)
        DeviceIoControl(s->device, IOCTL_SYNTH_TRANSFER, &header, sizeof header, &s->block[at], SYNTH_MAX_TRANSFER,
                        &returned, NULL);
    return 0;
}

void BareStop(Speaker *s)
{
    TransferHeader header = {TRANSFER_IMMEDIATE, 0};
    unsigned char stop = SYNTH_OOB_STOP;
    DWORD returned = 0;
    DeviceIoControl(s->device, IOCTL_SYNTH_TRANSFER, &header, sizeof header, &stop, 1, &returned, NULL);
    InterlockedExchange(&s->bare_stop, 1);
}

enum StopKind { LIBRARY_WHILE_SPEAKING, BARE_WHILE_SPEAKING, LIBRARY_IDLE, STOP_KINDS };

/* One stop of a kind; false when it could not be measured (the stop byte is
 * not in the log, or the clocks differ). */
bool MeasureStop(const BenchApi &api, StopKind kind, Speaker *speaker, uint32_t *seed, Stop *out)
{
    uint32_t mask = MXSIM_CLEAR_LOG;
    if (!BenchControl(MXSIM_IOCTL_CLEAR, &mask, sizeof mask))
        return false;
    HANDLE thread = NULL;
    if (kind != LIBRARY_IDLE) {
        speaker->result = -1;
        speaker->bare_stop = 0;
        thread = CreateThread(NULL, 0, kind == BARE_WHILE_SPEAKING ? SpeakBare : Speak, speaker, 0, NULL);
        *seed = *seed * 1103515245u + 12345u;
        Sleep(STOP_AFTER_MS + (*seed >> 8) % STOP_AFTER_SPREAD_MS);
    }
    double t0 = BenchSeconds();
    if (kind == BARE_WHILE_SPEAKING)
        BareStop(speaker);
    else
        api.shut_up();
    double t1 = BenchSeconds();
    if (thread) {
        WaitForSingleObject(thread, SPEAKER_END_MS);
        CloseHandle(thread);
    }
    bool seen = false;
    out->bytes_after = 0;
    for (const SimLogEntry &e : Log()) {
        if (seen && e.code == IOCTL_SYNTH_TRANSFER && e.mode == TRANSFER_DATA && e.ok && !e.busy)
            out->bytes_after += e.length;
        if (!seen && e.code == IOCTL_SYNTH_TRANSFER && e.mode == TRANSFER_IMMEDIATE && e.data[0] == SYNTH_OOB_STOP) {
            seen = true;
            out->latency_ms = (e.time_us / 1e6 - t0) * 1000;
            if (e.time_us / 1e6 < t0 || e.time_us / 1e6 > t1)
                return false; /* the driver's clock is not this program's */
        }
    }
    return seen;
}

/* The time of one bare transfer, ms; -1 when it failed. */
double BareRequestMs(HANDLE device)
{
    TransferHeader header = {TRANSFER_DATA, 0};
    unsigned char byte = 'a';
    DWORD returned = 0;
    double t0 = BenchSeconds();
    BOOL ok = DeviceIoControl(device, IOCTL_SYNTH_TRANSFER, &header, sizeof header, &byte, 1, &returned, NULL);
    return ok ? (BenchSeconds() - t0) * 1000 : -1;
}

} /* namespace */

int BenchStopLatency(const BenchApi &api)
{
    HANDLE device = BenchOpenDeviceAndLibrary(api, "stop latency");
    if (device == INVALID_HANDLE_VALUE)
        return 1;
    Speaker speaker = {&api, std::vector<unsigned char>(BLOCK_BYTES, 'a'), -1, device, 0};
    std::vector<double> stops[STOP_KINDS], bare;
    std::vector<double> &busy = stops[LIBRARY_WHILE_SPEAKING], &bare_busy = stops[BARE_WHILE_SPEAKING];
    std::vector<double> &idle = stops[LIBRARY_IDLE];
    uint32_t most_after = 0, stopped = 0, seed = 4711;
    int failed = 0;
    for (int round = 0; round < STOP_KINDS * ROUNDS; ++round) {
        Stop stop;
        StopKind kind = (StopKind)(round % STOP_KINDS);
        double request = BareRequestMs(device);
        if (request >= 0)
            bare.push_back(request);
        if (!MeasureStop(api, kind, &speaker, &seed, &stop)) {
            ++failed;
            continue;
        }
        stops[kind].push_back(stop.latency_ms);
        if (kind == LIBRARY_WHILE_SPEAKING) {
            most_after = stop.bytes_after > most_after ? stop.bytes_after : most_after;
            stopped += speaker.result == 0;
        }
    }
    api.close();
    CloseHandle(device);
    if (busy.empty() || bare_busy.empty() || idle.empty() || bare.empty()) {
        fprintf(stderr, "stop latency: no stop could be measured (%d failed)\n", failed);
        return 1;
    }
    double p99 = BenchQuantile(busy, 0.99), bare_p99 = BenchQuantile(bare_busy, 0.99), cost = BenchQuantile(bare, 0.99);
    double excess = (p99 - bare_p99) / cost;
    BenchRow(BenchFormat("stop latency while another thread speaks (USBMX_WriteString), ms p50 / p99 of %u stops",
                         (unsigned)busy.size()).c_str(),
             BenchFormat("%.3f / %.3f", BenchQuantile(busy, 0.5), p99).c_str(),
             BenchFormat("bare stop while bare transfers run %.3f / %.3f; one bare request %.3f / %.3f",
                         BenchQuantile(bare_busy, 0.5), bare_p99, BenchQuantile(bare, 0.5), cost).c_str(),
             BenchFormat("%.2f", excess).c_str(), "p99 - bare p99 <= 1 request", excess <= 1 ? "met" : "NOT MET");
    BenchRow(BenchFormat("bytes reaching the unit after the stop byte, most of %u stops", (unsigned)busy.size()).c_str(),
             BenchFormat("%u", most_after).c_str(), "one chunk 64", BenchFormat("%.2f", most_after / 64.0).c_str(),
             "<= 64", most_after <= 64 ? "met" : "NOT MET");
    BenchNote("stop latency: the speaker's USBMX_WriteString returned 0 (stopped) in %u of %u stops; the ratio is "
              "(p99 - bare p99) / p99 of a bare request; an idle stop, with no speaker: %.3f / %.3f ms (p50 / p99); "
              "%d stops not measured, %u bare requests failed",
              stopped, (unsigned)busy.size(), BenchQuantile(idle, 0.5), BenchQuantile(idle, 0.99), failed,
              (unsigned)(STOP_KINDS * ROUNDS - bare.size()));
    return 0;
}

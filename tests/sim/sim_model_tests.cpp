/* SPDX-License-Identifier: MIT */
/* sim_model_tests.cpp - the simulated synthesizer's core model, driven as the hosts drive it:
 * requests and the driver's answers, byte scripts and the firmware's replies, the knobs, time. */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mxusb_protocol.h"
#include "synth_model.h"

namespace {

/* A model with one open handle. */
struct Unit {
    // The model lives on the heap and is owned by the Unit. gen is the generation number sim_open
    // hands back; every request and close passes it, so a handle from before an unplug can be told
    // apart. clock is the time in microseconds given to each call.
    std::unique_ptr<SimModel> m{new SimModel};
    uint32_t gen = 0;
    uint64_t clock = 1000;
    // Each Unit opens one handle at clock 1000. The open is therefore always log entry 0, and a
    // single request lands at entry 1.
    Unit(uint32_t reply_mode = SIM_REPLIES_ON)
    {
        sim_init(m.get());
        m->reply_mode = reply_mode;
        sim_open(m.get(), clock, &gen);
    }
    /* One request; a header of `mode` unless mode < 0 (then `in` is the input). `busy`: the
     * header's busy word afterwards. */
    uint32_t busy = 0;
    // When mode >= 0, the input becomes 8 bytes: mode in host byte order, then a zero busy word.
    // in_writable says whether the model may write that header back. An empty `out` is passed as
    // nullptr.
    SimResult request(uint32_t code, int mode, std::string &out, std::string in = std::string(8, 0), int in_writable = 1)
    {
        if (mode >= 0)
            in = std::string((const char *)&mode, 4) + std::string(4, 0);
        SimResult r = sim_request(m.get(), clock, gen, code, &in[0], (uint32_t)in.size(),
                                  in_writable, out.empty() ? nullptr : &out[0], (uint32_t)out.size());
        // The busy word is read back from the caller's own input buffer, where the model writes it
        // when in_writable allows.
        busy = in.size() >= sizeof(TransferHeader) ? ((const TransferHeader *)in.data())->busy : 0;
        return r;
    }
    /* One TRANSFER_DATA: the busy word it answered, or FAILED. */
    static constexpr uint32_t FAILED = 0xFA11;
    // The data travels as the request's `out`. The empty `in` is replaced by a header because a
    // mode is given. A request that succeeds returns its busy word; one that fails returns FAILED,
    // which is never a busy value.
    uint32_t data(std::string bytes, int in_writable = 1)
    {
        return request(IOCTL_SYNTH_TRANSFER, TRANSFER_DATA, bytes, "", in_writable).ok ? busy : FAILED;
    }
    /* Each element: "~" and a byte is that byte out of band; else in-band data, 64 per transfer. */
    void send(const std::vector<std::string> &transfers)
    {
        for (const std::string &t : transfers) {
            // An element counts as out of band only when it is exactly two bytes and starts with
            // '~'. The loop then starts at index 1, so only the second byte is sent, as one
            // TRANSFER_IMMEDIATE. An empty element sends nothing, which the full-input test relies
            // on.
            const bool oob = t.size() == 2 && t[0] == '~';
            for (size_t i = oob; i < t.size(); i += SYNTH_MAX_TRANSFER) {
                std::string part = t.substr(i, oob ? 1 : SYNTH_MAX_TRANSFER);
                // ASSERT_TRUE inside a void helper stops only this send, not the whole test.
                ASSERT_TRUE(request(IOCTL_SYNTH_TRANSFER, oob ? TRANSFER_IMMEDIATE : TRANSFER_DATA, part).ok);
            }
        }
    }
    /* Everything pending, fetched as the library fetches it. */
    std::string replies()
    {
        // Each poll carries the byte 0x03 and returns the count pending as bytes_returned. A read
        // into a SYNTH_MAX_READ buffer then delivers that many bytes, and polling repeats until
        // the count is 0.
        std::string all, poll = "\x03", buffer(SYNTH_MAX_READ, 0);
        while (request(IOCTL_SYNTH_TRANSFER, TRANSFER_POLL, poll).bytes_returned > 0)
            all += buffer.substr(0, request(IOCTL_SYNTH_READ, TRANSFER_READ, buffer).bytes_returned);
        return all;
    }
};

// Twenty pending bytes, more than the 16 a poll counts or a read delivers, with 0xFF among them.
const std::string BYTES20 = "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF\x01\x02\x03\x04";

struct RequestCase {
    const char *what;
    std::string pending; /* reported before the request */
    uint32_t code; int mode; /* mode: of the 8-byte header; -1: `in` is the whole input */
    std::string in, out; /* out: the data of a TRANSFER, else the buffer to fill */
    // The defaults mean failure with 0 bytes returned, so a case expected to fail needs only its
    // first six fields.
    bool ok = false; uint32_t returned = 0;
    std::string filled = ""; size_t at = 0; /* `filled` stands at `at` in the buffer afterwards */
};

TEST(SimModel, RequestsAndTheDriversAnswers)
{
    // The 0xCC fill keeps any byte the driver did not write visible in the checks.
    const std::string none, fill(32, '\xCC');
    // The cases show several limits. Info needs 18 bytes and ready needs 4; a buffer one byte
    // short fails. The firmware word 0x0105 appears low byte first at offset 12. A transfer
    // carries 1 to 64 data bytes, and an immediate carries exactly one. A poll with nothing
    // pending succeeds with 0 and leaves its byte as it was.
    const RequestCase cases[] = {
        {"info", none, IOCTL_SYNTH_GET_INFO, -1, none, fill, true, 18, "\x12\x01"},
        {"firmware word", none, IOCTL_SYNTH_GET_INFO, -1, none, fill, true, 18, "\x05\x01", 12},
        {"info into 17 bytes", none, IOCTL_SYNTH_GET_INFO, -1, none, fill.substr(0, 17)},
        {"ready", none, IOCTL_SYNTH_READY, -1, none, fill, true, 4, std::string("\x01\0\0\0", 4)},
        {"ready into 3 bytes", none, IOCTL_SYNTH_READY, -1, none, fill.substr(0, 3)},
        {"unknown code", none, 0x222000, TRANSFER_DATA, none, "a"},
        {"no header", none, IOCTL_SYNTH_TRANSFER, -1, none, "a"},
        {"7-byte header", none, IOCTL_SYNTH_TRANSFER, -1, std::string(7, 0), "a"},
        {"no data", none, IOCTL_SYNTH_TRANSFER, TRANSFER_DATA, none, none},
        {"65 data bytes", none, IOCTL_SYNTH_TRANSFER, TRANSFER_DATA, none, std::string(65, 'a')},
        {"64 data bytes", none, IOCTL_SYNTH_TRANSFER, TRANSFER_DATA, none, std::string(64, 'a'), true, 0, "aaaa"},
        {"immediate of 2", none, IOCTL_SYNTH_TRANSFER, TRANSFER_IMMEDIATE, none, "\x07\x07"},
        {"poll byte 4", "x", IOCTL_SYNTH_TRANSFER, TRANSFER_POLL, none, "\x04"},
        {"unknown mode", none, IOCTL_SYNTH_TRANSFER, 9, none, "a"},
        {"read in poll mode", "x", IOCTL_SYNTH_READ, TRANSFER_POLL, none, fill},
        {"read into 0 bytes", "x", IOCTL_SYNTH_READ, TRANSFER_READ, none, none},
        {"poll, nothing pending", none, IOCTL_SYNTH_TRANSFER, TRANSFER_POLL, none, "\x03", true, 0, "\x03"},
        {"read, nothing pending", none, IOCTL_SYNTH_READ, TRANSFER_READ, none, fill, true, 0},
        {"poll counts at most 16", BYTES20, IOCTL_SYNTH_TRANSFER, TRANSFER_POLL, none, "\x03", true, 16, "\x03"},
        {"read fills the buffer", BYTES20, IOCTL_SYNTH_READ, TRANSFER_READ, none, fill.substr(0, 2), true, 2, "\xF0\xF1"},
        {"read at most 16, 0xFF too", BYTES20, IOCTL_SYNTH_READ, TRANSFER_READ, none, fill, true, 16, BYTES20.substr(0, 16)},
    };
    // Each case uses a fresh model with firmware 0x0105. The pending bytes are reported before the
    // single request.
    for (const RequestCase &c : cases) {
        Unit u;
        u.m->firmware = 0x0105;
        sim_report(u.m.get(), (const uint8_t *)c.pending.data(), (uint32_t)c.pending.size());
        std::string out = c.out;
        SimResult r = u.request(c.code, c.mode, out, c.in);
        EXPECT_EQ(std::make_pair(!!r.ok, r.bytes_returned), std::make_pair(c.ok, c.returned)) << c.what;
        EXPECT_EQ(out.substr(c.at, c.filled.size()), c.filled) << c.what;
        // A TRANSFER's `out` holds the data it sends, and it must come back unchanged. That holds
        // even for a poll whose count of 16 arrives only as bytes_returned. For other codes,
        // nothing past bytes_returned may change.
        const size_t end = c.code == IOCTL_SYNTH_TRANSFER ? 0 : r.bytes_returned; /* written up to here */
        EXPECT_EQ(out.substr(end), c.out.substr(end)) << c.what;
        // Entry 0 is the open from the Unit's constructor. Entry 1 is this request, and its ok
        // flag must match the result.
        EXPECT_EQ(std::make_pair(2u, (int)c.ok), std::make_pair(u.m->log_count, (int)u.m->log[1].ok)) << c.what << ": logged";
        // The log keeps a read's delivered bytes or a transfer's sent data. It keeps nothing for
        // failed requests or other codes.
        const std::string logged((char *)u.m->log[1].data, c.ok ? u.m->log[1].length : 0); /* sent or delivered */
        EXPECT_EQ(logged, !c.ok ? "" : c.code == IOCTL_SYNTH_READ ? out.substr(0, r.bytes_returned)
                                     : c.code == IOCTL_SYNTH_TRANSFER ? c.out : "") << c.what;
        // kept adds up the text held, the resets and the bytes pending. For a failed request it
        // must still equal the bytes reported beforehand. For example, "read in poll mode" fails
        // with one byte pending and must leave kept at 1.
        const size_t kept = u.m->text_length + u.m->resets + sim_pending(u.m.get());
        EXPECT_EQ(c.ok ? kept : c.pending.size(), kept) << c.what << ": a failed request takes nothing";
    }
}

struct FirmwareCase {
    const char *what;
    uint32_t mode;
    std::vector<std::string> script; /* one element per transfer; "~" and a byte: out of band */
    std::string replies;
    // A null counter makes the check compare `value` against 0.
    uint32_t SimModel::*counter = nullptr; uint32_t value = 0; /* a counter and its value afterwards */
    std::string transcript = "", kept = ""; /* kept: the dictionary or boot image */
};

TEST(SimModel, FirmwareRepliesAndEffects)
{
    const uint32_t ON = SIM_REPLIES_ON;
    // The boot image holds 0x0B, 0xFF and '~', which outside a download would act as commands or
    // out-of-band markers; boot_length 8 shows they are all kept. load1 loads one byte, 0x05, with
    // the length sent low byte first.
    const std::string image = std::string("\x01\x0b\xff~|", 5) + "raw", load1 = std::string("\x01u\x01\x00\x05", 5);
    std::string big; /* the largest dictionary, 0x0B among its bytes */
    // The comma increment runs after each append, so sum adds every byte. The reply carries its
    // low 16 bits, low byte first. Likewise, 0xC8+0x64+0x30 = 0x15C answers "\x5C\x01".
    uint32_t sum = 0;
    for (uint32_t i = 0; i < 65534; sum += (uint8_t)big.back(), i++)
        big += (char)(i * 7 + (i >> 8));
    // The first case traces like this. "Hel" and "lo" joined by 0x0B give index 1. A 0x0B with no
    // text gives none. The 0x03 drops the open "x" before "y" gets index 2. "gone" is removed by
    // the out-of-band 0x06, so "z" gets 3.
    const FirmwareCase cases[] = {
        {"texts, running index", ON, {"Hel", "lo\x0b", "\x0b", "x\x03y\x0b", "gone", "~\x06", "z\x0b"}, "\x01\x02\x03", &SimModel::texts_spoken, 3, "Hello\ny\nz\n"},
        {"pause recorded, index still", ON, {"\x0e" "a\x0b"}, "\x01", &SimModel::paused, 1, "a\n"},
        {"resume", ON, {"\x0e", "\x0f"}, "", &SimModel::paused, 0},
        {"version", ON, {"\x01\x02?"}, "\x10\x32\x54\x76\x05\x01"},
        {"boot version", ON, {"\x01\x02Q"}, "\x07\x02"},
        {"dictionary sum", ON, {std::string("\x01u\x03\x00\xC8\x64\x30", 7)}, "\x5C\x01", &SimModel::dict_length, 3, "", "\xC8\x64\x30"},
        {"largest dictionary", ON, {"\x01u\xFE\xFF" + big, "p"}, std::string({(char)sum, (char)(sum >> 8), 'f'}), &SimModel::dict_length, 65534, "", big},
        {"sum 0xFF as is", ON, {std::string("\x01u\x01\x00\xFF", 5)}, std::string("\xFF\x00", 2)},
        {"empty dictionary", ON, {std::string("\x01u\x00\x00", 4)}, std::string("\0\0", 2)},
        {"commit", ON, {load1, "p"}, std::string("\x05\x00" "f", 3), &SimModel::dict_committed, 1},
        {"p without a load is text", ON, {"p\x0b", std::string("\x01u\x00\x00", 4), "qp\x0b"}, std::string("\x01\0\0\x02", 4), &SimModel::dict_committed, 0, "p\nqp\n"},
        {"boot strap prompt", ON, {"~\x07", "a"}, ":", &SimModel::boot_strap, 1},
        {"a only right after a reset", ON, {"~\x07", "ba\x0b", "a\x0b"}, "\x01\x02", &SimModel::boot_strap, 0, "ba\na\n"},
        {"boot download", ON, {"~\x07", "a", "~\x0a", image, "~\x0b", "y\x0b"}, ":\x01", &SimModel::boot_length, 8, "y\n", image},
        {"boot begin outside boot strap", ON, {"~\x0a", "q\x0b"}, "\x01", &SimModel::boot_length, 0, "q\n"},
        {"reset ends boot strap", ON, {"~\x07", "a", "~\x07"}, ":", &SimModel::boot_strap, 0},
        {"language", ON, {"\x01l3\x01l9"}, "", &SimModel::language, 3},
        {"split sequence", ON, {"\x01", "\x02", "B"}, "", &SimModel::boot_monitor, 1},
        {"read request: 8 values", ON, {std::string("\x01\x02R\x00\x0f\x02\x0a\x01\x00\x00\x01\x01\x02" "B", 14)}, "", &SimModel::boot_monitor, 1},
        {"unknown sequences", ON, {"\x01z\x01\x02z", "~\x42"}, "", &SimModel::unknown_bytes, 3},
        {"baud kept by a reset", ON, {"~\x04", "~\x07"}, "", &SimModel::baud, 57600},
        {"replies off", SIM_REPLIES_OFF, {"\x01\x02?\x01\x02Q", load1, "p", "~\x07", "a", "t\x0b"}, "\x01", &SimModel::boot_strap, 1, "t\n"},
        {"replies wrong", SIM_REPLIES_WRONG, {"\x01\x02?\x01\x02Q", load1, "p", "~\x07", "a"}, std::string("\x11\x33\x55\x77\x06\x02\x08\x03\x06\x00x?", 12), &SimModel::dict_committed, 1},
    };
    // A fresh unit in the case's reply mode takes the whole script before any replies are fetched.
    for (const FirmwareCase &c : cases) {
        Unit u(c.mode);
        u.send(c.script);
        EXPECT_EQ(u.replies(), c.replies) << c.what;
        EXPECT_EQ(std::string((char *)u.m->transcript, u.m->transcript_length), c.transcript) << c.what;
        EXPECT_EQ(c.counter ? u.m.get()->*c.counter : 0, c.value) << c.what;
        // A case checks the dictionary when its counter is dict_length, and the boot image
        // otherwise. Either way it compares `value` bytes, so each case with `kept` names the
        // length counter.
        const uint8_t *image = c.counter == &SimModel::dict_length ? u.m->dict : u.m->boot_image;
        EXPECT_EQ(c.kept.empty() ? "" : std::string((const char *)image, c.value), c.kept) << c.what;
    }
}

TEST(SimModel, ScriptingKnobs)
{
    Unit u;
    std::string info(18, 0), ab = "a\x0b";
    uint32_t old = u.gen;
    u.m->busy_next = 2; /* busy with the header written and the data not taken */
    // With busy_next 2, the first two transfers answer busy and the third takes the data.
    for (uint32_t expect : {1u, 1u, 0u})
        EXPECT_EQ(expect, u.data(ab));
    u.m->busy_next = 1; /* a host that cannot write the header: taken, busy_next kept */
    EXPECT_EQ(0u, u.data(ab, 0));
    // This one number checks two things: two texts spoken and busy_next still 1, as 2*10+1 = 21.
    EXPECT_EQ(u.m->texts_spoken * 10 + u.m->busy_next, 21u);

    u.m->fail_next = 2; /* opens do not count; a failed request has no effect */
    EXPECT_EQ(Unit::FAILED, u.data(ab));
    // The open succeeds without using up fail_next. The first GET_INFO then takes the second
    // failure and the next one succeeds. texts_spoken staying at 2 shows that the failed data
    // transfer spoke nothing.
    EXPECT_TRUE(sim_open(u.m.get(), 0, &u.gen));
    EXPECT_FALSE(u.request(IOCTL_SYNTH_GET_INFO, -1, info).ok);
    EXPECT_TRUE(u.request(IOCTL_SYNTH_GET_INFO, -1, info).ok);
    EXPECT_EQ(u.m->texts_spoken, 2u);

    sim_unplug(u.m.get()); /* requests fail without using fail_next; old handles stay stale */
    u.m->fail_next = 1;
    EXPECT_FALSE(sim_open(u.m.get(), 0, &u.gen)) << "an open while unplugged";
    EXPECT_FALSE(u.request(IOCTL_SYNTH_GET_INFO, -1, info).ok);
    sim_replug(u.m.get());
    EXPECT_FALSE(u.request(IOCTL_SYNTH_GET_INFO, -1, info).ok);
    // One failed open plus the still unused fail_next of 1 make 2.
    EXPECT_EQ(u.m->open_failures + u.m->fail_next, 2u);
    ASSERT_TRUE(sim_open(u.m.get(), 0, &u.gen));
    for (uint32_t g : {old, old, u.gen, u.gen})
        sim_close(u.m.get(), 0, g);
    EXPECT_EQ(u.m->open_handles, 0u) << "three opens, four closes: never below zero";

    Unit w(SIM_REPLIES_WRONG); /* a wrong version byte is never 0xFF */
    w.m->version_reply[3] = 0xFE;
    w.send({"\x01\x02?"});
    // In wrong mode the reply adds 1 to each version byte, as "\x10" becoming "\x11" shows. From
    // 0xFE, that skips 0xFF and gives 0.
    EXPECT_EQ(w.replies()[3], 0);

    Unit c; /* capacities: the excess is counted; the index number wraps 254 -> 1 */
    for (int i = 0; i < 300; i++)
        c.send({std::string(SIM_TEXT_CAPACITY + (i ? -1 : 10), 'a') + "\x0b"});
    EXPECT_EQ(c.m->text_dropped, 10u);
    EXPECT_EQ(c.m->transcript_dropped, 300u * SIM_TEXT_CAPACITY + 1 - SIM_TRANSCRIPT_CAPACITY);
    EXPECT_EQ(c.m->texts_spoken, 300u) << "spoken also when the transcript is full";
    // Reply 250 (0-based) is the 251st index, 0xFB. After 254 comes 1, so neither 0 nor 255 is
    // ever used.
    EXPECT_EQ(c.replies().substr(250, 6), "\xFB\xFC\xFD\xFE\x01\x02");
    // The first call fills the report buffer exactly, so all 3 bytes of the second are dropped.
    sim_report(c.m.get(), c.m->report, SIM_REPORT_CAPACITY); /* any bytes */
    sim_report(c.m.get(), c.m->report, 3);
    EXPECT_EQ(c.m->report_dropped, 3u);
    const uint32_t dropped = c.m->log_dropped;
    c.send({"~\x05"});
    // log_count stays at capacity and the one extra request is counted as dropped.
    EXPECT_EQ(c.m->log_dropped - dropped + c.m->log_count, SIM_LOG_CAPACITY + 1u) << "full, one more dropped";
    EXPECT_EQ(c.m->log[0].code, SIM_LOG_OPEN) << "the oldest entries are kept";
    sim_clear_log(c.m.get());
    sim_clear_transcript(c.m.get());
    // Clearing resets the counts and the drop counters of both the log and the transcript.
    EXPECT_EQ(c.m->log_count + c.m->log_dropped + c.m->transcript_length + c.m->transcript_dropped, 0u);
}

/* At `ms` (then the clock stays), optionally a new rate, then `send` ("~" and a byte: out of
 * band); then the replies that came by then and the whole transcript. */
struct Step { double ms; std::string send, replies = "", transcript = ""; int64_t rate = -1; };
// rate is in characters a second. cut is texts_cut at the end.
struct TimedCase { const char *what; uint32_t rate; std::vector<Step> steps; uint32_t cut = 0; };

TEST(SimModel, SpeakingInTime)
{
    const std::string version = "\x10\x32\x54\x76\x05\x01", load = std::string("\x01u\x01\x00\x05p", 6);
    const double NEVER = 1e12; /* a second per character: enough for anything queued */
    // "Hello" yields its index at 500 ms but not at 499.999. A stop at 850 ms into "Hello there."
    // leaves "Hello th" spoken; both it and the queued "Next" count as cut, so cut is 2. While
    // paused, the unit loses no time: "b" was 50 ms in at 150 ms and finishes 50 ms after the
    // resume.
    const TimedCase cases[] = { /* 10 characters a second: 100 ms each */
        {"index once spoken", 10, {{0, "Hello\x0b"}, {499.999, "", "", "Hell"}, {500, "", "\x01", "Hello\n"}}},
        {"texts in order", 10, {{0, "ab\x0b" "cd\x0b", "", ""}, {200, "", "\x01", "ab\n"}, {399, "", "", "ab\nc"}, {400, "", "\x02", "ab\ncd\n"}}},
        {"pause holds the clock", 10, {{0, "abc\x0b"}, {150, "\x0e", "", "a"}, {NEVER, "\x0f", "", "a"}, {NEVER + 149, "", "", "ab"}, {NEVER + 150, "", "\x01", "abc\n"}}},
        {"stop cuts what is unspoken", 10, {{0, "Hello there.\x0bNext\x0b"}, {850, "~\x06", "", "Hello th[cut]ere.\n[cut]Next\n"}, {NEVER, "", "", "Hello th[cut]ere.\n[cut]Next\n"}}, 2},
        {"0x03 cuts, the open text leaves no trace", 10, {{0, "abc\x0bxy"}, {100, "\x03", "", "a[cut]bc\n"}, {NEVER, "z\x0b", "", "a[cut]bc\n"}, {NEVER + 100, "", "\x01", "a[cut]bc\nz\n"}}, 1},
        {"reset cuts, no index", 10, {{0, "ab\x0b"}, {250, "cd\x0b", "\x01", "ab\n"}, {300, "~\x07", "", "ab\n[cut]cd\n"}, {NEVER, "", "", "ab\n[cut]cd\n"}}, 1},
        {"commands and replies at once while speaking", 10, {{0, "Hello\x0b\x01\x02?" + load, version + std::string("\x05\0f", 3), ""}, {500, "", "\x01", "Hello\n"}}},
        {"rate 0 speaks the rest now", 10, {{0, "abc\x0b"}, {100, "", "\x01", "abc\n", 0}, {100, "d\x0b", "\x02", "abc\nd\n"}}},
        {"a clock going back loses the time", 10, {{1000, "ab\x0b"}, {500, "", "", ""}, {600, "", "", "a"}, {700, "", "\x01", "ab\n"}}},
        {"2^33 us at 2^31 a second: no overflow", 1u << 31, {{0, "ab\x0b"}, {8589934.592, "", "\x01", "ab\n"}}},
        {"the longest step at 1 a second", 1, {{0, std::string(1000, 'x') + "\x0b"}, {1.8e16, "", "\x01", std::string(1000, 'x') + "\n"}}},
    };
    for (const TimedCase &c : cases) {
        Unit u;
        // The clock restarts at 0 so each step's time is measured from when the rate was set.
        sim_set_rate(u.m.get(), c.rate, u.clock = 0);
        for (const Step &s : c.steps) {
            // Milliseconds become microseconds, rounded: 499.999 ms gives 499999, one short of the
            // 500000 five characters take at 10 a second.
            u.clock = (uint64_t)(s.ms * 1000 + 0.5);
            if (s.rate >= 0)
                sim_set_rate(u.m.get(), (uint32_t)s.rate, u.clock);
            u.send({s.send});
            EXPECT_EQ(u.replies(), s.replies) << c.what << " at " << s.ms;
            EXPECT_EQ(std::string((char *)u.m->transcript, u.m->transcript_length), s.transcript) << c.what << " at " << s.ms;
        }
        EXPECT_EQ(u.m->texts_cut, c.cut) << c.what;
    }
}

TEST(SimModel, AFullInputAnswersBusyUntilItsTextIsSpoken)
{
    for (int host : {0, 1, 2}) { /* 0: writes the header; 1: cannot; 2: writes it, paused unit */
        Unit u;
        sim_set_rate(u.m.get(), 10, u.clock = 0);
        // An empty element sends nothing; host 2 pauses the unit first.
        u.send({host == 2 ? "\x0e" : ""});
        std::string chunk = std::string(63, 'x') + "\x0b";
        uint32_t taken = 0;
        for (int i = 0; i < 17; i++) /* 16 fill all SIM_INPUT_CAPACITY bytes */
            taken += u.data(chunk, host != 1) == 0;
        // A host that writes the header has two of its 17 chunks answered busy, and none dropped.
        // When the header cannot be written, or the unit is paused, all 17 are taken and one
        // chunk's 63 characters find no room.
        EXPECT_EQ(taken, host == 0 ? 15u : 17u) << host;
        EXPECT_EQ(u.m->text_dropped, host == 0 ? 0u : 63u) << host << ": text that found no room";
        // Busy answers from a full input never draw on busy_next.
        EXPECT_EQ(u.m->busy_next, 0u);
        if (host == 0)
            for (uint64_t t : {99999, 100000}) { /* busy until a character is spoken */
                u.clock = t;
                EXPECT_EQ(t < 100000 ? 1u : 0u, u.data(chunk)) << t;
            }
    }
}

} /* namespace */

/* SPDX-License-Identifier: MIT */
/*
 * unit_replies.cpp - fuzz target: the reply bytes the utility waits for and
 * reads: the version bytes and their text in the Version Info box
 * (version_values.h), the dictionary sum and the commit confirmation
 * (dictionary_check.h). Whatever the unit sends, every wait ends within its
 * tries and the text fits its box.
 *
 * Input: what GetLocalIndex returns, one value a byte; 0xFF stands for an
 * empty ring (-1), as the index path never delivers that byte. A byte read
 * past the input is an empty ring too. The first byte chooses the mode and
 * the Eprom word's low byte.
 */
#include <string.h>

#include <vector>

#include "dictionary_check.h"
#include "fuzz_input.h"
#include "version_values.h"

namespace {

struct Replies {
    FuzzInput in;
    unsigned int gets;
    unsigned long long slept_ms;
    unsigned int beeps;
};

Replies *Current;

int GetByte(void)
{
    Current->gets++;
    if (!FuzzMore(&Current->in))
        return -1;
    uint8_t b = FuzzByte(&Current->in);
    return b == 0xFF ? -1 : b;
}

void SleepMs(unsigned int ms) { Current->slept_ms += ms; }
void Beep(void) { Current->beeps++; }

void CheckVersion(int boot_mode, int eprom)
{
    const int wanted = boot_mode ? VERSION_REPLY_BOOT : VERSION_REPLY_NORMAL;
    int reply[VERSION_REPLY_NORMAL];
    Current->gets = 0;
    int collected = CollectReplyWith(reply, wanted, GetByte, SleepMs);
    FUZZ_CHECK(collected >= 0 && collected <= wanted, "collected %d of %d", collected, wanted);
    FUZZ_CHECK(Current->gets <= 10u * wanted, "%u tries for %d bytes", Current->gets, wanted);
    /* The box's text, into a block of exactly the size the box gives it. */
    std::vector<char> text(VERSION_TEXT_SIZE);
    FormatVersionText(text.data(), text.size(), boot_mode, reply, collected, eprom);
    FUZZ_CHECK(strlen(text.data()) < VERSION_TEXT_SIZE, "the text was cut");
}

void CheckDictionaryWaits(uint16_t sum)
{
    const ReplyWaitOps ops = { GetByte, SleepMs, Beep };
    Current->gets = 0;
    Current->beeps = 0;
    (void)WaitDictReplyMatches(&ops, sum);
    FUZZ_CHECK(Current->gets <= 50 + 5 && Current->beeps <= 49, "%u tries, %u beeps", Current->gets,
               Current->beeps);
    Current->gets = 0;
    Current->beeps = 0;
    (void)WaitDictCommit(&ops);
    FUZZ_CHECK(Current->gets <= 500 && Current->beeps <= 499, "%u tries, %u beeps", Current->gets,
               Current->beeps);
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Replies replies = { { data, size, 0 }, 0, 0, 0 };
    Current = &replies;
    uint8_t first = FuzzByte(&replies.in);
    const int eprom = first & 0x80 ? -1 : 0x100 + first;
    CheckVersion(first & 1, eprom);
    CheckVersion(!(first & 1), eprom);
    CheckDictionaryWaits((uint16_t)(size ? data[size - 1] * 257u : 0));
    /* Every wait is bounded: the two version collections, the sum, the commit. */
    const unsigned long long bound = 2 * 1000 + (VERSION_REPLY_NORMAL + VERSION_REPLY_BOOT) * 9 * 100 +
                                     49 * 100 + 4 * 50 + 10 + 499 * 100;
    FUZZ_CHECK(replies.slept_ms <= bound, "slept %llu ms", replies.slept_ms);
    Current = nullptr;
    return 0;
}

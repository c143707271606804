/* SPDX-License-Identifier: MIT */
/*
 * dictionary_file.cpp - fuzz target: a user dictionary file as the download
 * dialog checks it (dictionary_check.h): read into the 64 KiB image, the
 * size limit, the length check against the two-count header, the sum and the
 * progress beeps; the same bytes once more with a read error halfway; and
 * the bytes as a typed path (lower-casing, the ".dic" test).
 *
 * Input: the file. The image past the bytes read is poisoned, so a check
 * that looks at bytes the file does not have (the header of a short file,
 * say) is reported.
 */
#include <sanitizer/asan_interface.h>
#include <string.h>

#include <vector>

#include "dictionary_check.h"
#include "fuzz_input.h"
#include "text_commands.h"

namespace {

/* A file in memory that fails to read at error_at (never when it is past
 * the end). */
struct MemoryFile {
    const uint8_t *data;
    size_t size;
    size_t pos;
    size_t error_at;
};

int ReadMemoryByte(void *source)
{
    MemoryFile *file = static_cast<MemoryFile *>(source);
    if (file->pos == file->error_at)
        return BYTE_READ_ERROR;
    if (file->pos >= file->size)
        return BYTE_READ_END;
    return file->data[file->pos++];
}

void CheckPath(const uint8_t *data, size_t size)
{
    size_t length = 0;
    while (length < size && length < SEND_TEXT_BUFFER_SIZE - 1 && data[length] != 0)
        length++;
    std::vector<char> path(data, data + length);
    path.push_back('\0');
    LowerCasePath(path.data());
    FUZZ_CHECK(strlen(path.data()) == length, "path length %zu became %zu", length, strlen(path.data()));
    for (size_t i = 0; i < length; i++)
        FUZZ_CHECK(path[i] < 'A' || path[i] > 'Z', "capital left at %zu", i);
    (void)PathNamesDictionary(path.data());
}

void CheckImage(const uint8_t *data, size_t size, unsigned char *image)
{
    MemoryFile file = { data, size, 0, (size_t)-1 };
    uint32_t count = 0xFFFFFFFFu;
    DictReadResult result = ReadDictionaryImage(ReadMemoryByte, &file, image, &count);
    const bool too_large = size > DICT_MAX_BYTES;
    FUZZ_CHECK(result == (too_large ? DICT_READ_TOO_LARGE : DICT_READ_OK), "result %d for %zu bytes",
               (int)result, size);
    FUZZ_CHECK(count == (too_large ? DICT_MAX_BYTES + 1 : size), "count %u for %zu bytes", count, size);
    FUZZ_CHECK(count == 0 || memcmp(image, data, count) == 0, "the image differs from the file");
    if (too_large)
        return; /* the dialog ends here: nothing is checked or sent */

    ASAN_POISON_MEMORY_REGION(image + count, DICT_IMAGE_SIZE - count);
    int matches = DictLengthMatches(image, count);
    FUZZ_CHECK(!matches || count >= DICT_HEADER_SIZE, "a %u-byte file passed", count);
    (void)DictSum(image, count);
    uint32_t beeps = 0;
    for (uint32_t k = 0; k < count; k++)
        beeps += ProgressBeepAfter(k) ? 1 : 0;
    /* One beep after each 500 bytes that have more behind them. */
    FUZZ_CHECK(beeps == (count ? (count - 1) / PROGRESS_BEEP_EVERY : 0), "%u beeps for %u bytes", beeps, count);
    ASAN_UNPOISON_MEMORY_REGION(image + count, DICT_IMAGE_SIZE - count);
}

void CheckReadError(const uint8_t *data, size_t size, unsigned char *image)
{
    MemoryFile file = { data, size, 0, size / 2 };
    uint32_t count = 0xFFFFFFFFu;
    DictReadResult result = ReadDictionaryImage(ReadMemoryByte, &file, image, &count);
    if (file.error_at > DICT_MAX_BYTES) {
        FUZZ_CHECK(result == DICT_READ_TOO_LARGE, "result %d", (int)result);
        return;
    }
    FUZZ_CHECK(result == DICT_READ_ERROR && count == file.error_at,
               "result %d, count %u, error at %zu", (int)result, count, file.error_at);
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static unsigned char *image = new unsigned char[DICT_IMAGE_SIZE];
    CheckPath(data, size);
    CheckImage(data, size, image);
    CheckReadError(data, size, image);
    return 0;
}

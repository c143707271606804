/* SPDX-License-Identifier: MIT */
/*
 * send_text_line.cpp - fuzz target: a line typed into the Send Text dialog,
 * taken as the dialog takes it (text_commands.h): one of the brace commands,
 * "{read}" with its eight operand characters, or plain text with caret
 * escapes sent byte by byte.
 *
 * Input: the typed characters. Like the edit control's text they end at the
 * first zero and are cut to 255. The line lies in a heap block of exactly its
 * length and its zero, so a read past the end of the text is reported, not
 * only one past the dialog's 256 bytes.
 */
#include <string.h>

#include <vector>

#include "fuzz_input.h"
#include "text_commands.h"

namespace {

struct Sent {
    std::vector<unsigned char> bytes;
};

void Record(unsigned char byte, void *context)
{
    static_cast<Sent *>(context)->bytes.push_back(byte);
}

int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void CheckRead(const char *line, size_t length)
{
    FUZZ_CHECK(strncmp(line, READ_COMMAND_PREFIX, READ_COMMAND_PREFIX_LEN) == 0, "\"%s\"", line);
    const size_t needed = READ_COMMAND_PREFIX_LEN + READ_OPERAND_DIGITS;
    FUZZ_CHECK(!ReadOperandComplete(line) == (length < needed), "length %zu", length);
    if (length < needed)
        return; /* the dialog refuses a short operand before converting it */
    unsigned char values[READ_OPERAND_DIGITS];
    ReadOperandValues(line, values);
    /* Hexadecimal digits go out as their values, the last one first. */
    for (int i = 0; i < READ_OPERAND_DIGITS; i++) {
        int hex = HexValue((unsigned char)line[READ_COMMAND_PREFIX_LEN + READ_OPERAND_DIGITS - 1 - i]);
        FUZZ_CHECK(hex < 0 || values[i] == hex, "value %d is %u, digit says %d", i, values[i], hex);
    }
}

void CheckPlainText(char *line, size_t length)
{
    const std::vector<char> typed(line, line + length);
    Sent sent;
    int count = SendPlainText(line, Record, &sent);
    FUZZ_CHECK(count >= 0 && (size_t)count == sent.bytes.size(), "returned %d, sent %zu", count,
               sent.bytes.size());
    FUZZ_CHECK(sent.bytes.size() <= length, "%zu bytes sent from %zu typed", sent.bytes.size(), length);
    FUZZ_CHECK(strlen(line) <= length, "the text grew to %zu", strlen(line));
    if (length == 0 || memchr(typed.data(), '^', length) == nullptr)
        FUZZ_CHECK(sent.bytes.size() == length &&
                       (length == 0 || memcmp(sent.bytes.data(), typed.data(), length) == 0),
                   "text without escapes changed on the way (%zu of %zu bytes)", sent.bytes.size(), length);
}

} /* namespace */

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    size_t length = 0;
    while (length < size && length < SEND_TEXT_BUFFER_SIZE - 1 && data[length] != 0)
        length++;
    std::vector<char> block(data, data + length);
    block.push_back('\0');
    char *line = block.data();

    TextCommand command = MatchTextCommand(line);
    int control = TextCommandControlByte(command);
    FUZZ_CHECK(control == -1 || control == 4 || control == 5 || control == 7, "control byte %d", control);
    switch (command) {
    case TEXT_COMMAND_NONE:
        CheckPlainText(line, length);
        break;
    case TEXT_COMMAND_READ:
        CheckRead(line, length);
        break;
    default: /* the others are whole words in braces */
        FUZZ_CHECK(length >= 2 && line[0] == '{' && line[length - 1] == '}', "\"%s\"", line);
        break;
    }
    return 0;
}

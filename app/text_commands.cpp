/* SPDX-License-Identifier: MIT */
/*
 * text_commands.cpp - what a line typed in Send Text is (text_commands.h).
 * The command table, the {read} operand, plain text with caret escapes.
 */
#include "text_commands.h"

#include <string.h>

#include "mxusb_protocol.h"

/* The "C" locale's tolower and isdigit: only ASCII letters and digits. */
static unsigned char AsciiLower(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : c;
}

static bool AsciiDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

/* The commands in the order they are tested, with their out-of-band byte. */
static const struct {
    const char *word;
    TextCommand command;
    int control_byte;
} COMMAND_TABLE[] = {
    { "{baud=57600}",      TEXT_COMMAND_BAUD_57600,   SYNTH_OOB_BAUD_57600 },
    { "{regindexes}",      TEXT_COMMAND_REGINDEXES,   -1 },
    { "{unregindexes}",    TEXT_COMMAND_UNREGINDEXES, -1 },
    { "{baud=19200}",      TEXT_COMMAND_BAUD_19200,   SYNTH_OOB_BAUD_19200 },
    { READ_COMMAND_PREFIX, TEXT_COMMAND_READ,         -1 },
    { "{bootmonitor}",     TEXT_COMMAND_BOOTMONITOR,  -1 },
    { "{normal}",          TEXT_COMMAND_NORMAL,       -1 },
    { "{bootstrap}",       TEXT_COMMAND_BOOTSTRAP,    -1 },
    { "{reset}",           TEXT_COMMAND_RESET,        SYNTH_OOB_RESET },
};

// Linear search of COMMAND_TABLE. TEXT_COMMAND_NONE has no entry, so it gives -1, like the
// commands whose entry holds -1.
int TextCommandControlByte(TextCommand command)
{
    for (const auto &entry : COMMAND_TABLE) {
        if (entry.command == command)
            return entry.control_byte;
    }
    return -1;
}

// Table order matters little: no exact word begins with "{read}" and the words are distinct, so at
// most one entry can match a text.
TextCommand MatchTextCommand(const char *text)
{
    for (const auto &entry : COMMAND_TABLE) {
        if (entry.command == TEXT_COMMAND_READ) {
            if (strncmp(text, READ_COMMAND_PREFIX, READ_COMMAND_PREFIX_LEN) == 0)
                return entry.command;
        } else if (strcmp(text, entry.word) == 0) {
            return entry.command;
        }
    }
    return TEXT_COMMAND_NONE;
}

int ReadOperandComplete(const char *text)
{
    // strnlen stops counting at 14, so any text of 14 or more characters counts as complete,
    // including characters after the operand.
    return strnlen(text, READ_COMMAND_PREFIX_LEN + READ_OPERAND_DIGITS) ==
           READ_COMMAND_PREFIX_LEN + READ_OPERAND_DIGITS;
}

void ReadOperandValues(const char *text, unsigned char values[READ_OPERAND_DIGITS])
{
    const unsigned char *operand = (const unsigned char *)text + READ_COMMAND_PREFIX_LEN;
    for (int i = 0; i < READ_OPERAND_DIGITS; i++) {
        // Worked example: for "{read}0123abcd", values[0] comes from 'd', 100 - 87 = 13, and
        // values[7] comes from '0', 0.
        unsigned char c = operand[READ_OPERAND_DIGITS - 1 - i];
        values[i] = AsciiDigit(c) ? (unsigned char)(c - '0')
                                  : (unsigned char)(AsciiLower(c) - 87);
    }
}

int SendPlainText(char *buffer, void (*send)(unsigned char byte, void *context), void *context)
{
    size_t n = strlen(buffer);
    size_t i = 0;
    int sent = 0;
    while (i < n) {
        if (buffer[i] == '^') {
            i++;
            if (i >= n)
                break; /* a caret at the end is not sent */
            // The escaped character is overwritten in place, so buffer holds the resolved byte:
            // 'k' (107) becomes 11, 0x0B.
            buffer[i] = (char)(unsigned char)(AsciiLower((unsigned char)buffer[i]) - 96);
        }
        send((unsigned char)buffer[i], context);
        sent++;
        i++;
        // Measured again after each byte. With "ab^`cd", the 0x00 written at index 3 is sent; then
        // strlen gives 3 and the loop ends. So 3 bytes are handed over, and "cd" never is.
        n = strlen(buffer);
    }
    return sent;
}

/* SPDX-License-Identifier: MIT */
/*
 * speak.c - speaks one line on the Morvox USB synthesizer and prints the
 * index byte that the unit reports when it has spoken it.
 *
 *   mxspeak [text]        (default "Hello from Morvox.")
 *
 * Opens the synthesizer, sends the text through USBMX_WriteByte followed by
 * 0x0B (which closes a text), reads with USBMX_ReadByte until the index byte
 * has come, and closes. Link it with the import library of your program's
 * bitness (CMakeLists.txt beside it does) and put the DLL beside it. Exits 0
 * once the index byte came, 1 without the unit, 3 when none came within
 * 10 seconds.
 */
#include <stdio.h>
#include <windows.h>

#include "mxusbd.h"

#define END_OF_TEXT   0x0B
#define INDEX_WAIT_MS 10000 /* for the index byte: a unit speaks 150 characters in that time */
#define READ_POLL_MS  20    /* between two USBMX_ReadByte calls that found nothing */

int main(int argc, char **argv)
{
    const char *text = argc > 1 ? argv[1] : "Hello from Morvox.";
    const char *p;
    DWORD start;
    int b;

    if (!USBMX_OpenSynth()) {
        fprintf(stderr, "mxspeak: cannot open the synthesizer (is the mxusb driver loaded "
                        "and the unit plugged in?)\n");
        return 1;
    }
    printf("speaking: %s\n", text);
    for (p = text; *p; ++p)
        USBMX_WriteByte((unsigned char)*p);
    USBMX_WriteByte(END_OF_TEXT);

    /* The unit reports the index byte once it has spoken the line. */
    start = GetTickCount();
    while ((b = USBMX_ReadByte()) == -1 && GetTickCount() - start < INDEX_WAIT_MS)
        Sleep(READ_POLL_MS);
    USBMX_CloseSynth();
    if (b == -1) {
        fprintf(stderr, "mxspeak: no index byte within %d s\n", INDEX_WAIT_MS / 1000);
        return 3;
    }
    printf("index byte 0x%02X\n", (unsigned)b);
    return 0;
}

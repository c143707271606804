/* SPDX-License-Identifier: MIT */
/*
 * send_text_dialog.cpp - the Send Text dialog: one typed line is either a
 * brace command or text to be spoken.
 */
#include "send_text_dialog.h"

#include "app_state.h"
#include "boot_service.h"
#include "dialog_common.h"
#include "mxusb_protocol.h"
#include "mxusbd.h"
#include "resource.h"
#include "text_commands.h"

// Every message of the dialog's own commands goes through here: owned by the dialog, under
// SEND_TEXT_CAPTION, with an OK button only.
static void ShowOwned(HWND dialog, const char *text)
{
    ShowMessage(dialog, SEND_TEXT_CAPTION, text, MB_OK);
}

/* After a text, before the dialog takes the next line. */
#define TEXT_SENT_MS 100

/* The command's out-of-band byte, its settling time, the message, then an
 * empty field. */
static void RunControlByteCommand(HWND dialog, TextCommand command, DWORD settle_ms, const char *message)
{
    // Only the two baud commands and {reset} reach this, and each has its own byte in
    // COMMAND_TABLE, so the -1 of the other commands never comes here.
    SendControlByte(TextCommandControlByte(command), settle_ms);
    ShowOwned(dialog, message);
    EmptyTextField(dialog);
}

/* The registration messages have no owner window. */
static void RunRegistrationCommand(HWND dialog, HWND target, int32_t flag_on_success,
                                   const char *success, const char *failure)
{
    // {regindexes} passes MainWindow as target and {unregindexes} passes NULL; NotifyRegistered
    // takes flag_on_success only when the call succeeds and keeps its old value on failure. The
    // field is emptied either way.
    if (USBMX_RegisterWindowIndexes(target, MX_INDEX_NOTIFY_MESSAGE)) {
        NotifyRegistered = flag_on_success;
        ShowMessage(NULL, SEND_TEXT_CAPTION, success, MB_OK);
    } else {
        ShowMessage(NULL, SEND_TEXT_CAPTION, failure, MB_OK);
    }
    EmptyTextField(dialog);
}

// Adapter from SendPlainText's callback type to the library; the context pointer is ignored.
static void WriteSpeechByte(unsigned char byte, void *)
{
    USBMX_WriteByte(byte);
}

static void SendText(HWND dialog)
{
    // Zeroed first; GetDlgItemTextA keeps at most 255 characters and ends them with a zero.
    char text[SEND_TEXT_BUFFER_SIZE] = "";
    GetDlgItemTextA(dialog, IDC_TEXT_EDIT, text, sizeof text);

    // When the check fails, nothing is matched or sent, and the field keeps its text.
    if (!USBMX_CheckWdmStatus()) {
        ShowOwned(dialog, DRIVER_NOT_LOADED_TEXT);
        return;
    }

    // Each command but {read} must match exactly, with case; {read} only needs its prefix. So
    // "{read}0000000a" is a command, while "{Reset}" and "{reset} " are plain text and are spoken.
    TextCommand command = MatchTextCommand(text);
    switch (command) {
    case TEXT_COMMAND_BAUD_57600:
        RunControlByteCommand(dialog, command, LINK_SPEED_SETTLE_MS, "Baud rate reset to 57,600bps.");
        return;
    case TEXT_COMMAND_REGINDEXES:
        RunRegistrationCommand(dialog, MainWindow, 1,
                               "Index callback routine has been registered.",
                               "***Error: Unable to register index callback routine.");
        return;
    case TEXT_COMMAND_UNREGINDEXES:
        RunRegistrationCommand(dialog, NULL, 0,
                               "Index callback routine has been unregistered.",
                               "***Error: Unable to disable registered index callback routine.");
        return;
    case TEXT_COMMAND_BAUD_19200:
        RunControlByteCommand(dialog, command, LINK_SPEED_SETTLE_MS, "Baud rate reset to 19,200bps.");
        return;
    case TEXT_COMMAND_READ:
        RunReadCommand(dialog, text);
        return;
    case TEXT_COMMAND_BOOTMONITOR:
        RunBootMonitorCommand(dialog);
        return;
    case TEXT_COMMAND_NORMAL:
        RunNormalCommand(dialog);
        return;
    case TEXT_COMMAND_BOOTSTRAP:
        RunBootstrapCommand(dialog);
        return;
    case TEXT_COMMAND_RESET:
        RunControlByteCommand(dialog, command, RESET_SETTLE_MS, "Morvox USB has been reset.");
        return;
    case TEXT_COMMAND_NONE:
        break;
    }

    // SendPlainText rewrites the caret escapes inside text itself. The 0x0B after it closes the
    // text, and the 100 ms pause comes only after the field is emptied.
    SendPlainText(text, WriteSpeechByte, NULL);
    USBMX_WriteByte(SYNTH_END_OF_TEXT);
    EmptyTextField(dialog);
    DisplaySuppressed = 0;
    Sleep(TEXT_SENT_MS);
}

INT_PTR CALLBACK SendTextDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM)
{
    return EditDialogMessage(dialog, message, wParam, SendText);
}

/* SPDX-License-Identifier: MIT */
/*
 * dialog_common.cpp - what the utility's dialogs and service operations
 * share (see dialog_common.h).
 */
#include "dialog_common.h"

#include "dictionary_check.h"
#include "mxusb_protocol.h"
#include "mxusbd.h"
#include "resource.h"

int ShowMessage(HWND owner, const char *caption, const char *text, UINT style)
{
    return MessageBoxA(owner, text, caption, style);
}

void SimpleBeep(void)
{
    MessageBeep(0xFFFFFFFF);
}

void SendControlByte(int byte, DWORD settle_ms)
{
    USBMX_RawWriteByteImmediate(byte);
    // The sleep blocks the calling thread for settle_ms, so no later byte reaches the unit before
    // it has acted on this one.
    Sleep(settle_ms);
}

void SendService(unsigned char code)
{
    // The three bytes go out in this order, lead first and the caller's code last, which is the
    // whole service sequence.
    USBMX_RawWriteByte(SYNTH_CMD_LEAD);
    USBMX_RawWriteByte(SYNTH_CMD_SERVICE);
    USBMX_RawWriteByte(code);
}

void EmptyTextField(HWND dialog)
{
    SetDlgItemTextA(dialog, IDC_TEXT_EDIT, "");
}

bool ReadDialogPath(HWND dialog, const char *caption, char *path)
{
    GetDlgItemTextA(dialog, IDC_TEXT_EDIT, path, PATH_DIALOG_PATH_SIZE);
    // The text is read before the driver check, so on failure path still holds the typed text, not
    // yet lower-cased.
    if (!USBMX_CheckWdmStatus()) {
        ShowMessage(dialog, caption, DRIVER_NOT_LOADED_TEXT, MB_OK);
        return false;
    }
    LowerCasePath(path);
    return true;
}

INT_PTR EditDialogMessage(HWND dialog, UINT message, WPARAM wParam, void (*on_ok)(HWND dialog))
{
    switch (message) {
    case WM_INITDIALOG:
        EmptyTextField(dialog);
        SetFocus(GetDlgItem(dialog, IDC_TEXT_EDIT));
        break;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // OK does not end the dialog by itself; each on_ok decides whether to call EndDialog.
            on_ok(dialog);
            break;
        case IDCANCEL:
            EndDialog(dialog, 0);
            break;
        }
        break;
    }
    return FALSE;
}

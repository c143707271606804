/* SPDX-License-Identifier: MIT */
/*
 * dialog_common.h - what the utility's dialogs and service operations share.
 *
 * The driver message, the message box and the beep; an out-of-band byte with
 * the time the unit takes to act on it, and the service sequence; the one
 * edit field (IDC_TEXT_EDIT) of every dialog and the dialog procedure's
 * handling of WM_INITDIALOG, OK and Cancel; for the path dialogs (Send File,
 * Compile Dictionary, Download User Dictionary) reading the path with the
 * driver check.
 */
#ifndef MXUAPP_DIALOG_COMMON_H
#define MXUAPP_DIALOG_COMMON_H

#include <windows.h>

/* Every failed driver check, in every dialog and at start-up, says this. */
#define DRIVER_NOT_LOADED_TEXT "***Error: Morvox USB driver mxusb.sys is not loaded."

/* The longest path the dialogs read, with its terminating NUL. */
#define PATH_DIALOG_PATH_SIZE 256

/* A message box owned by owner (NULL: none) under caption; returns the
 * button pressed. Every text and caption the utility shows is its own, kept
 * word for word, odd spellings included: do not correct them. */
int ShowMessage(HWND owner, const char *caption, const char *text, UINT style);

/* The simple beep of the long waits and transfers. */
void SimpleBeep(void);

/* What the unit is given to act on an out-of-band byte that changes its
 * state, before the next byte. */
#define LINK_SPEED_SETTLE_MS 400  /* 4, 5: a new link speed */
#define RESET_SETTLE_MS      2000 /* 7: a reset */

/* One out-of-band byte, then a sleep of settle_ms. */
void SendControlByte(int byte, DWORD settle_ms);

/* The in-band service sequence 0x01 0x02 code (boot commands, version query). */
void SendService(unsigned char code);

/* Empties the dialog's edit field. */
void EmptyTextField(HWND dialog);

/* Reads the edit field into path (PATH_DIALOG_PATH_SIZE bytes) and checks the
 * driver channel; when the driver is not loaded, says so in a box owned by
 * the dialog under its caption and returns false. Otherwise lower-cases the
 * path in place (the edit keeps what the user typed) and returns true. */
bool ReadDialogPath(HWND dialog, const char *caption, char *path);

/* A dialog procedure's handling of its messages, the same in every dialog:
 * WM_INITDIALOG empties the edit field and gives it the focus, IDOK calls
 * on_ok, IDCANCEL ends the dialog with 0. Always returns FALSE (after
 * WM_INITDIALOG: the focus stays on the edit field). */
INT_PTR EditDialogMessage(HWND dialog, UINT message, WPARAM wParam, void (*on_ok)(HWND dialog));

#endif /* MXUAPP_DIALOG_COMMON_H */

/* SPDX-License-Identifier: MIT */
/*
 * compile_dict_dialog.cpp - the Compile Dictionary dialog (IicCompileDict,
 * command 105, no menu item): takes a path, checks the driver channel and
 * lower-cases the path. It opens no file and sends nothing.
 */
#include <windows.h>

#include "dialog_common.h"
#include "services.h"

#define COMPILE_DICT_CAPTION "Morvox USB  -  Compile User Dictionary"

/* The Compile File button compiles nothing: it reads the path with the
 * driver check, as every path dialog does, and stops there. */
static void ReadPathOnly(HWND dialog)
{
    char path[PATH_DIALOG_PATH_SIZE];
    ReadDialogPath(dialog, COMPILE_DICT_CAPTION, path);
}

INT_PTR CALLBACK CompileDictDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    return EditDialogMessage(dialog, message, wParam, ReadPathOnly);
}

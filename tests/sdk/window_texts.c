/* SPDX-License-Identifier: MIT */
/* window_texts.c TITLE - prints the title of each top-level window whose
 * title holds TITLE and the texts of its child windows, a line each (what an
 * installer page shows). WM_GETTEXT reads another process's controls. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

static BOOL CALLBACK print_child(HWND window, LPARAM unused)
{
    static char text[16384];
    DWORD_PTR n = 0;
    if (SendMessageTimeoutA(window, WM_GETTEXT, sizeof(text), (LPARAM)text, SMTO_ABORTIFHUNG, 2000, &n) && n)
        printf("%s\n", text);
    return (void)unused, TRUE;
}

static BOOL CALLBACK print_top(HWND window, LPARAM title_part)
{
    char title[512];
    if (GetWindowTextA(window, title, sizeof(title)) > 0 && strstr(title, (const char *)title_part))
        printf("%s\n", title), EnumChildWindows(window, print_child, 0);
    return TRUE;
}

int main(int argc, char **argv)
{
    return argc < 2 ? 2 : !EnumWindows(print_top, (LPARAM)argv[1]);
}

/* SPDX-License-Identifier: MIT */
/*
 * mxsay.c - mxsay.exe, the SDK's console tool for scripts and production
 * lines: speaks text on the Morvox USB synthesizer and reports the unit's
 * state and the index bytes it sends. It is written over the public header
 * mxusbd.h alone and links mxusbd64.dll through its import table, as any
 * application does.
 *
 * Map: wmain reads the command line (mxsay_options.c) and runs one action.
 *   speak    open; --stop; -l; forget index bytes left from before; each text
 *            (a line of a file or of standard input, or the arguments) is
 *            decoded and folded (text_fold.c, line_reader.c), sent byte by
 *            byte through USBMX_WriteByte and closed with 0x0B; then wait
 *            until as many index bytes have come as texts were sent.
 *   status, marks, pause, resume: one call each, or a loop of reads.
 * Ctrl+C: on_console_event asks the main thread to stop; the main thread
 * stops the speech it started and exits 130.
 *
 * mxsay ends without USBMX_CloseSynth unless it stops the speech: closing
 * sends the unit's stop byte, and what the unit still has to say (a text
 * sent with --no-wait, another program's text) must be said. Unloading at
 * exit ends the library's threads.
 */
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "line_reader.h"
#include "mx_version.h"
#include "mxsay_options.h"
#include "mxusbd.h"
#include "text_fold.h"

#define END_OF_TEXT 0x0B
#define TEXT_MAX 4000            /* a longer text is spoken as several, cut at a space */
#define LINE_MAX_BYTES 16384     /* a longer line is read in pieces */
#define ARGS_MAX 32768           /* UTF-16 units of a Windows command line */
#define FOLDED_MAX (FOLD_MAX_BYTES * ARGS_MAX)
#define WAIT_STEP_MS 10
#define DEFAULT_WAIT_MS 10000    /* and DEFAULT_WAIT_PER_CHAR_MS for every character */
#define DEFAULT_WAIT_PER_CHAR_MS 100 /* a unit speaks some 15 characters a second */
#define STALE_QUIET_MS 60        /* stale index bytes: none for this long (over two reader cycles) */
#define STALE_MAX_MS 500
#define CLOSED_GRACE_MS 200      /* a channel closed this long is a lost unit, not a reopen under way */
#define HANDLER_GRACE_MS 500     /* Ctrl+C: time for the main thread to notice */

#define STR2(x) #x
#define STR(x) STR2(x)
#define MXSAY_VERSION_TEXT STR(MX_VERSION_MAJOR) "." STR(MX_VERSION_MINOR) "." STR(MX_VERSION_PATCH)

static const char no_unit_hint[] = "is the mxusb driver loaded and the unit plugged in?";

/* Ctrl+C: set by on_console_event; the events wake the main thread's waits
 * and tell the handler that the main thread has taken over. */
static volatile LONG g_interrupted;
static volatile LONG g_speaking; /* this run has sent text: Ctrl+C must stop it */
static HANDLE g_wake, g_noticed;
static int g_verbose;

/* Fixed buffers: the arguments as UTF-8, a line, its folded text. */
static char g_arg_bytes[FOLD_MAX_BYTES * ARGS_MAX + 1];
static char *g_argv[ARGS_MAX / 2 + 2];
static unsigned char g_line[LINE_MAX_BYTES];
static WCHAR g_wide[LINE_MAX_BYTES];
static char g_folded[FOLDED_MAX];
static FoldStats g_fold_stats;

typedef struct Speech {
    int texts;                /* texts sent */
    int marks;                /* index bytes received since the first text */
    unsigned long characters; /* characters sent */
} Speech;

static int fail(int code, const char *message)
{
    fprintf(stderr, "mxsay: %s\n", message);
    return code;
}

static int interrupted(void)
{
    if (!g_interrupted)
        return 0;
    SetEvent(g_noticed);
    return 1;
}

static BOOL WINAPI on_console_event(DWORD event)
{
    (void)event;
    if (InterlockedExchange(&g_interrupted, 1))
        return FALSE; /* a second Ctrl+C ends mxsay at once */
    SetEvent(g_wake);
    if (WaitForSingleObject(g_noticed, HANDLER_GRACE_MS) == WAIT_OBJECT_0)
        return TRUE; /* the main thread stops the speech and exits */
    /* The main thread is blocked (reading standard input, or in a request
     * that does not return): stop here. */
    if (g_speaking)
        USBMX_ShutUp();
    fprintf(stderr, "mxsay: interrupted%s\n", g_speaking ? ", speech stopped" : "");
    ExitProcess(MXSAY_EXIT_INTERRUPTED);
}

/* The channel is open, or opens at one request. */
static int unit_present(void)
{
    if (!USBMX_CheckWdmStatus())
        USBMX_ReadyCheck(); /* a request on a closed channel reopens it */
    return USBMX_CheckWdmStatus();
}

/* Nonzero once the channel has stayed closed for CLOSED_GRACE_MS: the
 * library reopens it at once after a failed request, so a short close is a
 * reopen under way. *closed_at is 0 while the channel is open. */
static int channel_gone(DWORD *closed_at)
{
    if (USBMX_CheckWdmStatus()) {
        *closed_at = 0;
        return 0;
    }
    if (!*closed_at) {
        *closed_at = GetTickCount() | 1;
        return 0;
    }
    return GetTickCount() - *closed_at >= CLOSED_GRACE_MS;
}

static int no_unit(void)
{
    fprintf(stderr, "mxsay: no Morvox USB synthesizer: %s\n", no_unit_hint);
    return MXSAY_EXIT_NO_UNIT;
}

static int lost_unit(void)
{
    fprintf(stderr, "mxsay: the synthesizer stopped answering: %s\n", no_unit_hint);
    return MXSAY_EXIT_NO_UNIT;
}

/* Index bytes waiting now; each counts for one text. */
static int take_marks(Speech *s)
{
    int b, taken = 0;
    while ((b = USBMX_ReadByte()) >= 0) {
        ++taken;
        ++s->marks;
        if (g_verbose)
            fprintf(stderr, "mxsay: index byte 0x%02X (%d of %d)\n", (unsigned)b, s->marks, s->texts);
    }
    return taken;
}

/* Index bytes that the unit reported before this run (a text nobody waited
 * for) would be taken for this run's: read them away first. */
static void forget_stale_marks(void)
{
    DWORD start = GetTickCount(), last = start, now;
    USBMX_ResumeIndexes(1);
    for (;;) {
        now = GetTickCount();
        if (USBMX_ReadByte() >= 0)
            last = now;
        else if (now - last >= STALE_QUIET_MS || now - start >= STALE_MAX_MS || interrupted())
            return;
        else
            WaitForSingleObject(g_wake, 5);
    }
}

/* One byte through the speech filter; a failed request has reopened the
 * channel, so a byte that failed is tried once more. */
static int write_byte(int b)
{
    return USBMX_WriteByte(b) || USBMX_WriteByte(b);
}

/* One text of at most TEXT_MAX bytes, closed with 0x0B. */
static int send_text(Speech *s, const char *text, size_t n)
{
    size_t i;
    InterlockedExchange(&g_speaking, 1);
    for (i = 0; i < n; ++i) {
        if (interrupted())
            return MXSAY_EXIT_INTERRUPTED;
        if (!write_byte((unsigned char)text[i]))
            return lost_unit();
    }
    if (!write_byte(END_OF_TEXT))
        return lost_unit();
    s->texts++;
    s->characters += (unsigned long)n;
    if (g_verbose)
        fprintf(stderr, "mxsay: text %d sent, %lu characters: %.*s\n", s->texts, (unsigned long)n,
                (int)(n < 60 ? n : 60), text);
    take_marks(s);
    return MXSAY_EXIT_OK;
}

/* A folded text of any length: pieces of at most TEXT_MAX without the
 * spaces around them, blank ones skipped. */
static int speak(Speech *s, const char *text, size_t len)
{
    while (len > 0) {
        size_t n = text_piece(text, len, TEXT_MAX), first = 0, end = n;
        while (first < end && text[first] == ' ')
            ++first;
        while (end > first && text[end - 1] == ' ')
            --end;
        if (end > first) {
            int rc = send_text(s, text + first, end - first);
            if (rc != MXSAY_EXIT_OK)
                return rc;
        }
        text += n;
        len -= n;
    }
    return MXSAY_EXIT_OK;
}

static int read_handle(void *context, unsigned char *buffer, size_t cap)
{
    DWORD got = 0;
    if (!ReadFile((HANDLE)context, buffer, (DWORD)cap, &got, NULL))
        return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1; /* the writer closed the pipe */
    return (int)got;
}

/* Folds a line: UTF-16 or UTF-8 after a byte order mark, UTF-8 when it is
 * valid UTF-8, otherwise the code page. */
static size_t fold_line(const LineReader *reader, size_t n, UINT codepage)
{
    FoldText t = {g_folded, sizeof(g_folded), 0, &g_fold_stats};
    if (reader->encoding == LINE_UTF16LE) {
        fold_utf16le(&t, g_line, n);
    } else if (reader->encoding == LINE_UTF8 || utf8_valid(g_line, n)) {
        fold_utf8(&t, g_line, n);
    } else {
        int w = MultiByteToWideChar(codepage, 0, (const char *)g_line, (int)n, g_wide, LINE_MAX_BYTES);
        fold_utf16(&t, (const uint16_t *)g_wide, w > 0 ? (size_t)w : 0);
    }
    return t.len;
}

/* Speaks a file or standard input, a text per line as the lines come. */
static int speak_lines(Speech *s, const MxsayOptions *o)
{
    static LineReader reader;
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    UINT codepage = GetConsoleCP() ? GetConsoleCP() : GetACP();
    int got, rc = MXSAY_EXIT_OK;
    size_t n;
    char message[600];
    if (o->source == MXSAY_FILE) {
        static WCHAR path[MAX_PATH * 4];
        MultiByteToWideChar(CP_UTF8, 0, o->file, -1, path, (int)(sizeof(path) / sizeof(path[0])));
        input = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
        codepage = GetACP(); /* what Notepad calls ANSI */
        if (input == INVALID_HANDLE_VALUE) {
            snprintf(message, sizeof(message), "cannot open %s (error %lu): check the name",
                     o->file, (unsigned long)GetLastError());
            return fail(MXSAY_EXIT_USAGE, message);
        }
    }
    line_reader_init(&reader, read_handle, input);
    while (rc == MXSAY_EXIT_OK && (got = line_next(&reader, g_line, sizeof(g_line), &n)) > 0)
        rc = speak(s, g_folded, fold_line(&reader, n, codepage));
    if (rc == MXSAY_EXIT_OK && got < 0) {
        snprintf(message, sizeof(message), "cannot read %s (error %lu)",
                 o->source == MXSAY_FILE ? o->file : "standard input", (unsigned long)GetLastError());
        rc = fail(MXSAY_EXIT_USAGE, message);
    }
    if (o->source == MXSAY_FILE)
        CloseHandle(input);
    return rc;
}

/* The words of the command line, joined by spaces: one text (or several
 * pieces of a long one). */
static int speak_arguments(Speech *s, int argc, char **argv, int first)
{
    FoldText t = {g_folded, sizeof(g_folded), 0, &g_fold_stats};
    int i;
    for (i = first; i < argc; ++i) {
        if (i > first)
            fold_append(&t, ' ');
        fold_utf8(&t, (const unsigned char *)argv[i], strlen(argv[i]));
    }
    return speak(s, g_folded, t.len);
}

static void report_dropped(const Speech *s)
{
    unsigned i;
    unsigned long listed = 0;
    if (g_verbose)
        for (i = 0; i < g_fold_stats.kinds; ++i) {
            listed += g_fold_stats.times[i];
            fprintf(stderr, "mxsay: dropped U+%04X (%lu time%s): the unit has no letter for it\n",
                    (unsigned)g_fold_stats.listed[i], g_fold_stats.times[i],
                    g_fold_stats.times[i] == 1 ? "" : "s");
        }
    if (g_verbose && g_fold_stats.dropped > listed)
        fprintf(stderr, "mxsay: and %lu more characters dropped\n", g_fold_stats.dropped - listed);
    if (s->texts == 0 && g_fold_stats.dropped > 0)
        fprintf(stderr, "mxsay: nothing to speak: the unit has no letter for any character given"
                        "%s\n", g_verbose ? "" : " (--verbose says which)");
}

/* Waits until every text sent has its index byte. */
static int wait_for_marks(Speech *s, long timeout_ms)
{
    DWORD start = GetTickCount(), closed_at = 0;
    char message[160];
    while (s->marks < s->texts) {
        if (interrupted())
            return MXSAY_EXIT_INTERRUPTED;
        if (take_marks(s))
            continue;
        if (channel_gone(&closed_at))
            return lost_unit();
        if (GetTickCount() - start >= (DWORD)timeout_ms) {
            snprintf(message, sizeof(message),
                     "%d of %d index bytes within %.1f s; speech stopped (a longer -t SECONDS "
                     "gives the unit more time)", s->marks, s->texts, timeout_ms / 1000.0);
            return fail(MXSAY_EXIT_TIMEOUT, message);
        }
        WaitForSingleObject(g_wake, WAIT_STEP_MS);
    }
    return MXSAY_EXIT_OK;
}

static int run_speak(const MxsayOptions *o, int argc, char **argv)
{
    Speech s = {0, 0, 0};
    int rc;
    /* Waiting needs the library's reader thread; sending alone does not. */
    if (o->wait && o->source != MXSAY_NO_TEXT ? !USBMX_OpenSynth() : !unit_present())
        return no_unit();
    if (o->stop && !USBMX_ShutUp())
        return lost_unit();
    if (o->language >= 0) {
        USBMX_SelectLanguage(o->language);
        if (!USBMX_CheckWdmStatus())
            return lost_unit();
        if (g_verbose)
            fprintf(stderr, "mxsay: language %d, %s\n", o->language, mxsay_language_name(o->language));
    }
    if (o->source == MXSAY_NO_TEXT)
        return MXSAY_EXIT_OK;
    if (o->wait)
        forget_stale_marks();
    rc = o->source == MXSAY_ARGUMENTS ? speak_arguments(&s, argc, argv, o->first_word)
                                      : speak_lines(&s, o);
    report_dropped(&s);
    if (rc != MXSAY_EXIT_OK || !o->wait)
        return rc;
    return wait_for_marks(&s, o->timeout_ms >= 0 ? o->timeout_ms
                                                 : DEFAULT_WAIT_MS + DEFAULT_WAIT_PER_CHAR_MS * (long)s.characters);
}

static int run_status(void)
{
    int channel = unit_present();
    int firmware = USBMX_GetFirmwareVersion();
    unsigned ready = USBMX_ReadyCheck();
    channel = USBMX_CheckWdmStatus(); /* a failed request just now closed it */
    printf("channel: %s\n", channel ? "open" : "closed");
    if (firmware >= 0)
        printf("firmware: 0x%04X\n", (unsigned)firmware);
    else
        printf("firmware: none\n");
    printf("ready: 0x%08X\n", ready);
    fflush(stdout);
    return channel ? MXSAY_EXIT_OK : no_unit();
}

/* Prints index bytes as they come. Sends nothing, so it never stops another
 * program's speech. */
static int run_marks(const MxsayOptions *o)
{
    Speech s = {0, 0, 0};
    DWORD start = GetTickCount(), closed_at = 0;
    char message[160];
    if (!USBMX_OpenSynth())
        return no_unit();
    USBMX_ResumeIndexes(0);
    for (;;) {
        int b = USBMX_ReadByte();
        if (b >= 0) {
            printf("0x%02X\n", (unsigned)b);
            fflush(stdout);
            if (++s.marks == o->count)
                return MXSAY_EXIT_OK;
            continue;
        }
        if (interrupted())
            return MXSAY_EXIT_INTERRUPTED;
        if (channel_gone(&closed_at))
            return lost_unit();
        if (o->timeout_ms >= 0 && GetTickCount() - start >= (DWORD)o->timeout_ms) {
            if (o->count < 0)
                return MXSAY_EXIT_OK;
            snprintf(message, sizeof(message), "%d of %ld index bytes within %.1f s", s.marks,
                     o->count, o->timeout_ms / 1000.0);
            return fail(MXSAY_EXIT_TIMEOUT, message);
        }
        WaitForSingleObject(g_wake, WAIT_STEP_MS);
    }
}

static int run_pause_resume(int pause)
{
    if (!unit_present())
        return no_unit();
    return (pause ? USBMX_PauseSpeech() : USBMX_ResumeSpeech()) ? MXSAY_EXIT_OK : lost_unit();
}

/* The command line as UTF-8, whatever the console's code page. */
static int utf8_arguments(int argc, wchar_t **wargv)
{
    size_t used = 0;
    int i;
    if (argc > (int)(sizeof(g_argv) / sizeof(g_argv[0])) - 1)
        argc = (int)(sizeof(g_argv) / sizeof(g_argv[0])) - 1;
    for (i = 0; i < argc; ++i) {
        int n = WideCharToMultiByte(CP_UTF8, 0, wargv[i], -1, g_arg_bytes + used,
                                    (int)(sizeof(g_arg_bytes) - used), NULL, NULL);
        g_argv[i] = g_arg_bytes + used;
        if (n <= 0) { /* cannot happen within a command line's length */
            g_arg_bytes[used] = 0;
            n = 1;
        }
        used += (size_t)n;
    }
    g_argv[argc] = NULL;
    return argc;
}

int wmain(int argc, wchar_t **wargv)
{
    MxsayOptions o;
    int rc;
    argc = utf8_arguments(argc, wargv);
    if (mxsay_parse(argc, g_argv, &o) != 0) {
        fprintf(stderr, "mxsay: %s; see mxsay --help\n", o.error);
        return MXSAY_EXIT_USAGE;
    }
    g_verbose = o.verbose;
    switch (o.action) {
    case MXSAY_HELP:
        fputs(mxsay_help(), stdout);
        return MXSAY_EXIT_OK;
    case MXSAY_VERSION:
        printf("mxsay " MXSAY_VERSION_TEXT " (Morvox USB SDK)\n"
               "Copyright (c) 2026 the Morvox USB SDK developers. MIT License.\n");
        return MXSAY_EXIT_OK;
    default:
        break;
    }

    g_wake = CreateEventA(NULL, TRUE, FALSE, NULL);
    g_noticed = CreateEventA(NULL, TRUE, FALSE, NULL);
    SetConsoleCtrlHandler(on_console_event, TRUE);
    switch (o.action) {
    case MXSAY_STATUS: rc = run_status(); break;
    case MXSAY_MARKS: rc = run_marks(&o); break;
    case MXSAY_PAUSE: rc = run_pause_resume(1); break;
    case MXSAY_RESUME: rc = run_pause_resume(0); break;
    default: rc = run_speak(&o, argc, g_argv); break;
    }
    /* Stop what this run said when it ends early (Ctrl+C, a timeout):
     * closing sends the stop byte. */
    if ((rc == MXSAY_EXIT_INTERRUPTED || rc == MXSAY_EXIT_TIMEOUT) && g_speaking)
        USBMX_CloseSynth();
    if (rc == MXSAY_EXIT_INTERRUPTED)
        fprintf(stderr, "mxsay: interrupted%s\n", g_speaking ? ", speech stopped" : "");
    return rc;
}

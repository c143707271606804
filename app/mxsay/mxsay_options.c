/* SPDX-License-Identifier: MIT */
/*
 * mxsay_options.c - mxsay's command line (see mxsay_options.h).
 */
#include "mxsay_options.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The unit's names first (as its utility lists them), then a short one. */
static const char *const language_names[MXSAY_LANGUAGES][2] = {
    {"U.S English", "us"},          {"British English", "uk"},
    {"Castillian Spanish", "es"},   {"Latin American Spanish", "latam"},
    {"French", "fr"},               {"German", "de"},
};

static const char help_text[] =
    "Usage: mxsay [OPTIONS] TEXT...     speak TEXT (the words joined by spaces)\n"
    "       mxsay [OPTIONS] -f FILE     speak a file, a line at a time\n"
    "       mxsay [OPTIONS] -           speak standard input, each line as it comes\n"
    "       mxsay --status | --marks | --stop | --pause | --resume\n"
    "\n"
    "Speaks on the Morvox USB synthesizer through mxusbd64.dll. Each text is\n"
    "closed with 0x0B, and mxsay waits until the unit has reported the index\n"
    "byte of the last one.\n"
    "\n"
    "  -f, --file PATH      speak the file PATH\n"
    "  -l, --language LANG  select a language first (this cuts speech under way):\n"
    "                         0 us     U.S English        3 latam  Latin American Spanish\n"
    "                         1 uk     British English    4 fr     French\n"
    "                         2 es     Castillian Spanish 5 de     German\n"
    "                       (the number, the short name or the name, in any case)\n"
    "  -n, --no-wait        do not wait for the index bytes: mxsay exits once the\n"
    "                       text is sent, and the unit goes on speaking\n"
    "  -t, --timeout SEC    wait at most SEC seconds (default: 10, and 1 more for\n"
    "                       every 10 characters); with --marks, stop after SEC\n"
    "  -s, --stop           stop the speech under way (before the text, if any)\n"
    "      --pause          pause the speech\n"
    "      --resume         resume it\n"
    "      --status         print whether the device channel is open, the\n"
    "                       firmware version word and the ready word\n"
    "      --marks          print each index byte as it arrives (0x2A, a line\n"
    "                       each) until --count bytes came, --timeout passed or\n"
    "                       Ctrl+C; it sends nothing to the unit\n"
    "  -c, --count N        with --marks: stop after N bytes\n"
    "  -v, --verbose        say which characters were dropped, and each text and\n"
    "                       index byte\n"
    "  -h, --help           this text\n"
    "  -V, --version        the version\n"
    "\n"
    "Text: the unit speaks the characters 32 to 126. Others are folded to the\n"
    "plain letter where there is one (e for e-acute, ss for sharp s, straight\n"
    "quotes for curly ones) and dropped where there is none (--verbose lists\n"
    "them). Arguments are read as Unicode. A file or standard input is read as\n"
    "UTF-8 where it is valid UTF-8 or starts with a UTF-8 or UTF-16 byte order\n"
    "mark, otherwise in the ANSI code page (a file) or the console's input code\n"
    "page (standard input).\n"
    "\n"
    "Ctrl+C stops the speech that mxsay started, then mxsay exits.\n"
    "\n"
    "Exit codes:\n"
    "  0    done\n"
    "  1    no unit or driver: is the mxusb driver loaded and the unit plugged in?\n"
    "  2    usage error, or the file cannot be read\n"
    "  3    timeout: the index bytes did not come in time (mxsay stopped the speech)\n"
    "  130  interrupted by Ctrl+C\n";

const char *mxsay_help(void)
{
    return help_text;
}

static int same_text(const char *a, const char *b)
{
    for (; *a && *b; ++a, ++b)
        if (tolower((unsigned char)*a) != tolower((unsigned char)*b))
            return 0;
    return *a == *b;
}

int mxsay_language(const char *name)
{
    int i;
    /* A single digit 0 to 5 is taken as the number; "6" or "10" fall through to the names, where
       nothing matches, so they give -1. */
    if (name[0] >= '0' && name[0] < '0' + MXSAY_LANGUAGES && name[1] == 0)
        return name[0] - '0';
    /* Each entry matches by its long name or its short one in any case, so "FRENCH" and "Fr" both
       give 4. */
    for (i = 0; i < MXSAY_LANGUAGES; ++i)
        if (same_text(name, language_names[i][0]) || same_text(name, language_names[i][1]))
            return i;
    return -1;
}

const char *mxsay_language_name(int language)
{
    /* Values out of range, such as the -1 that mxsay_parse leaves when there is no -l, give "?"
       instead of reading past the table. */
    return language >= 0 && language < MXSAY_LANGUAGES ? language_names[language][0] : "?";
}

/* Seconds with up to three decimals, 0.001 to 86400; -1 when not that. */
static long parse_seconds(const char *s)
{
    /* ms adds up milliseconds; scale is the weight of the next decimal digit, and it is divided
       before each use, so the digits weigh 100, 10 and then 1. */
    long ms = 0, scale = 1000;
    const char *p = s;
    /* Each whole-second digit shifts the total and adds that digit times 1000; the check returns
       -1 as soon as the total passes 86400 s, so a long run of digits stops early. */
    for (; *p >= '0' && *p <= '9'; ++p)
        if ((ms = ms * 10 + (*p - '0') * 1000L) > 86400000L)
            return -1;
    /* Only three decimals are read: the loop ends when scale reaches 1, so a fourth digit is left
       at *p and the result is -1 ("1.2345"), while "1.5" gives 1500 and ".5" gives 500. */
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9' && scale > 1; ++p)
            ms += (*p - '0') * (scale /= 10);
    /* -1 when no character was read ("" or "abc"), when characters trail ("5s"), or when the total
       is zero ("0", "." or "0.000"). */
    return p == s || *p || ms <= 0 || ms > 86400000L ? -1 : ms;
}

static int usage(MxsayOptions *o, const char *what, const char *arg)
{
    /* The space is written only when arg is given; snprintf cuts a longer message to the size of
       error. */
    snprintf(o->error, sizeof(o->error), "%s%s%s", what, arg ? " " : "", arg ? arg : "");
    return MXSAY_EXIT_USAGE;
}

/* The value of an option: "-x V", "-xV", "--long V" or "--long=V". */
static const char *option_value(int argc, char **argv, int *i, const char *inline_value)
{
    /* With no inline value, the next argument is taken whatever it is, so "-f -v" names a file
       "-v". *i is moved past it so that the main loop skips it, and NULL means argv ran out. */
    if (inline_value)
        return inline_value;
    return *i + 1 < argc ? argv[++*i] : NULL;
}

/* Sets the action once; two actions are a usage error. */
static int set_action(MxsayOptions *o, int action, const char *arg)
{
    /* MXSAY_SPEAK is the start value, meaning that no action was set yet, so repeating the same
       action ("--status --status") passes. */
    if (o->action != MXSAY_SPEAK && o->action != action)
        return usage(o, "only one of --status, --marks, --pause and --resume:", arg);
    o->action = action;
    return 0;
}

int mxsay_parse(int argc, char **argv, MxsayOptions *o)
{
    int i, stdin_dash = 0, no_wait = 0, rc;
    /* -1 marks language, timeout and count as not given, and first_word == argc means there are no
       text words. */
    memset(o, 0, sizeof(*o));
    o->language = -1;
    o->timeout_ms = -1;
    o->count = -1;
    o->first_word = argc;
    for (i = 1; i < argc; ++i) {
        const char *a = argv[i], *value = NULL, *eq = NULL;
        char name[24];
        /* "--" ends the options; "mxsay --" leaves first_word at argc and so gives no text. */
        if (!strcmp(a, "--")) {
            o->first_word = i + 1;
            break;
        }
        /* "-" only selects standard input, and the loop goes on reading options after it. */
        if (!strcmp(a, "-")) {
            stdin_dash = 1;
            continue;
        }
        /* The first argument not starting with '-' ends the scan, so any later "-v" is a word of
           the text. */
        if (a[0] != '-') {
            o->first_word = i;
            break;
        }
        /* "--name=value" and "-xVALUE" carry their value. */
        if (a[1] == '-' && (eq = strchr(a, '=')) != NULL) {
            snprintf(name, sizeof(name), "%.*s", (int)(eq - a), a);
            value = eq + 1;
        } else if (a[1] != '-' && a[2] != 0 && strchr("fltc", a[1])) {
            snprintf(name, sizeof(name), "-%c", a[1]);
            value = a + 2;
        } else {
            snprintf(name, sizeof(name), "%s", a);
        }
#define IS(short_name, long_name) (!strcmp(name, short_name) || !strcmp(name, long_name))
        /* Help and version return at once, so arguments after them are not checked, even bad ones. */
        if (IS("-h", "--help")) {
            o->action = MXSAY_HELP;
            return 0;
        } else if (IS("-V", "--version")) {
            o->action = MXSAY_VERSION;
            return 0;
        } else if (IS("-f", "--file")) {
            /* o->file points into argv; the string is not copied. */
            if (!(o->file = option_value(argc, argv, &i, value)))
                return usage(o, "-f needs a file name", NULL);
        } else if (IS("-l", "--language")) {
            const char *v = option_value(argc, argv, &i, value);
            if (!v || (o->language = mxsay_language(v)) < 0)
                return usage(o, "unknown language (0 to 5, or a name from --help):", v);
        } else if (IS("-t", "--timeout")) {
            const char *v = option_value(argc, argv, &i, value);
            if (!v || (o->timeout_ms = parse_seconds(v)) < 0)
                return usage(o, "the timeout is seconds from 0.001 to 86400, not", v ? v : "nothing");
        } else if (IS("-c", "--count")) {
            const char *v = option_value(argc, argv, &i, value);
            char *end = NULL;
            /* strtol with the *end check rejects "5x"; an empty value parses as 0 and fails the
               range test. */
            o->count = v ? strtol(v, &end, 10) : -1;
            if (!v || *end || o->count < 1 || o->count > 1000000)
                return usage(o, "the count is a number from 1 to 1000000, not", v ? v : "nothing");
        } else if (value) {
            return usage(o, "this option takes no value:", a);
        } else if (IS("-n", "--no-wait")) {
            no_wait = 1;
        } else if (IS("-s", "--stop")) {
            o->stop = 1;
        } else if (IS("-v", "--verbose")) {
            o->verbose = 1;
        } else if (IS("--status", "--status")) {
            if ((rc = set_action(o, MXSAY_STATUS, a)) != 0)
                return rc;
        } else if (IS("--marks", "--marks")) {
            if ((rc = set_action(o, MXSAY_MARKS, a)) != 0)
                return rc;
        } else if (IS("--pause", "--pause")) {
            if ((rc = set_action(o, MXSAY_PAUSE, a)) != 0)
                return rc;
        } else if (IS("--resume", "--resume")) {
            if ((rc = set_action(o, MXSAY_RESUME, a)) != 0)
                return rc;
        } else {
            return usage(o, "unknown option", a);
        }
#undef IS
    }

    /* Each test counts as 0 or 1, so "mxsay - hello" sums to 2 and is refused. */
    if ((o->first_word < argc) + (o->file != NULL) + stdin_dash > 1)
        return usage(o, "give one text: words, -f FILE or - (standard input)", NULL);
    /* Since at most one source passed the check above, the order of these tests does not change
       the result. */
    o->source = o->first_word < argc ? MXSAY_ARGUMENTS
                : o->file        ? MXSAY_FILE
                : stdin_dash     ? MXSAY_STDIN
                                 : MXSAY_NO_TEXT;
    o->wait = !no_wait;
    if (o->action != MXSAY_SPEAK) {
        /* --status, --marks, --pause and --resume accept none of the speaking options, and -t is
           accepted only with --marks. */
        if (o->source != MXSAY_NO_TEXT || o->stop || o->language >= 0 || no_wait)
            return usage(o, "--status, --marks, --pause and --resume take no text, -s, -l or -n", NULL);
        if (o->timeout_ms >= 0 && o->action != MXSAY_MARKS)
            return usage(o, "-t applies to speaking and --marks only", NULL);
    } else if (o->source == MXSAY_NO_TEXT && !o->stop && o->language < 0) {
        return usage(o, "nothing to do: give a text, -f FILE, - (standard input), or an option", NULL);
    } else if (o->source == MXSAY_NO_TEXT && (no_wait || o->timeout_ms >= 0)) {
        return usage(o, "-n and -t apply to a text", NULL);
    } else if (no_wait && o->timeout_ms >= 0) {
        return usage(o, "-n and -t exclude each other", NULL);
    }
    /* count is still -1 unless -c parsed, so this refuses -c with any action but --marks. */
    if (o->count >= 0 && o->action != MXSAY_MARKS)
        return usage(o, "-c applies to --marks only", NULL);
    return 0;
}

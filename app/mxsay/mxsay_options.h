/* SPDX-License-Identifier: MIT */
/*
 * mxsay_options.h - mxsay's command line: what it is asked to do, its exit
 * codes and its help text.
 *
 * No Windows calls: built into mxsay.exe and into the native unit tests.
 * mxsay.exe hands it the arguments as UTF-8.
 */
#ifndef MXSAY_OPTIONS_H
#define MXSAY_OPTIONS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Exit codes (--help and the guide list them). */
#define MXSAY_EXIT_OK          0   /* done */
#define MXSAY_EXIT_NO_UNIT     1   /* no unit or driver, or the unit went away */
#define MXSAY_EXIT_USAGE       2   /* a bad command line, or an input file that cannot be read */
#define MXSAY_EXIT_TIMEOUT     3   /* what was waited for did not come in time */
#define MXSAY_EXIT_INTERRUPTED 130 /* Ctrl+C (128 + SIGINT, as shells report it) */

enum MxsayAction {
    MXSAY_SPEAK = 0,  /* speak a text (and/or stop, select a language) */
    MXSAY_STATUS,     /* --status */
    MXSAY_MARKS,      /* --marks */
    MXSAY_PAUSE,      /* --pause */
    MXSAY_RESUME,     /* --resume */
    MXSAY_HELP,       /* --help */
    MXSAY_VERSION     /* --version */
};

enum MxsaySource {
    MXSAY_NO_TEXT = 0, /* only --stop and/or -l */
    MXSAY_ARGUMENTS,   /* the words on the command line, joined by spaces: one text */
    MXSAY_FILE,        /* -f PATH: a text per line */
    MXSAY_STDIN        /* -: standard input, a text per line as it arrives */
};

/* The unit's six languages. */
#define MXSAY_LANGUAGES 6

typedef struct MxsayOptions {
    int action;          /* enum MxsayAction */
    int source;          /* enum MxsaySource (MXSAY_SPEAK) */
    const char *file;    /* -f PATH */
    int first_word;      /* the text arguments: argv[first_word .. argc-1] */
    int language;        /* -l: 0 to 5, or -1 */
    int stop;            /* --stop: stop speech first */
    int wait;            /* wait for each text's index byte (not with --no-wait) */
    long timeout_ms;     /* -t; -1 = the default */
    long count;          /* --marks -c N; -1 = no count */
    int verbose;         /* -v */
    char error[160];     /* a usage error, when mxsay_parse returns nonzero */
} MxsayOptions;

/* Reads argv[1 .. argc-1]. Returns 0 and fills options, or returns
 * MXSAY_EXIT_USAGE with a one-line message in options->error. Options come
 * first: the first argument that is not one begins the text, and so does
 * the one after "--" (for a text that begins with '-'). */
int mxsay_parse(int argc, char **argv, MxsayOptions *options);

/* The language 0 to 5 of a number or a name (any case): -1 when unknown. */
int mxsay_language(const char *name);

/* The unit's own name of a language, 0 to 5. */
const char *mxsay_language_name(int language);

/* The text of --help. */
const char *mxsay_help(void);

#ifdef __cplusplus
}
#endif

#endif /* MXSAY_OPTIONS_H */

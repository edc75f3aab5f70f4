/* The utility runtime: messages and application context, program lifecycle,
 * strings, dates and times, numbers, unique numbers and the run log.
 * C-style calls. The lists of texts of printlog and s_joinstr are ended by
 * their C++ forms (textlist.h); fmsg reads only the arguments its message's
 * conversions name, so a trailing 0 is never read. */
#ifndef KOREL_H
#define KOREL_H

#include <stddef.h>
#include "defs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- application context and messages ---- */
/* Selects the message file (and form set) of an application context:
 * messages/<module>/<context>.msg, searched before the common files. */
void  setapp(const char *module, const char *context, int flags);
void  saveapp(char *buffer);        /* buffer of APPCTX_SIZE bytes */
void  restapp(const char *buffer);
#define APPCTX_SIZE 64
/* Message id + printf-style arguments (list ends with 0) -> text in a ring of
 * static buffers. Unknown id -> "%%<id>" (a text starting with "%%"). */
char *fmsg(const char *id, ...);
/* 1 when the message files of the current context hold the id. */
int   rt_has_message(const char *id);

/* Installation data (messages/, forms/, projects.conf): $ORDFEED_HOME, else the
 * first directory above the executable holding messages/ and forms/, itself
 * or its share/ordfeed/ (an installed program). "" when none is found. */
const char *rt_home(void);
/* <home>/<relative> in a ring of static buffers. */
const char *rt_home_file(const char *relative);

/* ---- program descriptor and entry table (read by tmain) ---- */
typedef void (*EntryFn)(void);
typedef struct RuntimeVersionEntry {
    int (*query)(void);      /* interface level the runtime layer implements */
    int level;               /* level the program was built against */
} RuntimeVersionEntry;
typedef struct ProgramDescriptor {
    const char *code;        /* "ORDFEED" */
    const char *title;
    short release;
    short build;
    char build_date[9];      /* "dd/mm/yy" */
    const RuntimeVersionEntry *versions; /* closed by a {NULL, 0} row */
    int reserved;
} ProgramDescriptor;
typedef struct ProgramCallbacksBlock {
    ProgramDescriptor *(*get_descriptor)(void);
    int version;             /* layout version of this block (3) */
    int unused1;
    int unused2;
} ProgramCallbacksBlock;
typedef struct ProgramEntry {
    const char *name;        /* "po:pogenord1"; a {NULL, NULL} row closes the table */
    EntryFn fn;
} ProgramEntry;

/* Interface levels of the runtime layers, for the descriptor's version table. */
int   KOREL_Version(void);
int   DEFS_Version(void);
int   CSMSG_Version(void);   /* defined by the screen runtime */
int   TAX_Version(void);     /* tax calculation: level 0 until it exists */

/* ---- program lifecycle ---- */
/* Asks the descriptor, parses the command line, sets the company and calls
 * the chosen entry; does not return (an entry that returns ends with finish(0)). */
void  tmain(int argc, char **argv, const char *banner, void *callbacks, void *entries);
void  finish(int status);                     /* hooks, onfinish routines, exit */
void  aborterr(const char *text);             /* prints, rolls back, exits 3 */
#define RT_ABORT_STATUS 3
/* flag 1 registers the routine (once, however often asked), 0 withdraws it. */
void  onfinish(int flag, void (*routine)(void));
/* The same for a routine that is handed its argument when it runs: the pair
 * is registered once and withdrawn by the same pair. */
void  onfinish_with(int flag, void (*routine)(void *), void *argument);
/* One run-log line made of the texts joined by blanks; list ends with NULL. */
/* printlog (below): the texts on one line of the run log. */
void  printlog_texts(const char *const *texts);   /* ended by a null pointer */
const char *rt_runlog_path(void);             /* where printlog writes */
int   SleepSeconds(int seconds);              /* no wait when SLEEP is set; 0 */
int   SleepMillis(int millis);
/* Waits whatever SLEEP says (polls, not retries); ends early when a stop
 * signal arrives: 1 then, else 0. */
int   rt_pause_millis(int millis);
/* As aborterr, with the exit status given. */
void  rt_abort_with_status(const char *text, int status);
/* A run that cannot start (installation, company, database, command): one
 * line "<program>: <path>: <cause>" (no path: "<program>: <cause>") on
 * stderr, nothing logged, exit 4. */
void  rt_setup_error(const char *path, const char *cause);
#define RT_SETUP_STATUS 4
/* The storage refused a write or a sync (disk full, I/O error): the run
 * ended at once with the cause, the open transaction rolled back. */
#define RT_STORAGE_STATUS 5
/* The run ended, but its report could not be written whole. */
#define RT_REPORT_STATUS 6
/* The text an abort ends the run with, while its hooks and routines run;
 * "" otherwise. */
const char *rt_abort_text(void);
/* The line an aborted run prints on stderr after its reason, so that the
 * program's own summary stays the run's last line. */
void  rt_set_final_line(const char *text);
/* 1 once the run's end (normal or aborted) has begun. */
int   rt_ending(void);
/* SIGINT, SIGTERM and SIGHUP only note that the run must stop (installed by
 * tmain). rt_stop_signal: the signal received, 0 none. rt_stop_at_signal:
 * at a safe point, ends the run as an abort does, exit 128 + signal. */
void  rt_catch_stop_signals(void);
int   rt_stop_signal(void);
const char *rt_stop_text(void);  /* "stopped by signal SIGTERM", "" when none */
void  rt_stop_at_signal(void);
int   korel_clauto_enabled(void);             /* automatic (unattended) mode */
/* Customisation project nnnn ("DAnnnn") installed: 1, else 0. */
/* Row-level access of the signed-on user to the row last read (non-zero:
 * allowed). This installation defines no row-level access rules, so every
 * row is open; table-level rights are the operating system's file rights. */
int   SecAccessCode(int table, int mode);
int   IsProjectInstalled(int project);

/* Hooks by which higher runtime layers take part in the end of the run
 * (roll back an open transaction, restore the terminal). Called once, most
 * recent first, by finish and aborterr before the onfinish routines. */
typedef void (*RtShutdownHook)(int aborting);
/* What the command line asked for; filled by tmain before the entry runs and
 * read by the screen runtime (headless / scripted keys) and the database
 * runtime (company). */
typedef struct RtRunOptions {
    const char *company;     /* data directory of the company, or NULL */
    const char *entry;       /* entry name, default the first of the table */
    const char *keys;        /* scripted keys ("F9", "F9,F1", ...) or NULL */
    const char *keys_file;   /* file of scripted keys and field values, or NULL */
    const char *session_log; /* where the headless session log goes, or NULL */
    int automatic;           /* automatic mode: no operator prompts */
    int headless;            /* no terminal: scripted input, recorded output */
    int verbose;             /* a polling unattended run says now and then that it is alive */
} RtRunOptions;
RtRunOptions *rt_run_options(void);
void  rt_add_shutdown_hook(RtShutdownHook hook);

/* Command line -> options. Returns one of RT_CMD_*; on RT_CMD_ERROR the
 * reason is in error (size bytes). Options' texts point into argv. */
enum { RT_CMD_RUN = 0, RT_CMD_HELP = 1, RT_CMD_VERSION = 2, RT_CMD_ERROR = -1 };
int   rt_parse_command_line(int argc, char **argv, RtRunOptions *options,
                            char *error, int size);
/* Data directory of a company given by directory or by name (a name is looked
 * up under $ORDFEED_DATA, else <home>/data). Static buffer. */
const char *rt_resolve_company(const char *company);
/* Master data path of a company directory: $ORDFEED_MASTER, else the
 * directory's parent ("" for no directory). The program and the company
 * set-up both take it from here. Static buffer. */
const char *rt_master_path_of(const char *company_dir);

/* ---- identity of the run ---- */
int   uniqueno(void);          /* this process's number, unique among running ones */
int   seqno(char *buffer, int flag); /* 12-digit next sequence number; 0 ok, -1 none */
const char *ch_getuser(void);  /* the login name; $ORDFEED_USER only where allowed (rtuser.h) */
const char *getprog(void);     /* program name ("ordfeed") */
const char *getprogname(void); /* same; "" before tmain */
const char *getdev(int flag);  /* terminal device name, "batch" without one */
void  rt_set_program_name(const char *name);
/* 1 when the working company's tables lie in the database of the master data
 * path: the company directory is the master path, or the nearest database
 * above the company is the master path's own. 0 otherwise, and without a
 * company or a master path. Asked afresh at every call. */
int   ismasterdb(void);

/* ---- strings ----
 * Texts are UTF-8: every call below that cuts a text cuts it before a
 * character that would not fit whole. */
/* Bytes of text (len bytes) to keep so that it fits in max bytes: len when it
 * fits, else the longest prefix that does not end inside a character; a byte
 * that starts no character (a lead byte without its continuation bytes too)
 * is kept. The fixed-width fields of records (fieldtext) cut by this rule. */
size_t utf8_fit(const char *text, size_t len, size_t max);
/* Bytes past max (0-3) that utf8_fit must see to cut text, whose first max
 * bytes are there: none unless the character before the cut is split by it. */
size_t utf8_bytes_past_cut(const char *text, size_t max);
/* Screen or print columns of text (len bytes): a character one, a combining
 * mark none, a wide East Asian character two. */
size_t utf8_columns(const char *text, size_t len);
/* Bytes of text to keep so that it takes at most max_columns columns. */
size_t utf8_fit_columns(const char *text, size_t len, size_t max_columns);
/* Order of two texts, trailing blanks not counting: <0, 0, >0 (bytes unsigned;
 * the shorter text compares as if padded with blanks). NULL is "". */
int   _scomp(const char *a, const char *b);
/* length characters from 1-based position start of src into dest (a field of
 * size bytes), NUL-terminated; stops at the end of src. */
char *s_cpsubstr(char *dest, const char *src, int start, int length, int size);
/* The same without a size: dest holds at least length + 1 bytes. */
char *_cpsubstr(char *dest, const char *src, int start, int length);
/* s_joinstr (below): texts joined into dest of size bytes (cut to fit). */
char *s_joinstr_texts(char *dest, int size, const char *const *texts); /* ended by a null pointer */
/* src without trailing blanks into dest of size bytes; dest may be src. */
char *s_rspace(char *dest, const char *src, int size);
/* text repeated times times into dest of size bytes. */
char *s_repeat(char *dest, const char *text, int times, int size);
char *s_upcase(char *text);    /* in place */
char *s_lowcase(char *text);   /* in place */
/* text appended to dest, a field of size bytes. */
char *s_stradd(char *dest, const char *text, int size);
/* src left-justified, blank-padded or cut to exactly width bytes (a
 * character that would not fit whole is blanked); dest holds width + 1 bytes. */
char *strpad(char *dest, const char *src, int width);
/* n highest characters (at least one), sorting after every stored text byte;
 * static buffer. */
const char *HighChar(int n);
int   GetHighCharVal(void);
#define RT_HIGH_CHAR 0xFF
/* mode 'U' upper-cases, 'L' lower-cases, 'C' capitalises words; in place. */
char *caseconv(char *text, int mode);

/* ---- dates and times ----
 * Day numbers: day 1 is 01/01/1900, 0 is blank, -1 invalid. The runtime's date
 * text is "dd/mm/yy"; two-digit years 00-49 are 20xx and 50-99 are 19xx. */
int   datchk(const char *text);         /* "dd/mm/yy" or "dd/mm/yyyy" -> day */
/* The Gregorian calendar's rules, inline for the readers of every row's dates. */
static inline int rt_leap_year(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
static inline int rt_days_in_month(int m, int y)  /* m 1-12 */
{
    static const unsigned char days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[m - 1] + (m == 2 && rt_leap_year(y));
}
char *datconv(char *out, int day);      /* day -> "dd/mm/yy" (9 bytes); "" for < 1 */
char *datform(char *out, int day);      /* display form of a day, as datconv */
int   fixyear(int *year);               /* widens a two-digit year in place */
int   valdat(const char *text);         /* entered date (also ddmmyy, d.m.yyyy) -> day */
/* day written with a picture: separator, three field widths, order letter
 * ('E' d m y, 'A' m d y, 'J' y m d), e.g. "/224E" -> "dd/mm/yyyy". */
char *numdat(char *out, int day, const char *picture);
int   fmtdat(char *out, const char *text); /* text -> "dd/mm/yy"; its day or -1 */
int   rt_dmy_to_day(int d, int m, int y);  /* -1 when not a date */
void  rt_day_to_dmy(int day, int *d, int *m, int *y);
int   rt_today(void);                   /* today's day number */
int   getdyoffset(void);                /* (day + offset + 2) % 7: 0 Sunday */
long  systimn(const char *text);        /* "hh:mm[:ss]" -> seconds of day; -1 invalid */
/* seconds of day with a picture: separator, '0' (zero-padded hours) or '9'
 * (blank-padded), 'Y' with seconds or 'y' without; NULL -> "hh:mm:ss". */
char *numtim(char *out, long seconds, const char *picture);
/* gettime() (defs.h) refreshes Getsysdate "dd/mm/yy", Getsystime "hh:mm:ss"
 * and Getsyspdate "dd/mm/yyyy"; ORDFEED_DATE / ORDFEED_TIME fix them. */

/* ---- numbers ---- */
/* Half away from zero on the decimal value (15 significant digits). */
double voskround(double value, int decimals);
/* text -> value; 0 when it is a number with at most decimals decimals
 * (decimals < 0: any), else -1. Blank is 0. The status word holds the answer. */
int   numchk(const char *text, double *value, int decimals);
/* text -> value; NULL when it is a number, else the reason (message text). */
const char *numval(const char *text, double *value);
char *encnum(char *out, double value);  /* shortest text, up to 9 decimals; 32 bytes */
/* Locale form of a number text in place: decimal separator and digit grouping
 * (ORDFEED_NUMFMT, e.g. ".," ), using leading blanks as room; never longer. */
char *locnfmt(char *text);
void  rt_set_number_format(char decimal, char thousands);
/* The decimal character and the thousands character (0: no grouping). */
void  rt_number_format(char *decimal, char *thousands);
int   d_compare(double a, double b, int decimals); /* -1, 0, 1 at decimals */

#ifdef __cplusplus
}
#include "textlist.h"

template <class... T>
inline void printlog(T... texts)
{
    static_assert(textlist::texts<T...>, "printlog takes texts");
    const char *const list[] = {texts..., nullptr};
    printlog_texts(list);
}
template <class... T>
inline char *s_joinstr(char *dest, int size, T... texts)
{
    static_assert(textlist::texts<T...>, "s_joinstr takes texts");
    const char *const list[] = {texts..., nullptr};
    return s_joinstr_texts(dest, size, list);
}
#endif
#endif

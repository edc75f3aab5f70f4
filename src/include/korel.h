/* The utility runtime: messages and application context, program lifecycle,
 * strings, dates and times, numbers, unique numbers and the run log.
 * C-style calls; variadic calls end their argument list with 0 where noted. */
#ifndef KOREL_H
#define KOREL_H

#include <stddef.h>
#include "defs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- application context and messages ---- */
void  setapp(const char *module, const char *context, int flags);
void  saveapp(char *buffer);        /* buffer of APPCTX_SIZE bytes */
void  restapp(const char *buffer);
#define APPCTX_SIZE 64
/* Message id + printf-style arguments (list ends with 0) -> text in a ring of
 * static buffers. Unknown id -> "%%<id>%%" style text starting with "%%". */
char *fmsg(const char *id, ...);

/* ---- program lifecycle ---- */
typedef void (*EntryFn)(void);
void  tmain(int argc, char **argv, const char *banner, void *callbacks, void *entries);
void  finish(int status);                     /* runs onfinish routines, exits */
void  aborterr(const char *text);             /* prints, rolls back, exits non-zero */
void  onfinish(int flag, void (*routine)(void));
void  printlog(const char *text, ...);        /* run log line; list ends with 0 */
void  SleepSeconds(int seconds);              /* no wait when SLEEP is set */
void  SleepMillis(int millis);
int   korel_clauto_enabled(void);             /* automatic (unattended) mode */
int   IsProjectInstalled(const char *project);

/* Hooks by which higher runtime layers take part in the end of the run
 * (roll back an open transaction, restore the terminal). Called once, most
 * recent first, by finish and aborterr before the onfinish routines' exit. */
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
} RtRunOptions;
RtRunOptions *rt_run_options(void);
void  rt_add_shutdown_hook(RtShutdownHook hook);

#ifdef __cplusplus
}
#endif
#endif

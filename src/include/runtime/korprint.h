/* Printing: print forms made of named blocks, print channels (spooled
 * reports and the company's system log) and the spool index.
 *
 * A print channel carries the forms selected on it; the form selected last is
 * current, and a block is looked up in the current form first, then in the
 * channel's other forms. Every call leaves NOERROR or ERROR in the status
 * word; failures are also written to the run log. Channel 0 means the
 * current channel (the one opened or selected last). Variadic field lists are
 * name/value text pairs closed by 0. */
#ifndef KORPRINT_H
#define KORPRINT_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- channels ---- */
/* Opens the system print channel: the company's log/system.log, appended to.
 * Nested opens share one channel. Returns the channel, or -1. */
int   sysopen(void);
int   sysclose(void);
int   syscloseex(int flag);           /* as sysclose; the flag is not used */

/* Opens a spooled report: a new file in the company's spool directory and
 * its row in the spool index. Class, title (or program name) and report
 * definition id are recorded. Channel and spool id come back through the
 * pointers; returns 0, or -1 when the spool cannot be created. */
int   spoolopn(int spool_class, const char *title, int *channel, int *spool_id,
               const char *report_def);
/* Ends the last page, syncs the file and records its pages: 0, or -1 when
 * the report could not be written whole (its index row then says
 * "incomplete"). */
int   spoolcl(int channel, int spool_id);
/* 1 when the spooled report could not be written whole (open or closed by
 * this process), with the cause in cause; 0 when it is whole so far. */
int   spoolfailed(int spool_id, char *cause, int size);
/* 1 when the company's spool directory (made when missing) takes a new
 * report file; 0 with the cause in cause. For a run that must know before
 * it commits to printing. */
int   spoolready(char *cause, int size);
int   printspc(int channel, const char *description); /* description in the index */

/* ---- forms ---- */
int   useprint(const char *form, int channel); /* select (loading if needed) */
int   prt_useform(const char *form);      /* useprint on the current channel */
int   endprint(const char *form);         /* drop the form; the previous one is current again */
int   prt_fieldwidth(const char *form, const char *field); /* 0 when absent */

/* ---- printing ---- */
/* printfld / printhdx (below): a block, or the page header block, with its
 * field, value, ... pairs; the _texts forms take count texts. */
int   printfld_texts(const char *block, const char *const *pairs, int count);
int   printhdx_texts(const char *block, const char *const *pairs, int count);
/* Numbered field: the text at buffer is read when the block prints, so the
 * buffer must outlive the print. row is the array index (0 or 1 = first).
 * format: "" as is, "S<n>", "U<n>" (upper case), "N<w>.<d>", "Y1", or a
 * single "%...s" conversion. */
int   usefield(int number, const char *field, int row, const char *buffer,
               const char *format);
int   printout(const char *block, int count);     /* fields 1..count */
int   newprintout(const char *block, int count);  /* same as printout */
int   printblk(int channel, int count, ...);      /* count blank lines */
int   printpg(int channel);                       /* end the page */
int   printflush(int channel);  /* what was printed onto disk (end of a unit) */
int   scrollcr(void);                             /* end the repeating block */
/* What the last print call that failed said (the path and the system's
 * words); "" when none has failed. */
const char *prt_last_failure(void);
/* 1 when the print form of the current context can be read and parsed;
 * else 0 with the reason, naming the file, in why (size bytes). */
int   prt_form_check(const char *name, char *why, int size);
int   Getprinterr(void); /* -1 when the last print found the page full */

/* ---- spool index ---- */
#define SPOOL_TEXT 80
typedef struct SpoolEntry {
    int  spool_id;
    int  spool_class;
    int  pages;
    int  closed;                   /* 1 once spoolcl recorded the pages, 2 when
                                      the report could not be written whole */
    char user[33];
    char date[11];                 /* yyyy-mm-dd */
    char time[9];                  /* hh:mm:ss */
    char program[33];
    char title[SPOOL_TEXT + 1];
    char description[SPOOL_TEXT + 1];
    char report_def[41];
} SpoolEntry;

/* Reads the current company's spool index into out (at most max rows, in
 * id order); returns the number of rows, or -1 when it cannot be read. */
int   spool_list(SpoolEntry *out, int max);
/* Path of a spooled report's text file; 0, or -1 when it does not fit. */
int   spool_path(int spool_id, char *buffer, size_t size);

#ifdef __cplusplus
}
#include "textlist.h"

template <class... T>
inline int printfld(const char *block, T... pairs)
{
    static_assert(textlist::texts<T...>, "printfld takes texts");
    const char *const list[] = {pairs..., nullptr};
    return printfld_texts(block, list, int(sizeof...(T)));
}
template <class... T>
inline int printhdx(const char *block, T... pairs)
{
    static_assert(textlist::texts<T...>, "printhdx takes texts");
    const char *const list[] = {pairs..., nullptr};
    return printhdx_texts(block, list, int(sizeof...(T)));
}
#endif
#endif

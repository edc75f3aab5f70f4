/* Inter-company transfer files and reports: the names of the "*.IUF" files
 * in the inter-company input directory, small entry checks, the launch of
 * the inter-company error report and the period window of a journal. */
#ifndef IEFILES_H
#define IEFILES_H

#include "linkedlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Longest transfer-file name listed. */
#define IE_FILE_NAME_MAX 17

/* 1 when the first character is 'Y' or 'N' in either case. */
int IsYesNo(const char *text);
/* Non-zero when text, right-trimmed and cut to length, is exactly three
 * characters without a blank. */
int IsThreeCharCode(const char *text, int length);
/* -1 when the name has text before its first '.' and "IUF" (or "iuf") after
 * it; else 0, after the pop-up saying why when show is set. */
int IeCheckAsciiFileName(const char *name, int show);
/* IEINDD, the directory, '/' and the name, blanks stripped (static buffer).
 * A directory or name that would lead outside IEINDD (an absolute path, a
 * ".." part, a '/' in the name) gives "". */
const char *IeInputDirPath(const char *directory, const char *name);
/* The transfer files ("*.IUF", names of up to 17 characters) of the
 * directory under IEINDD into a new list of 18-byte entries in name order;
 * answers their number (0 too when the directory is refused or missing). */
int IeListAsciiFiles(LinkedList *list, const char *directory);

/* Starts the inter-company error report of the report language ("rsl" on
 * the search path, run with an argument vector, never through a shell).
 * Transaction numbers are digits (10 at most), dates "dd/mm/yy" or blank
 * (blank first: 31/12/1899, blank last: 31/12/2199), the report type letters
 * and digits, background 'Y' or 'N'. Without background the run waits for
 * the report. 1 started (and, waited for, ended well); 0 refused values, a
 * program that cannot start or fails, or a wait asked for while this run
 * holds the database's write lock. */
int IeErrorReport(const char *report_type, const char *first_tran, const char *last_tran,
                  const char *first_date, const char *last_date, const char *background);

/* The text of the message "ie_status_" and the status letter, at most 30
 * characters (static buffer). */
const char *IeStatusText(char status);

/* The window in days of a journal for the status ('T' the target's window,
 * else the source's), from the transaction's settings, else NLTWINDOW or
 * NLSWINDOW; held to -25..25. 0 and *has_window 0 when none is set. */
int IeWindowDays(const char *short_name, char status, int *has_window);
/* 1 when a journal whose period ends on period_end is inside its window
 * (period end + window after today, or today before the cut-off time), or
 * when no window is set; else 0. */
int IePeriodInWindow(const char *source_company, const char *target_company, const char *short_name,
                     char status, int period_end);

#ifdef __cplusplus
}
#endif
#endif

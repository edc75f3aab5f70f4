/* Journal housekeeping: totals recomputed from the lines, the purge of
 * abandoned, deleted and expired journals, and whether journals still wait
 * for posting. */
#ifndef NOMINAL_JOURNALTOTALS_H
#define NOMINAL_JOURNALTOTALS_H

#include "journalpage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Debit and credit totals and the line count ("%3d", deleted lines
 * counted) of the journal from its pages, every line slot of each, into
 * result's debit_total, credit_total and journal_lines. */
void NlJournalTotals(const char *journal_number, NlJournalPage *result);
/* -1 rewrite, 0 keep. *same -1 when totals (to LOCALDEC decimals) and line
 * counts agree; with ask set a pop-up asks: F9 rewrites, anything else keeps. */
int NlConfirmTotalsUpdate(const NlJournalPage *old_page, const NlJournalPage *new_page, int ask, int *same);
/* The new totals into the journal's first page; 1 rewritten, 0 not. */
int NlRewriteJournalTotals(const char *journal_number, const NlJournalPage *new_page);
/* Recomputes the totals of the page's journal and rewrites them when they
 * changed (asking first with ask set): -1 the journal was found, 0 not.
 * A first page given has its totals brought up to date too. */
int NlUpdateJournalTotals(NlJournalPage *page, int interactive, int ask);
/* Erases every page held as abandoned ("A") or deleted ("D") and every page
 * whose expiry date is on or before limit_day, with its extension rows and
 * its journal's analysis rows, and then the analysis rows of journals gone
 * before. 1 done, 0 a table call failed (nothing of it kept). */
int NlPurgeJournals(int limit_day);
/* Deletes every analysis row whose journal has no page left in the journal
 * table (one statement): -1 done, 0 failed. */
int NlDeleteOrphanAnalysis(void);
/* -1 when journals wait for posting (numbers not beginning 'R', 'S' or 'T',
 * no action, held or released; or others whose register row is still
 * unposted) or the tables cannot be opened, else 0. */
int NlOpenJournalsExist(void);

#ifdef __cplusplus
}
#endif
#endif

/* Journals made from a nominal-ledger transfer file: every detail line
 * becomes a journal line, the journals wait on hold. */
#ifndef NOMINAL_NLCRJRN_H
#define NOMINAL_NLCRJRN_H

#ifdef __cplusplus
extern "C" {
#endif

/* Creates the journals of the file (several when one reaches NLMAXJRNPG
 * pages), the first number into journal_number (11 bytes); journal_type
 * goes into every page's extension ("ERR" for a failed posting file). All
 * or nothing: 0 made; -1 nothing made (no table, no number, a page that
 * cannot be written, or a line whose amounts overran their columns, which
 * the run log names). */
int NlCreateJournalOfType(const char *file_name, char *journal_number, const char *journal_type);
int NlCreateJournal(const char *file_name, char *journal_number);
/* The error journal ("ERR", on hold) of a failed posting file: 0 with its
 * number (11 bytes), else -1. */
int NlCreateErrorJournal(const char *file_name, char *journal_out);
/* The currency of a nominal account ("" when not on file), in a buffer the
 * next call overwrites. */
const char *NlMasterCurrency(const char *account);

#ifdef __cplusplus
}
#endif
#endif

/* Reversing a posted journal: a new journal, on hold, whose lines are the old
 * lines with opposite signs, dated in the current nominal period, registered
 * with the pair marked in the register, and posted at once when asked and
 * balanced. */
#ifndef NOMINAL_NLREVJRN_H
#define NOMINAL_NLREVJRN_H

#include "journalpage.h"

#ifdef __cplusplus
extern "C" {
#endif

/* -1 when NLREVANAL is "YES": reversal from the posted transactions with
 * their analysis codes. */
int NlReverseAnalysisOn(void);
/* The characters after the '/' of a page key ("" for the first page), in a
 * buffer the next call overwrites. */
const char *NlJournalPageSuffix(const char *key);
/* The header of a reversing page: dated today in the current nominal period
 * (else at the end of NLPERIOD/NLYEAR of FINPERCAL), on hold, marked 'R',
 * kind "O" for an opening journal (kind_text "O" or old period "00"). */
void NlReversalHeader(NlJournalPage *page, const char *old_number, const char *old_period, const char *kind_text);
/* Blanks every line of the page's slot range. */
void NlClearJournalLines(NlJournalPage *page);
/* 1 when the journal is registered as reversed already. */
int NlJournalReversed(const char *journal_number);

/* Builds the reversing journal of old_number (from its archived pages, or
 * from its transactions with NLREVANAL "YES" or without archived pages) and
 * marks the pair in the register, in one transaction; posts it at once when
 * post is set and it balances. A journal already reversed is refused unless
 * force is set. new_number (11 bytes) receives the new number. Answers 1
 * made (and posted when asked), 2 made but not posted, 0 nothing made (a
 * pop-up said why). */
int NlReverseJournal(const char *old_number, int post, int force, char *new_number);
/* The reversal menu of a journal: create only, create and post, or leave;
 * a journal reversed already is refused unless force is set, and then
 * reversed again only on F9 after the warning. */
int NlReverseJournalMenu(const char *old_number, int force);
/* Clears the transaction enquiry's reversal-allowed flag when the posted
 * journal must not be reversed: a journal of the inter-company import and
 * export, a revaluation journal, or one the project ledger holds an accrual
 * for. Never sets the flag; answers it as it stands afterwards. */
int NlCheckJournalReversible(const char *journal_number);
/* Copies the journal's text notes ("NL001", key "%-6.6s%-10.10s" and the
 * item) to the new number: 1 done, 0 when a copy cannot be written. */
int NlCopyJournalTexts(const char *old_number, const char *new_number);

#ifdef __cplusplus
}
#endif
#endif

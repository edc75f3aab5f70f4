/* Ledger documents made for what the ledgers post: so far the document of a
 * posted nominal-ledger journal, and whether a journal posts to projects. */
#ifndef BROWSE_DOCCREATE_H
#define BROWSE_DOCCREATE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The document of the journal (its records read on slot): filed under the
 * journal's source company (blank: the working company), its ledger,
 * transaction type and code, totals and date from the journal's first
 * record, project flag "Y" when project is nonzero; with update set, every
 * record of the journal then names the document and its line "0001" (a
 * blank source company becoming the working company). 1 written, 0 not (the
 * journal cannot be read, the header cannot be written, or a record cannot
 * be marked; the status word says why). Marks are written without a
 * transaction of their own: a caller that needs header and marks together
 * keeps them in its transaction. */
int NlDocCreateForJournal(const char *journal, int slot, int project, int update);
/* 1 when the journal (read on slot) will post to projects: projects are
 * installed, no accrual of the journal posts its lines instead (DA1218),
 * and a line of one of its records is kept for project posting. 0
 * otherwise, and for a journal that cannot be read. */
int NlJournalHasProjectLines(const char *journal, int slot);

#ifdef __cplusplus
}
#endif
#endif

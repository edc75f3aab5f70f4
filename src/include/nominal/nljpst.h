/* Posting a journal: its lines checked (accounts, rates, VAT codes, the
 * balance), foreign lines revalued, gross lines split into net and VAT, the
 * journal written as a transfer file; then the file posted and every page
 * archived, all in one transaction. */
#ifndef NOMINAL_NLJPST_H
#define NOMINAL_NLJPST_H

#include <stdio.h>

#include "journalpage.h"
#include "prjournal.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One error of a journal's check. key: the journal number and the line
 * number ("%5.5d"; 0 for an error of the whole journal). With projects
 * installed (PR_INSTAL) the line's project and expense code. */
typedef struct NlJournalError {
    char key[16];
    char period[3], account[17], kind[3], vat_code[4], account_currency[4], currency[4], currency_type[4];
    double base, transaction, account_amount;
    int error;
    char project[21], expense[21];
} NlJournalError;

enum {
    NLJ_ACCOUNT_INVALID = 1, NLJ_NO_RATE = 2, NLJ_NO_ACCOUNT_AMOUNT = 3, NLJ_UNBALANCED = 6,
    NLJ_NO_INTERCO_PAIR = 4, NLJ_INTERCO_ACCOUNT_INVALID = 5, NLJ_VAT_CODE_MISSING = 7, NLJ_VAT_ACCOUNT_INVALID = 8,
    NLJ_INTERCO_FROM_AMOUNT = 9, NLJ_INTERCO_TO_AMOUNT = 10, NLJ_PROJECT_REMAP = 11, NLJ_NOT_FOR_POSTING = 12,
    NLJ_PROJECT_SEQUENCE = 13,
    NLJ_COST_CENTRE_MISSING = 14, NLJ_COST_CENTRE_CLOSED = 15, NLJ_ACCOUNT_PART_MISSING = 16,
    NLJ_ACCOUNT_PART_CLOSED = 17
};

/* The errors of one journal's check, kept by the caller. */
typedef struct NlJournalErrors NlJournalErrors;
NlJournalErrors *NlJournalErrorsNew(void);
void NlJournalErrorsFree(NlJournalErrors *errors);
int NlJournalErrorCount(const NlJournalErrors *errors);
const NlJournalError *NlJournalErrorAt(const NlJournalErrors *errors, int index);
/* Adds the error of the page's slot (slot < 0: the whole journal). */
void NlJournalPostError(NlJournalErrors *errors, const NlJournalPage *page, int page_number, int slot, int error);

/* The period and year (3 bytes each) a journal posts into: kind 'A' period
 * "19" of the year before, 'O' "00", another kind the year after, else its
 * posting period or the current one. */
void NlJournalPeriodYear(const char *current_year, const char *current_period, const NlJournalPage *page,
                         char *period, char *year);

/* The cost centre (the code's first cc_length characters, "nlcost.m") and
 * the account part (ac_length characters after the separator, "nlacc.m") of
 * a journal line's code: 0 when both are on file and open, else the error
 * (14 or 16 missing, 15 or 17 closed). A cc_length of 0 checks nothing. */
int NlJournalCheckAccount(const char *code, int cc_length, int ac_length);

/* The reporting rate legs of a line under dual currencies: the legs of the
 * conversion just prepared (base into the account's currency) when the
 * line's currency is not the account's, else the line's own transaction
 * legs. A blank currency is the base currency. */
void NlJournalEmuRepRates(const NlJournalPage *page, NljrnX *ext, const char *account_currency, int slot);

/* The " LINK" line of a posting of the page's slot (page_number from 0):
 * the line's document, transaction type and code (the page's own where it
 * has them), and with project_columns the expense group and project
 * sequence the posting's check took for the line, its earlier and original
 * project sequences and its project status. 0 written, else as
 * NlWriteLinkLine. */
int NlJournalLinkLine(FILE *file, const NlJournalPage *page, const NljrnX *ext, int page_number, int slot,
                      int project_columns);

/* Writes the journal (its first page's number, 10 characters) to the open
 * transfer file, which it closes: 0 written; -1 errors found (their rows in
 * errors, nothing but the header line written); -2 the journal cannot be read
 * or is held by another process. Runs inside the caller's transaction. */
int NlPostJournal(const char *journal_number, FILE *transfer, const char *current_period, const char *summarise,
                  const char *current_year, NlJournalErrors *errors, const char *posting_date);
/* Archives a posted page into "nljaud.m" (hold "P"), registers the number
 * posted and handles the after-posting action: a standing ("S") copy for
 * "REC", a reversing ("R") copy with opposite amounts for "REV", each with
 * the page's extension (a standing copy without the page's document while
 * the nominal ledger's documents are on); the page leaves the journal table
 * unless it is a standing journal's. With projects installed the page's
 * inter-company transfer sequences are cleared first. A standing journal's
 * archive holds its latest posting: its first page (pages come in key order)
 * takes away the pages and copies the posting before left. 0, or -1 when a
 * row cannot be written or taken away. */
int NlJournalAudit(const NlJournalPage *page);
/* Posts a held journal: the journal posting into a work file, the file's
 * posting and the audit of every page, one transaction (a held row is waited
 * for outside it). -1 posted; 0 not (errors holds the check's errors, or a
 * pop-up said why); nothing of it is then kept. */
int NlPostHeldJournal(const char *journal_number, NlJournalErrors *errors);

/* The audit copies of a posted page's extension, kept beside its archived
 * page under the page key: the whole extension with who posted it
 * ("nljaudx.m", DA0594; DA1245 alone keeps the key and the posting date),
 * the VAT-line marks ("nljaudx2.m", NLVATLINES) and the document link
 * ("nljaudlk.m", document or project links in use). Each read fills ext's
 * columns of that copy: 1 found, 0 none. */
int NlJournalAuditExtRead(const char *page_key, NljrnX *ext);
int NlJournalAuditMarksRead(const char *page_key, NljrnX *ext);
int NlJournalAuditLinkRead(const char *page_key, NljrnX *ext);
/* Writes the page's document-link copy: 1 done, 0 not. */
int NlJournalAuditLink(const NlJournalPage *page, const NljrnX *ext);

/* The document fields of a standing copy of journal: it names the journal
 * it came from (orig_journal) and no document yet, so that its own posting
 * makes its own. */
void NlJournalDocReset(NljrnX *ext, const char *journal);
/* Moves the date to the start of the next period of the financial calendar:
 * 1 moved, 0 when the calendar does not place it (the date stays). */
int NlJournalNextPeriodDate(char *date);
/* Copies the page's project extension record ("prjx.m") to the page key of
 * a new journal: 1 done (or none to copy), 0 when it cannot be stored. */
int NlJournalCopyProjectExt(const NlJournalPage *page, const char *copy_key);
/* The page's project extension record ("prjx.m") read with a lock and
 * rewritten with codes' projects and expense codes: 1 done, 0 when the page
 * has no record or it cannot be rewritten. */
int NlJournalProjectExtRewrite(const NlJournalPage *page, const PrjxPage *codes);
/* With DA0583, the journal's "NL001" texts copied to the new number: 1 done,
 * 0 when a text cannot be written. */
int NlJournalCopyNarratives(const char *journal_number, const char *new_number);
/* Every live line with a project and an expense code must map again for
 * the period and year: 0 all do, else -1 with the first failing page index
 * and slot. */
int NlJournalProjectRemapCheck(const NlJournalPage *pages, int page_count, const char *period, const char *year,
                               int *failed_page, int *failed_slot);

#ifdef __cplusplus
}
#endif
#endif

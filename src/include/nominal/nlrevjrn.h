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

#include <vector>

#include "nlrecs.h"
#include "prjournal.h"
#include "xstructs.h"

/* The document a reversed line came from (document keys on for "NL"). */
struct NlReversalDocument {
    bool found = false;
    char vat_register[4] = "";
    char authoriser[9] = "";
};

/* A page of the reversing journal with its extension and, when it has any,
 * its project and expense codes ("prjx.m"). */
struct NlReversalPage {
    NlJournalPage page;
    NljrnX ext;
    bool has_codes = false;
    PrjxPage codes = PrjxPage();
};

/* The reversing journal being built from posted transactions, line by line. */
struct NlReversalJournal {
    char new_number[11] = "";
    int decimals = 2;
    bool analysis = false, vat_lines = false;
    NlJournalSlots range = NlJournalSlotRange();
    std::vector<NlReversalPage> pages;
    NlReversalDocument doc;
    int slot = 0;
};

/* Authoriser and creator of a reversing page: the old journal's archived
 * authoriser (old_number may be null), else the document's, else NLDEFAUTH;
 * with DA0370 the old journal's VAT register. */
void NlSetJournalAuthoriser(NljrnX *ext, const char *old_number, const NlReversalDocument *doc);
/* The dual-currency rates of each line from its own amounts. */
void NlSetReversalRates(const NlJournalPage *page, NljrnX *ext);
/* The document-link header of a reversal: "REV" of the old journal. */
void NlSetReversalDocumentLink(NljrnX *ext, const char *old_number);
/* A new page reversing one archived page: the same page part of the key,
 * every amount opposite. */
void NlReverseAuditPage(NlJournalPage *page, const NlJournalPage *old, const char *new_number);
/* The extension of a page reversed from an archived page, then the page
 * written with its project codes; 0 when a write failed. */
int NlWriteReversalPage(NlReversalPage *rp, const char *audit_key, const char *old_number);
/* One reversing line from the transaction, line_number counted from 1;
 * starts a new page past the last slot. 0 when its analysis codes cannot
 * be stored. */
int NlReverseTransactionLine(NlReversalJournal *journal, const NltranRec *t, const NltranX *x, int line_number);
/* Every page takes the last page's totals and line counts. */
void NlSpreadJournalTotals(std::vector<NlReversalPage> *pages);
/* The line of the reversal on the print form "rev_log". */
void NlPrintReversalLog(const char *old_number, const char *new_number);
/* The result screen "reversed_journal", "does_not_balance" when unbalanced. */
void NlShowReversalResult(const char *new_number, const char *old_number, int balanced);
/* Posts the reversing journal: -1 posted, 0 failed ("posting_failed"). */
int NlPostReversalJournal(const char *new_number);
#endif
#endif

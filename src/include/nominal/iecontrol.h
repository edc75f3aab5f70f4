/* The control lines of an inter-company journal: for every line, the postings
 * to the inter-company control accounts of the ledger "I" ("cecont.m", kinds
 * 'B', 'C' and 'D') that balance it between the companies, summed by kind,
 * currency, rate, sign and control account, and written as lines of the
 * journal marked with their kind; the removal of a journal's old control
 * lines; the export step of an authorised journal that names a target. */
#ifndef NOMINAL_IECONTROL_H
#define NOMINAL_IECONTROL_H

#include "journalpage.h"
#include "ponl.h"
#include "prjournal.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

struct LinkedList;

#define IE_CONTROL_KEY 70

/* A line's data as the control postings take it, and the sums of an entry. */
typedef struct IeControlLine {
    char account[17];
    char narrative[22];
    char currency[4];
    char currency_type[4];
    char line_status[2];
    char rate_flag[2];
    char rate_operator[2];
    char line_flag[2];
    char account_currency[4];
    double amount;
    double vat_amount;
    double txn_amount;
    double account_amount;
    double exchange_rate;
    /* the two legs of both conversions, with dual-currency amounts */
    double txn_rate1, txn_rate2, rep_rate1, rep_rate2;
    char txn_op1[2], txn_op2[2], rep_op1[2], rep_op2[2];
} IeControlLine;

/* One entry of the aggregation list: its key (kind, currency, currency
 * type, line status, rate flag, rate, sign, operator, control account; not
 * terminated), the kind and control account, and the first contributing
 * line's data with the summed amounts in the control account's currency. */
typedef struct IeControlEntry {
    char key[IE_CONTROL_KEY];
    char kind;
    char control_account[17];
    IeControlLine line;
} IeControlEntry;

/* What every line of a journal shares: the journal, the keys of its control
 * row (account type and transaction short name), its date, the posting year
 * and period of the conversions, the decimals of base amounts, the
 * validation context of the control accounts, and whether messages go to
 * the run log (batch) instead of pop-ups. */
typedef struct IeControlJournal {
    char number[11];
    char account_type[4];
    char short_name[4];
    char journal_date[11];
    char year[3];
    char period[3];
    int decimals;
    int batch;
    NlValCtx *ctx;
} IeControlJournal;

/* The export step of a journal authorised with a target company: unless
 * NLFORCEIEC is "YES" (or in batch) the user chooses F4 (control lines, the
 * default) or F9 (none); with F4 the journal's old control lines are
 * replaced by new ones in one transaction. 1 done (also without control
 * lines), 0 failed after its message, the journal as it was.
 * (Declared with the journal authorisation, nljrnauth.h.) */

/* Removes the journal's control lines (they become deleted lines, the pages
 * after its last line are erased) and sets its totals, line counts and
 * pages from the lines left: 1 done, 0 a row could not be read or written
 * (nothing of it kept). In the caller's transaction when one is open. */
int IeStripControlLines(const char *journal_number, int decimals);

/* The control lines of the journal's lines appended to it in one
 * transaction: 1 done, 0 a line's control accounts or conversion failed
 * (after its message) or the journal could not be written. The journal's
 * control lines already there are left out of the generation. */
int IeGenerateControlLines(const char *journal_number, NlValCtx *ctx, const char *year, const char *period,
                           int decimals, int batch);

/* The control postings of one line added to the list: 1, or 0 after the
 * message of a missing control row, a refused control account or a failed
 * conversion. */
int IeControlPostings(const IeControlJournal *journal, const IeControlLine *line, struct LinkedList *list);
/* The three control accounts of a line ('B', 'C', 'D'; 'C' and 'D' may be
 * blank), their masks filled from the line's account and validated: 1, or
 * 0 after the message. */
int IeControlAccounts(const IeControlJournal *journal, const IeControlLine *line, char accounts[3][17]);
/* The line in the control account's currency: its account_currency,
 * account_amount and (converted at a period rate) rate_operator: 1, or 0
 * after the message. */
int IeControlAmount(const IeControlJournal *journal, const char *control_account, IeControlLine *line);
/* The currency of an account: its cost centre's with cost centres in the
 * context, else its own; blank is the base currency. 1, or 0 after the
 * message of a missing row. currency_out of 4 bytes. */
int IeAccountCurrency(const char *account, NlValCtx *ctx, char *currency_out, int batch);
/* Every '?' among the first 16 characters of the mask becomes the
 * account's character at that place. */
void IeFillMask(char *mask, const char *account);
/* The slot becomes a deleted line: no amounts, texts or indicators; its
 * project and expense codes blank (project may be null). */
void IeClearLine(int slot, NlJournalPage *page, NljrnX *ext, PrjxPage *project);

/* The list's entries written as lines after the journal's last line, the
 * totals and line count of page 0 grown by them: 1, or 0 when a page could
 * not be read, written or made (beyond page 999). */
int IeAppendControlLines(const char *journal_number, struct LinkedList *list, int decimals);
/* The entry into the slot of line *line_number (a new page begun when the
 * line lies on another page), the number moved on: 1, or 0 when the new
 * page could not be made. */
int IePutControlLine(const IeControlEntry *entry, NlJournalPage *page, NljrnX *ext, int *line_number);
/* The current page rewritten and page page_number of the same journal made
 * current: its header from the current page, no lines, a clear extension;
 * written when missing. 1, or 0 (page 1000 and beyond: "ie_too_many_pages"). */
int IeNewJournalPage(NlJournalPage *page, NljrnX *ext, int page_number);
/* The page after the current one of the same journal with its extension:
 * 1 read, 0 none. slot: the table layer's slot of "nljrn.m" (-1: the
 * shared one). */
int IeNextJournalPage(NlJournalPage *page, NljrnX *ext, int slot);

#ifdef __cplusplus
}
#endif
#endif

/* The sales-ledger journal batch posting: the unposted journals of a batch
 * of "sljrn.m" become sales-ledger items of type "JRN" with their
 * cross-references, the items they are allocated against are reduced, and
 * every nominal effect goes through the run's transfer files to the nominal
 * ledger. A run is one transaction: the items, the allocated items, the rows
 * marked posted and the nominal postings are kept together or not at all. */
#ifndef POSTING_SLJOURNAL_H
#define POSTING_SLJOURNAL_H

#include <stddef.h>

#include "nlrecs.h"
#include "posting_services.h"
#include "slcashpgrecs.h"
#include "sljournalrecs.h"
#include "slrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
    SLJ_SLOTS = 30,
    SLJ_LINE_BATCH = 177,   /* a detail line with one contra per batch ends here */
    SLJ_LINE_ITEM = 247,    /* ... with a contra per item */
    SLJ_LINE_SIZE = 320
};

/* Posts the journal batch (its first six characters). mode "XFR": the
 * transfer journals of the cash posting, unattended, the allocated items
 * only checked; "REOPEN": a journal re-posted over a bill of exchange
 * (reopen_reference: the bill item's reference; reopen_flag "Y": the
 * allocated currency amounts from the rows); any other: at the screen, F9
 * starts, F1 leaves. document_number: the nominal document (blank: a new
 * one). 0 when the run was kept or had nothing to do; -1 when nothing was
 * posted because the run was refused, abandoned or rolled back (a write, a
 * transfer file or the nominal posting failed: the run log says which). */
int SlJournalBatchPost(const char *batch, const char *mode, const char *document_number,
                       const char *reopen_reference, const char *reopen_flag);

/* The status letter a letter item had before its last change: the eleventh
 * character of the letter audit key of the second-latest audit row of the
 * letter (characters 11-18 of the item key), latest posting group first; "C"
 * when the letter has fewer than two audit rows. */
char SlLetterStatusBefore(const SlitemRec *item);

/* The pop-up of an ending error: 1 "nlfile_not_available", 2
 * "control_account", 3 "journal_account"; any other code shows nothing. */
void SlJournalEndPopup(int code);

/* The euro rates of a new item (DA0659): the second rate and its operator
 * cleared; an item without a currency at 1 with "*"; one without a home or
 * a currency value at 0 without an operator; else by the operator of the
 * pair base currency to the item's, "*" home / currency, any other stored
 * as "/" currency / home, made positive and rounded to 9 decimals. */
void SlItemEmuRates(SlitemRec *item, SlitemX *ext, const char *base_currency);

/* A VAT protocol error of a journal (customer account, journal reference)
 * printed in block "vat_protocol": 1 "bad_vat_protocol", counted in *errors
 * and setting *abort_flag, answers 0 (the journal is not posted); 2
 * "invalid_vat_codes" and 3 "invalid_pending" answer 1, as does any other
 * code, which prints nothing. */
int SlVatProtocolError(int code, int *errors, int *abort_flag, const char *account, const char *reference);

/* One nominal entry of the journal posting as NLUPD writes it. */
typedef struct SlJournalNlLine {
    char account[17], reference[11], date[9], text[21], period[3], line_text[4], prepayment[4];
    char analysis[3][11];
    double home_amount, second_amount, rate;
    char rate_operator[2];
    /* the link to the journal's ledger document: number, line counter,
     * document type, transaction code and side letter ("C" or "J") */
    char document[16], line_counter[5], document_type[4], transaction_code[4], side[2];
} SlJournalNlLine;

/* The link line that follows a detail line under ledger documents: " LINK",
 * the document fields, five blank references and the side letter: 0; -1
 * with out empty when a value does not fit its column. */
int SlJournalLinkLine(char *out, size_t size, const SlJournalNlLine *line);

/* The ledger document of a journal (row: its first page): the header of
 * the working company under number (blank: the next free one) with line
 * counter "0001", the customer and the journal's reference, source ledger
 * "814" twice, type "JRN", the batch, project flag "N", the row's posting
 * date and status "L"; the caller sets the currency and the transaction
 * code first. The answer of NlDocWriteHeader (1 written with the number in
 * number, NL_DOC_NUMBER + 1 bytes; 0 not). */
int SlJournalDocHeader(NldochRec *header, const SlcashRec *row, char *number);

/* The HEADER line of a file kind ('T' the nominal year, 'N' another); link:
 * with the nominal document link fields: 0; -1 with out empty when a value
 * does not fit its column. */
int SlJournalHeaderLine(char *out, size_t size, const char *batch, const char *today, char kind,
                         const char *group, int link, const char *company);
/* The detail line and its newline: 177 columns with one contra per batch
 * (per_item 0), 247 with a contra per item (the analysis codes in 178-207).
 * batch_date: the date of a line without its own; nl_period: NLPERIOD;
 * currency_type: the sales-ledger currency type. */
int SlJournalDetailLine(char *out, size_t size, const SlJournalNlLine *line, const char *batch_date,
                         const char *nl_period, const char *currency_type, int per_item);

/* ---- numbers of the transfer journals (sltransfer.cpp) ---- */
/* The next journal number after SLLASTJRN ("0001" to "9999", after 9999
 * "0001") whose batch "SJ" and the number has no row in "sljrn.m", into
 * number_out (5 bytes), the key then holding it: 1 given, 0 when SLLASTJRN
 * is missing or stays held by another process, or every number is in use
 * (the run log says which; the key is then left as it was). */
int SlNextJournalNumber(char *number_out);

/* ---- transfer journals of the cash posting (sltransfer.cpp) ---- */
/* Posts the transfers work table of a receipts batch (SlTransferRow rows,
 * through its open handle, in key order): per paying transaction and
 * receiving account (per allocated item when SLCONTPOST is "TRANSACTION") a
 * journal of the paying account for the group's total, allocated to the
 * paying transaction, and a journal of the receiving account for minus the
 * total, allocated to the items 30 a page, each posted at once in transfer
 * mode. Inside the caller's transaction, which is to fail on 0: 1 every
 * group posted; 0 when a journal number, an item reference or a row could
 * not be had, or a journal was not posted (the run log says which). */
int SlPostTransferJournals(int work_handle);
/* The two journal rows of a group from its first work row, each under a
 * journal number of its own and a free item reference of its account: 1
 * made, 0 when a number or a reference could not be had. */
int SlTransferJournalRows(const SlTransferRow *work, SlcashRec *paying, SlcashRec *receiving, char *paying_number,
                          char *receiving_number);
/* Slot 1..30 of a journal row: the item reference and the amount. */
void SlJournalSetSlot(SlcashRec *row, int slot, const char *reference, double amount);
/* The row's key: "SJ" and the number, the account, the first of "SJ<number>"
 * and "SJ<number>/001".."/999" that the account has no item of, page
 * "/001". 1 set; 0 when all 1,000 are taken ("out_of_journal_items"). */
int SlJournalRowKey(SlcashRec *row, const char *number, const char *account);
/* Inserts the row into "sljrn.m": 1 written, 0 not. */
int SlJournalWriteRow(const SlcashRec *row);
/* Posts batch "SJ" and the number in transfer mode under the journal
 * entry's message context: 1 posted, 0 not. */
int SlPostJournalBatch(const char *number);

#ifdef __cplusplus
}
#endif
#endif

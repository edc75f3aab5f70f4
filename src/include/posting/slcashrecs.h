/* What the sales-ledger cash and journal postings change beside their own
 * rows: the allocation slots of a cash line, the state of a letter a receipt
 * settles with its audit row, the advance row of a receipt, the rate record
 * of an item, the transaction's new item and NL document header, the
 * customer's payment promises a receipt keeps, the largest cheque number,
 * and the cross-references of a posted transaction ("slxref.m" or the
 * numbered "slxrefr.m", with currency rows in "slxrefmc.m"). */
#ifndef SLCASHRECS_H
#define SLCASHRECS_H

#include "cmrecs.h"
#include "currency_services.h"
#include "nlrecs.h"
#include "posting_services.h"
#include "prepayrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { SLCASH_SLOTS = 30, SLCASH_PAYER_WIDTH = 10, SLCASH_MARK_WIDTH = 2 };

/* Slot 1..30 of a cash line (a copy). */
SlCashSlot SlCashLineSlot(const SlCashLine *line, int slot);
/* Where the extension keeps slot 1..30's paying account (10 characters,
 * blank: the transaction's own account) and its written mark ("Y"). */
char *SlCashExtSlotPayer(SlcashX *ext, int slot);
char *SlCashExtSlotMark(SlcashX *ext, int slot);

/* ---- letters settled by a receipt ---- */
/* Sets the state and posting group of the letter of a letter item
 * (reference "CP" and the number) and writes its audit row. 1 changed (or
 * no such letter: nothing to change), 0 when the letter stayed held past the
 * wait or a write failed (the status word says why). */
int SlCashSetLetterState(const SlitemRec *item, const char *state, const char *first_account,
                         const char *second_account, const char *posting_group);
/* The audit row of a letter's change: 1 written, 0 not. */
int SlCashLetterAudit(const LetterRec *letter, const char *first_account, const char *second_account);

/* ---- advances ---- */
/* The advance balance of the item's customer raised by amount (add set) or
 * lowered by it, under the customer's lock. -1 done; 0 when the customer is
 * held past the wait, unreadable or not rewritten (said to the operator when
 * one can answer, logged always; the status word says why). */
int SlCustomerAdjustAdvance(const SlitemRec *item, double amount, int add);
/* The advance row of the item: minus amount. -1 written, 0 failed. */
int SlAdvanceWrite(const SlitemRec *item, double amount);

/* ---- rates ---- */
/* The rate and operator (zero-filled first) of an item against the batch
 * currency. */
void SlItemRateRecord(const SlitemRec *item, const SlitemX *item_ext, CurrConversion *rate, const char *batch_currency);
/* The shared conversion from the second currency to the first at the rate
 * the two amounts give, at the item's date: the answer of
 * CurrPrepareWithRates (0 prepared). */
int SlRateRecordFromAmounts(double first_amount, double second_amount, const char *first_currency,
                            const char *second_currency, const SlitemRec *item);

/* ---- the transaction's own item and document ---- */
/* Inserts the item with its extension (home value: amount rounded to
 * decimals); a zero amount writes nothing unless a euro amount of the
 * extension is not zero. 1 written or nothing to write, 0 failed. */
int SlCashWriteItem(double amount, int decimals, const char *nl_post, const SlcashX *line_ext, SlitemRec *item,
                    SlitemX *item_ext, int item_handle);
/* The NL document header of a cash ("CSH") or refund (kind "R": "REF")
 * transaction, under NL documents of "SL" with SLNLPOST "YES": 1 written
 * (number in number_out, 16 bytes), 0 not called for, -1 failed. */
int SlCashDocumentHeader(NldochRec *header, const char *nl_post, char *number_out, const char *kind,
                         const SlcashRec *line, const SlcashX *line_ext, const char *bank_key);
int SlCashDocumentHeaderFill(NldochRec *header, const SlcashRec *line, char *number);

/* ---- payment promises ---- */
/* Clears the customer's promises that the receipt item covers, earliest
 * first. 1 done (or nothing to clear), 0 when the customer could not be
 * read for update or rewritten. */
int SlCashClearPromises(const SlitemRec *item, const SlitemX *item_ext);
/* True when one of the customer's three promises (valid date, earliest) is
 * covered by the item after used: its position (0..2) and value out. */
int SlFindCoveredPromise(const SlitemRec *item, const SlitemX *item_ext, const SlcustX *customer_ext, double used,
                         int *position, double *value);
int SlPromiseCovered(const SlitemRec *item, const SlitemX *item_ext, double promise_amount,
                     const char *promise_currency, double used, double *value);

/* 10 to the power of the cheque number's digits, minus 1. */
double MaxChequeNumber(void);

/* The cash or refund batch posting of a batch (no open handle). */
int SlCashBatchPostEntry(const char *batch, const char *kind);
/* The batch posting itself. */
int SlCashBatchPost(const char *batch, const char *kind, int handle);

/* ---- cross-references of a posted transaction ---- */
/* One row per allocation slot of the transaction whose first row the
 * 28-character key names, read through the caller's cash handle (items
 * through item_handle of "slitem.m"); the cash table is positioned on that
 * row again at the end. 1 when every row was written, else 0: the
 * transaction (the caller's, when open) is then rolled back whole. An
 * allocated item that cannot be read still gets its row, without type or
 * item currency amounts, and a run-log line. */
int SlXrefWriteAllocations(int cash_handle, const char *row_key, int item_handle);
/* The currency row of one slot (an existing row of its key is replaced):
 * 1 written, 0 failed. */
int SlXrefWriteCurrencyRow(int sequenced, int journal, int sequence, const SlcashRec *line, const SlcashX *line_ext,
                           int slot, const char *account, const char *reference, const SlitemRec *item,
                           const SlitemX *item_ext, double converted);

#ifdef __cplusplus
}
#endif
#endif

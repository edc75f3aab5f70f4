/* Services of the letters library: what the libraries below it call.
 * Payment letters as rows: the sales and purchase letters files, each
 * through one handle kept for the run. Readers answer 1 when the status word
 * is zero or more, else 0, and leave the status word for the caller.
 * A library below this one calls it only through this header; the rest of
 * the library is in its own headers, which include this one. */
#ifndef LETTERS_SERVICES_H
#define LETTERS_SERVICES_H

#include "cmrecs.h"
#include "lettercodes.h"
#include "letterruns.h"
#include "oprecs.h"
#include "slrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif




/* ---- the letter instalments of an item (itemletters.cpp) ---- */
/* -1 when the item (18 characters: account 8, reference 10) has an
 * instalment of the ledger letter, else 0. */
int CmItemHasLetters(const char *item_key, const char *ledger);

/* Spreads an allocated amount over the item's open instalments in key
 * order. journal "RJ" is the sales ledger, "PJ" the purchase ledger (rows
 * 'R' and 'P'); any other type is the row letter itself. -1 when the whole
 * amount was spread, 0 when the rows ran out first (the status word zero or
 * more), 0 with the status word below zero when the rows could not be
 * changed (a row held past the wait, or a rewrite that failed): then none
 * of them is, and inside the caller's transaction that transaction fails. */
int CmAllocateItemLetters(const char *item_key, double amount, int decimals, const char *journal,
                          double base_amount, const char *currency, double second_amount);

int LetterFileHandle(int operation, int value);
int CmPlLetterHandle(int operation, int value);

/* A sales letter by key on index 1 (letter number) or 2 (customer and
 * document), with its extension record while payment details are in use
 * (ext may be null otherwise; it is left alone without them). */
int FindLetter(const char *key, int index, int lock, LetterRec *row, CmlettsX *ext);
/* The state letter of a sales letter. */
char LetterState(const LetterRec *row);

/* A purchase letter by key on index 1 or 2. */
int CmPlLetterFind(const char *key, int index, int lock, PlLetterRec *row);
/* The next purchase letter on index 1 (key from the row's letter number) or
 * 2 (from its supplier and invoice). At the end the file is positioned at
 * its start again and the status word says ENDFILE. */
int CmPlLetterRead(int lock, int index, PlLetterRec *row);

// -- called by the invoice posting
/* The handle of the payment categories ("cmpaycat.m" with payment details,
 * else "slpaym.m"), as the other handle functions. */
int PayCategoryHandle(int operation, int value);
/* The letters of one document. Without payment details (DA0417 off) the
 * letters go to "sllett.m": only percentage terms make letters, each its
 * share (a share below the minimum skipped), without charges, maxima or
 * splitting; status, spooling and the pending-VAT prefix come from the
 * sales-ledger payment category. The number of letters written, or 0: a term
 * below the minimum with another payment type than the first skipped
 * ("cant_continue"), a payment type missing ("payment_type_missing"), more
 * than 999 letters, what a series numbers ("too_many_letters"), the
 * document's letters already on file ("letters_exist"), or a write that
 * failed (the run log names it); none of them leaves a letter. result may
 * be null. */
int CmLettersFromInvoices(const LetterRunCall *call, LetterRunResult *result);

/* Writes the items of the invoice's letters, rewrites each letter (its state
 * under the SL variant, its posting group and euro values) and, under DA0417,
 * writes its audit row and cross-references: all of one invoice or nothing.
 * item and ext are the invoice's item (its amount and posting group, its
 * rates under DA0659); on return they hold the last letter's item. One of
 * the results above: a duplicate or failed write leaves nothing of the
 * invoice's letters written. In account-currency mode (DA0814 with DA0918
 * under the euro switches) the rates are the sales ledger's of its year and
 * period; each item's second amounts and currency are the customer's own,
 * its extension keeps the invoice currency and amount, and the letter
 * keeps the account currency and value. */
int CmPostLetterItems(const LetterItemsCall *call, SlitemRec *item, SlitemX *ext);

/* Writes one instalment per term of the invoice, all of them or none: a
 * term whose payment type is missing shows "payment_type_missing" and
 * writes nothing. rows_out (may be null) gets the rows written, at most
 * max_rows of them; count_out their number. In account-currency mode
 * (DA0814 with DA0918 under the euro switches) the rates are the sales
 * ledger's of its year and period, and each row also carries the
 * customer's currency and the instalment in it. */
int CmSplitAmountByTerms(const SplitByTermsCall *call, ItemLetterRec *rows_out, int max_rows, int *count_out);

/* Erases every term of the order, each read with lock (the caller opens
 * the table): 0. */
int OpPayTermsWalk(const char *order);

int OpPayTermsHandle(int operation, int value);

/* The header's details taken afresh from the customer: -1. */
int OpPayDetUpdate(OpheadRec *header, const SlcustRec *customer, OpheadX *header_ext, const SlcustX *customer_ext,
                   int all);
/* The order's terms from its header's terms set (the caller opens
 * "oplttrm.m"): 1 kept, 0 not. */
int OpPayDetFill(const OpheadRec *header, const char *order, const OpheadX *header_ext);

/* A category of "cmpaycat.m" (DA0417 on), a method of "slpaym.m" (off). */
int ReadPayCategory(const char *code, int lock, CmPayCategoryRec *row);
int ReadPayCategoryRow(const char *code, int lock, SlPayMethodRec *row);

/* The account posted when a letter reaches the state: -1 with it (blank
 * when there is no row and no default); 0 and blank when the row's cell is
 * blank or holds an account word that resolves to no account (an error, and
 * the word is named on the system log). */
int CmMatrixAccounts(const char *pay_type, char state, char ledger, const char *holder_code1,
                     const char *letter_code, const char *holder_code2, const char *bank_code, char *account);

/* 0 when the row says the change into the state is not posted, else -1. */
int CmMatrixFlagOff(const char *pay_type, char state);

/* The letters of one document (customer 8 and document 10): first set reads
 * the first; later calls the one after the last returned, even when the
 * caller rewrote rows in between. 1 only for a row of that document. */
int ReadLetter(const char *key, int lock, LetterRec *row, CmlettsX *ext, int first);

/* Characters 1, 3, 5 and so on of a field, up to 8 of them, stopping at its
 * end, into out (9 bytes). */
void EveryOtherChar(char *out, const char *field);

// -- called by the cash posting
/* Sets CMLETTPOST to "YES": -1 done, 0 not (the key's row held by another
 * process past the wait, or not writable). */
int CmLockLetterPosting(void);

#ifdef __cplusplus
}
#endif
#endif

/* Letters into ledger items: one sales-ledger item per letter of a posted
 * invoice (key customer, "CP" or the letter's category, letter number), with
 * the letter's audit row and the cross-references between the item and its
 * invoice; the numbering of a new purchase letter; and the look-ups that
 * lead from an item back to its letter. */
#ifndef LETTERS_LETTERITEMS_H
#define LETTERS_LETTERITEMS_H

#include "letters_services.h"
#include "slrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What the invoice posting hands over for the items of one invoice's
 * letters. Texts may be null (blank). */
typedef struct LetterItemsCall {
    const char *customer;          /* 8 */
    const char *invoice_no;        /* the letters' document and the items' reference */
    const char *currency;          /* the invoice currency; the base currency counts as blank */
    int decimals;                  /* of the letter amounts */
    const char *letter_code;       /* the invoice's letter code: every other character into the item */
    const char *analysis[3];       /* three analysis codes of the invoice */
    const char *direct_debit;      /* one character */
    const char *holder_codes[2];   /* the invoice's two codes the letter matrix words take */
    const char *matrix_argument;   /* the letter code the matrix words take */
    const char *default_account;   /* the account when the matrix gives none */
    const char *vat_protocol[3];   /* register, type and protocol (DA0370) */
    const char *pay_category;      /* the invoice's payment category */
    const char *doc_source;        /* the invoice's source letter: its documents' transaction type */
    const char *doc_batch;         /* the invoice's batch (6): its documents' batch */
} LetterItemsCall;

enum {
    LETTER_ITEMS_DONE = 0,
    LETTER_ITEMS_DUPLICATE = 1,
    LETTER_ITEMS_WRITE_FAILED = 2,
    LETTER_ITEMS_NO_LETTERS = 3,
    LETTER_ITEMS_NO_RATE = 4       /* account-currency mode: a rate is not set up (run log) */
};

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

/* The reduced form of CmPostLetterItems, same call and results: one "COP"
 * item per letter at rate one, written without extension; the letter takes
 * the item's state (under DA0417 the item carries its payment type's
 * acceptance) and its group (a letter without one takes the ledger's
 * default); no audit rows, references, conversions or documents. All of one
 * invoice or nothing. */
int PostLetterItemsSimple(const LetterItemsCall *call, SlitemRec *item, SlitemX *ext);

/* The pair of cross-references between a letter's item and the document
 * (customer 8 and document 10): 1 written, 0 not. */
int SlLetterXref(const LetterRec *letter, const char *document_key, const char *item_type, double amount);
/* The same pair, row 1 with the amount of the document's own item when it
 * is on file, else with the letter's currency value; row 2 with the
 * letter's currency value. */
int SlLetterXrefFromItem(const LetterRec *letter, const char *document_key, const char *item_type);

/* How a sales item stands by its letter: 1 not a letter's item or its
 * letter missing; 2 dishonoured; 4 accepted, on loan, presented, not
 * accepted or discounted; 3 otherwise. */
int LetterItemStanding(const SlitemRec *item);

/* The account (into 9 bytes) and reference (into 11 bytes) of a ledger
 * item's key or a letter's document key (account 8, reference 10), each
 * without its trailing blanks. */
void SplitLedgerItemKey(const char *key, char *account, char *reference);

/* The next purchase-letter number from CMPLLETTNO into letter_no (7 bytes)
 * for write, retried with the next number while the number is taken, at
 * most PL_LETTER_NUMBER_TRIES times: 1 written, 0 not (status word). */
enum { PL_LETTER_NUMBER_TRIES = 50 };
int WritePlLetterNumbered(CmPlLetterRec *letter, const CmplletX *ext);

#ifdef __cplusplus
}
#endif
#endif

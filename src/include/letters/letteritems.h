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
int WritePlLetterNumbered(PlLetterRec *letter, const CmplletX *ext);

#ifdef __cplusplus
}
#endif
#endif

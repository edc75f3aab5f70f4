/* Services of the letters library: what the libraries below it call.
 * Payment letters as rows: the sales and purchase letters files, each
 * through one handle kept for the run. Readers answer 1 when the status word
 * is zero or more, else 0, and leave the status word for the caller.
 * A library below this one calls it only through this header; the rest of
 * the library is in its own headers, which include this one. */
#ifndef LETTERS_SERVICES_H
#define LETTERS_SERVICES_H

#include "cmrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif


/* Operations of the handle functions: open (the argument is the open mode;
 * an open handle is only positioned at its start), close when open, answer
 * the handle, take the argument as the handle. */
enum { LETTER_HANDLE_OPEN = 1, LETTER_HANDLE_CLOSE = 2, LETTER_HANDLE_GET = 3, LETTER_HANDLE_SET = 4 };

/* Letter states. */
enum { LETTER_HONOURED = 'H', LETTER_DISHONOURED = 'D', LETTER_CLOSED = 'C' };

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
int CmPlLetterFind(const char *key, int index, int lock, CmPlLetterRec *row);
/* The next purchase letter on index 1 (key from the row's letter number) or
 * 2 (from its supplier and invoice). At the end the file is positioned at
 * its start again and the status word says ENDFILE. */
int CmPlLetterRead(int lock, int index, CmPlLetterRec *row);

// -- called by the invoice posting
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

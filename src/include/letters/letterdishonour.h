/* Letter state changes carried out here in full: the dishonour of a sales
 * letter (its item updated, the letter stored as dishonoured, the change
 * posted, the debt opened again as a new invoice item and, when the matrix
 * asks for it, a charge item carried by a new letter), the items of letters
 * at a change of state, new letter numbers, the batch log line of a change,
 * and the closing of a ledger item. */
#ifndef LETTERS_LETTERDISHONOUR_H
#define LETTERS_LETTERDISHONOUR_H

#include "cmrecs.h"
#include "linkedlist.h"
#include "letters_services.h"
#include "plrecs.h"
#include "slrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One line on the system log for the action letter ('A', 'D', 'H', 'I',
 * 'L', 'P', 'd'; any other writes nothing). */
void CmLogLetterAction(char action, const LetterRec *letter);

/* Closes a ledger item (account 8 and reference 10): both outstanding
 * amounts 0 and status "C". 1 closed, 0 missing or not written (status
 * word); a missing item is left alone. */
int CmCloseSlItem(const char *item_key);
int CmClosePlItem(const char *item_key);

/* -1 when the item (account 8, reference 10) has a customer cross-reference
 * row ("slxref.m", or "slxrefr.m" under DA0167), found by its whole key or
 * as the other reference of a row; else 0. */
int CmItemHasCrossReference(const char *item_key);

/* The next letter number from CMLASTLETT, passing over numbers on file,
 * into number (11 bytes: six digits and four blanks), stored back as the
 * key's value (the key created when missing). 1, or 0: the key held by
 * another process (LOCKED; asked or waited for outside a transaction, at
 * once inside one) or not written. */
int CmNextLetterNumber(char *number);

/* Writes the letter image as a new letter under number with the state and
 * posting group: 1 written (the image then holds them), else 0. */
int CmWriteNewLetter(const char *number, const char *posting_group, char state, LetterRec *letter, CmlettsX *ext);

/* What a letter's item looked like before a change, and what the change
 * returns to its caller. */
typedef struct LetterItemChange {
    char old_account[18];
    char vat_reference[11];
    char vat_mark[2];
    char vat_register[4];
    char protocol[11];
} LetterItemChange;

/* The letter's item follows its change of state (action 'I' for the
 * dishonour of an honoured letter): 0 done; -1 the item is missing
 * ("sl_record_missing", nothing changed); -2 it is held by another process
 * past the wait or could not be rewritten (status word). */
int CmLetterItemStateChange(char state, const char *item_key, const char *date, const char *year,
                            const char *period, const char *new_account, const char *posting_group,
                            double discount_currency, double discount_base, LetterItemChange *out);

/* A new item raised by a dishonour: kind "INV" under the caller's key, or
 * "COP" with a new letter (into new_letter and new_ext) and its key (into
 * new_item_key, 19 bytes). 1 written; 0 not (status word; the run log or a
 * pop-up names the cause). */
typedef struct DishonourItemCall {
    const char *kind;
    const char *item_key;              /* the dishonoured letter's own item */
    const LetterRec *letter;
    const CmlettsX *ext;
    const SlcustRec *customer;
    const char *dishonour_account;
    const char *batch_reference;
    const char *posting_group;
    LinkedList *list;
    const LetterItemChange *before;    /* the VAT fields the old item had */
} DishonourItemCall;
int CmLetterDishonourItem(const DishonourItemCall *call, LetterRec *new_letter, CmlettsX *new_ext,
                          char *new_item_key);

/* Results of CmDishonourLetter. */
enum {
    DISHONOUR_DONE = 1,
    DISHONOUR_NO_ACCOUNT = 0,   /* the matrix gives no dishonour account: nothing changed */
    DISHONOUR_FAILED = -1       /* nothing of it kept (the run log or a pop-up says why) */
};
/* Dishonours a sales letter whole or not at all: its item, the letter
 * stored as 'D' with its new posting group, period and year, the posting
 * of the change (action 'I' from 'H'), and with a cross-reference of its
 * item the new invoice item, and a charge item with its letter when the
 * matrix asks for one. interactive: pop-ups after the change is kept,
 * else the batch log line. letter is updated in place when kept. */
int CmDishonourLetter(LetterRec *letter, const CmlettsX *ext, const char *item_key, int interactive,
                      const SlcustRec *customer, const char *batch_reference, const char *posting_group,
                      LinkedList *list);

/* Purchase-ledger twins. The letter's item follows its change of state as
 * CmLetterItemStateChange, the posting group the letter's; a non-blank new
 * account always replaces the item's account; no discount step. */
int CmPlLetterItemStateChange(const PlLetterRec *letter, char state, const char *item_key, const char *date,
                              const char *year, const char *period, const char *new_account, LetterItemChange *out);

/* A purchase item raised by a dishonour: kind "INV" under the caller's
 * key, or "COP" with a new purchase letter and its item's key (19 bytes).
 * 1 written; 0 not (status word). */
typedef struct PlDishonourItemCall {
    const char *kind;
    const char *item_key;              /* the dishonoured letter's own item */
    const PlLetterRec *letter;
    const CmplletX *ext;
    const PlsuppRec *supplier;
    const char *dishonour_account;
    const char *batch_reference;
    const char *posting_group;
    LinkedList *list;
    const LetterItemChange *before;    /* the VAT fields the old item had */
} PlDishonourItemCall;
int CmPlLetterDishonourItem(const PlDishonourItemCall *call, PlLetterRec *new_letter, CmplletX *new_ext,
                            char *new_item_key);

/* Dishonours a purchase letter whole or not at all: its item, the letter
 * stored as 'D' in the period of its VAT date, the posting of the change
 * (the dishonour account minus, the item's account plus), a new invoice
 * item and, when the matrix asks for one, a charge item with its letter,
 * linked by purchase cross-references. Results as CmDishonourLetter. */
int CmDishonourPlLetter(PlLetterRec *letter, const CmplletX *rates, const char *item_key, int interactive,
                        const PlsuppRec *supplier, const char *batch_reference, const char *posting_group,
                        LinkedList *list);


#ifdef __cplusplus
}
#endif
#endif

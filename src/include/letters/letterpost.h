/* Posting one change of state of a letter: its audit row, the company's
 * letter-posting flag, the move of its amount between two nominal accounts
 * (a transfer file of its own, or the batch's posting list) and, for an
 * honoured letter or the dishonour of one, its cash-book line. The change is
 * kept whole or not at all: the settings it needs are checked and its work
 * files opened before anything is written. */
#ifndef LETTERS_LETTERPOST_H
#define LETTERS_LETTERPOST_H

#include "cmrecs.h"
#include "linkedlist.h"
#include "letters_services.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sales ledger. state and previous_state are one-letter texts; an 'I' state
 * becomes "D" under DA0417. Amounts are the base amounts of the two lines.
 * With DA0417 and a batch reference the nominal lines go into the posting
 * list. 1 when the change was kept; 0 when it was refused (nothing of it
 * written; the cause on the screen or in the run log, the status word
 * negative). A missing start date of the ledger's period ends the run
 * ("no_per_date") before anything is written. */
int CmPostLetterChange(char *state, LetterRec *letter, const char *account1, const char *account2, double amount1,
                       double amount2, const CmlettsX *ext, LinkedList *list, const char *batch_reference,
                       const char *document, const char *line, const char *type, const char *form,
                       const char *previous_state);
int CmPostLetterChangeNoDocument(char *state, LetterRec *letter, const char *account1, const char *account2,
                                 double amount1, double amount2, const CmlettsX *ext, LinkedList *list,
                                 const char *batch_reference);

/* Writes a letter audit row through the audit handle (opened for the call
 * when closed): 1 written. */
int CmWriteLetterAuditRow(LetterAuditRec *row);

/* Sets CMPLLTPOST to value: -1 done, 0 not (the key's row held by another
 * process past the wait, or not writable). CmLockLetterPosting, its sales
 * twin, is in letters_services.h. */
int CmSetPlLetterPosting(const char *value);

/* Outside any transaction: waits (asking, or bounded when unattended) until
 * another process lets the system key's row go: 1 free, 0 not. */
int CmWaitForSysKeyRow(const char *name, const char *locked_message);

/* Prepares the shared conversion between target and the letter's currency:
 * 1, or 0 when none can be prepared. */
int CmPrepareLetterConversion(const LetterRec *letter, const char *target, int mode);

/* The cash-book line of a letter (205 columns and the newline). */
void CmLetterCashBookLine(char *out, int size, const LetterRec *letter, const CmlettsX *ext, double base,
                          double currency_amount, const char *bank_key, const char *customer_name,
                          const char *document);

/* Purchase-ledger twins: the audit row in "cmpltaud.m", CMPLLTPOST, the
 * lines of the letter's own VAT date, period and year (a batch reference
 * puts them in the list whatever DA0417), plus on account 1 and minus on
 * account 2 as the caller gives them; the cash book for 'H', 'I', or 'D'
 * from 'H' (DA0813 the dual-currency cash book). Same results. */
int CmPostPlLetterChange(char *state, PlLetterRec *letter, const CmplletX *rates, const char *account1,
                         const char *account2, double amount1, double amount2, LinkedList *list,
                         const char *batch_reference, const char *document, const char *line, const char *type,
                         const char *form, const char *previous_state);
int CmPostPlLetterChangeNoDocument(char *state, PlLetterRec *letter, const CmplletX *rates, const char *account1,
                                   const char *account2, double amount1, double amount2, LinkedList *list,
                                   const char *batch_reference);
void CmPlLetterCashBookLine(char *out, int size, const PlLetterRec *letter, double base, double currency_amount,
                            const char *bank_key, const char *supplier_name, const char *document);
int CmPreparePlLetterConversion(const PlLetterRec *letter, const char *target, int mode);

#ifdef __cplusplus
}
#endif
#endif

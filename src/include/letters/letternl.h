/* The nominal side of a letter's change of state: a transfer file of the
 * change written and posted at once, or the changes of a batch summed in a
 * posting list by state, currency, reference and account and posted as one
 * file at the batch's end. */
#ifndef LETTERS_LETTERNL_H
#define LETTERS_LETTERNL_H

#include <stdio.h>

#include "cmrecs.h"
#include "linkedlist.h"
#include "letters_services.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { LETTER_AUDIT_LINES = 9, LETTER_LINK_FLAGS = 10, LETTER_NARRATIVE = 20 };

#pragma pack(push, 1)
/* One entry of the posting list; the key is its first 30 bytes. */
typedef struct LetterPostingEntry {
    char state;
    char currency[3];
    char batch_reference[10];
    char account[16];
    char terminator;
    double base_amount;
    double currency_amount;
} LetterPostingEntry;
#pragma pack(pop)

enum { LETTER_POSTING_KEY = 30 };

/* The shared conversion made the identity: rate 1 by '*', no second leg. */
void CmLetterIdentityConversion(void);

/* The account and base amount of line n (0..8) of an audit row; the amount
   is copied out and in, the row being packed. */
char *LetterAuditAccount(LetterAuditRec *row, int line);
double LetterAuditAmount(const LetterAuditRec *row, int line);
void SetLetterAuditAmount(LetterAuditRec *row, int line, double value);

/* The lines of one sales change into an open file: HEADER and a detail (with
 * its " EMU" and " LINK" lines) for every audit line with an account. May
 * give the letter a new posting group. 1 written, 0 when a write failed. */
int CmLetterNlLines(FILE *file, const LetterAuditRec *audit, LetterRec *letter, const char *narrative, char state,
                    const double *currency_amounts, const char *document, const char *line, const char *type,
                    const char *form, const char *link_flags);

/* Writes and posts the transfer file of one change: 1 posted; 0 when the
 * work file could not be written (status word -1) or the posting refused it
 * (nothing of it posted, the file removed). */
int CmWriteLetterNlFile(const LetterAuditRec *audit, LetterRec *letter, const char *narrative, char state,
                        const double *currency_amounts, const char *document, const char *line, const char *type,
                        const char *form, const char *link_flags);
int CmWriteLetterNlFileNoDocument(const LetterAuditRec *audit, LetterRec *letter, const char *narrative, char state,
                                  const double *currency_amounts);
/* Purchase-ledger twins: the purchase letter's VAT date, period and year
 * (its analysis codes 2 to 4) date and period the posting, its invoice date
 * every line; each line's currency amount is the letter's currency value
 * with the sign of the line's base amount. */
int CmPlLetterNlLines(FILE *file, const LetterAuditRec *audit, const PlLetterRec *letter, const char *narrative,
                      const char *document, const char *line, const char *type, const char *form,
                      const char *link_flags);
int CmWritePlLetterNlFile(const LetterAuditRec *audit, const PlLetterRec *letter, const char *narrative,
                          const char *document, const char *line, const char *type, const char *form,
                          const char *link_flags);

/* The pending VAT a letter's change of state moves: a list of the VAT
 * register's move entries (one per VAT code), and its transfer file written
 * and posted at once (1 posted, 0 not: status word). Each code's first
 * account takes minus and its second plus, all reversed for state 'D'. Blank
 * period and date take the ledger's period and today; the header reference
 * is the item's posting group, the line reference the letter number, the
 * line date its invoice date (for a sales dishonour: the transfer's date).
 * With the ledger's document keys the item's document is linked. */
void CmCreatePendingVatList(LinkedList *list);
int CmPendingVatTransfer(char state, LinkedList *list, const char *period, const char *date,
                         const char *header_reference, const char *line_reference, const char *line_date,
                         const char *item_key);
int CmPlPendingVatTransfer(char state, LinkedList *list, const char *period, const char *date,
                           const char *header_reference, const char *line_reference, const char *line_date,
                           const char *item_key);

void CmCreateLetterPostingList(LinkedList *list);
/* Plus the amounts on account 1, minus them on account 2; ledger 'R' or 'P'
 * links a new list to a summary document while document keys are on. */
void CmListLetterChange(LinkedList *list, char state, const char *batch_reference, const char *account1,
                        const char *account2, double base_amount, const char *currency, double currency_amount,
                        char ledger);
void CmListLetterChangeNoDocument(LinkedList *list, char state, const char *batch_reference, const char *account1,
                                  const char *account2, double base_amount, const char *currency,
                                  double currency_amount);
/* Writes the list as one transfer file and posts it: 1 posted or nothing to
 * post, 0 not posted (status word -1 when the file could not be written). */
int CmPostLetterPostingList(char ledger, LinkedList *list, const char *header_reference, const char *date);
/* 'S' keeps buffer as the list's summary document, any other mode copies
 * the kept number into buffer (16 bytes). */
void CmLetterSummaryDocument(char *buffer, char mode);

#ifdef __cplusplus
}
#endif
#endif

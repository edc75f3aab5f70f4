/* Payment letters as rows: the letters file of the sales ledger ("cmletts.m"
 * while payment details are in use, DA0417, else "sllett.m"), the letter
 * audit rows, the purchase-ledger letters ("cmpllet.m") and their audit, the
 * customers that letter printing reads, and the state texts of a letter.
 * Readers answer 1 when the status word is zero or more, else 0, and leave
 * the status word for the caller. Every "next" reader that reaches the end
 * puts the file back at its start and leaves ENDFILE in the status word. */
#ifndef LETTERIO_H
#define LETTERIO_H

#include "letters_services.h"
#include "slrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

int LetterAuditHandle(int operation, int value);
int CmPlLetterAuditHandle(int operation, int value);
int LetterCustomerHandle(int operation, int value);

/* The next sales letter on index 1 or 2; on index 2 also 0 once the row
 * belongs to another document than key. */
int ReadNextLetter(const char *key, int index, int lock, LetterRec *row, CmlettsX *ext);
/* The next row on index 1 (key from the row's letter number) or 2 (from its
 * customer and document). */
int ReadNextLetterRow(int lock, int index, LetterRec *row, CmlettsX *ext);
int PositionLetter(const char *key, int index);

int ReadLetterAudit(const char *key, int index, int lock, LetterAuditRec *row);
int ReadNextLetterAudit(int lock, LetterAuditRec *row);
int PositionLetterAudit(const char *key, int index);

int PositionPlLetter(const char *key, int index);
int ReadPlLetterAudit(const char *key, int index, int lock, LetterAuditRec *row);
int ReadNextPlLetterAudit(int lock, LetterAuditRec *row);
int PositionPlLetterAudit(const char *key, int index);

/* Payment-category rows (39 bytes: "slpaym.m", or the 38 of "cmpaycat.m"
 * under DA0417) through PayCategoryHandle. */
int ReadPayCategoryByKey(const char *key, int index, int lock, void *row);
int ReadNextPayCategory(int lock, void *row);
int PositionPayCategory(const char *key, int index);
/* The first 50 bytes of payment-terms set rows through PayTermsTableHandle. */
int ReadPayTypeByKey(const char *key, int index, int lock, void *row);
int ReadNextPayType(int lock, void *row);
int PositionPayType(const char *key, int index);

/* The row readers of the date and table helpers: whole payment-category
 * rows (at most PAY_CATEGORY_ROW bytes) and payment-terms rows (at most
 * PAY_TERMS_ROW) by key with index and lock, and the next row, which at the
 * end of the file leaves the handle at its start and ENDFILE in the status
 * word. 1 read, else 0. */
enum { PAY_CATEGORY_ROW = 38, PAY_TERMS_ROW = 69 };
int ReadPayCategoryIndexed(const char *key, int index, int lock, void *row);
int ReadPayCategoryNext(int lock, void *row);
int ReadPayTermsByKey(const char *key, int index, int lock, void *row);
int ReadPayTermsNext(int lock, void *row);
/* Empties a payment-category row of "cmpaycat.m" after its 4-character code. */
void ClearPayCategoryRow(CmPayCategoryRec *row);

/* Letter batches ("cmbat.m" under DA0417, else "slrem.m"; 94-byte rows
 * whose first 34 bytes are the key of index 1) through LetterBatchHandle.
 * ReadLetterBatch and ReadNextLetterBatch fill only the key part of a row;
 * ReadPayBatchRow reads the whole row by key on index 1. */
enum { LETTER_BATCH_KEY_ROW = 34 };
int LetterBatchHandle(int operation, int value);
int ReadLetterBatch(const char *key, int index, int lock, void *row);
int ReadNextLetterBatch(int lock, void *row);
int PositionLetterBatch(const char *key, int index);
int ReadPayBatchRow(const char *key, int lock, void *row);

/* A customer of "slcust.m" with the extension groups of the euro phase
 * (DA0659) and of payment details (DA0417) while either is on. */
int ReadLetterCustomer(const char *key, int index, int lock, SlcustRec *row, SlcustX *ext);

/* Writes a letter: '1' a new row, '2' a rewrite (only when the row or its
 * extension differ from the stored one; a locked row is waited for), '3'
 * erases it. 1 when the status word is zero or more. */
int WriteLetter(const LetterRec *row, const CmlettsX *ext, char operation);

/* Browse of the letters from key on index 1; F9 copies the chosen letter's
 * number into key (12 bytes) and answers 1, any other key 0. */
int ChooseLetter(int handle, char *key);

/* The text of a letter's state: the message cut to 20 characters. */
void LetterStateText(char *out, const LetterRec *row);
const char *LetterStateName(char state);
void PlLetterStateText(char *out, const PlLetterRec *row);

/* -1 when the payment-letter module is installed (CM_INSTAL "YES"). */
int CmInstalled(void);
/* Empties an audit row but its key. */
void ClearLetterAudit(LetterAuditRec *row);
/* Empties a payment-method row but its code, its number of terms zero. */
void ClearPayCategory(SlPayMethodRec *row);
/* The filter of the terms browse: only the row "001" of a set. */
int FirstTermOnly(const char *row);

#ifdef __cplusplus
}
#endif
#endif

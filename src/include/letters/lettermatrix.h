/* The letter matrix ("cmmatrix.m"): the nominal accounts a letter's change of
 * state posts to, per payment type and state, with the account words that
 * name a control account of the account holder or an account of the letter's
 * bank, the defaults where the matrix has no row, and the bank's accounts
 * and currency. Account outputs take at least LETTER_ACCOUNT_SIZE bytes;
 * ledger 'R' is the sales ledger, 'P' the purchase ledger. */
#ifndef LETTERS_LETTERMATRIX_H
#define LETTERS_LETTERMATRIX_H

#include "letters_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The account a letter in the state is dishonoured to; without a row only
 * 'A' and 'H' have one (the bank's dishonoured-letters account). */
int CmMatrixDishonourAccount(const char *pay_type, char state, char ledger, const char *holder_code1,
                             const char *letter_code, const char *holder_code2, const char *bank_code,
                             char *account);
/* "COP" when the row's dishonour raises a charge item, else "INV". */
const char *CmMatrixDishonourItemKind(const char *pay_type, char state);
/* -1 when a letter in the state may be dishonoured, else 0. */
int CmMatrixCanDishonour(const char *pay_type, char state);
/* Resolves account word number (1..11) into account; other numbers leave it. */
void CmMatrixWordAccount(int word, char ledger, const char *holder_code1, const char *letter_code,
                         const char *holder_code2, const char *bank_code, char *account);
/* The default account of a state (blank first). */
void CmDefaultStateAccount(char state, char ledger, const char *holder_code1, const char *letter_code,
                           const char *holder_code2, const char *bank_code, char *account);
/* The account of the letter's bank by letter ('P', 'D', 'L', 'd', 'H', 'X',
 * 'Y'): 1 when it is not blank, else 0. */
int CmBankAccount(const char *bank_code, char account_letter, char *account);
/* The bank's currency (4 bytes), the base currency when blank or when the
 * bank is not found: -1 found, 0 not. */
int CmBankCurrency(const char *bank_code, char *currency);

#ifdef __cplusplus
}
#endif
#endif

/* Bank details of customers and suppliers, from whose accounts letters are
 * collected: bank code, branch, account number and two control digits, by
 * the check method the system keys choose (per country under DA0417). */
#ifndef LETTERS_BANKCHECK_H
#define LETTERS_BANKCHECK_H

#include "letters_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Results of CmCheckBankDetails. */
enum {
    BANK_OK = 0,
    BANK_BAD_BANK_CODE = 1,
    BANK_BAD_BRANCH = 2,
    BANK_BAD_ACCOUNT = 3,
    BANK_BAD_CONTROL = 4,
    BANK_CHECK_FAILED = 5,
    BANK_NOT_ALPHANUMERIC = 6
};

/* Sizes of the outputs: bank code, branch and account texts written back. */
enum { BANK_CODE_SIZE = 11, BANK_BRANCH_SIZE = 9, BANK_ACCOUNT_SIZE = 21 };

/* -1 and method set when a method applies to the country, else 0. */
int CmBankCheckMethod(const char *country, int *method);
/* Checks and pads the details in place (bank at least BANK_CODE_SIZE,
 * branch BANK_BRANCH_SIZE, account BANK_ACCOUNT_SIZE bytes); method 0 is
 * CMVALBANK's. One of the results above. */
int CmCheckBankDetails(char *bank, char *branch, char *account, const char *control, int method);
void CmBankErrorPopup(int result, int method);
/* text right-justified in width, cut to it, leading blanks as '0'; out
 * holds width + 1 bytes. */
char *ZeroPadField(int width, const char *text, char *out);
int BankCheckDigit(const char *digits);
/* Capital letters become digits in place up to the first character that is
 * neither a capital nor a digit: 1 when there was none, else 0. */
int AccountLettersToDigits(char *text);

#ifdef __cplusplus
}
#endif
#endif

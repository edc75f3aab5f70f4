/* The control accounts of a ledger ("cecont.m", with its extension
 * "cecontx.m"): the row of a ledger letter ('R' sales, 'P' purchase, 'I'
 * inter-company journals) and up to three 3-character codes, which of them
 * take part being the ledger's control method (SLCONTMETH, PLCONTMETH,
 * IECONTMETH), falling back to the ledger's default row. */
#ifndef POSTING_CONTROLACCOUNTS_H
#define POSTING_CONTROLACCOUNTS_H

#include "posting_services.h"
#include "cerecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The key of a ledger and three codes by the ledger's control method: the
 * letter and each code in three places (right-aligned, cut to three; blank
 * when the method leaves it out); key of 11 bytes. */
void ControlAccountKey(char ledger, const char *code1, const char *code2, const char *code3, char *key);

/* An account of the row (control row as ReadControlAccounts) named by code:
 * "CA", "ASD", "USD", "ED", "IC", "JA", and while bills of exchange are in
 * use (DA0417) "UC", "AC", "DC", into account (CONTROL_ACCOUNT_SIZE bytes).
 * -1 when the row was found (an unknown code leaves account as it was), 0
 * when not. */
enum { CONTROL_ACCOUNT_SIZE = 17 };
int ControlAccountByCode(char ledger, const char *code1, const char *code2, const char *code3, const char *code,
                         char *account);

/* ReadControlAccounts through the caller's handle (-1: slot 1's). mode "C"
 * also asks for the exchange-difference accounts the ledger's context needs:
 * a blank one logs "no_exch_diff_account" (once per missing pair) and
 * answers 0 although the row exists. */
int ReadControlAccountRow(char ledger, const char *code1, const char *code2, const char *code3, CecontRec *base,
                          CecontX *extension, int handle, const char *mode);
int ReadControlAccountsWithHandle(char ledger, const char *code1, const char *code2, const char *code3,
                                  CecontRec *base, int handle);

/* The exchange-difference account for an amount's sign: ED, or under the
 * vote-ledger context (DA0331) the gains or losses account of the extension
 * as ledger ("pl", else the sales side) and sign choose. The buffer is the
 * next call's. */
const char *ExchangeDifferenceAccount(const char *ledger, const CecontRec *base, const CecontX *extension,
                                      double amount);

/* With multi_company "YES": each posting account of the row (CA, USD, ASD and
 * the exchange-difference ones) given the company's letter and looked up in
 * "nlmast.m" through nl_handle; -1 all there, 0 one missing (each logged). */
int CheckControlAccountsInCompany(CecontRec *base, CecontX *extension, const char *multi_company, int nl_handle,
                                  const char *company);

void LogNoExchangeDifferenceAccount(char ledger, const char *code1, const char *code2, const char *code3);

#ifdef __cplusplus
}
#endif
#endif

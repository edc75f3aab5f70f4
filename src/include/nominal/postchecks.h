/* Checks of the posting routine: the reporting-currency balance of a posting
 * (reporting amounts added up per company and currency, and the account and
 * tolerance a difference may be rounded to), the dual-currency rates of a
 * transaction, and the currency records and display formats of a ledger. */
#ifndef NOMINAL_POSTCHECKS_H
#define NOMINAL_POSTCHECKS_H

#include "cerecs.h"
#include "nlrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

struct LinkedList;

/* ---- the reporting-currency balance (NLREPTBAL "YES") ----
 * One entry per company prefix (16, blank unless multi-company) and currency
 * (3) holding the sum of the reporting amounts posted there. */
#define NL_REPT_KEY 19
typedef struct NlReptEntry {
    char key[NL_REPT_KEY + 1];
    double amount;
} NlReptEntry;

/* Creates the list in the caller's zero-filled control block: -1, or 0. */
int NlReptListCreate(struct LinkedList *list);
/* Adds amount under (the code's company when multi_company, the currency of
 * the master, the nominal base currency when it has none): -1, or 0. */
int NlReptListAdd(double amount, const NlmastRec *master, struct LinkedList *list, int multi_company);
/* The account and tolerance a reporting difference in currency may be
 * rounded to: the currency record's reporting rounding account (its further
 * text; under multi_company with its company part replaced by company) and
 * its tolerance (its further amount, "%10.6f" in tolerance_out, 11 bytes).
 * -1 with account_out (17 bytes); 0 with error_out (256 bytes) holding
 * "invalid_currcode" (no such currency) or "invalid_rept_rnd" (the account
 * is not on file in that currency). */
int NlReptRoundAccount(const char *currency, char *error_out, char *account_out, char *tolerance_out,
                       const char *company, int multi_company);

/* ---- dual-currency rates of a transaction's extension ---- */
void NlEmuSetBaseRates(NltranX *x, double rate1, double rate2, const char *op1, const char *op2);
void NlEmuSetReptRates(NltranX *x, double rate1, double rate2, const char *op1, const char *op2);

/* ---- currency records ----
 * The rate record of currency (4 bytes; blank: the nominal base currency,
 * written back) against the nominal base currency, its first three
 * characters the base currency and its operator text "*" for the base
 * currency itself: 1 found, 0 not (record cleared). */
int NlCurrencyRateRecord(char *currency, CencurRow *record);
/* How an amount of a currency is shown: print format ("%20.<d>f"), input
 * format ("N20.<d>"), operator text, the currency type's description, the
 * amount and the decimals d. */
typedef struct NlCurrencyDisplay {
    char print_format[12];
    char input_format[12];
    char operator_text[2];
    char type_text[32];
    double amount;
    int decimals;
} NlCurrencyDisplay;
void NlCurrencyDisplayFormat(const char *currency, const char *currency_type, double amount, NlCurrencyDisplay *out);

/* ---- the vote-ledger company ----
 * The system directory of the vote-ledger company: its directory VLFILESDD
 * and company VLCOMPANY (company_out, 9 bytes, blank when the key is
 * missing) read from this company's, then "sysdir.m" opened there in mode.
 * The handle (the caller closes it), or -1 with company_out still filled
 * when VLFILESDD is missing or its directory holds no system directory. */
int NlVoteLedgerSysDir(int mode, char *company_out);

/* ---- rounding lines of a multi-company posting ----
 * The rounding account of the company the last detail line posts to: the
 * rounding account of its cost centre (the code before its first '-', read
 * through cost_handle) when one is given, else default_account; 16
 * characters in a buffer of its own. */
const char *NlCompanyRoundingAccount(const char *last_detail, int cost_handle, const char *default_account);
/* The inter-company pair a rounding line on account needs when, under
 * multi_company, the account is not the posting company's: -1 with pair_out
 * holding the posting company's account first (zero-filled when no pair is
 * needed); 0 when "nlintco.m" pairs the two companies neither way. */
int NlRoundingInterco(NlintcoRec *pair_out, const char *account, const char *posting_company, int multi_company);

#ifdef __cplusplus
}
#endif
#endif

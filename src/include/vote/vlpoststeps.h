/* What the posting of a vote transfer file does its own way inside the
 * nominal ledger's engine: ledger lines rebased at the vote ledger's year and
 * period, the file split by company from its first line's company, and the
 * rounding line's account and inter-company pair. The posting routine hands
 * them to the engine as its steps (VlPostingSteps). */
#ifndef VL_POSTSTEPS_H
#define VL_POSTSTEPS_H

#include <stdio.h>

#include "nlvotesteps.h"
#include "vote_services.h"

/* A ledger line's base amount in the nominal base currency: in that currency
 * the currency amount at rate 1 "*"; with the company's base currency the
 * nominal one, unchanged; else converted at the rate of the row's currency
 * and type for year and period (base = amount / rate for "/", else x rate,
 * at the nominal base currency's decimals), the row taking rate and
 * operator. No rate: the currency amount at rate 1 "*" and the warning
 * "rate_warning" on the system print form. */
void VlRebaseLedgerAmount(NltranRec *row, const char *nl_base_currency, const char *company_base_currency,
                          double currency_amount, double *base_amount, const char *period, const char *year);

/* The lines left in file, a hundred at a time, written to expanded with the
 * inter-company lines that balance each company; home_company (17 bytes)
 * is the company of the first line's code. -1 when every line went
 * through; 0 with error (256 bytes) "interco_post_err" otherwise. */
int VlIntercoSplitFile(FILE *file, FILE *expanded, char *error, NlIntercoHandles handles, char *home_company);

/* Under multi_company, for a rounding account outside the home company: the
 * pair linking the home company with the account's, home company's account
 * first. 0 when the two companies have no pair; -1 otherwise, pair blank
 * when none was needed. */
int VlIntercoRoundingPair(NlintcoRec *pair, const char *rounding_account, NlIntercoHandles handles,
                          const char *home_company, int multi_company);

/* The rounding account of the cost centre of line's code (up to its first
 * '-'), else default_account; 16 characters held until the next call. */
const char *VlRoundingAccount(const char *line, int cost_handle, const char *default_account);

/* The four above, as the engine takes them. */
const NlVoteLedgerSteps *VlPostingSteps(void);

#endif

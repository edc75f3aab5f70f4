/* The steps a vote-ledger run of the posting engine takes its own way. The
 * vote ledger sits above this library, so it hands its steps to the engine
 * with each run instead of being called by name; a run given none takes the
 * engine's own. */
#ifndef NOMINAL_NLVOTESTEPS_H
#define NOMINAL_NLVOTESTEPS_H

#include <stdio.h>

#include "intcopost.h"
#include "nlrecs.h"

struct NlVoteLedgerSteps {
    /* A sub-ledger line's base amount against the nominal base currency:
     * row gives its currency and currency type and takes the rate and
     * operator; base_amount in and out. */
    void (*rebase_ledger_amount)(NltranRec *row, const char *nl_base_currency, const char *company_base_currency,
                                 double currency_amount, double *base_amount, const char *period, const char *year);
    /* The lines left in file written to expanded with their inter-company
     * lines; home_company (17 bytes) out. -1 done, 0 with error (256 bytes). */
    int (*interco_split_file)(FILE *file, FILE *expanded, char *error, NlIntercoHandles handles, char *home_company);
    /* The inter-company pair a rounding line on rounding_account needs. 0
     * when the look-up failed, -1 otherwise (pair blank when none needed). */
    int (*interco_rounding_pair)(NlintcoRec *pair, const char *rounding_account, NlIntercoHandles handles,
                                 const char *home_company, int multi_company);
    /* The rounding account of the cost centre of line's code. */
    const char *(*rounding_account)(const char *line, int cost_handle, const char *default_account);
};

/* The engine run for the vote ledger (its posting routine calls it on the
 * vote-ledger company's ledger, with its steps): as NlPostingRoutine, and
 * besides posting kinds 'P' (a prior period of this year: brought forward,
 * year totals and the period) and 'L' (last year: the period of last year,
 * and this year's opening balances of balance-sheet accounts), whose rows
 * are also kept in the prior-period table "nlprAt" ('L' rows there only).
 * Anywhere else those kinds post transactions without touching balances. */
int NlPostVoteLedgerFile(const char *file_name, const char *journal_number, const NlVoteLedgerSteps *steps);

#endif

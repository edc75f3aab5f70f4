/* Posting a nominal-ledger transfer file, the amounts of a posting in the
 * currency of its nominal code, and the perform stack of the posting job. */
#ifndef NOMINAL_NLPOST_H
#define NOMINAL_NLPOST_H


#ifdef __cplusplus
extern "C" {
#endif

/* Posts the transfer file (name up to 81 characters) all or nothing: 0
 * posted, -1 not posted (its errors printed on the system print form).
 * journal_number names the journal being posted (blank when none);
 * source_code "V" posts through the vote-ledger company. */
int NlPostTransferFile(const char *file_name, const char *journal_number);
int NlPostingRoutine(const char *file_name, const char *journal_number, const char *source_code);
/* The engine's run for the vote ledger is NlPostVoteLedgerFile
 * (nlvotesteps.h). */

/* The amount of a posting in the currency of its nominal code (code
 * currency: 4 bytes, given whenever the code was found): 0 with the amount;
 * -1 the code is not on file; -2 a rate is needed and the year, currency
 * type, period or date is blank; the rate lookup's negative status minus 1
 * when no rate is found. */
int NlConvertPostingAmount(double *amount_out, double transaction_amount, double base_amount,
                           const char *transaction_currency, const char *code, const char *year,
                           const char *currency_type, const char *period, const char *journal_date,
                           char *code_currency_out);
/* The same under dual currencies: the base amount converted into the code's
 * currency (the base currency when blank) unless that is the transaction's
 * own. 0, or -1 when no conversion can be prepared. */
int NlConvertEmuAmount(const char *code_currency, const char *transaction_currency, const char *currency_type,
                       const char *year, const char *period, const char *journal_date, double base_amount,
                       double transaction_amount, double *amount_out);
/* The current user id left-justified in 8 characters, in a buffer the next
 * call overwrites. */
const char *UserIdKey(void);

/* With NLCHECKLEV "YES": -1 when every level of the code (by the structure's
 * segment lengths) is in the nominal master, else 0 after printing
 * "missing_gl_code" with the first missing level on the system print form;
 * -1 always without it. The account levels are those of the code's account
 * part (from account_start, counted from 1, account_length characters) in
 * "nlacc.m" ("missing_acc_code"). */
int NlCheckCodeLevels(const int *segments, const char *code);
int NlCheckAccountLevels(const int *segments, const char *code, int account_start, int account_length);

/* Whether the last posting that failed did so because a row or the
 * database was held by another process (a caller that posts inside its own
 * transaction may wait and try again). */
int NlLastPostingHeld(void);

/* The nesting of a job's steps: a step is entered with NlPerformEnter and
 * left with NlPerformReturn, both plain calls that return. Entering beyond
 * NL_PERFORM_DEPTH ends the run with "call_nesting", leaving with nothing
 * entered with "call_unnesting". */
#define NL_PERFORM_DEPTH 8
typedef struct NlPerformStack {
    int depth;
} NlPerformStack;

void NlPerformEnter(NlPerformStack *stack);
void NlPerformReturn(NlPerformStack *stack);

#ifdef __cplusplus
}
#endif
#endif

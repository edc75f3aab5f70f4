/* Purchase-ledger helpers around factoring and payment holds: whether a
 * supplier may be paid through a factor, whether an advance item may be used
 * for a payment, the hold reason of an invoice, the disputes menu and a kept
 * copy of a caller's totals. */
#ifndef POSTING_PLFACTORS_H
#define POSTING_PLFACTORS_H

#include "posting_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The answers of PlFactorCheck. */
enum {
    FACTOR_OK = 0,
    FACTOR_MISSING = 1,        /* "factor_missing": the factor is no supplier */
    FACTOR_INVALID = 2,        /* "factor_invalid": not a factor of the supplier */
    FACTOR_DIFF_CURRENCY = 3,  /* "factor_diff_currency" */
    FACTOR_NOT_CURRENT = 4     /* "factor_not_current": outside its dates */
};

/* The supplier's name (slot of "plsupp.m"), blank when it is not on file; in
 * a buffer the next call overwrites. */
const char *PlSupplierName(const char *account, int slot);

/* Whether supplier may be paid through factor on payment_date ("dd/mm/yy",
 * blank: any day). A blank factor or the supplier itself is no factor (0,
 * nothing read). check_factor_table asks that the pair be in "plsupfct.m".
 * message_out (at least 24 bytes, may be null) receives the message id of
 * the answer, blank for 0; report -1 shows it with the factor and supplier.
 * A blank currency is the base currency on either side. */
int PlFactorCheck(const char *supplier, const char *factor, const char *payment_date, int slot, int report,
                  char *message_out, int check_factor_table);

/* 1 when the code stops the payment (1, 2 and 3); a factor that is not
 * current only warns. */
int FactorCheckBlocks(int code);

/* 1 when the advance item (supplier, reference) is open and goes to the same
 * payee as the payment (the factor when given, else the supplier); else 0,
 * the reason shown (report -1) and/or logged (log non-zero). */
int PlAdvanceItemCheck(const char *supplier, const char *factor, const char *reference, int report, int log);

/* The hold record of a purchase invoice ("plinvps.m") on the form
 * "reason_code": the reason code, date, time, hold indicator and five
 * comment lines, kept on F9 and dropped on F1. 0 at once without the
 * payment holds (DA1173); else -1, or 0 when F9's record could not be
 * stored. The operator edits with no transaction open; F9 stores in one
 * short transaction and refuses (the form stays) when another process holds
 * the record or changed it meanwhile. */
int PlInvoiceHoldScreen(const char *batch, const char *supplier, const char *reference, const char *reason_code,
                        const char *hold_indicator);

/* The disputes menu on form "f12_more": 1 chosen, 0 left with F1. */
int PlDisputesMenu(void);

/* Two counts and four amounts a caller keeps across a screen. */
typedef struct PlTotalsBlock {
    int count[2];
    double amount[4];
} PlTotalsBlock;

/* save non-zero copies block into the kept copy; 0 copies the kept copy
 * back into block. */
void PlKeepTotals(int save, PlTotalsBlock *block);

#ifdef __cplusplus
}
#endif
#endif

/* The risk amounts of a customer's letters: what a sales-ledger item that
 * stands for a letter still adds to the customer's exposure while the letter
 * is not past its due date and the risk days of its payment type. */
#ifndef LETTERS_RISKAMOUNT_H
#define LETTERS_RISKAMOUNT_H

#include "letters_services.h"
#include "slrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The payment type of the item's letter ("cmlettc.m"), blank without its
 * row: a buffer the next call overwrites. */
const char *LetterPayTypeOfItem(const SlitemRec *item);
/* mode "n" none, "d" debits only, "c" credits only, any other both; on the
 * transaction-currency amounts, against today. */
double SlItemRiskAmount(const SlitemRec *item, const char *mode);
/* By the state text ("A", "B", "C"; a missing letter counts as "E", 0), on
 * the base-currency amounts when base_currency is set, against the reference
 * date ("dd/mm/yy"); force shows the risk window as SLSHOWRISK "YES" does. */
double SlRiskAmount(const SlitemRec *item, const char *state_text, int base_currency, const char *reference_date,
                    int force);
/* Forgets the letter SlRiskAmount read last (a new run). */
void SlRiskAmountForget(void);

#ifdef __cplusplus
}
#endif
#endif

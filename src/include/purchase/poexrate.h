/* Exchange rate of a new purchase order, from the purchase ledger's current
 * year and period. */
#ifndef POEXRATE_H
#define POEXRATE_H

#include "recnames.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the header's rate (and, under dual currency, the extension's legs).
 * Sets no dates; a rate that cannot be found leaves 1.0. */
void PoSetOrderDates(PoheadRec *header, PoheadX *extension);

/* The purchase ledger's year, currency type, base currency and period
 * (32-byte buffers each, trailing blanks removed, "" when missing). */
void PoLedgerPeriodKeys(char *year, char *type, char *base, char *period);

/* A rate of the rate table as the divisor an order keeps: the rate for "/",
 * else its reciprocal to 6 places (unrounded when EXCHROUND is "NO");
 * 0 counts as 1.0. */
double PoDivisorRate(double rate, char oper);

#ifdef __cplusplus
}
#endif
#endif

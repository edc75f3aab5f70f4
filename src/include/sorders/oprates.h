/* Exchange rates between a warehouse's, the base and an order's currency
 * for a ledger year and period, amounts converted with them, percentages
 * applied, and the retry prompt of the order cost checks. */
#ifndef SORDERS_OPRATES_H
#define SORDERS_OPRATES_H

#include "currency_services.h"
#include "sorders.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The message (copied to message_out, 80 bytes, when given) shown as mode
 * says: 0 not shown; 1 F9 retry / F1 abandon; 2 F9 only; 3 Return only.
 * -1 when F9 closed it (retry), else 0. */
int OpRetryPrompt(const char *message, int mode, char *message_out);

/* With DA0659: prepares the conversion of currency (blank: base) into
 * document (blank: base) for the year, currency type and period on date
 * (blank: today), retried through the prompt while no rate is found; 1, or
 * 0 given up. The shared conversion is left as it was unless it is out. */
int OpPrepareConversion(const char *currency, const char *base, const char *document, CurrConversion *out,
                        const char *year, const char *type, const char *period, const char *date, int mode,
                        char *message_out);
/* Without DA0659: the period rate record of the pair: 1 equal currencies
 * (rate 1 "*"), -1 a rate found, 0 given up. */
int OpPreparePeriodRate(const char *currency, const char *base, const char *document, PeriodRateRec *out,
                        const char *year, const char *type, const char *period, const char *date, int mode,
                        char *message_out);

/* The rate the stock history's cost of sales uses (1.0 "*" until one is
 * prepared), and its conversion under DA0659. */
PeriodRateRec *OpCosPeriodRate(void);
CurrConversion *OpCosConversion(void);

#ifdef __cplusplus
}
#endif
#endif

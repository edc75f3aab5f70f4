/* Services of the assets library (fixed assets and credit control): what the
 * libraries below it call.
 * A library below this one calls it only through this header; the rest of
 * the library is in its own headers, which include this one. */
#ifndef ASSETS_SERVICES_H
#define ASSETS_SERVICES_H

#ifdef __cplusplus
extern "C" {
#endif

/* ---- credit control, called by the sales invoice posting ---- */
/* The customer's credit check with every item counted and the run's credit
 * days: standard mode 0 within limits, 1 over the credit limit, 2 overdue
 * items, -1 a limit of -1, 99 customer missing; credit-control mode (DA1308)
 * the sum of 1 held, 2 over the limit, 4 overdue. balance (may be null)
 * receives the customer's balance as counted. */
int SumCurrPostDefault(const char *customer, const char *statement_customer, double value, double *balance,
                       double already_counted, const char *order_status);

#ifdef __cplusplus
}
#endif
#endif

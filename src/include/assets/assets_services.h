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
/* The customer's credit: 1 over its credit limit, 2 overdue items, 0
 * otherwise; outstanding (may be null) takes the customer's outstanding
 * total in and gives it out. */
int SlCreditCheck(const char *customer, const char *code, double amount, double *outstanding, double amount2,
                  const char *text);

#ifdef __cplusplus
}
#endif
#endif

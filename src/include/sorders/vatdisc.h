/* VAT on a sales order's discount: its rate by the rules of a changeover
 * date (OPDISCVDAT, OPDISCVOLD, OPDISCVNEW) or the VAT matrix, added to
 * the order's VAT and gross totals less the VAT on settlement discount; and
 * whether settlement discount counts for VAT. */
#ifndef SORDERS_VATDISC_H
#define SORDERS_VATDISC_H

#include "oprecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The discount's VAT rate: the order's fixed rate with use_fixed, the
 * extension's discount VAT code under the VAT amendment table, else the
 * system keys. */
double OpDiscountVatRate(const OpheadRec *header, const OpheadX *ext, int use_fixed);
/* The rate of the code the VAT matrix gives for the class, OPDISCVAT and
 * OPVATCODE; 0 when OPDISCVAT is not a narrative code of type "005". */
double OpDiscountVatRateFromMatrix(const char *vat_class);
/* The discount's VAT at rate added to vat and gross (gross rounded to
 * decimals, vat kept unrounded): the new gross. */
double OpAddDiscountVat(const OpheadRec *header, double *gross, double *vat, int decimals, const OpheadX *ext,
                        double rate);
/* 1 added (at the keys' rate; the Fixed form the order's fixed rate when it
 * has one), 0 under OPSPLITVAT "YES" with nothing changed. */
int OpDiscountVatSplit(const OpheadRec *header, double *gross, double *vat, int decimals, const OpheadX *ext);
int OpDiscountVatSplitFixed(const OpheadRec *header, double *gross, double *vat, int decimals, const OpheadX *ext);
/* -1 settlement discount counts for VAT, 0 it does not. */
int OpSettlementVatMode(void);
int OpIsQuoteOrTemplate(const char *status);   /* -1 "Q" or "T", else 0 */
int OpIsStatusQ(const char *status);
int OpIsStatusT(const char *status);

#ifdef __cplusplus
}
#endif
#endif

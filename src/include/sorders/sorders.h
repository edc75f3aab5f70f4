/* Sales orders, stock allocation and reservations: the calls other parts of
 * the library make before that subsystem is built. */
#ifndef SORDERS_H
#define SORDERS_H

#include "sorders_services.h"
#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Create the rebate tables of the VAT store once per run. */
void RbEnsureActualChargeTable(void);
void RbEnsureInvVatTable(void);

/* The reference of the price applied to a sales-order line (its price
 * extension in "opdetpr.m", line key of 14 characters); blank unless price
 * references are in use (DA0558 with projects) or without a row. Static. */
const char *OpDetPriceRef(const char *line_key);

/* The cost of sales of a stock history row (context: the stock routines'
 * cost-of-sales context): value with the percentage applied, and value
 * converted at the context's rate, each rounded to decimals. */
double OpApplyPercent(const void *context, double value, double percent, int decimals);
double OpConvertUnitPrice(const void *context, double value, int decimals);

/* The inspection bin remembered for a batch and product of a transfer (bin
 * zones, STBININSPA): mode -1 non-zero with it copied into bin when one is
 * remembered; mode 0 remembers it. Pending. */
int  StInspBinMemo(int mode, const char *batch, const char *product, char *bin);
/* 0 when batch and product are the ones remembered, else remembers them
 * and answers 1. Pending. */
int  StInspBinIsNew(const char *batch, const char *product);

/* ---- the foreign-language descriptions of a stock item (pending: the
 * stock item deletion calls it; ends the run naming itself) ---- */
/* Deletes every foreign-language description of the stock key (22). */
void StForDescDeleteAll(const char *stock_key);

#ifdef __cplusplus
}
#endif
#endif

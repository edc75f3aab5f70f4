/* Sales orders, stock allocation and reservations: the calls other parts of
 * the library make before that subsystem is built. */
#ifndef SORDERS_H
#define SORDERS_H

#include "sorders_services.h"
#include "currency_services.h"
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

/* -- exchange rates and price conversion (oprates.h has the rest)
 * Converts value at the rate (null: the cost-of-sales rate, OpCosPeriodRate):
 * with DA0659 through the conversion (null: the cost-of-sales one) as
 * returned; else multiplied by the rate, or divided where the operator and
 * reverse say so, and with rounding set rounded to the record's decimals
 * (use_currency_decimals and OPCURECDEC "YES") or to decimals. */
double OpConvertUnitPrice(const PeriodRateRec *rate, double value, int reverse, int use_currency_decimals,
                          int rounding, int decimals, const CurrConversion *conversion);
/* value plus (add) or less percent of it, rounded as a conversion without
 * DA0659; a percent of 0 leaves the value (rounded when asked). */
double OpApplyPercent(const PeriodRateRec *rate, double value, double percent, int add, int use_currency_decimals,
                      int rounding, int decimals);

/* The inspection bin remembered for a batch and product of a transfer (bin
 * zones, STBININSPA): mode -1 non-zero with it copied into bin when one is
 * remembered; mode 0 remembers it. Pending. */
int  StInspBinMemo(int mode, const char *batch, const char *product, char *bin);
/* 0 when batch and product are the ones remembered, else remembers them
 * and answers 1. Pending. */
int  StInspBinIsNew(const char *batch, const char *product);

/* ---- the foreign-language descriptions of a stock item (stfordesc.h) ---- */
/* Erases every description of the item (warehouse 2, product 20) in
 * "stfdesc.m" (table_flag 0) or "afdesc.m", all or none: -1, or 0 when a
 * row could not be erased (inside a caller's transaction a row another
 * process holds fails it; outside, it is waited for). */
int StForDescDeleteAll(const char *warehouse, const char *product, int table_flag);

#ifdef __cplusplus
}
#endif
#endif

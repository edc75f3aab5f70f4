/* Where the cost of goods leaving a warehouse against an order comes from:
 * the warehouse's currency and company, its look-up record of transfer
 * prices ("opwhlup.m") and the price lists ("oplist.m") of the company it
 * names. Checks report through OpRetryPrompt (oprates.h). */
#ifndef SORDERS_ORDCOST_H
#define SORDERS_ORDCOST_H

#include "currency_services.h"
#include "oprecs.h"
#include "pricesrecs.h"
#include "sorders_extrarecs.h"
#include "strecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The cost of sales of the goods an order takes out of stock, for the stock
 * history writer: filled by OPStockHistoryCOS. */
typedef struct OpCosContext {
    int    set;                 /* -1 once filled */
    char   company[9];
    double list_cost;           /* the transfer price found, 0 none */
    double uplift_pct;          /* the look-up's uplift when no price was found */
    char   base_currency[4];
    char   doc_currency[4];
    double rate;
    char   rate_op[2];
    int    decimals;
    int    cost_given;          /* -1 the caller gave the cost */
    double given_cost;
    CurrConversion conversion;  /* under DA0659 */
} OpCosContext;
OpCosContext *OpCosContextBlock(void);
/* Fills the context for goods leaving warehouse against an order in
 * doc_currency; the rate from the currency (blank: the warehouse's, else
 * the base) to the base currency is prepared once per warehouse, reference
 * and date, and a missing rate reads as 1 (prepared again next call). */
void OPStockHistoryCOS(const char *reference, const char *warehouse, const char *currency, const OpwhlupRec *lookup,
                       const StockRec *stock, const char *date, const char *doc_currency, int cost_given,
                       double cost);

/* The warehouse checked for currency (STMULTCURR) and company (STMULTCOMP):
 * -1 valid with its extension copied out, 0 given up. */
int OpReadWarehouse(const char *warehouse, StkwhX *ext_out, int mode, char *message_out);
/* What an order cost from the warehouse needs: the warehouse read (its
 * extension and currency, the base when blank, given out), the rate from
 * its currency to the document's prepared (the conversion under DA0659,
 * else the period rate; year, currency type and period those of the
 * purchase ledger when OPCOSTSRC is "PL", else the caller's), and for a
 * warehouse of another company its look-up record. -1, or 0 when any step
 * fails (its message through the prompt mode). Every out may be null. */
int OpWarehouseCostContext(const char *warehouse, const char *base, const char *document, PeriodRateRec *rate_out,
                           const char *year, const char *type, const char *period, const char *date,
                           OpwhlupRec *lookup_out, StkwhX *ext_out, char *currency_out, int mode,
                           char *message_out, CurrConversion *conversion_out);
/* With OPTRCOST "YES" the warehouse's look-up record, whose price lists
 * must exist: -1 (the record copied out; cleared without OPTRCOST), 0. */
int OpWarehouseLookup(const char *warehouse, OpwhlupRec *out, int mode, char *message_out);
/* -1 when the company's "oplist.m" has the list, else 0. */
int OpPriceListExists(const char *company, const char *list);
/* The transfer price of the stock item from the look-up's lists on date
 * (today when not valid): the second list before the first, the band
 * before a blank band; 0 when none. */
double OpTransferListPrice(const OpwhlupRec *lookup, const StockRec *stock, const char *date, int prompt);
/* A list's price of the product for the band on the day: the dated price,
 * else the undated one. prompt -1 tells of a price in another unit. */
int OpListPrice(int handle, const char *list, const char *product, const char *band, int day, double *price,
                const char *stock_unit, int prompt);
int OpListDatedPrice(int handle, const char *list, const char *product, const char *band, int day, double *price,
                     OplistRow *row);
/* -1 when both OPAMENDCST and OPTRCOST are "YES" (after a pop-up). */
int OpCostKeysConflict(void);
/* The first set of the order's status-7, cost and required dates, else
 * today (static). */
const char *OpOrderCostDate(const OpheadRec *header);
/* 1 when the line's history row exists and its two keys differ. */
int OpLineHistoryDiffers(const char *key);

#ifdef __cplusplus
}
#endif
#endif

/* Price-variance history of purchase-order lines ("povhst.m" with its rate
 * extension "povhste.m"): one chain per line, the order row first. */
#ifndef PONLVAR_H
#define PONLVAR_H

#include "recnames.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define POVHST_ROW_SIZE 384
#define POVHST_EXT_SIZE 80

#pragma pack(push, 1)
/* One rate set: the two legs of a conversion. */
typedef struct PovhstRateSet {
    double rate1;
    double rate2;
    char op1[2];
    char op2[2];
} PovhstRateSet;

/* The extension of a history row, used under dual currency only. */
typedef struct PovhstExt {
    PovhstRateSet order_valuation;
    PovhstRateSet order_own;
    PovhstRateSet receipt;
    PovhstRateSet invoice;
} PovhstExt;
#pragma pack(pop)

/* Key and chain. Texts live in static buffers until the next call. */
const char *PoVarianceKey(const char *order, const char *line, int sequence);
const char *PoVarKeyOrder(const PovhstRec *row);
const char *PoVarKeyLine(const PovhstRec *row);
const char *PoVarKeySeq(const PovhstRec *row);
/* restart: 1 before the first call; 1 again after the last row. */
int  PoVarNextOfLine(int slot, const char *order, const char *line, PovhstRec *row_out, int *restart);
int  PoVarNextSequence(const char *line_key);

/* Rate sets from the shared conversion (or the one given). */
void PoVarSetOrderRate(PovhstRec *row, PovhstExt *ext);
void PoVarSetSecondRate(PovhstRec *row, PovhstExt *ext);
void PoVarSetReceiptRate(PovhstRec *row, PovhstExt *ext);
void PoVarSetReceiptRateFrom(PovhstRec *row, PovhstExt *ext, const struct CurrConversion *conversion);
void PoVarSetInvoiceRate(PovhstRec *row, PovhstExt *ext);

/* The company's current rate of a currency as a divisor: 1 found, 0 not. */
int  PoCompanyRate(const char *company, const char *currency, double *rate_out);
/* The order row of a line. 0 written (or nothing to write: a comment line),
 * -1 when the write failed (the status word says why). */
int  PoWriteOrderHistory(const PodetRec *line, const PoheadRec *header, int value_decimals, double cost,
                         const PodetX *line_ext);
int  PoOrderHistoryChanged(PovhstRec *row, PovhstExt *ext, const PoheadRec *header, const PodetRec *line,
                           double cost);
int  PoUpdateOrderHistory(const PodetRec *line, const PoheadRec *header, int value_decimals, double cost,
                          const PodetX *line_ext);
int  PoDeleteLineHistory(const PodetRec *line);

/* ---- valuing a row's variances ---- */
/* Kinds of variance; stage 0 values a receipt, 1 an invoice. */
enum { PO_VARIANCE_PRICE = 0, PO_VARIANCE_EXCHANGE = 1, PO_VARIANCE_QUANTITY = 2, PO_VARIANCE_COST = 4 };
/* The variance in the base currency, rounded to LOCALDEC, goes to
 * *amount_out (may be null) and into the row's field of that kind and
 * stage (the caller rewrites the row to keep it). The answer is the same
 * amount when base_only is set, else the amount in the order's currency. */
double PoPriceVariance(int kind, int stage, int base_only, PovhstRec *row, double *amount_out);

/* ---- the prices a receipt row records ---- */
/* The receipt control record: a blank text here lets the supplier's price
 * information decide the basis. */
#define PO_RECEIPT_CONTROL_BASIS_AT 31
/* 'O' the order's prices, 'R' prices worked out again at receipt. */
char PoPriceBasis(const PoheadRec *header, const void *control, const PodetRec *line);
/* The line's prices into the row's receipt pricing fields. */
void PoCopyLinePricing(PovhstRec *row, const PodetRec *line);

#ifdef __cplusplus
}
#endif
#endif

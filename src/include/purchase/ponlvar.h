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

/* Non-zero when a stored rate set is not the conversion's legs (rates to 9
 * decimals, the first character of each operator). */
int  PoVarRatesDiffer(const PovhstRateSet *set, const struct CurrConversion *conversion);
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

/* The receipt pricing of a receipt row: its price basis and prices, the
 * line's own or those worked out again now. conversion: the order's, from
 * its currency into the base currency, under dual currency (null or a first
 * rate below 0: the shared one). */
void PoSetReceiptPricing(PovhstRec *row, const PoheadRec *header, const void *control, const PodetRec *line,
                         const struct CurrConversion *conversion);
/* The line's prices as they stand at receipt, worked out on a copy of the
 * line and recorded in the row: from the supplier's price information, or
 * without it (or under list pricing) from the item's cost and then the
 * supplier's price lists; no discount. */
void PoRepriceAtReceipt(PovhstRec *row, const PoheadRec *header, const PodetRec *line,
                        const struct CurrConversion *conversion);

/* ---- receipt and invoice rows ---- */
/* Each new row is a copy of the line's order row appended under the line's
 * next sequence; a line without an order row gets none. The receipt records
 * are the stock module's: a receipt line holds its number in its first 5
 * characters, order and line at 5 and 15, the received quantity (float) at 22
 * and the price (float) at 54; a receipt header its date at 36; a receipt
 * control record at 53 '1' for the rate of the receipt date's period.
 *
 * A receipt numbered with 12 characters (number, then reference). quantity,
 * value and rate point to floats; a rate below 0 (or, in dual currency, a
 * conversion whose first rate is below 0) means none given. 1 written. */
int  PoWriteReceiptHistory(const PoheadRec *header, const PodetRec *line, const char *receipt_text,
                           const char *receipt_date, const double *quantity, const void *control,
                           const double *value, const double *rate, const struct CurrConversion *conversion,
                           const char *pricing_text);
/* A receipt line's row, numbered "Q" and the line's receipt number. 1 written. */
int  PoWriteReceiptLineHistory(const void *spare, const void *receipt_line, const PoheadRec *header,
                               const PodetRec *line, const char *receipt_date, const char *pricing_text,
                               const void *control, const struct CurrConversion *conversion);
void PoUpdateReceiptLineHistory(const void *receipt_header, const void *receipt_line, const PoheadRec *header,
                                const void *control, const PodetRec *line, const char *pricing_text);
/* 1 (-1 with receipt pricing) when the row was brought up to date, 0 when it was. */
int  PoReceiptLineChanged(PovhstRec *row, PovhstExt *ext, const void *receipt_header, const void *receipt_line,
                          const PoheadRec *header, const void *control, const PodetRec *line,
                          const char *pricing_text);
/* Removes a receipt line's rows, all or none; answers 0. */
int  PoDeleteReceiptLineHistory(const void *receipt_line);
/* Writes the row under the next sequence of its line: the write's answer, 0
 * when the line has no row yet. */
int  PoAppendHistory(PovhstRec *row, PovhstExt *ext);
void PoWriteInvoiceHistory(const PoinvdRec *invoice_line, const PoinvhRec *invoice_header);
void PoUpdateInvoiceHistory(const PoinvdRec *invoice_line, const PoinvhRec *invoice_header);
int  PoInvoiceHistoryChanged(PovhstRec *row, PovhstExt *ext, const PoinvdRec *invoice_line,
                             const PoinvhRec *invoice_header);
/* Erases the invoice's rows and clears its reference from the line's other
 * rows, all or none; answers 0. */
int  PoDeleteInvoiceHistory(const PoinvdRec *invoice_line);
/* Scales the line's last row to a changed receipt quantity; erases it when
 * the quantity becomes 0. */
void PoAdjustReceiptHistory(const char *order, const char *line, double new_quantity, double old_quantity);
/* -1 with the rate (or under dual currency the legs) of the line's receipt
 * row of that number; 0 without one. has_order -1 when the line has an
 * order row. line_key: order and line, 14 characters. */
int  PoFindReceiptRate(const char *receipt_number, const char *line_key, const void *spare1, const void *spare2,
                       double *rate_out, int *has_order, struct CurrConversion *conversion_out);
/* Each '?' of the mask's first segment facing a non-blank of text takes it. */
char *FillMaskPositions(char *mask, const char *text);

/* ---- the receipt-history browse ---- */
/* The receipt rows of an order's line (a blank line: every line of the
 * order; a blank order: the whole table), of the warehouse and product when
 * given; the row under the cursor is left in row. */
void PoReceiptHistoryBrowse(const char *order, const char *line, const char *warehouse, const char *product,
                            PovhstRec *row);
/* The browse's filter (1 shown) and its quantity column, at the row's
 * quantity decimals (text_out holds 32 bytes). */
int  PoReceiptHistoryFilter(const char *row);
void PoReceiptQtyFormat(char *text_out, const char *row);

#ifdef __cplusplus
}
#endif
#endif

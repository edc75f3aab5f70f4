/* The purchase-order line engine: a new stock line with its pricing, units,
 * VAT, nominal code, variance history, price row and EC details, and the
 * small services the line builders share. */
#ifndef PCPOCREATE_H
#define PCPOCREATE_H

#include "plrecs.h"
#include "porecs.h"
#include "strecs.h"
#include "vatrecs.h"
#include "xstructs.h"
#include "currency_services.h"

#ifdef __cplusplus
extern "C" {
#endif

#define POSINF_KEY_SIZE 31

/* The key of the supplier's price row of a stock item: the supplier account
 * right-aligned in 8, the warehouse in 2 and the product left-aligned in 20.
 * Every reader of "posinf.m" builds its key here. */
char *PosinfKey(char *key_out, const char *supplier, const char *warehouse,
                const char *product);

/* Key "%-10s%4d" of the first line number of the order, from 1, not yet in
 * "podet.m" (read through handle). The number, or -1 when a read failed. */
int  PoFirstFreeLine(int handle, const char *order_no, char *key_out);

/* While an order is built in one transaction of this process, which alone
 * writes its lines meanwhile, no number below one handed out can come free:
 * PoFirstFreeLine then goes on from the last number it found free for that
 * order (still free if its line was not written) instead of from 1. Ended by
 * PoEndOrderLines or by building another order. */
void PoBuildOrderLines(const char *order_no);
/* The same for an order whose header this transaction added, so that it
 * has no line yet: numbers above the last one handed out are free without
 * a look. A line there all the same (one left by an order removed without
 * its lines) is refused by its write. */
void PoBuildNewOrderLines(const char *order_no);
/* The line of that number was written: the search goes on after it. */
void PoOrderLineWritten(const char *order_no, int number);
void PoEndOrderLines(void);

/* Builds and writes a new stock line. 0 when the line and everything that
 * belongs to it were written; -1 on the first failure, which ends the work
 * (the status word says why; the caller's transaction undoes partial rows).
 * The line built, written or not, is then in PoCreatedLine(). */
/* Its parameters in their order; the definition takes them from here, so
 * that declaration and definition cannot drift apart. The twin below shares
 * all but the first key and the comment. */
#define PO_LINE_ENGINE_PARAMETERS(order_key)                                                      \
    char line_mode, const char *order_key, const char *due_date, StockRec *stock,                  \
    const PlsuppRec *supplier, PoheadRec *header, const char *order_unit, double qty_stock,       \
    const char *qty_decimals, double qty_order, const char *qty_order_decimals,                   \
    double unit_factor, const char *unit_operator, const char *po_dir, int pricing,               \
    int value_decimals, int purchase_unit_mode, int sales_unit_mode, int reserved,                \
    int nl_category, char po_cost_type, char st_cost_type, double price, double base_price,       \
    int podet_handle, const char *form, int screen_flag, int pricing_option,                      \
    const char *ref_code, const char *line_type, const char *source_line_key,                     \
    const StockX *stock_ext, const CurrConversion *source_conversion, PoschedX *work_area,        \
    const PoscheddRec *source_discount, const PoscheddX *source_text, int *group_flag
#define PO_CREATE_LINE_PARAMETERS PO_LINE_ENGINE_PARAMETERS(order_no), const char *comment
int  PoCreateLine(PO_CREATE_LINE_PARAMETERS);
/* The twin of PoCreateLine for the sales-order routes: its parameters but
 * the comment. order_or_line_key of 10 characters: a new line of that
 * order, exactly as PoCreateLine builds it (both descriptions from the stock
 * item). A line key of 14: that line amended to qty_stock (and qty_order)
 * more than it has received, repriced by OPPOBCKCST; amended to nothing it
 * is cancelled, and an order left without open lines is removed or marked
 * deleted ("9"). The line (static, its own record), or null when something
 * could not be written (the status word says why; the caller's transaction
 * undoes the rest). */
#define PO_WRITE_OR_AMEND_LINE_PARAMETERS PO_LINE_ENGINE_PARAMETERS(order_or_line_key)
const PodetRec *PoWriteOrAmendLine(PO_WRITE_OR_AMEND_LINE_PARAMETERS);
/* PoCreateLine in two steps, for a caller that builds an order's lines before
 * it takes the order's number: its arguments as one record, a line built
 * from them (priced, with its units, codes and VAT code) and the line then
 * written under the order's number. What the build reads it reads through
 * the record's pointers, so what they point at (the header's currency and
 * rate, set by the build, included) stays in place until the line is
 * written. */
typedef struct PoLineRequest {
    char mode;
    const char *order_no;   /* read by the write only */
    const char *due_date;
    StockRec *stock;
    const PlsuppRec *supplier;
    PoheadRec *header;
    const char *order_unit;
    double qty_stock;
    const char *qty_decimals;
    double qty_order;
    const char *qty_order_decimals;
    double unit_factor;
    const char *unit_operator;
    const char *po_dir;
    int pricing, value_decimals, purchase_unit_mode, sales_unit_mode, reserved, nl_category;
    char po_cost_type, st_cost_type;
    double price, base_price;
    int podet_handle;
    const char *form;
    int screen_flag, pricing_option;
    const char *ref_code, *line_type, *source_line_key;
    const StockX *stock_ext;
    const CurrConversion *source_conversion;
    const PoscheddRec *source_discount;
    const PoscheddX *source_text;
    int *group_flag;
    const char *comment;
} PoLineRequest;

/* A line built and not yet written: no key yet. */
typedef struct PoLineDraft {
    PodetRec line;
    PodetX ext;
    int copies_source_codes;   /* the source line's code shares go to it when written */
    PodeteRec ec_row;          /* its EC row, made from the item (EcPreparePoLineExt) */
    int ec_prepared;
} PoLineDraft;

/* Builds the line: reads only, writes nothing and needs no order number. */
void PoBuildLine(const PoLineRequest *request, PoLineDraft *draft);
/* Writes the line built under the first free line number of request's
 * order_no, and everything that belongs to it; PoCreateLine's answer. The
 * draft's line then holds its key. */
int  PoWriteLine(const PoLineRequest *request, PoLineDraft *draft);

/* The line of the last PoCreateLine and its extension structure; the next
 * call overwrites both. */
const PodetRec *PoCreatedLine(void);
const PodetX *PoCreatedLineExt(void);

/* ---- pricing ---- */
/* The order's rate record as the rate table gives it (96 bytes: operator at
 * 76, rate at 80). */
typedef struct PoRateRecord {
    char filler[76];
    char oper[2];
    char filler_2[2];
    double rate;
    int decimals;
    char tail[4];
} PoRateRecord;

void PoLinePricing(PodetRec *line, PoheadRec *header, const PlsuppRec *supplier, StockRec *stock,
                   int value_decimals, const char *qty_decimals, int purchase_unit_mode,
                   int sales_unit_mode, int pricing, const char *order_unit, char po_cost_type,
                   char st_cost_type, int reserved, char line_mode, double base_price,
                   double price, int pricing_option, int rule_switch, const char *price_rule);
/* conversion_flag: -1 a rate was found, 1 a dual-currency conversion was
 * prepared, 0 none. */
void PoOrderCurrency(PoRateRecord *rate_out, char *currency_field, double *rate_field,
                     const PlsuppRec *supplier, int *conversion_flag, CurrConversion *conversion);
void PoSupplierItemText(int pricing, const char *supplier_account, const StockRec *stock,
                        char *desc_1, char *desc_2);
void PoSalesRoutePrices(PodetRec *line, StockRec *stock, const PoRateRecord *rate,
                        const PoheadRec *header, int value_decimals, int purchase_unit_mode,
                        int sales_unit_mode, int pricing, int conversion_flag,
                        const char *order_unit, char po_cost_type, char st_cost_type,
                        char line_mode, int rule_switch, const char *price_rule);
int  PoSupplierPrice(double rate, const char *oper, const StockRec *stock,
                     const char *supplier_account, double *base_price_out, double *price_out,
                     int pricing, int decimals, int conversion_flag, int purchase_unit_mode,
                     char cost_type_1, char cost_type_2, int text_switch, const char *unit_rule,
                     const char *text_rule, char *desc_2, char *unit, char *desc_1);
/* A price in the supplier's currency in the base currency, by the order's
 * rate exactly as a stock line's base price is reached: the price rounded
 * when the supplier has no currency or no rate is found, else divided or
 * multiplied by the period rate, or converted under dual currency. */
double PoOrderBasePrice(double price, const PlsuppRec *supplier, int decimals);
double PoStockCostByType(const StockRec *stock, char second_type, char first_type);
void PoLineUnitPrices(PodetRec *line, int decimals);
void PoPriceListPrice(PodetRec *line, PoheadRec *header, StockRec *stock, const PlsuppRec *supplier,
                      const PoRateRecord *rate, int value_decimals, const char *qty_decimals,
                      int purchase_unit_mode, int reserved, int conversion_flag, char line_mode,
                      int pricing_option, int pricing);

/* The conversion a sales-order route prices with (its own record, used in
 * place of the shared one while its pricing runs); null forgets it. */
void PoSetSalesConversion(const CurrConversion *conversion);

/* ---- requisition lines and price enquiries ---- */
/* A price enquiry of one supplier's price of a product, as the requisition
 * programs hold it (only these fields are read or written). */
#pragma pack(push, 1)
typedef struct PoEnquiryRec {
    char filler_1[36];
    char supplier[8];          /* supplier account */
    char filler_2[72];
    char base_price[8];        /* double, in the base currency */
    char price[8];             /* double, in the supplier's currency */
    char currency[4];
    char decimals[2];          /* the currency's decimals, one digit; blank without a currency */
    char filler_3[20];
    char base_price_copy[8];
    char price_copy[8];
} PoEnquiryRec;
#pragma pack(pop)

/* A requisition line priced against its header's currency and rate (under
 * dual currency the sales conversion record when one was set, else the
 * shared one). Line mode 'M' takes the prices given (per stock unit);
 * otherwise, with supplier_price set, the supplier's price or the stock cost,
 * which replace the line's prices when price_list_rule is set. Without the
 * pricing flag 1; with it the answer of the price lists. */
int  PoReqLinePricing(PoreqdRec *line, const PoreqRec *header, StockRec *stock, int value_decimals,
                      int qty_decimals, int purchase_unit_mode, int pricing, int sales_unit_mode,
                      char po_cost_type, char st_cost_type, int price_list_option, int reserved,
                      const char *order_unit, const char *unit_rule, int price_list_rule, int supplier_price,
                      char line_mode, double price, double base_price, int option_switch, const char *text_rule);
/* The prices per stock unit to the order unit, and into the currency. */
void PoReqUnitPrices(PoreqdRec *line, double rate, int conversion_flag, int decimals);
/* take_prices: the looked-up prices replace the line's. */
void PoReqSupplierPrice(PoreqdRec *line, StockRec *stock, const PoreqRec *header, int decimals,
                        int purchase_unit_mode, int pricing, int conversion_flag, int sales_unit_mode,
                        char po_cost_type, char st_cost_type, int reserved, const char *order_unit,
                        const char *unit_rule, const char *text_rule, int take_prices);
/* option_1: the price request's spare switch; option_2: whether special
 * prices are looked up (0 not). 1 priced, 0 when the price calculation
 * failed (the line as it was). */
int  PoReqPriceListPrice(PoreqdRec *line, const PoreqRec *header, StockRec *stock, double rate,
                         int value_decimals, int qty_decimals, int purchase_unit_mode, int option_1,
                         int conversion_flag, int option_2, int supplier_price);
/* "V" for a price typed as "Y", "%" with a discount, "0" without a price,
 * "S" a price other than the list's, else blank. */
void PoReqPriceType(PoreqdRec *line);
/* record: a PoEnquiryRec, priced for its supplier. */
void PoEnquiryPricing(void *record, const PlsuppRec *supplier, StockRec *stock, int value_decimals,
                      int qty_decimals, int decimals, int unit_mode, int pricing, char cost_type_1,
                      char cost_type_2, int option);
void PoEnquirySupplierPrice(void *record, StockRec *stock, const PoRateRecord *rate, int conversion_flag,
                            int decimals, int unit_mode, int pricing, char cost_type_1, char cost_type_2);
/* 1 priced, 0 when the price calculation failed (the record as it was). */
int  PoEnquiryPriceListPrice(void *record, StockRec *stock, const PoRateRecord *rate, int conversion_flag,
                             int value_decimals, int qty_decimals, int unit_mode, const char *price_list);

/* ---- line helpers ---- */
const char *PoGrnRequiredDefault(void);
/* 0 written, -1 when the line or its VAT extension could not be stored. */
int  PoWriteLineVatExtension(const char *line_key, const char *vat_code, double value,
                             double non_recoverable, int value_decimals);
int  PoCountOpenLines(const char *order_no);

/* ---- cancelling a line: it keeps its key, product and texts but loses every
 * quantity, amount and price, and everything that hangs on it (history,
 * back-to-back links, cross-references, EC row, MRP text, nominal codes,
 * price row and commitments) is removed. ---- */

/* Clears the caller's line (type "D") and removes its companions. The line
 * itself is not rewritten: that is the caller's. 0 done, -1 when a companion
 * could not be removed (status word says why; the caller's transaction
 * undoes the rest). unused is kept for the callers' sake. */
int  PoCancelLine(int unused, PodetRec *line);

/* Only the line fields: what PoCancelLine does to the record itself. */
void PoClearCancelledLine(PodetRec *line);

#ifdef __cplusplus
}
#endif
#endif

/* Price calculation: the price request that describes one order line, special
 * prices and discount tables, hierarchy pricing, the VAT matrix and the
 * price-calculation trace page.
 * Lookups answer -1 found, 0 not found; a read that fails for any reason other
 * than a missing row also answers 0 but leaves the failure in the status word,
 * logs it, and makes the price calculation end with -1. */
#ifndef PRICES_H
#define PRICES_H

#include "currency_services.h"
#include <stdio.h>

#include "porecs.h"
#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PR_BREAKS 7

#pragma pack(push, 1)
/* A row of "polist.m" or "oplist.m" (120 bytes). The key is laid out
 * differently in the two tables; everything after it is shared. */
typedef struct SpecialPriceRec {
    char key[33];            /* polist: supplier 8, list 3, product 20, sequence 2;
                                oplist: list 3, product 20, sequence 2, customer 8 */
    char filler_1[29];
    double price;            /* 62 */
    char filler_2[8];
    char price_unit[7];      /* 78; blank: the stocking unit */
    char filler_3[3];
    char vat_inclusive[2];   /* 88 */
    char filler_4[8];
    char valid_from[10];     /* 98, date text */
    char valid_to[10];       /* 108 */
    char price_basis[2];     /* 118 */
} SpecialPriceRec;

/* A row of "podscnt.m" or "opdscnt.m" (165 bytes). */
typedef struct DiscountRec {
    char key[18];            /* "%-4.4s/%-8.8s/%-3.3s" */
    char disc_type[2];       /* 18 */
    char filler_1[22];
    double threshold[PR_BREAKS];   /* 42 */
    double value[PR_BREAKS];       /* 98; a percentage is negative for a reduction */
    char disc_unit[7];       /* 154; blank: the stocking unit */
    char filler_2[2];
    char vat_inclusive[2];   /* 163, used by type "3" */
} DiscountRec;

/* A row of "opprddsc.m" (170 bytes): percentages on quantity breaks. */
typedef struct HierDiscountRec {
    char key[28];            /* "%4.4s%20.20s%3.3s" */
    char disc_type[2];       /* 28 */
    char filler_1[21];
    char disc_unit[7];       /* 51 */
    double threshold[PR_BREAKS];   /* 58 */
    double percent[PR_BREAKS];     /* 114 */
} HierDiscountRec;

/* A row of "cevatmat.m" (56 bytes): product class, partner class, code. */
typedef struct VatMatrixRec {
    char key[21];
    char filler_1[31];
    char vat_code[4];        /* 52 */
} VatMatrixRec;
#pragma pack(pop)

/* A discount row's breaks as aligned copies: the rows are packed, their
 * amounts at any address. Outside the packed layouts, so that its arrays
 * are aligned for the double pointers they are handed on as. */
typedef struct PriceBreaks {
    double threshold[PR_BREAKS], value[PR_BREAKS];
} PriceBreaks;
PriceBreaks DiscountBreaks(const DiscountRec *rec);
PriceBreaks HierDiscountBreaks(const HierDiscountRec *rec);

/* What the calculation hands to the trace page. */
typedef struct PriceTraceRec {
    char disc_type[2];
    char list_used[4];
    double free_qty;
    char tag[6];             /* "b" + line number: one page sums several lines */
    double disc_factor;
    char disc_op[2];
    double gross_value;      /* order pages */
    double nett_value;
    int value_decs;
} PriceTraceRec;

/* The applied discount, kept for the order-entry display. */
typedef struct DiscountDisplayState {
    int rows_in_use;
    int form_open;
    int roll_start;
    int rows_shown;
    int upper_row, lower_row;
    char disc_type;
    int flags;
    int qty_decs;
    double disc_factor;
    char disc_op[2];
    char type_desc[61];
    char disc_unit[7];
    char value_heading[61];
    char break_heading[61];
    char threshold_text[PR_BREAKS][21];
    char value_text[PR_BREAKS][21];
    double threshold[PR_BREAKS];
} DiscountDisplayState;

/* Discount flags word. */
enum {
    DISC_PREVIOUS_QTY = 1,
    DISC_BY_VALUE = 2,
    DISC_BY_STOCK_QTY = 4,
    DISC_BY_UNIT_QTY = 8
};

/* ---- price calculation ---- */
/* A read of the price tables failed with status (other than a missing row):
 * the calculation under way ends with -1 and that status in the status word. */
void NotePriceReadFailure(int status);
/* 0 no special price, 2 special price before the discounts, 4 after them,
 * -1 failed (unit conversion or read error; the line's fields are restored). */
int  CalculatePrice(int trace, const char *order_ref, int line_no, double free_qty,
                    PriceRequest *req, const char *trace_tag);
void RestatePriceBases(const char *price_unit, const char *stock_unit, double *list_su,
                       double *net_su, double *disc_su, double list_pu, double net_pu,
                       double disc_pu, double *list_lu, double *net_lu, double *disc_lu,
                       int decimals, double line_factor, const char *line_op,
                       double price_factor, const char *price_op, const char *disc_kind);
void RestatePoLinePrices(PodetRec *line, const char *stock_unit, int decimals);

/* ---- price requests ---- */

/* ---- special prices and discount tables ---- */
int  FindSpecialPrice(int purchase, const char *price_list, const char *product,
                      const char *partner, SpecialPriceRec *rec, int handle, char *legal);
int  FindDatedSpecialPrice(int purchase, const char *price_list, const char *product,
                           const char *partner, SpecialPriceRec *rec, int handle, int date,
                           char *legal);
int  ReadDiscountRecord(const char *partner_cat, const char *product_cat, const char *price_list,
                        int handle, DiscountRec *rec);
int  IsProductOnSalesList(const char *price_list, const char *product);
int  CheckPriceList(int handle, int purchase, const char *price_list, const char *partner,
                    int mandatory, int messages);
int  CheckProductOnList(int purchase, const char *price_list, const char *product,
                        const char *partner, int handle, const char *date);
int  SpecialPriceExists(int purchase, const char *price_list, const char *alt_list,
                        const char *product, const char *partner, int handle, int date,
                        int partner_only);
/* Index of the last row in use whose threshold is not above value; -1 none. */
int  ApplicableBreakRow(const double *threshold, const double *value, double compare);
int  BreakRowsInUse(const double *threshold, const double *value);
/* Figure i of a break row's figures: read byte-wise, as a packed row may hold
 * them at any address. */
double BreakFigure(const double *figures, int i);
double ChooseBreakQuantity(PriceRequest *req, double *stock_qty, int *flags);
int  ApplyDiscountRecord(PriceRequest *req, const DiscountRec *rec, double *discount,
                         double *net, double *factor, char *oper, int *flags,
                         double entry_discount);
int  ApplyHierarchyDiscount(PriceRequest *req, const HierDiscountRec *rec, double *discount,
                            double *net, double *factor, char *oper, int *flags,
                            double entry_discount);
void RecordDiscountDisplay(const DiscountRec *rec, int flags, double factor, const char *oper,
                           int qty_decs, int value_decs);
DiscountDisplayState *GetDiscountDisplayState(void);

/* ---- hierarchy pricing and the discount display ---- */
/* The break rows of a discount into the display, with its type's description,
 * unit and headings: thresholds, and values as prices at price_decs when
 * prices is set, else as the stored percentage or amount negated. */
void FillDiscountDisplayRows(DiscountDisplayState *s, char type, const double *threshold,
                             const double *value, int prices, int price_decs, const char *disc_unit,
                             const char *value_heading, const char *break_heading);
/* The five amounts of the order-entry caller: previous quantity, previous
 * quantity in stock units, quantity, quantity in stock units, list price per
 * line unit. */
typedef struct DiscountAmounts {
    double prev_qty, prev_qty_stock, qty, qty_stock, list_lu;
} DiscountAmounts;
/* Opens the form "discounts" when something is recorded and gives the value
 * the breaks are compared with: 1, or 0 (form closed) when nothing is recorded. */
int  PrepareDiscountDisplay(const DiscountAmounts *amounts, double *compare);
/* Shows the breaks with the applicable one marked; with wait set, waits for
 * F1 or F9. 0 when nothing is recorded, else -1. */
int  DisplayDiscountBreaks(const DiscountAmounts *amounts, int wait);
int  ShowLineDiscounts(const DiscountAmounts *amounts);
void RecordHierarchyDiscountDisplay(const HierDiscountRec *rec, int flags, double factor,
                                    const char *oper, int qty_decs);
void ClearDiscountDisplay(void);
void HierarchyDiscountKey(char *key, const char *category, const char *product,
                          const char *price_list);
void SplitHierarchyDiscountKey(const char *key, char *category, char *product, char *price_list);
/* The price lists 1 to 4 and discount categories 1 to 4 are searched in turn. */
void FindHierarchyPriceAndDiscount(const char *customer, const char *product, int service,
                                   const char *product_cat, const char *const lists[4],
                                   const char *const categories[4], HierDiscountRec *hier,
                                   DiscountRec *disc, double *price, double *percentage,
                                   double default_price, SpecialPriceRec *special,
                                   char *special_ext, char *message);
int  FindHierarchySpecialPrice(const char *price_list, const char *customer, const char *product,
                               int service, SpecialPriceRec *rec, char *ext, char *message);
int  FindHierarchyDiscount(const char *price_list, const char *category, const char *product,
                           const char *product_cat, HierDiscountRec *hier, DiscountRec *disc);
int  ReadCurrentSpecialPrice(const char *key, SpecialPriceRec *rec, char *ext);
void CustomerHierarchyLists(const char *customer, char *list1, char *list2, char *list3,
                            char *list4, char *cat1, char *cat2, char *cat3, char *cat4);
double CustomerDefaultDiscount(const char *customer);
/* -1 when every non-blank list is on file in the order's currency (blank:
 * the base currency); else 0 with a pop-up and the list's field number. */
int  CheckCustomerPriceLists(char *const lists[4], const char *order_currency, int *field);
/* The entry screen of the four lists (4 bytes each) and categories (5 bytes
 * each): F2 chooses a list, F9 accepts once the lists check, F1 leaves. */
void EditCustomerPriceLists(char *const lists[4], char *const categories[4], const char *order_currency);

/* What the price code takes from a customer: its lists and categories with
 * their extension columns, parents, default discount and location. */
typedef struct CustomerPricing {
    char price_list[4][4];
    char discount_cat[4][5];
    char parent[2][9];
    char default_discount[9];
    char location[12];
} CustomerPricing;
/* -1 read, 0 not on file. The reader is the sales ledger's; a harness may put
 * another in (NULL restores the default). Answers the previous reader. */
typedef int (*CustomerPricingReaderFn)(const char *customer, CustomerPricing *out);
CustomerPricingReaderFn SetCustomerPricingReader(CustomerPricingReaderFn reader);
int  ReadCustomerPricing(const char *customer, CustomerPricing *out);

/* ---- VAT matrix ---- */
/* -1 set, 0 not, 1 read failure. */
int  VatMatrixTry(char *vat_code, const char *first_class, const char *second_class,
                  const char *default_code, int attempt);

/* ---- trace page ---- */
void WriteLineTracePage(const PriceRequest *req, PriceTraceRec *trace,
                        const SpecialPriceRec *special, const DiscountRec *disc,
                        const char *order_ref, int line_no);
void WriteOrderTracePage(const char *order_ref, const DiscountRec *disc, double gross,
                         double nett, int value_decs);
void RemoveTracePage(const char *order_ref, int line_no);
/* out: at least TRACE_NAME_SIZE bytes. */
#define TRACE_NAME_SIZE 80
void TracePageName(const char *order_ref, int line_no, char *out);
int  IsQuantityBreakType(const PriceTraceRec *trace);
int  IsPercentType(const PriceTraceRec *trace);
int  IsUsedType(const PriceTraceRec *trace);
/* The pieces of a page. */
void TracePageHeader(FILE *f);
void TracePageFooter(FILE *f);
void TracePriceRows(const PriceRequest *req, const PriceTraceRec *trace, FILE *f,
                    double list_total, double sale_total);
void TraceValidityRow(const SpecialPriceRec *special, FILE *f);
void TraceQuantityRows(const PriceRequest *req, const PriceTraceRec *trace, FILE *f,
                       double quantity);
void TraceLineTypeRow(const PriceRequest *req, const PriceTraceRec *trace, FILE *f);
void TraceNoDiscountRows(const PriceTraceRec *trace, FILE *f, int flag);
void TraceOrderTotalRows(const PriceTraceRec *trace, FILE *f);
void TraceDiscountTable(const PriceRequest *req, const PriceTraceRec *trace,
                        const SpecialPriceRec *special, const DiscountRec *disc, FILE *f);
/* Run state of the line writer back to its start (test harnesses). */
void ResetTracePageState(void);

/* ---- price requests of requisition and sales lines ---- */
struct PoreqdRec;
struct OpdetRec;
struct OpheadRec;

/* What every filler sets: lookup on, no repricing, the special-price and
 * discount tables of the kind, and (with DA0194) the quantity key and the
 * VAT warning. */
void PriceRequestCommon(PriceRequest *req, int purchase, int qty_key, int warn_vat);
/* The caller's settings every filler copies as given (price_date a day number). */
void PriceRequestSettings(PriceRequest *req, int price_date, int value_decs, int qty_decs,
                          int partner_only, int multi_units, int keep_price_unit);
/* Blank texts a request points at where its caller has none: the legal
 * extension, price lists 3 and 4, discount categories 2 to 4. They must
 * outlive the request. */
typedef struct PriceRequestBlanks {
    char legal[3];
    char list3[4], list4[4];
    char cat2[5], cat3[5], cat4[5];
} PriceRequestBlanks;
void PriceRequestPointAtBlanks(PriceRequest *req, PriceRequestBlanks *blanks);
/* What a request points at in its line or its caller's work fields, by group;
 * the product is checked as well as priced. */
typedef struct PriceLinePartner {
    char *price_list, *alt_list, *partner_cat, *partner;
} PriceLinePartner;
typedef struct PriceLineProduct {
    char *product, *disc_kind, *vat_inclusive, *product_cat, *line_type;
} PriceLineProduct;
typedef struct PriceLineUnits {
    char *stock_unit, *line_unit, *price_unit, *line_unit_op;
    double line_unit_factor;
    char *price_unit_op;
    double *price_unit_factor;
} PriceLineUnits;
/* List price, net price and discount in one unit. */
typedef struct PriceLinePrices {
    double *list, *net, *disc;
} PriceLinePrices;
typedef struct PriceLinePriceSet {
    PriceLinePrices price_unit, line_unit, stock_unit;
} PriceLinePriceSet;
/* The same nine prices held by value. A line's own fields are packed and
 * misaligned: what works on them takes these copies and stores them back by
 * name. */
typedef struct PriceLineAmounts {
    double list, net, disc;
} PriceLineAmounts;
typedef struct PriceLineValues {
    PriceLineAmounts price_unit, line_unit, stock_unit;
} PriceLineValues;
/* Pointers at the copies, for what takes prices by pointer. */
PriceLinePriceSet PriceLinePointAt(PriceLineValues *values);
/* RestatePriceBases over prices held by value: the price-unit prices give
 * the line- and stock-unit ones. */
void RestateLineValues(const char *stock_unit, const char *price_unit, PriceLineValues *prices,
                       double line_factor, const char *line_op, double price_factor,
                       const char *price_op, const char *disc_kind, int decimals);
/* Points the request at all of them and at the stock record, then at blanks
 * for the extra lists and categories (PriceRequestPointAtBlanks). */
void PriceRequestPointAtLine(PriceRequest *req, PriceLinePartner partner, PriceLineProduct product,
                             PriceLineUnits units, PriceLinePriceSet prices, StockRec *stock,
                             PriceRequestBlanks *blanks);
/* RestatePriceBases over a line's units and prices as a request points at
 * them (units.stock_unit is not read: stock_unit is given). */
void RestateLinePrices(const char *stock_unit, PriceLineUnits units, PriceLinePriceSet prices,
                       const char *disc_kind, int decimals);
/* Where a purchase-order line and a sales-order line keep their units and
 * their prices in the three units (stock_unit may be null): for a price
 * request, which reads and writes them through aligned copies only. */
PriceLineUnits PoLineUnits(PodetRec *line, char *stock_unit);
PriceLinePriceSet PoLinePrices(PodetRec *line);
struct OpdetRec;
PriceLineUnits SalesLineUnits(struct OpdetRec *line, char *stock_unit);
PriceLinePriceSet SalesLinePrices(struct OpdetRec *line);
/* The lines' prices by value, and stored back. */
PriceLineValues PoLinePriceValues(const PodetRec *line);
void PoLineStorePrices(PodetRec *line, const PriceLineValues *values);
PriceLineValues SalesLinePriceValues(const struct OpdetRec *line);
void SalesLineStorePrices(struct OpdetRec *line, const PriceLineValues *values);
/* A sales-order line. account_choice 'G', 'I' or 'S' prices for the
 * header's document account of that letter (blank: the customer);
 * customer: the customer's lists and categories (DA1456), or null;
 * legal_ext: the line's legal-paper field (LEGALPAPER "INDIA"), or null. */
void PriceRequestFromSales(struct OpdetRec *line, struct OpheadRec *head, PriceRequest *req,
                           double qty_stock, double qty, int value_decs, int qty_decs,
                           int partner_only, const char *price_date, int multi_units,
                           int keep_price_unit, const char *stock_unit, char *alt_list,
                           char account_choice, double orig_qty, StockRec *stock, int qty_key,
                           int warn_vat, char *legal_ext, CustomerPricing *customer);
/* The same for a line priced without a previous quantity: orig quantities 0,
 * quantity key 0, and for 'S' a blank account falls back to the 'I' one. */
void PriceRequestFromSalesB(struct OpdetRec *line, struct OpheadRec *head, PriceRequest *req,
                            double qty_stock, double qty, int value_decs, int qty_decs,
                            int partner_only, const char *price_date, int multi_units,
                            int keep_price_unit, const char *stock_unit, char *alt_list,
                            char account_choice, StockRec *stock, int warn_vat, char *legal_ext,
                            CustomerPricing *customer);
/* The nine prices of a sales line restated from its price-unit basis. */
void RestateSalesLinePrices(struct OpdetRec *line, const char *stock_unit, int decimals);

#ifdef __cplusplus
}
#endif
#endif

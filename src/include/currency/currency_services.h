/* Services of the currency library: what the libraries below it call.
 * Currency conversion and the exchange rate of a period, currency decimals
 * and handles, quantities between units, and the price calculation of an
 * order line.
 * A library below this one calls it only through this header; the rest of
 * the library is in its own headers, which include this one. */
#ifndef CURRENCY_SERVICES_H
#define CURRENCY_SERVICES_H

#include "porecs.h"
#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
/* A prepared conversion of source into target, one leg or two (through the
 * cross currency): x becomes (x op1 rate1) op2 rate2. */
typedef struct CurrConversion {
    char target_currency[4];
    int target_decimals;
    char source_currency[4];
    int source_decimals;
    double exchange_rate1;          /* 0 is read as 1 */
    char operator1[2];              /* "*" or "/" */
    double exchange_rate2;          /* 0: one leg */
    char operator2[2];
    char failure_text[79];          /* message of the last failed preparation */
    char cross_currency[4];
    int significant_digits1;        /* 0: no rule */
    char fixed_indicator1[2];
    char sub_denomination1[2];
    int significant_digits2;
    char fixed_indicator2[2];
    char sub_denomination2[2];
} CurrConversion;

/* The exchange rate of one currency against the base currency. */
typedef struct PeriodRateRec {
    char currency[4];
    char description[32];
    char value_format[20];
    char value_picture[20];
    char oper[2];                   /* amount oper rate gives the base amount */
    char frequency[2];
    double rate;
    int decimals;
    char cheque_language[4];
} PeriodRateRec;
#pragma pack(pop)

/* ---- conversion (currency.h) ---- */
/* The shared records. */
CurrConversion *CurrSharedConversion(void);
PeriodRateRec *CurrPeriodRate(void);
double CurrConvert(double amount, CurrConversion *conv, int mode);
double CurrConvertBack(double amount, const CurrConversion *conv, int mode);
double CurrEffectiveRate(const CurrConversion *conv);
const char *CurrEffectiveOperator(const CurrConversion *conv);

/* Preparation: 0, or the failure reason 1..15. */
int CurrPrepare(const char *target, const char *source, const char *type, const char *year,
                const char *period, const char *date, const char *company, int report, int log);
int CurrPrepareWithRates(const char *target, const char *source, double rate1, const char *op1,
                         double rate2, const char *op2, const char *date, const char *company,
                         int report, int log);

/* Currencies. */
int  CurrDecimals(const char *code);
/* Decimals of a currency read through a handle of "cencur.m": LOCALDEC for a
 * blank currency or one not on file; under the newer currency tables
 * CurrDecimals. */
int  CeCurrencyDecimals(int handle, const char *code);
int  IsCurrencyTypeCached(const char *type);

/* ---- exchange rate of a period ---- */
/* PLYEAR, PLCURRTYPE, BASECURR and PLPERIOD of an open "sysdir.m", each
 * trimmed (empty when missing) into a text of PL_KEY_SIZE bytes. */
#define PL_KEY_SIZE 32
void PlYearCurrencyPeriod(int sysdir, char *year, char *type, char *base, char *period);
/* 0 found; -2 found only by looking back (frequency other than "S"); -1 none;
 * -3 an argument is blank. The rate is in CurrPeriodRate(): a stored 0 reads
 * as 1; after -1 the rate field keeps what the last lookup left there. */
int CeRateForPeriod(const char *base, const char *year, const char *currency, const char *type,
                    const char *period, const char *date, const char *company);

/* ---- currency records (cerecords.h) ---- */
/* mode 1 open (value: open mode), 2 close, 4 set (value: handle); the handle. */
enum { CE_HANDLE_OPEN = 1, CE_HANDLE_CLOSE = 2, CE_HANDLE_SET = 4 };
int  CeCurrencyHandle(int mode, int value);
int  CompanyCurrencyDecimals(const char *company, const char *code);

/* ---- units of measure (pcunits.h) ---- */
double ToStockUnit(double value, int decimals, double factor, const char *oper);
double FromStockUnit(double value, int decimals, double factor, const char *oper);
/* Unit texts are at least 7 bytes; operator texts 2; decimal-places texts 2. */
int  ConvertUnitQty(const char *product, char *from_unit, const char *default_unit, const char *to_unit,
                    double *factor, char *oper, double fallback_factor, const char *fallback_oper,
                    const StockRec *stock, int unit_use, int flags);
void StockUnitCode(char *unit, const StockRec *stock, int unit_use);
int  UnitDecimalPlaces(int multiple_units, const char *unit, char *decimals_text, const char *override_text,
                       int default_decimals);

/* ---- price calculation (prices.h) ---- */
/* One order line described to the price calculation. Pointer fields point into
 * the caller's records; the calculation reads and writes them there. */
typedef struct PriceRequest {
    double qty_stock;
    double qty;              /* discounts are searched only when above 0 */
    double orig_qty;         /* previous quantity; negative forces its absolute value */
    double orig_qty_stock;
    int price_date;          /* day number */
    int list_handle;         /* polist.m / oplist.m */
    int disc_handle;         /* podscnt.m / opdscnt.m */
    int purchase;            /* 1 purchase, 0 sales */
    char *alt_list;
    int value_decs;
    int qty_decs;
    int partner_only;
    int multi_units;
    int keep_price_unit;
    char *price_list;
    char *partner_cat;
    char *partner;
    char *check_product;
    char *disc_kind;         /* "Y" amount per unit, blank a percentage */
    char *vat_inclusive;
    char *product;
    char *product_cat;
    char *stock_unit;
    char *line_unit;
    char *price_unit;        /* in and out */
    char *line_unit_op;
    double line_unit_factor;
    char *price_unit_op;     /* in and out */
    double *price_unit_factor;
    double *net_pu, *list_pu, *disc_pu;
    double *net_lu, *list_lu, *disc_lu;
    double *net_su, *list_su, *disc_su;
    int spare_flag;
    int lookup;              /* 0: no special price is looked up */
    char *line_type;         /* "S" service, "P" product */
    StockRec *stock_rec;
    int qty_key;             /* answers the quantity question; 0 asks */
    int warn_vat;
    int reprice;
    char *legal_ext;
    int orig_chosen;
    char *list3, *list4;
    char *cat2, *cat3, *cat4;
} PriceRequest;

int  PriceFromRequest(PriceRequest *req);
void StockCostByType(const char *cost_type, const char *fallback_type, double *cost,
                     const StockRec *stock);
/* The purchase-order line, its header, the supplier's price list and the
 * stock record; partner_only, multi_units and keep_price_unit as the line
 * builder's settings say. */
void PriceRequestFromLineB(PodetRec *line, PoheadRec *head, PriceRequest *req, int value_decs,
                           int qty_decs, int partner_only, int multi_units, int keep_price_unit,
                           const char *stock_unit, const char *price_list, StockRec *stock,
                           int warn_vat);
/* A priced-product record of the caller: its product, supplier, price (the
 * stock-unit list price points at it) and price date. */
void PriceRequestFromLineC(PriceRequest *req, const char *product, const char *supplier,
                           double *price, const char *price_date, const char *price_list,
                           const char *unit, int value_decs, int qty_decs, int keep_price_unit,
                           StockRec *stock);
/* 2..5: one more than the try that set the code; -1 when a matrix read
 * failed (code unchanged, failure in the status word and the run log). */
int  VatMatrixLookup(char *vat_code, const char *first_class, const char *second_class,
                     const char *default_code);
/* A requisition line; supplier, price_list, partner_cat and alt_list are the
 * requisition header's fields (and the supplier's second list), pointed at. */
void PriceRequestFromLineA(struct PoreqdRec *line, char *supplier, char *price_list,
                           char *partner_cat, char *alt_list, PriceRequest *req, int value_decs,
                           int qty_decs, int partner_only, int multi_units, int keep_price_unit,
                           StockRec *stock);

#ifdef __cplusplus
}
#endif
#endif

/* Taxes, margin and costs of sales-order lines: the VAT and second tax of a
 * line (with the fiscal-document state tax and the excise where the company
 * uses them), the tax held in a value, the margin, the order total, the
 * stock unit cost by cost type and packs for a quantity. Amounts are rounded
 * to the decimals passed; the order-line tax amounts then to the company's
 * minimum unit. */
#ifndef ORDERTAX_H
#define ORDERTAX_H

#include "oprecs.h"
#include "strecs.h"
#include "vatrecs.h"
#include "xstructs.h"
#include "coreuprecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The VAT rate and amount, second tax rate and amount and the net value of
 * an order line for a value; under fiscal documents also the state-tax
 * amounts of its fiscal line record. item: the line's extension fields
 * (excise, number in pack). Nothing is done when the tax runtime computes
 * line taxes (DA0263). */
void   LegalPaperLineTaxes(double value, OpdetRec *line, int decimals, OpdetlRec *fiscal_line,
                           const OpheadlRec *fiscal_header, const OpdetX *item);

/* Another document's line, by the places of its fields. */
typedef struct DocTaxLine {
    double *quantity;
    double *net_value;
    const char *vat_inclusive;   /* 'Y': prices include tax */
    double *vat_amount;
    double *vat_rate;
    double *price_1;             /* gross basis when the quantity is not 0 */
    double *price_2;             /* gross basis otherwise */
    double *multiplier;
    const char *vat_code;
    const char *second_code;     /* blank: no second tax */
    double *second_amount;
    double *second_rate;
    /* fiscal-document fields */
    const char *situation;       /* "1" taxed; any other: no VAT */
    double *state_amount;
    double *substitution_amount;
    double state_rate;
    double substitution_rate;
    const char *add_to_base;
    const char *warehouse;
    const char *product;
    double amount;
    LpLastValues last;
} DocTaxLine;

void   LegalPaperDocLineTaxes(double value, DocTaxLine *line, int decimals, LineExcise *excise);
/* The tax (VAT and second tax) contained in or added to a value. */
double OrderLineTaxOfValue(double value, const OpdetRec *line, int decimals, const OpdetX *item);
double DocLineTaxOfValue(double value, const DocTaxLine *line, int decimals);
/* The line's margin percentage, rounded to 5 decimals, held in -99..100. */
void   OrderLineMargin(OpdetRec *line, int decimals, const OpdetlRec *fiscal_line, const OpdetX *item);
/* Sum of the net values of the order's lines on the handle of "opdet.m",
 * comment and back-to-back lines left out. */
double OrderTotalValue(const char *order, int handle);
double ZeroIfBackToBackLine(const OpdetRec *line, double value);
/* The unit cost of the item for the cost type (system key STCOSTTYPE);
 * components: letters L M O S of the cost parts to add, blank for the whole. */
double StockUnitCost(const StockRec *stock, const char *components, const OpdetX *item);
/* Packs for a quantity, whole packs up; 0 for a back-to-back line. */
double UnitsForQuantity(const OpdetRec *line, const OpdetX *item, double quantity, const OpdetlRec *fiscal_line);
/* The excise of value into excise->amount at excise->rate. */
void   ExciseOnValue(LineExcise *excise, double value, int decimals);

#ifdef __cplusplus
}
#endif
#endif

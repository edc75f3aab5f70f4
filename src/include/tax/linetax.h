/* The value of a sales-order line for a new quantity and its tax, by the one
 * tax calculation the company uses: the order-tax calculation (switch
 * DA0263), sales tax on a tax basis (DA0418), or VAT with the fiscal
 * documents' state tax, the excise first under the "INDIA" rules. */
#ifndef LINETAX_H
#define LINETAX_H

#include "oprecs.h"
#include "vatrecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The excise of value at the line's own rate, stored in the line's excise
 * amount; an exempt flag 'Y' in either case stores 0. */
void CeExciseLineAmount(OpdetX *item, double value, int decimals);

/* Tax modes of the order-tax calculation. */
enum { ORDER_TAX_STANDARD = 1, ORDER_TAX_TYPE_7_8 = 2, ORDER_TAX_CREDIT = 3 };

/* The mode for an order: 1, except for header types '7' and '8': 3 for an
 * order number beginning "CN" (a credit), else 2. */
int OrderTaxMode(const OpheadRec *header);

/* The order-tax calculation: the VAT rate of the line's code and the VAT of
 * its net value (taken out of it when the line is tax-inclusive, the net
 * value then reduced by it), and the second tax of its second code on the
 * same base; in mode 3 the amounts are negative. work (260 bytes) brings the
 * decimals as text ("2" when blank) and takes back a line of the rates and
 * amounts for a log. Answers 1, or 0 without changing the line when a code
 * is not on file. header_code (the header's price list) is not used. */
int CalculateOrderTax(const OpheadRec *header, const OpheadX *header_x, OpdetRec *line, OpdetX *item, char *work,
                      int mode, const char *header_code);

/* Net value = round(quantity x price, decimals) (the price first rounded
 * with OPCURECDEC "YES"), to the order currency's minimum unit, stored in
 * *net_value; then the line's tax. The header is read with its extension
 * rows when DA0263 is on; otherwise it stays zero. */
void OpCalcLineValueAndTax(double *net_value, double quantity, double price, OpdetRec *line, int decimals,
                           OpdetlRec *fiscal_line, OpheadlRec *fiscal_header, OpdetX *item);
/* The same with a header the caller holds. */
void OpCalcLineValueAndTaxWith(double *net_value, double quantity, double price, OpdetRec *line, int decimals,
                               OpdetlRec *fiscal_line, OpheadlRec *fiscal_header, OpdetX *item,
                               const OpheadRec *header, const OpheadX *header_x);

#ifdef __cplusplus
}
#endif
#endif

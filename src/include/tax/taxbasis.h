/* Sales tax on a tax basis: an order line is taxed on a value derived from
 * the basis of its stock item (the line's sale value 'S', its cost value 'C'
 * or the item's own value 'W', each raised or lowered by a percentage).
 * The basis of an item ("stockaus.m"), the tax registration of an order
 * ("ophdaus.m") and the taxable value of a line ("opdtaus.m") are each held
 * in a one-record cache; the sales-tax rows of posted lines go to
 * "opsatax.m". */
#ifndef TAXBASIS_H
#define TAXBASIS_H

#include "oprecs.h"
#include "vatrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Modes of the cached record access. */
enum {
    AUS_READ = 0,      /* read only */
    AUS_SET = 1,       /* set the cached field to the value */
    AUS_FIELD = 2,     /* declare the field on the current form */
    AUS_ADD = 3,       /* insert the cached record when none is stored yet */
    AUS_STORE = 4,     /* rewrite the stored record, or insert it */
    AUS_ERASE = 5      /* erase the stored record */
};

/* The basis text of a stock item (warehouse and product joined). */
const char *AusStockTaxBasis(const char *stock_key, int mode, const char *value, int field);
/* The tax registration number of an order; field_name names its form field. */
const char *AusOrderHeaderTax(const char *order, int mode, const char *value, int field,
                              const char *field_name);
/* The taxable value of an order line (its key: order number and line). */
double AusLineTaxable(const char *line_key, int mode, double value);

/* A basis parsed: its letter (blank for none) and uplift percentage. */
typedef struct TaxBasis {
    char letter;
    double uplift;
} TaxBasis;

/* -1 when text is a valid basis (a letter S, C or W, then nothing or a sign
 * and digits, blanks only at the end; a blank text is no basis), else 0. */
int AusParseTaxBasis(TaxBasis *basis, const char *text);
int AusValidateTaxBasis(const char *text);

/* 1 sale value, 2 cost value, 3 the item's value, 0 none (no stock module,
 * no warehouse, no stock item or an invalid basis). */
int    AusStockBasisKind(const OpdetRec *line, TaxBasis *basis, const OpheadRec *header);
double AusTaxableValue(const OpheadRec *header, const OpdetRec *line, double quantity);
/* The line's tax on its basis for the quantity; stores the rate, the tax,
 * the taxable value and the net value (value less the tax when the line is
 * tax-inclusive). Answers the tax. */
double AusLineTax(double value, OpdetRec *line, int decimals, const OpheadRec *header, double quantity);
/* The tax of one unit of the line on its basis; value is not used. */
double AusTaxOnBasis(double value, const OpdetRec *line, int decimals, const OpheadRec *header);

/* Shows the prompts and declares the header's tax type, sale type and
 * registration number as the next entry fields of the form (numbers from
 * *counter on); their numbers are returned. */
void AusTaxScreenFields(const char *form, OpheadRec *header, int *counter, int *tax_type_field,
                        int *sale_type_field, int *registration_field);
/* -1 when the sale type (upper-cased here), tax type and registration number
 * go together, else 0 with *field the one to go back to. Exempt ('E') and
 * registered ('Q') tax types ask whether a hard copy is at hand; without one
 * the tax type and registration number are cleared. */
int AusValidateTaxFields(OpheadRec *header, int *field, int sale_type_field, int tax_type_field,
                         int registration_field);
/* A line's tax, rates, gross value and taxable value on the form; the first
 * only when show is set. */
void AusShowLineTax(const OpdetRec *line, int show, int decimals, const char *form);
void AusPutTaxFields(const OpdetRec *line, int decimals, const char *form);

/* The posted line a sales-tax row is written from (the posting code's
 * record, 74 bytes): its texts, the reference that keys the row and its two
 * amounts. */
#pragma pack(push, 1)
typedef struct AusPostedLine {
    char text_0[10];       /* text 9 */
    char text_10[4];       /* text 3 */
    char text_14[21];      /* text 20 */
    char spare;
    char reference[12];    /* text 11 */
    char text_48[10];      /* text 9 */
    double amount;
    double line_amount;
} AusPostedLine;
#pragma pack(pop)

/* Appends the sales-tax row of a posted order line ("opsatax.m"; nothing
 * for back-to-back lines), then marks the sales-tax report as not printed.
 * -1 written (or nothing to write), 0 when the insert failed (status word). */
int AusWriteSalesTaxRow(const AusPostedLine *posted, const OpheadRec *header, const OpdetRec *line);
/* Once per run: OPSTAXPRT becomes "NO", the key made when missing. */
void AusResetTaxPrinted(void);

/* Keeps a copy of the header when one is given; answers the copy (zeroed
 * before the first). */
const OpheadRec *AusCachedOrderHeader(const OpheadRec *header);

/* Forgets the caches (a new run). */
void AusResetCaches(void);

#ifdef __cplusplus
}
#endif
#endif

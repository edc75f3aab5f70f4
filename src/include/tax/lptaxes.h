/* The taxes of statutory fiscal documents: the tax situation of a line from
 * its three sources (state, operation, item), the fiscal totals of a sales
 * order, the freight and insurance charge codes, the change test of a
 * line's tax keys, and the order's second document moved in front for
 * printing and back. */
#ifndef LPTAXES_H
#define LPTAXES_H

#include "vatrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Six slots of a flag and an exemption text: IPI of the state, the
 * operation and the item (0..2), then ICMS of the same (3..5). */
enum { LP_IPI_STATE, LP_IPI_OPERATION, LP_IPI_ITEM, LP_ICMS_STATE, LP_ICMS_OPERATION, LP_ICMS_ITEM };
typedef struct LpTaxSlot {
    char flag[2];
    char exemption[7];
} LpTaxSlot;
typedef struct LpTaxBlock {
    LpTaxSlot slot[6];
} LpTaxBlock;

/* The resolved situation: object "1" state, "2" operation, "3" item; tax
 * type "1" to "4"; the winning source's exemption text. */
typedef struct LpTaxSituation {
    char ipi_object[2];
    char ipi_type[2];
    char ipi_exemption[7];
    char icms_object[2];
    char icms_type[2];
    char icms_exemption[7];
} LpTaxSituation;

enum { LP_TAX_IPI = 1, LP_TAX_ICMS = 2 };

/* The IPI (tax 1) or ICMS (tax 2) situation of a tax-operation code; -1
 * found; 0 with a blank flag and the pop-up "invalid_tax_op" otherwise. */
int LpTaxOpFlag(const char *code, char *flag, int tax);
/* -1 when both taxes resolve; ICMS is written even when IPI fails. */
int LpResolveTaxSituation(const LpTaxBlock *block, LpTaxSituation *result);
/* codes: IPI state, operation, item, then ICMS state, operation, item (each
 * 4 bytes). -1 on success, 0 when a code is missing or the block does not
 * resolve. */
int LpTaxDetailsFromCodes(const char codes[6][4], LpTaxSituation *result);
/* The block from the operation's codes, the state's ("cestate.m") and the
 * item's (its "stockl.m" row, or for a service line 'S' its "poservl.m"
 * row, blank when it has none); resolved. -1 on success. */
int LpDetermineTaxDetails(const char *op_icms_code, const char *op_ipi_code, LpTaxBlock *block,
                          LpTaxSituation *result, const char *state, char line_type, const char *warehouse,
                          const char *item);

/* When flag is "1": the rate of the VAT code into *rate and
 * round(value x rate / 100, decimals); otherwise 0. */
double LpVatOnValue(int decimals, double value, const char *vat_code, double *rate, const char *flag);

/* The last tax keys of a line: four one-character texts, one more, and two
 * amounts. */
typedef struct LpTaxKeys {
    char key[4][2];
    char extra[2];
    double amount_1;
    double amount_2;
} LpTaxKeys;
/* -1 when anything differs from last (amounts compared to 6 decimals), then
 * last holds the new values; 0 otherwise. */
int LpTaxKeyChanged(const char *k1, const char *k2, const char *k3, const char *k4, const char *extra,
                    double amount_1, double amount_2, LpTaxKeys *last);

/* The gross-calculation flags with bits 8, 16 and 32 kept and bit 1, 2 or 4
 * set. */
int LpGrossFlagsChoose1(int flags);
int LpGrossFlagsChoose2(int flags);
int LpGrossFlagsChoose4(int flags);

/* A blank freight code (9 bytes) from system key LPFREIGHT, a blank
 * insurance code from LPINSURE. */
void LpDefaultFreightCodes(char *freight_code, char *insurance_code);

/* Fiscal totals of a sales order. */
enum { LP_TOT_FREIGHT, LP_TOT_INSURANCE, LP_TOT_OTHER, LP_TOT_STATE_TAX, LP_TOT_SECOND, LP_TOT_BASE,
       LP_TOT_LINE_TAX, LP_TOT_COUNT };
enum { LP_SEL_CHARGES, LP_SEL_STATE_TAX, LP_SEL_SECOND, LP_SEL_BASE, LP_SEL_LINE_TAX, LP_SEL_COUNT };
/* Adds the order's lines (on the caller's handle of "opdet.m") to the totals
 * that the selector asks for. freight_code and insurance_code (9 bytes)
 * are filled from the system keys when blank and charges are asked for. */
void LpOrderTaxTotals(double totals[LP_TOT_COUNT], const int selector[LP_SEL_COUNT], const char *order, int handle,
                      char *freight_code, char *insurance_code, int decimals);
/* The same over an order of the sales-order module (its lines on the
 * caller's handle of "sodet.m", their fiscal records of kind LP_SO_LINE); no
 * header is read, the base is always the value plus the second amount. */
void LpSoOrderTaxTotals(double totals[LP_TOT_COUNT], const int selector[LP_SEL_COUNT], const char *order, int handle,
                        char *freight_code, char *insurance_code, int decimals);
/* A charge line (blank warehouse) to the freight, insurance or other total
 * by its product. */
void LpAddChargeLine(const char *warehouse, const char *product, double value, double tax, double *freight,
                     double *insurance, double *other, const char *freight_code, const char *insurance_code,
                     int decimals);

/* The document fields of from into to: the second document's into the
 * first document's places, or (second_to_first 0) the first document's. */
void LpSecondDocumentFields(OpheadlRec *to, const OpheadlRec *from, int second_to_first);
/* The order's second document in its first document's places (saved: the
 * record as it was); -1 done, 0 when the order has no fiscal record. */
int  LpSecondDocumentToFront(const char *order, OpheadlRec *saved);
/* The first document's data back from saved. */
void LpRestoreFirstDocument(const char *order, const OpheadlRec *saved);

#ifdef __cplusplus
}
#endif
#endif

/* Use and excise classifications: the use and excise types of accounts and
 * items, the use codes, the matrices that name the use or excise code of an
 * item type dealt with an account type, their checks and lookups, and the
 * excise that applies to an order's discount. */
#ifndef USEEXCISE_H
#define USEEXCISE_H

#include "oprecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sides of a type: 'A' accounts (customers, suppliers), 'I' items. */
enum { CE_SIDE_ACCOUNT = 'A', CE_SIDE_ITEM = 'I' };

/* 1 when the row is on file, 0 when not (with the table's row pop-up when
 * show is set); a blank type or code answers -1 when blank_allowed, else 0
 * (with "file_row_key_blank" when show is set). */
int CeValidateUseType(char side, const char *type, int show, int blank_allowed);
int CeValidateExciseType(char side, const char *type, int show, int blank_allowed);
int CeValidateUseCode(const char *code, int show, int blank_allowed);
int CeValidateExciseCode(const char *code, int show, int blank_allowed);

/* The code of the matrix row of the item type and the account type into
 * code (11 / 4 bytes); 1 found, else 0 and code untouched. */
int CeUseCodeForTypes(char *code, const char *account_type, const char *item_type);
int CeExciseCodeForTypes(char *code, const char *account_type, const char *item_type);

/* Descriptions; empty for a blank or unknown code. Static buffers. */
const char *CeUseCodeDesc(const char *code);
const char *CeExciseCodeDesc(const char *code);
const char *CeNarrative019Desc(const char *code);

/* The compact excise block of other line kinds. */
typedef struct CompactExcise {
    char other[11];
    char code[4];
    char included[2];
    char exempt[2];
} CompactExcise;
double CeCompactExciseTaxAmount(double value, const CompactExcise *excise, int decimals);

/* The excise rate of discounts given to an account of the excise type: the
 * rate of the code that the matrix names for the item type of system key
 * OPDISCEXC and the account's type, 0 when any of these is missing or the
 * code is exempt for discounts. */
double OpDiscountExciseRate(const char *account_excise_type);
/* Adds the excise of the order's discount to its tax and total (nothing
 * with OPSPLITVAT "YES"). */
void   OpAddDiscountExcise(const OpheadRec *header, double *total, double *tax, int decimals,
                           const char *account_excise_type);

/* The smallest whole number not below value / divisor; 0 for divisor 0. */
double CeilDivide(double divisor, double value);

#ifdef __cplusplus
}
#endif
#endif

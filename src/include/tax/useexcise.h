/* Use and excise classifications: the use and excise types of accounts and
 * items, the use codes, the matrices that name the use or excise code of an
 * item type dealt with an account type, their checks and lookups, and the
 * excise that applies to an order's discount. */
#ifndef USEEXCISE_H
#define USEEXCISE_H

#include "oprecs.h"
#include "vatrecs.h"
#include "xstructs.h"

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
/* The same, the row copied into record when found. */
int CeReadExciseCodeChecked(const char *code, CeexcodRec *record, int show, int blank_allowed);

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

/* The line's value in its pricing unit: value times the conversion factor
 * the line extension keeps (switch DA0690) or the line itself. */
double OpLineUnitValue(const OpdetRec *line, const OpdetX *item, double value);

/* Tax forms ("ceforms.m"): the key of a ledger indicator, a form name and an
 * issue-or-collect indicator (12 characters; key holds 13 bytes), and its
 * parts again with trailing blanks dropped (2, 11 and 2 bytes). */
char *CeTaxFormKey(char *key, const char *ledger, const char *form_name, const char *issue_collect);
void  CeTaxFormKeySplit(const char *key, char *ledger, char *form_name, char *issue_collect);
/* 1 when the form is on file (row into record, which may be null); 0 when
 * not, with the table's pop-up when show is set; a blank key answers 1 when
 * blank_allowed is -1. */
int   CeReadTaxForm(const char *ledger, const char *form_name, const char *issue_collect, CeformsRec *record,
                    int show, int blank_allowed);
/* The tax forms from the given one on; F9 copies the chosen form's key parts
 * back and answers 1, any other key 0 with the parts as they were. */
int   CeTaxFormBrowse(char *ledger, char *form_name, char *issue_collect);

/* Browses from the value given; F9 copies the chosen row's code (types:
 * without the side, 11 bytes; use codes 11, excise codes 4; a matrix row's
 * item and account types, 11 bytes each) back and answers 1, any other key
 * 0 with the values as they were. The type browses show the side's rows. */
int CeUseTypeBrowse(char *type, char side);
int CeExciseTypeBrowse(char *type, char side);
int CeUseCodeBrowse(char *code);
int CeExciseCodeBrowse(char *code);
int CeUseMatrixBrowse(char *item_type, char *account_type);
int CeExciseMatrixBrowse(char *item_type, char *account_type);

/* The smallest whole number not below value / divisor; 0 for divisor 0. */
double CeilDivide(double divisor, double value);

#ifdef __cplusplus
}
#endif
#endif

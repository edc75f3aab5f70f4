/* Currency records for the ledgers: a currency or currency type in the
 * 112-byte layout of the old currency table whichever generation of tables
 * is in use, decimals and operators, the shared handles of the currency and
 * rate tables, pick lists of currencies and types, a multiple selection of
 * currencies through a work table, another company's currencies, and the
 * ledgers' currency settings. */
#ifndef CERECORDS_H
#define CERECORDS_H

#include "currency_services.h"
#include "cerecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* code: 4 bytes; a blank code is the base currency, written back. 1 found,
 * 0 not (record zeroed). */
int  CeBaseCurrencyRec(int handle, char *code, CencurRow *record);
int  CeCurrencyTypeRec(int handle, const char *type, CencurRow *record);
int  CeCurrencyDecimalsEx(int handle, const char *unused, const char *code);
int  CurrDecimalsOf(const char *code);
const char *CeCurrencyOperator(int handle, const char *code);
int  IsValidCurrency(const char *code);          /* -1 on file, 0 not */
int  IsValidCurrencyType(const char *type);
int  CurrencyOperatorOf(const char *code, char *oper);   /* oper: 2 bytes */

/* The handle of the rate table, as CeCurrencyHandle (currency_services.h). */
int  CeRateHandle(int mode, int value);

/* Pick lists: 1 when chosen with F9. code: 3 (types) or 4 bytes in and out;
 * row: the table's row; filter: frequency letters, blank for every type. */
int  CurrencyTypeBrowse(char *type, CecutypRec *row, const char *filter);
int  CurrencyTypeBrowseAll(char *type, CecutypRec *row);
int  CeCurrencyTypePick(char *type, CencurRow *record, const char *filter);
int  CurrencyCodeBrowse(char *code, CecucodRec *row);
int  CeCurrencyTypeSelect(int handle, char *type, CencurRow *record);
int  CeCurrencyCodeSelect(int handle, char *code, CencurRow *record);

/* The currency work table: one row per currency with a selected mark. */
#pragma pack(push, 1)
typedef struct CurrencyWorkRow {
    char code[4];
    char description[32];
    char selected[2];            /* "Y" when selected */
} CurrencyWorkRow;
#pragma pack(pop)
int  CurrencyWorkTable(char mode);               /* 'C' create, 'D' drop; the handle */
int  BuildCurrencyWorkTable(int *handle, int mode);  /* rows written */
int  DropCurrencyWorkTable(void);
const char *CurrencyWorkTableName(void);
int  CurrencyMultiSelect(int handle, int most, char *code);

int  CompanyCurrencyRec(const char *company, const char *code, CencurRow *record);
int  CompanyCurrencyTypeRec(const char *company, const char *type, CencurRow *record);
/* Forgets the other-company answers (as at program start). */
void CompanyCurrencyReload(void);

/* Through a "sysdir.m" handle; every output holds 32 bytes (a key's value). */
void PlCurrencyDefaults(int handle, char *year, char *type, char *base);
void SlCurrencyDefaults(int handle, char *year, char *type, char *base);
/* PlYearCurrencyPeriod: currency.h. */

#ifdef __cplusplus
}
#endif
#endif

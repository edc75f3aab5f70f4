/* Currency conversion: the shared conversion record and its preparation from
 * the currency, pair and rate tables; lookups of currencies, types and pairs;
 * the exchange rate of a ledger period.
 * Codes are compared with trailing blanks ignored. Texts returned by the
 * lookups and formatters live in statics until the next call of the same kind. */
#ifndef CURRENCY_H
#define CURRENCY_H

#include "currency_services.h"
#include "cerecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)
/* Pair information of an ordered pair (the pair table's columns). */
typedef struct CePairInfo {
    char currency_pair_key[7];      /* "%-3.3s%-3.3s" first, second */
    int significant_digits;
    char cross_currency[4];
    int cross_date;                 /* day number */
    char fixed_indicator[2];
    int fixed_date;                 /* day number */
    char sub_denomination[2];
    char obsolete_indicator[2];
    int price_decplaces;
} CePairInfo;
#pragma pack(pop)

/* ---- conversion (the shared records and the rest: currency_services.h) ---- */
int    CurrRoundDecimals(int mode, int decimals);
double CurrConvertRunningTotal(double amount, double *total, double *converted, double rate,
                               char oper, int decimals, CurrConversion *conv, int back, int mode);
const char *CurrConversionFixedFlag(const CurrConversion *conv);
double CurrDisplayRate(const CurrConversion *conv);
const char *CurrDisplayOperator(const CurrConversion *conv);
int    CurrDisplayRateDigits(const CurrConversion *conv);
const char *CurrDisplayRateText(const CurrConversion *conv);
void   FormatRateText(char *text, double rate, int digits);   /* text of 32 bytes */
int    CheckRateText(const char *text, double *rate, int digits, int report, int blank_ok);
int    CurrDecimalsForMode(const char *currency, int mode);
const char *CurrValueFormat(const char *currency, int mode);
const char *CurrValuePicture(const char *currency, int mode);

/* ---- preparation (0, or the failure reason 1..15) ---- */
int CurrBuildConversion(const char *target, const char *source, const char *type,
                        const char *year, const char *period, double rate1, const char *op1,
                        double rate2, const char *op2, const char *date, const char *company,
                        int report, int log);
int CurrShowExchangeRates(CurrConversion *conv, int edit);

/* ---- currencies, types and pairs ---- */
int  IsCurrencyCached(const char *code);
int  LoadCurrencyCache(const char *code);
const char *CurrDescription(const char *code);
const char *CurrChequeLanguage(const char *code);
const char *CurrFurtherText(const char *code);
double CurrFurtherAmount(const char *code);
const char *CurrObsoleteIndicator(const char *code);
int  LoadCurrencyTypeCache(const char *type);
const char *CurrTypeDescription(const char *type);
const char *CurrTypeFrequency(const char *type);
int  IsCurrPairCached(const char *first, const char *second);
int  LoadCurrPair(const char *first, const char *second);
const char *CurrPairOperatorText(const char *first, const char *second);
const char *CurrPairOperator(const char *first, const char *second);
int  IsPairInfoCached(const char *first, const char *second);
int  LoadPairInfoCache(const char *first, const char *second);
int  PairSignificantDigits(const char *first, const char *second);
int  PairFixedDate(const char *first, const char *second);
int  PairCrossDate(const char *first, const char *second);
const char *PairFixedIndicator(const char *first, const char *second);
const char *PairCrossCurrency(const char *first, const char *second);
const char *PairSubDenomination(const char *first, const char *second);
const char *PairCrossCurrencyAt(const char *first, const char *second, const char *date);
const char *PairFixedIndicatorAt(const char *first, const char *second, const char *date);
const char *CurrPairFixedFlag(const char *first, const char *second, const char *date);
/* Pair information of (first, second) without the cache: the new pair table
 * in that order only, the old tables in either order. -1 found, 0 not. */
int  ReadPairInfo(const char *first, const char *second, CePairInfo *info);
/* An old-table record by key on an index (1 key, 2 currency, 3 type), with
 * its pair information (zero without the extension). 1 read, 0 not. */
int  ReadCencurWithPairInfo(const char *key, int index, CencurRow *rec, CePairInfo *info);
int  FindPairKeyRow(const char *first, const char *second, int first_call, char *base_key);
/* Rows of the new currency and type tables turned into old-table rows, whose
 * key's shape tells the kind of row. */
void CeCurrencyFromCode(CencurRow *record, const CecucodRec *code_row);
void CeCurrencyTypeFromCode(CencurRow *record, const CecutypRec *type_row);
/* The key fields of an old-table row, each blank-padded (null is blank). */
void CencurSetKey(CencurRow *row, const char *first, const char *year, const char *second, const char *type);
void PairKeyFromRecordKey(const CencurRow *record, char *pair_key);
/* Forgets every cached currency, type and pair answer. */
void CurrClearCaches(void);
/* The company whose tables the lookups read: a preparation for another
 * company names it while that company's tables are open; null or "" is the
 * working company. */
void CurrSetLookupCompany(const char *company);

/* ---- exchange rate of a period (CeRateForPeriod: currency_services.h) ---- */
int RateLookBack(char *key, char frequency, int handle, char *year);

/* ---- of the financial calendar (also in calendar.h) ---- */
int CalendarPeriodOfDate(const char *date, char *period, char *year);

#ifdef __cplusplus
}
#endif
#endif

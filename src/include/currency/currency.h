/* Currency conversion: the shared conversion record and its preparation from
 * the currency, pair and rate tables; lookups of currencies, types and pairs;
 * the exchange rate of a ledger period.
 * Codes are compared with trailing blanks ignored. Texts returned by the
 * lookups and formatters live in statics until the next call of the same kind. */
#ifndef CURRENCY_H
#define CURRENCY_H

#include "cerecs.h"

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

/* ---- the shared records ---- */
CurrConversion *CurrSharedConversion(void);
PeriodRateRec *CurrPeriodRate(void);

/* ---- conversion ---- */
double CurrConvert(double amount, CurrConversion *conv, int mode);
double CurrConvertBack(double amount, const CurrConversion *conv, int mode);
int    CurrRoundDecimals(int mode, int decimals);
double CurrConvertRunningTotal(double amount, double *total, double *converted, double rate,
                               char oper, int decimals, CurrConversion *conv, int back, int mode);
double CurrEffectiveRate(const CurrConversion *conv);
const char *CurrEffectiveOperator(const CurrConversion *conv);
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
int CurrPrepare(const char *target, const char *source, const char *type, const char *year,
                const char *period, const char *date, const char *company, int report, int log);
int CurrPrepareWithRates(const char *target, const char *source, double rate1, const char *op1,
                         double rate2, const char *op2, const char *date, const char *company,
                         int report, int log);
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
int  CurrDecimals(const char *code);
/* Decimals of a currency read through a handle of "cencur.m": LOCALDEC for a
 * blank currency or one not on file; under the newer currency tables
 * CurrDecimals. */
int  CeCurrencyDecimals(int handle, const char *code);
int  IsCurrencyTypeCached(const char *type);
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

/* ---- exchange rate of a period ---- */
/* 0 found; -2 found only by looking back (frequency other than "S"); -1 none;
 * -3 an argument is blank. The rate is in CurrPeriodRate(): a stored 0 reads
 * as 1; after -1 the rate field keeps what the last lookup left there. */
/* PLYEAR, PLCURRTYPE, BASECURR and PLPERIOD of an open "sysdir.m", each
 * trimmed (empty when missing) into a text of PL_KEY_SIZE bytes. */
#define PL_KEY_SIZE 32
void PlYearCurrencyPeriod(int sysdir, char *year, char *type, char *base, char *period);
int CeRateForPeriod(const char *base, const char *year, const char *currency, const char *type,
                    const char *period, const char *date, const char *company);
int RateLookBack(char *key, char frequency, int handle, char *year);

/* ---- of the financial calendar (also in calendar.h) ---- */
int CalendarPeriodOfDate(const char *date, char *period, char *year);

#ifdef __cplusplus
}
#endif
#endif

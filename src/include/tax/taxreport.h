/* Tax reports of order lines ("cetaxrph.m" headers, "cetaxrpd.m" lines)
 * and the sums a tax form prints: excise totals per code and counts per use
 * code, each in a table of four entries. */
#ifndef TAXREPORT_H
#define TAXREPORT_H

#include "oprecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Writes or updates the header row of the report key (a part of 4 and one
 * of 10 characters). The row held elsewhere is waited for, a second apart
 * and bounded; -1 written, 0 not (the status word says why). */
int  CeTaxReportHeaderWrite(double amount, const char *first_part, const char *second_part,
                            const char *first_ref, const char *second_ref);
/* The key of the report's next line (18 bytes): its last line's number + 1,
 * or 1. */
void CeTaxReportNextLine(char *key, const char *first_part, const char *second_part);
/* Appends a line of the order line with its excise fields; -1 written. */
int  CeTaxReportLineWrite(const char *first_part, const char *second_part, const OpdetRec *line,
                          const OpdetX *item, const char *code, const char *code_2, double quantity,
                          int decimals);

#define CE_TOTAL_ENTRIES 4
typedef struct CeExciseTotal {
    char code[4];          /* '}' first: free */
    double rate;
    double amount_a;
    double amount_b;
} CeExciseTotal;
typedef struct CeUseCount {
    char code[11];         /* '}' first: free */
    char description[61];
    int count;
} CeUseCount;

/* Sets every entry free. */
void CeExciseTotalsClear(CeExciseTotal table[CE_TOTAL_ENTRIES]);
void CeUseCountsClear(CeUseCount table[CE_TOTAL_ENTRIES]);
/* Adds to the entry of the code, or to the first free entry, which takes
 * the code (and rate). -1 added; 0 when all four entries hold other codes:
 * nothing is added and the pop-up "tax_form_full" names the code. */
int  CeExciseTotalsAdd(CeExciseTotal table[CE_TOTAL_ENTRIES], const char *code, double amount_a, double rate,
                       double amount_b);
int  CeUseCountAdd(CeUseCount table[CE_TOTAL_ENTRIES], const char *code, int count);

/* The print area of a tax form: places within the caller's form record. */
enum {
    CE_FORM_EXCISE = 4669,      /* 21 x (rate, amount A, amount B) x entry: + 84 k + 21 e */
    CE_FORM_WORDS_1 = 4921,     /* the first amount in words, 100 characters */
    CE_FORM_WORDS_2 = 5022,
    CE_FORM_TEXTS = 5123,       /* six texts of 32 bytes */
    CE_FORM_FIRST = 5315,       /* the amounts, 21 each */
    CE_FORM_SECOND = 5336,
    CE_FORM_USE_CODES = 5357,   /* 11 per entry */
    CE_FORM_USE_DESCS = 5401,   /* 61 per entry */
    CE_FORM_USE_COUNTS = 5645,  /* 21 per entry */
    CE_FORM_AREA_END = 5729
};
#define CE_FORM_AMOUNT_SIZE 21
#define CE_FORM_TEXT_SIZE 32

/* Fills the print area: every amount with the format (an amount too wide
 * for its place shows asterisks), the excise totals and use counts when
 * given, the first amount in words in the language of the currency (when
 * words_form names the print form that sets the lines' widths; the third
 * and fourth line) and the six texts. */
void CeTaxFormFill(char *area, const CeExciseTotal *totals, const CeUseCount *counts, double first_amount,
                   double second_amount, const char *format, const char *words_form, const char *unused,
                   const char *const texts[6], const char *currency);

#ifdef __cplusplus
}
#endif
#endif

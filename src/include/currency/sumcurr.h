/* Posting totals by currency: a keyed list that adds postings of equal key
 * (entry type, key texts, currency, account, reference and, when the ledger
 * posts by effective date, the day of that date) and hands the totals back in
 * key order with their signs reversed. Under dual-currency working each total
 * keeps the shared conversion record as it stood when the total was opened,
 * and reading the total puts it back. */
#ifndef SUMCURR_H
#define SUMCURR_H

#include "linkedlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SUMCURR_KEY_LEN 52

#pragma pack(push, 1)
/* One total (307 bytes); text widths include the terminator. */
typedef struct SumCurrEntry {
    char key[SUMCURR_KEY_LEN + 1];
    char effective_date[9];
    char posting_date[9];
    char text1[11];
    char flag[2];
    double amount1;
    double amount2;
    double value;
    char conversion[135];       /* the shared CurrConversion record */
    char analysis[3][11];
    char text2[16];
    char text3[5];
    char text4[4];
    char text5[4];
    char text6[2];
} SumCurrEntry;
#pragma pack(pop)

/* The key texts and further texts of a posting, as the posting programs fill
 * them; null is blank. */
typedef struct SumCurrTexts {
    const char *key_text1, *key_text2, *key_text3;
    const char *key_text4;      /* kept only with switch DA1236; null none */
    const char *text1;
    const char *analysis[3];
    const char *text2, *text3, *text4, *text5, *text6;
} SumCurrTexts;

/* Where a reader wants the texts of a total; a null output is not written. */
typedef struct SumCurrOutputs {
    char *key_text1, *key_text2, *key_text3, *key_text4;
    char *text1;
    char *analysis[3];          /* left as they were when the selector is "BATCH" */
    char *text2, *text3, *text4, *text5, *text6;
} SumCurrOutputs;

void SumCurrReset(LinkedList *list, const char *ledger);
void SumCurrInit(LinkedList *list);
void SumCurrEffectiveDates(const char *ledger);

void SumCurrAdd(LinkedList *list, const char *type, const char *currency, double amount1,
                double amount2, double value, const char *flag, const char *posting_date,
                const char *account, const char *reference, const SumCurrTexts *texts,
                const char *effective_date);
/* The effective date is the posting date. */
void SumCurrAddEx(LinkedList *list, const char *type, const char *currency, double amount1,
                  double amount2, double value, const char *flag, const char *posting_date,
                  const char *account, const char *reference, const SumCurrTexts *texts);
/* Without texts 2 to 6 and key text 4; the effective date is the posting date. */
void SumCurrAddShort(LinkedList *list, const char *type, const char *currency, double amount1,
                     double amount2, double value, const char *flag, const char *key_text1,
                     const char *key_text2, const char *posting_date, const char *account,
                     const char *reference, const char *key_text3, const char *text1,
                     const char *analysis1, const char *analysis2, const char *analysis3);

/* -1 a total was read (restart: from the first), 0 at the end (nothing written).
 * Texts written: type 2, currency 4, date 9, account 17, reference 11 bytes. */
int SumCurrNext(LinkedList *list, int restart, char *type, char *currency, double *amount1,
                double *amount2, double *value, char *flag, char *date, char *account,
                char *reference, const char *selector, SumCurrOutputs *out);

/* The same with the texts of the short adder only. */
int SumCurrNextShort(LinkedList *list, int restart, char *type, char *currency, double *amount1,
                     double *amount2, double *value, char *flag, char *key_text1, char *key_text2,
                     char *date, char *account, char *reference, char *key_text3, char *text1,
                     char *analysis1, char *analysis2, char *analysis3, const char *selector);

/* The effective-date mode the last reset left (-1 on, 0 off). */
int SumCurrEffectiveDateMode(void);

#ifdef __cplusplus
}
#endif
#endif

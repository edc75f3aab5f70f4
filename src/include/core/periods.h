/* Posting periods a user group may post to, and the entry checks of a new
 * ledger period and date and of a from-to period range. Periods and years
 * are two-character texts; answers -1 yes / 0 no unless said otherwise. */
#ifndef PERIODS_H
#define PERIODS_H

#ifdef __cplusplus
extern "C" {
#endif

/* The operator's user group (at least 5 bytes). */
void UserGroup(char *buffer);

/* range: "<lower> <unused> <upper>", each bound "CURRENT" or a number of
 * periods from the current one; blank allows the current period alone.
 * mode 0 shows nothing; 90 asks the warning question with the arguments. */
int  CheckPostingPeriod(int nl_check, const char *range, const char *current_period, const char *current_year,
                        const char *posting_period, const char *posting_year, int mode);
int  CheckPostingPeriodEx(int nl_check, const char *range, const char *current_period,
                          const char *current_year, const char *posting_period, const char *posting_year,
                          int mode, const char *arg1, const char *arg2, const char *arg3);

/* Effective dates of documents, against the document date and the last
 * effective date stored for the document type ("cedoctype.m"); the type's
 * rule lets an effective date before the document date through ("3"
 * silently, "2" with the warning when popup is set). */
int  CheckEffectiveDate(const char *effective_date, const char *document_date, const char *document_type,
                        int popup);
int  CheckEffectiveDateOrder(const char *effective_date, const char *document_type);
/* A blank date stores nothing. */
void StoreLastEffectiveDate(const char *effective_date, const char *document_type);

/* The operator's answers on the dates screen; texts NUL-terminated. */
#pragma pack(push, 1)
typedef struct PeriodDatesRec {
    char change[2];      /* 'Y' or 'y' to change the dates */
    char period[4];
    char year[4];
    char new_date[9];    /* "dd/mm/yy" */
    char new_period[4];  /* of the new date in the financial calendar */
    char new_year[4];
    int  period_number;
    int  year_number;
    int  full_year;      /* year_number in four digits */
} PeriodDatesRec;
#pragma pack(pop)

/* -1 when accepted with F9, 0 when left with F1. */
int  PeriodDatesScreen(PeriodDatesRec *record, const char *old_period, const char *old_year,
                       const char *period_start, const char *period_end, const char *ledger);
/* Whether the operator's group may post to the record's new period; shows
 * its own messages. ledger: two-character code ("PO", "SL", ...). */
int  CheckNextPeriodAllowed(const PeriodDatesRec *record, const char *ledger, const char *old_year,
                            const char *old_period);
/* Adopts the record's new date and period when it is not before period and
 * year (four digits); date 9, period 3, year 5 bytes. */
int  ApplyNewPeriod(char *date, char *period, char *year, const PeriodDatesRec *record);
/* 0 when the range is valid, else the field to correct: 1 from year, 2 from
 * period, 3 to year, 4 to period. Periods and years (3 bytes) are rewritten
 * with two digits; keys (7 bytes) become "yyyypp" or empty. */
int  CheckPeriodRange(char *from_period, char *from_year, char *from_key, char *to_period, char *to_year,
                      char *to_key);
/* -1 when either text is blank or from sorts at or before to. */
int  IsRangeInOrder(const char *from, const char *to);

#ifdef __cplusplus
}
#endif
#endif

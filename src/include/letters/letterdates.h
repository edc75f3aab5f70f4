/* The dates of letters and instalments: the month-and-day step, the forbidden
 * dates of the bank calendars ("cmforbid.m"), the due date of a payment term
 * by its category's terms type, a day count, the end of the month, the
 * customer's payment days and the calendars; the default date of sales
 * ledger enquiries and the rate of a letter's currency. Dates are
 * "dd/mm/yy" texts; a blank date is day 0. */
#ifndef LETTERS_LETTERDATES_H
#define LETTERS_LETTERDATES_H

#include "letters_services.h"

#ifdef __cplusplus
extern "C" {
#endif


/* Moves a date by n / 32 months onto day n % 32 (0 keeps the day; without
 * months an earlier day means the next month), lowering a day the month has
 * not got. An invalid date comes back unchanged. The answer is a static
 * buffer shared by every call. */
const char *CmMonthDayStep(const char *date, int n);

/* Moves date (in/out, 9 bytes) past the forbidden ranges of up to two
 * calendars for the year written in the date: -1 moved, 0 not (also when the
 * table cannot be opened: pop-up "forbid_file_missing"). */
int CmSkipForbiddenDates(char *date, const char *calendar1, const char *calendar2);
/* Browse of the calendars from code (3 bytes in/out): 1 chosen with F9. */
int CmChooseForbidCalendar(char *code);
/* 1 when the calendar exists (for the ledger's year when ledger and
 * year_flag are both non-blank), else a pop-up and 0. */
int CmCheckForbidCalendar(const char *code, const char *ledger, const char *year_flag);

/* The due date of a term: "dd/mm/yy", or "yymmdd" when compact; blank for
 * a blank base date. Static buffer shared by every call. days may be null. */
const char *CmTermDueDate(const LetterPaymentDays *days, const char *base_date, int day_count,
                          const char *category, int compact, const char *calendar1, const char *calendar2);
const char *CmDueDateByRule(char rule_letter, const LetterPaymentDays *days, const char *base_date, int day_count,
                            int compact, const char *calendar1, const char *calendar2);
/* rule_out (5 bytes) may be null. */
const char *CmCustomerDueDate(const LetterPaymentDays *days, const char *account, const char *category,
                              const char *default_rule, char *rule_out, const char *base_date);
const char *CmCategoryDueDate(const LetterPaymentDays *days, const char *category, const char *default_category,
                              const char *base_date);
/* DA0417 only: the day number written into date_out (9 bytes); 0 and
 * date_out unchanged without DA0417. */
int CmCategoryTermDueDate(const char *base_date, char *date_out, const char *category,
                          const char *default_category);

/* date_out (9 bytes): -1 when SLENQDATE chose it, else 0 with today. */
int SlEnquiryDate(char *date_out);
/* -1 when the rate of the currency for the current sales-ledger period is
 * set up (the identity for a blank currency), else 0. */
int LetterCurrencyRate(const char *currency);

#ifdef __cplusplus
}
#endif
#endif

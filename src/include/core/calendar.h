/* Financial calendar: the period and year of a date, period start and end
 * dates, the period after another and the last period of a year.
 * Periods and years are two-character texts, dates "dd/mm/yy". Answers are
 * -1 found / 0 not found unless said otherwise; a blank calendar is the
 * default one (system key FINPERCAL). The In forms use the caller's handle
 * of "cecaldr.m"; the Of forms open it in CEFILESDD. */
#ifndef CALENDAR_H
#define CALENDAR_H

#ifdef __cplusplus
extern "C" {
#endif

int ReadCalendarKeys(char *directory, char *calendar);

int CalendarLastPeriod(const char *year, char *period);
int CalendarLastPeriodOf(const char *year, char *period, const char *calendar);
int CalendarLastPeriodIn(const char *year, char *period, const char *calendar, int handle);

int CalendarPeriodOfDate(const char *date, char *period, char *year);
int CalendarPeriodOfDateOf(const char *date, char *period, char *year, const char *calendar);
int CalendarPeriodOfDateIn(const char *date, char *period, char *year, const char *calendar, int handle);

int CalendarPeriodStartDate(const char *period, const char *year, char *date);
int CalendarPeriodStartDateOf(const char *period, const char *year, char *date, const char *calendar);
int CalendarPeriodStartDateIn(const char *period, const char *year, char *date, const char *calendar,
                              int handle);

int CalendarPeriodEndDate(const char *period, const char *year, char *date, const char *calendar, int handle);

int CalendarNextPeriod(const char *period, const char *year, char *year_out, char *period_out);
int CalendarNextPeriodOf(const char *period, const char *year, char *year_out, char *period_out,
                         const char *calendar);
int CalendarNextPeriodIn(const char *period, const char *year, char *year_out, char *period_out,
                         const char *calendar, int handle);

/* Start date of a period of the ledger's current year ("PL", "SL", ...). */
int LedgerPeriodStartDate(const char *period, char *date, const char *ledger);
int LedgerPeriodStartDateOf(const char *period, char *date, const char *calendar, const char *ledger);

/* Dates of a period; any failure ends the run. Answer 0. */
int LedgerCurrentPeriodDates(int sys_handle, const char *ledger, char *period, char *start_date,
                             char *end_date, int *start_day, int *end_day);
int PeriodDates(int sys_handle, const char *ignored, const char *period, const char *year, char *start_date,
                char *end_date, int *start_day, int *end_day);

/* Pick a period from a browse of the calendar (blank: the default one);
 * year_period "YYPP" in and out. 1 when picked with F9, else 0. */
int CalendarBrowse(const char *calendar, char *year_period);
/* Browse column of a work row's start date as dd/mm/yyyy (11 bytes). */
void CalendarDateField(char *target, const char *row);

/* "dd/mm/yy" <-> yyyymmdd (nine-byte outputs). */
void DateToYmd(const char *date, char *ymd);
void YmdToDate(const char *ymd, char *date);

/* Forget the calendar keys and the last date asked (a new company). */
void CalendarClearCaches(void);

#ifdef __cplusplus
}
#endif
#endif

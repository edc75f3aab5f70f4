/* Period units of durations: "000" unlimited, "001" days, "002" weeks,
 * "003" months, "004" years; a blank code means no unit. Dates are the
 * runtime's day numbers. */
#ifndef PERIODUNITS_H
#define PERIODUNITS_H

#ifdef __cplusplus
extern "C" {
#endif

#define PERIOD_UNIT_TEXT_SIZE 80

/* Flags of the unit and quantity checks. */
#define PU_NO_POPUPS         1
#define PU_BLANK_ALLOWED     2
#define PU_UNLIMITED_ALLOWED 4
#define PU_ZERO_ALLOWED      8
#define PU_NEGATIVE_ALLOWED  16

/* The unit's text (message "period_unit_<code>") in a static buffer; "" for
 * any other code. */
char *PeriodUnitText(const char *code);
/* -1 when text is a unit's text (code_out, 4 bytes, filled when given), else
 * 0. field: message id naming the field in the pop-ups. */
int  MatchPeriodUnitText(const char *field, const char *text, char *code_out, int flags);
/* 0 when the pair is valid, else the form field to go back to. */
int  CheckPeriodAndUnit(const char *quantity_field, const char *unit_field, const char *quantity_text,
                        double *quantity_out, const char *unit_text, char *code_out, int flags);
/* -1 when a unit was picked with F9 (code, 4 bytes, set), else 0. */
int  ChoosePeriodUnit(char *code, int unlimited);
/* day plus quantity units; 0 for a code outside "001".."004". Months and
 * years keep the day of month, or the month's last day when it is shorter. */
int  AddPeriodUnits(int day, double quantity, const char *code);
/* 0 when the end day suits the start and duration (an end day of 0 is
 * filled), else the field to go back to, after the operator's choice. */
int  CheckEndDate(const char *start_field, const char *end_field, int start_day, int *end_day,
                  double *quantity, char *code);
/* The three two-character parts of "dd/mm/yy" (3-byte outputs). */
void SplitDate(const char *date, char *day, char *month, char *year);
/* 0 when invalid; a day past the month's end falls back to its last day. */
int  DayFromDmy(int day, int month, int year);
/* "hhmmss" or "hh:mm[:ss]" (any separator) -> seconds since midnight. */
long TimeTextToSeconds(const char *text);

#ifdef __cplusplus
}
#endif
#endif

/* Period units of durations: "000" unlimited, "001" days, "002" weeks,
 * "003" months, "004" years; a blank code means no unit. */
#ifndef PERIODUNITS_H
#define PERIODUNITS_H

#ifdef __cplusplus
extern "C" {
#endif

#define PERIOD_UNIT_TEXT_SIZE 80
/* The unit's text (message "period_unit_<code>") in a static buffer; "" for
 * any other code. */
char *PeriodUnitText(const char *code);

#ifdef __cplusplus
}
#endif
#endif

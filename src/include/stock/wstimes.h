/* Works-scheduling times: durations in whole minutes shown as hours and
 * minutes ("2h 5m"), clock times as minutes after midnight shown "HH:MM"
 * (a later day's time with a trailing '*'), and points in time as a day
 * number and a minute of that day (1,440 minutes a day). Parsers and
 * formatters answer -1 for success and 0 for failure. */
#ifndef WSTIMES_H
#define WSTIMES_H

#ifdef __cplusplus
extern "C" {
#endif

#define WS_MINUTES_A_DAY 1440

/* "2h30m", "2h 30m", "2H30", "150" -> 150; -1 valid, 0 invalid. */
int  WsParseDuration(const char *text, int *minutes);
/* "%dh%2dm" (a negative duration with a leading '-'); a text that does not
 * fit size - 1 characters leaves size - 1 asterisks and answers 0. */
int  WsFormatDuration(char *buffer, int minutes, int size);
/* "HH:MM", a later day's time "HH:MM*", -1 as blanks. 0 when it did not fit
 * (asterisks) or the time was negative. */
int  WsFormatClockTime(char *buffer, int minutes, int size);
/* "HH:MM", "HHMM" or blank (-1, no time); -1 valid, 0 invalid. */
int  WsParseClockTime(const char *text, int *minutes);
int  WsAddMinutes(int day, int minute, int add, int *day_out, int *minute_out);
int  WsSubtractMinutes(int day, int minute, int take, int *day_out, int *minute_out);
int  WsMinutesBetween(int first_day, int first_minute, int second_day, int second_minute);
/* The time of day as "hh:mm:ss" for the stamps of bill-of-materials
 * changes (at least 9 bytes). */
void PcEffectiveTime(char *buffer);
/* A pop-up of the message; what it answers. */
int  ShowPopUp(const char *message_id);
/* Fields numbered in the order they are declared: the counter is raised and
 * the field declared under the new number, on the print in use (usefield)
 * or on the form in use (AccessScreen); both answer the new count. */
int  UseNextField(int *counter, const char *field, int row, const char *buffer, const char *format);
int  AccessNextField(int *counter, const char *field, int attribute, char *buffer, const char *picture);

#ifdef __cplusplus
}
#endif
#endif

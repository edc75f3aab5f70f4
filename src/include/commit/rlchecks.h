/* Resource-ledger set-up checks: whether a code may be deleted (its uses
 * through the integration groups "rlig.m" and details "rlid.m"), a day against
 * ranges of calendar periods ("rlcl.m"), the slots of the analysis elements
 * and the running counter text. */
#ifndef RLCHECKS_H
#define RLCHECKS_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the code of the kind may be deleted, 0 when not. Without the
 * system key RLCHECKDEL "YES" every code may go, unsearched; with it, only a
 * code RlCodeInUse answers 0 for. */
int RlCodeDeletable(const char *code, int kind);

enum { RL_CODE_UNUSED = 0, RL_CODE_USED = 1, RL_CODE_UNCHECKABLE = -1 };
/* Searches the integration details for the code at the level its kind
 * (1 to 9, the position in the group's joined level codes) takes in each
 * group; the first use is shown ("code_exists") and answered RL_CODE_USED.
 * Kinds 3, 5, 6 and 8 are also held in timesheets, resources, resource types
 * and rates by fields this system does not know: with no use in the
 * integration details such a code is answered RL_CODE_UNCHECKABLE after a
 * message naming those tables, never RL_CODE_UNUSED. */
int RlCodeInUse(const char *code, int kind);

/* -1 when a calendar entry's number is valid, 0 when not: at least the
 * minimum, and within the count its calendar period holds. The count of a
 * calendar period has no column of "rlcl.m" yet, so reaching it ends the run
 * naming it. entry_code: the entry's code; entry_status set to 4 when the
 * period is missing. */
int RlCalendarPeriodCheck(const char *entry_code, int *entry_status, const char *calendar_code, long number,
                          long minimum, int popup, int log);

enum { RL_CALENDAR_RANGES = 3 };
typedef struct RlPeriodRange {
    char from_period[6];   /* resource-ledger period, blank: open */
    char to_period[6];     /* blank: open */
} RlPeriodRange;
/* -1 when no range is set or the day lies in a set range, from the first
 * day of its from-period to the last day of its to-period in the calendar's
 * periods; a period not on file fails its range. Else 0. */
int RlDateInCalendarRanges(const char *calendar, int day, const RlPeriodRange ranges[RL_CALENDAR_RANGES]);

enum { RL_ANALYSIS_SLOTS = 7 };
/* markers: the seven one-character fields of slots 0 to 6; the slot marked
 * "1", "2" and "3" holds the first, second and third element. Each element's
 * slot and width (20 in slots 4 and 6, else 10); 0 and 0 for an element no
 * slot names. The first slot marked for an element is taken. */
void RlAnalysisSlots(const char *const markers[RL_ANALYSIS_SLOTS], int *width1, int *width2, int *width3,
                     int *slot1, int *slot2, int *slot3);

/* The counter after current: 1 after 2147483647 (or below 1). */
long RlCounterNext(long current);
/* "1" with reset, else the next number ("%ld"); one static buffer. */
const char *RlCounterText(int reset);

#ifdef __cplusplus
}
#endif
#endif

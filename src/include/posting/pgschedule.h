/* Payment schedules: the payments a ledger posting hands to payment
 * management ("pmgohead.m" and "pmgodet.m"), each schedule numbered from the
 * system key PGNEXTSCHD. */
#ifndef POSTING_PGSCHEDULE_H
#define POSTING_PGSCHEDULE_H

#include "posting_services.h"
#include "slcashpgrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The value of PGNEXTSCHD, the key then holding the next; 0 when the key
 * is missing, held by another process or cannot be rewritten (the key is
 * then left as it was). */
int PgNextScheduleNumber(void);

/* A new schedule's header row under the first number free: its number, or 0
 * when no number could be had (no PGNEXTSCHD, or it stayed held) or the row
 * cannot be written for another cause than a number already taken; the run
 * log says which. */
int PgWriteScheduleHeader(const char *date, const char *description, const char *ledger);

/* One payment of a schedule, written with its lock: 1 written, 0 not. */
int PgWriteScheduleLine(int number, const char *cheque, const char *source, const char *bank, double amount,
                        const char *ledger);

/* A header and one line per row of the work table (PgScheduleWorkRow rows,
 * in key order): the schedule's number, or 0 when the header or a line was
 * not written (inside the caller's transaction, which is then to fail). */
int PgScheduleFromWorkTable(const char *date, int work_handle, const char *description, const char *ledger);

/* -1 when payment management is installed (PG_INSTAL "YES" in "sysdirm"),
 * else 0; asked once a run. */
int IsPgInstalled(void);

#ifdef __cplusplus
}
#endif
#endif

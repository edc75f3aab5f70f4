/* Stock audit trail: audit rows of 2914 bytes, kept whole in "stkaud.m" or,
 * once the company is converted, split at byte 1902 into a header
 * ("stkaudh.m") and a supplement ("stkauds.m") that share the audit key.
 * Callers always hold the whole row. */
#ifndef STKAUDIT_H
#define STKAUDIT_H

#include "stock_services.h"

#ifdef __cplusplus
extern "C" {
#endif

#define STAUDIT_ROW_SIZE    2914
#define STAUDIT_HEAD_SIZE   1902
#define STAUDIT_SUPP_SIZE   1024
#define STAUDIT_SUPP_KEY    12     /* key field of the supplement */
#define STAUDIT_EXT_SIZE    401    /* extension record of the audit tables */

/* Operations of StAuditIO. */
enum {
    STAUDIT_WRITE_X = 1,
    STAUDIT_WRITE = 2,
    STAUDIT_READ_X = 3,
    STAUDIT_READ = 4,
    STAUDIT_NEXT = 5,
    STAUDIT_NEXT_X = 6,
    STAUDIT_REWRITE = 7,
    STAUDIT_REWRITE_X = 8,
    STAUDIT_PREV_X = 9,
    STAUDIT_ERASE_X = 10
};

/* 1 when STAUDITNT is "CONVERTED" (rows split into header and supplement),
 * else 0; asked once per run. */
int  IsStAuditConverted(void);
/* Forget the kept answer (test harnesses). */
void ResetStAuditConverted(void);

/* Opens the audit table of the layout in use in directory: the handle, or a
 * negative status. open_mode as dbi_open. */
int  StAuditOpen(const char *directory, int open_mode);

/* One operation on a whole row through the handle of StAuditOpen; the outcome
 * is in the status word. In the split layout header and supplement are
 * written, rewritten and erased together or not at all, and a read that
 * misses either part leaves row (and ext) untouched. ext: the 401-byte
 * extension record, or null. Types outside 1..10 end the run. */
void StAuditIO(int type, int handle, char *key, int lock, void *row, void *ext);

/* Splits a whole row into header (1902 bytes) and supplement (1024 bytes:
 * the audit key zero-filled to 12 bytes, then row bytes 1902..2913), and
 * joins them back. */
void StAuditSplitRow(const void *row, void *header, void *supplement);
void StAuditJoinRow(const void *header, const void *supplement, void *row);

/* Converts the company of directory (its stock directory) to the split
 * layout: fresh header and supplement tables, every existing whole row
 * copied into them, and STAUDITNT set to "CONVERTED", all in one
 * transaction. 1 done (or already converted), 0 failed with nothing
 * changed (reason in the status word and the run log). */
int  StAuditConvertTables(const char *directory);

#ifdef __cplusplus
}
#endif
#endif

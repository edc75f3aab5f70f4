/* A row lock waited for inside a transaction, for a row that programs take
 * in turns (a counter), and what became of writes answered late: kept apart
 * from dbihdr.h, which every source reads. */
#ifndef DBIWAIT_H
#define DBIWAIT_H

#include "dbihdr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Inside a transaction: locks the row of the handle's table under the
 * primary key given, to the transaction's end, without reading it. Where the
 * wait holds up no other process's commit (a server) a lock held elsewhere is
 * waited for, woken by its release, at most the busy wait; elsewhere (SQLite,
 * whose write lock the transaction may hold) and under SLEEP it is only
 * tried. NOERROR taken, LOCKED held elsewhere, MISSING a key longer than the
 * table's, ERROR outside a transaction, on a bad handle or a table without a
 * primary key. */
int dbi_lock_row_waiting(int handle, const char *key);
/* 1 when the write answered late that failed the transaction begun last
 * (open or ended since) was refused as a duplicate key, else 0. */
int dbi_refused_duplicate(void);
/* 1 when writes through the handle now go without waiting for their answer
 * (dbi_defer_writes, inside a transaction, on a server), else 0. */
int dbi_sends_ahead(int handle);

#ifdef __cplusplus
}
#endif

#endif

#ifndef ORDFEED_DBIWAIT_H
#define ORDFEED_DBIWAIT_H
/* Outside a transaction: locks the row of the handle's table under the
 * primary key given (whether or not a row is there), waiting at most the
 * busy wait for the process holding it to let it go (on a server queued
 * there: the holder's release hands it to the first waiter alone; no wait
 * under SLEEP). The lock is the handle's, as a locked read's outside a
 * transaction: a locked read of the row in a transaction then holds it to
 * that transaction's end; dbi_unlock lets it go before. NOERROR taken (or
 * held already), LOCKED still held elsewhere, ERROR inside a transaction,
 * on a bad handle, a key too long or a table without a primary key. */
#ifdef __cplusplus
extern "C" {
#endif
int dbi_lock_row_waiting(int handle, const char *key);
#ifdef __cplusplus
}
#endif
#endif

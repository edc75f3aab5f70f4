/* Record-lock wait notice, the registry of in-memory copies of transfer
 * files, keyed-list helpers and two process-wide list pointers. */
#ifndef SORDERS_LISTREG_H
#define SORDERS_LISTREG_H

#include "sorders_services.h"
#include "linkedlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Call after every attempt of a retry loop, the attempt's status still set:
 * a locked row shows "popup_lock_found" once and waits 3 seconds (none when
 * SLEEP is set, none while this process holds the database's write lock);
 * the next attempt that is not refused shows "popup_lock_released". */
void LockWaitNotice(int table, const char *key);

#define LISTREG_SLOTS 45

#define LIST_FIND_RECORD 947
/* The record keyed by type and code (947 bytes): 0 found, 1 new (cleared);
 * either way the record begins with the key text. */
int ListFindOrClear(char type, const char *code, char *record, LinkedList *list);

/* A callback of four arguments whose answer is its second. */
long PassSecondArg(long a, long b, long c, long d);

#ifdef __cplusplus
}
#endif
#endif

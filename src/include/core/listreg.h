/* Record-lock wait notice, the registry of in-memory copies of transfer
 * files, keyed-list helpers and two process-wide list pointers. */
#ifndef CORE_LISTREG_H
#define CORE_LISTREG_H

#include "linkedlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define LISTREG_NAME 20          /* a name of up to 19 characters */
#define LISTREG_LINE 265         /* a transfer-file line and its terminator */
enum { LISTREG_FIND = 1, LISTREG_REGISTER = 2, LISTREG_FORGET = 3 };
/* Caching is on for the run when CONLINKEDL is "YES" and updates run as
 * discrete transactions. type LISTREG_FIND: the list by tag (by_name 0) or
 * name (1; a found slot takes the given tag); LISTREG_REGISTER: finds, else
 * creates the caller's list (265-byte lines, unkeyed) in the first free slot;
 * LISTREG_FORGET: frees its slot and destroys the list. *active is 1 while
 * caching is on (0 for a find that found nothing), and only then is the
 * answer a list. A name longer than 19 characters, or a full registry, is
 * refused with a pop-up and registers nothing (*active 0). */
LinkedList *ConLinkedListCache(int type, int by_name, int tag, LinkedList *list, const char *name, int *active);

/* 0 keeps pointer in the first slot, 1 answers it; 3 keeps it in the
 * second slot, 4 answers that; otherwise the pointer given. */
void *KeepListPointer(void *pointer, int type);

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

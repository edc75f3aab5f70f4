/* Companion records of statutory fiscal documents ("legal paper"): one
 * table per record kind 1..17, read, written, deleted and unlocked by kind.
 * Every operation answers -1 when the status word is exactly 0 afterwards,
 * else 0; with fiscal documents off (system key LEGALPAPER) each does
 * nothing, answers 0 and leaves the status word as it found it.
 * Selector: 0 uses slot 1 of the kind's table, 1 slot 2, 2 slot 0; any
 * other number is the slot itself. */
#ifndef LEGALPAP_H
#define LEGALPAP_H

#include "tax_services.h"
#include "recordkinds.h"
#include "vatrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Record kinds (LP_CUSTOMER ...): recordkinds.h. */

enum { LP_INSERT = 4, LP_REPLACE = 5 };

/* Table number, record length and key width of a kind; 0 for a bad kind. */
int LpKindTable(int kind);
int LpKindLength(int kind);
int LpKindKeyWidth(int kind);

/* mode 1 by key, 2 next, 3 previous; lock 1 locks the record read. */
int LpReadRec(int mode, int selector, char *key, int lock, void *record, int kind);
/* op 4 inserts (locked), op 5 replaces the stored record of the buffer's
 * leading key. */
int LpWriteRec(int op, int selector, void *record, int kind);
/* Unlocks the record of the kind's slot. */
int LpUnlockRec(int selector, int kind);

#ifdef __cplusplus
}
#endif
#endif

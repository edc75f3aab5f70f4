/* Cross-references of ledger items: the rows that record which items were
 * set against which, read by the item key (account 8 and reference 10). */
#ifndef LEDGERXREF_H
#define LEDGERXREF_H

#include "plrecs.h"
#include "slrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The item key of an account and reference, "%-8.8s%-10.10s", in a buffer
 * the next call overwrites. */
const char *LedgerItemKey(const char *account, const char *reference);

/* The first (with *first set, which is then cleared) or next sales
 * cross-reference of the item, read through the slot given: from
 * "slxrefr.m" with numbered cross-references (DA0167), else from
 * "slxref.m", laid out as a numbered row. 1 a row, 0 no more. */
int SlXrefNext(int *first, int slot, const char *item_key, SlxrefrRec *row);
/* The same over "plxref.m". */
int PlXrefNext(int *first, int slot, const char *item_key, PlxrefRec *row);

#ifdef __cplusplus
}
#endif
#endif

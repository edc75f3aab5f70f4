/* Cross-references of ledger items: the rows that record which items were
 * set against which, read by the item key (account 8 and reference 10), the
 * numbered rows of "slxrefr.m" and the interest-category browse. */
#ifndef LEDGERXREF_H
#define LEDGERXREF_H

#include "posting_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The highest sequence among the "slxrefr.m" rows of the customer and item
 * (slot 1), 0 when there is none: a new row takes the answer + 1. */
int SlXrefLastSequence(const char *customer, const char *reference);

/* The numbered row of source under sequence: its key, the copied fields and
 * the second key (customer, the other item's reference, the date's day
 * number). The caller writes it. */
void SlXrefBuildRow(const SlxrefRec *source, SlxrefrRec *target, int sequence);

/* Positions on item_key in "slxrefr.m" through slot and reads the next row
 * (with lock when lock is 1) into row: 1 when it belongs to the key's
 * customer and item (its first 18 characters), else 0. Given a row's whole
 * key it reads the row after it. */
int SlXrefReadNext(const char *item_key, SlxrefrRec *row, int slot, int lock);

/* Lets the operator choose an interest category from the open table handle
 * (rows IntcatRec), from the category given; on F9 the chosen code (3
 * characters and a terminator) replaces category, else it is left alone. */
void InterestCategoryBrowse(char *category, int handle);

#ifdef __cplusplus
}
#endif
#endif

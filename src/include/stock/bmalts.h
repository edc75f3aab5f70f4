/* BOM and route alternatives: the alternative (or supersession) that
 * applies to an item at a date, the n-th plain alternative, and the
 * renumbering of a route's operations in its operation list. */
#ifndef BMALTS_H
#define BMALTS_H

#include "worksrecs.h"

#ifdef __cplusplus
extern "C" {
#endif

#define BM_ALT_PLAIN "999999"   /* the start date of a plain alternative */

/* The first active cross-reference row of the item (22) valid at day (0:
 * any) whose header is on file: 1 (header and row filled), else 0. */
int  BmAltForDate(const char *item, BmalthRec *header, BmaltxRec *row, int day);
int  WrAltForDate(const char *item, WsaltrhRec *header, WsaltrxRec *row, int day);
/* The count-th plain alternative of the item: 1 or 0. */
int  BmAltNth(const char *item, BmalthRec *header, BmaltxRec *row, int count);
int  WrAltNth(const char *item, WsaltrhRec *header, WsaltrxRec *row, int count);

/* Renumbering the operations of a route in "wsscrd.m": each Add names an
 * operation's old and new key (route 22, number 3, character 1); Apply
 * moves every row of the list at once, in one transaction, so numbers that
 * were old ones are never taken twice: -1 moved, 0 nothing moved (a row
 * could not be read, erased or written). */
void WsRenumberStart(void);
void WsRenumberAdd(const char *old_key, const char *new_key);
int  WsRenumberApply(void);
void WsRenumberEnd(void);

#ifdef __cplusplus
}
#endif
#endif

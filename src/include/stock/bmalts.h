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

/* 'S' the supersession key, else 'M' or 'A' when the alternative key names
 * a master route or a route alternative, else 'N' with the item; the key
 * chosen into out_key (23 bytes). */
char WrDecideRoute(char *out_key, const char *supersession_key, const char *alternative_key, const char *item);
/* 1 when the key names a master route (*master 1) or a route alternative. */
int  WrRouteHeaderFind(const char *key, int *master);
/* -3 for 'S', -2 for 'A', 0 otherwise. */
int  WrDecisionCode(char answer);
/* The item's plain route alternatives, and its route supersessions. */
/* -1 when the route alternative may be the item's default route (or the
 * item has no cross-reference to it), 0 when it is a supersession or an
 * inactive plain alternative: a pop-up when interactive, else the run log
 * with the name given. */
int  WrDefaultRouteCheck(const char *alternative_key, const char *item, const char *name, int interactive);
int  WrAltCount(const char *item);
int  WrSupersessionCount(const char *item);
/* The BOM cross-references naming the route alternative as default. */
int  BmDefaultRouteUses(const char *route_key);
/* Deletes the alternative BOM (variant and name, 22) with its lines in one
 * transaction: -1 deleted, 0 when its header is not on file or a row could
 * not be erased (nothing deleted). */
int  BmAltDelete(const char *alternative_key);
/* Deletes a route (master, or alternative with the flag) with its details
 * and its operation lines of the three kinds in one transaction: -1
 * deleted, 0 nothing deleted. */
int  WsDeleteRoute(const char *route_key, int alternatives);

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

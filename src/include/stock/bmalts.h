/* BOM and route alternatives: the alternative (or supersession) that
 * applies to an item at a date, the n-th plain alternative, and the
 * renumbering of a route's operations in its operation list. */
#ifndef BMALTS_H
#define BMALTS_H

#include "strecs.h"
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
/* The operation rows (the three operation tables of the route kind, or of
 * the alternatives) whose key begins with route_key erased: 1 done, 0 when
 * a row is held elsewhere or cannot be erased. */
int  WsDeleteRouteOperations(const char *route_key, int alternatives);

/* Renumbering the operations of a route in "wsscrd.m": each Add names an
 * operation's old and new key (route 22, number 3, character 1); Apply
 * moves every row of the list at once, in one transaction, so numbers that
 * were old ones are never taken twice: -1 moved, 0 nothing moved (a row
 * could not be read, erased or written). */
void WsRenumberStart(void);
void WsRenumberAdd(const char *old_key, const char *new_key);
int  WsRenumberApply(void);
void WsRenumberEnd(void);

/* -- the alternatives screens, the route to use, the browses -- */
/* The "bom_alternatives" screen for the item (22): 'N' nothing entered (the
 * item itself, *master 1), 'S' the supersession key given, 'M' a master BOM
 * (*master 1), 'A' an alternative; 0 abandoned. The chosen key goes to
 * alt_key (23 bytes) and its header to header (388 bytes: a BmasshRec after
 * 'M', a BmalthRec after 'A'); with xref given the alternative must be a
 * plain active one of the item, its cross-reference row left there. */
char BmAltScreen(const char *item, char *alt_key, int *master, void *header, BmaltxRec *xref,
                 const char *supersession_key, int same_item_check, int master_allowed);
/* The "route_alternatives" screen: the same answers over the routes; with
 * nothing entered the answer is WrDecideRoute's. */
char WrAltScreen(const char *item, char *alt_key, int *master, WsaltrxRec *xref, const char *supersession_key,
                 const char *given_key, int master_allowed);
#define WR_CHOOSE_BY_SCREEN 8
#define WR_CHOOSE_AUTOMATIC 9
/* The route to use for the item at day: a supersession valid then (mode 1
 * asks the operator, 2 and above takes it), else the screen (way 8) or the
 * decision (way 9). The key chosen into route_key (23 bytes); a declined
 * supersession is handed back in supersession_key (23 bytes) under the
 * standard-cost update, else it is left blank. 'S', 'M', 'A', 'N' or 0. */
char WrChooseRoute(const char *item, char *route_key, int way, int day, int mode, char *supersession_key,
                   const char *given_key);

/* Browses: 1 when the operator took a row with F9 (left in row), else 0.
 * handle -1 opens the table itself. */
int  BmAltXrefBrowse(int handle, BmaltxRec *row, const char *item, int item_only, int supersession_mode,
                     int plain_only);
int  WrAltXrefBrowse(int handle, WsaltrxRec *row, const char *item, int item_only, int supersession_mode,
                     int plain_only);
/* Over the alternative headers (alternatives 1: a BmalthRec / WsaltrhRec)
 * or the master ones (BmasshRec / WsrouthRec), from start_key. */
int  BmAltHeaderBrowse(int handle, void *row, const char *start_key, int alternatives);
int  WrAltHeaderBrowse(int handle, void *row, const char *start_key, int alternatives);
int  BmStockBrowse(int handle, StockRec *row, const char *start_key);

/* -- copying a route, the operation lists -- */
/* Copies the route source_key (master routes when from_master, else route
 * alternatives) under new_key into the target tables (header table, details,
 * lines E, M, T), replacing what the target held, in one transaction; under
 * DA0553 the operation lists follow. header gets the new header (294 bytes,
 * read again locked); *exists is set. 1 copied, 0 nothing copied (the status
 * word says why). */
int  WrRouteCopy(const char *new_key, const char *source_key, void *header, const void *source_header, int *exists,
                 int header_table, int detail_table, int e_table, int m_table, int t_table, int from_master);

/* The operation lists ("wsscrd.m" of route details, "wsscrx.m" of M route
 * lines). Each answers -1 done, 0 not (nothing changed). */
int  WsScrdErase(const char *key);
int  WsScrxErase(const char *key);
/* Every row whose key begins with the first length characters of key; the
 * M list with with_lines also takes the M route line of a row marked "C"
 * or "M" at its 33rd character. */
int  WsScrdClear(const char *key, int length);
int  WsScrxClear(const char *key, int length, int with_lines);
int  WsScrdRekey(const char *old_key, const char *new_key);
int  WsScrdCopy(const char *old_key, const char *new_key);
int  WsScrxCopy(const char *old_key, const char *new_key);
/* Both lists' rows of one route copied under another (the originals stay). */
int  WsListsCopy(const char *from_route, const char *to_route);

/* -- the merge table of master and alternative BOM lines -- */
enum {
    BM_MERGE_DROP = 0,     /* drops the run's work table */
    BM_MERGE_BUILD = 1,    /* builds the run's work table */
    BM_MERGE_REOPEN = 2,   /* opens the run's work table again */
    BM_MERGE_OPEN = 5,     /* opens the kept table "bmassmrg.m" */
    BM_MERGE_REBUILD = 6,  /* rebuilds the kept table (7 the same) */
    BM_MERGE_REBUILD2 = 7
};
/* *handle in and out; -1 done, 0 refused or failed (a pop-up says why). */
int  BmMergeFile(int *handle, int operation);
/* BMMERGESAV becomes value: -1, or 0 when the key is missing or held. */
int  BmMergeSavSet(const char *value);

#ifdef __cplusplus
}

#include <cstring>
#include <string>

namespace bmkeys {
// A key part of width characters: the text cut there or padded with blanks.
inline std::string part(const char *text, size_t width)
{
    std::string s(text ? text : "", text ? strnlen(text, width) : 0);
    s.append(width - s.size(), ' ');
    return s;
}
}  // namespace bmkeys
#endif
#endif

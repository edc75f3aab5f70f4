/* The deletion of a stock item: the checks that nothing refers to it and
 * that it holds no stock, allocations or orders, then the item with what
 * hangs on it, all in one transaction. */
#ifndef STDELETE_H
#define STDELETE_H

#include "linkedlist.h"
#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* caller "ST" (stock maintenance: asks before deleting) or "SY" (the BOM
 * clear-down); check_only only checks. -1 deleted (or, checking, could
 * be), 0 refused (one message said why) or not confirmed. */
int  StDeleteStockItem(const char *stock_key, const char *caller, int check_only);
/* The refusal's message: a pop-up, or under clear-down logging the run
 * log. */
void StDeleteReport(const StockRec *stock, const char *caller, const char *message_id);
/* 1 when the table holds a row whose key on index starts with prefix. */
int  StHasPrefix(int table, int index, const char *prefix);
/* Erases, each under its row lock, every row whose primary key starts with
 * prefix, in the caller's transaction: 1 done, 0 when a row could not be
 * locked or erased (the caller drops its transaction). */
int  StErasePrefix(int table, const char *prefix);
/* While BMCCTREFS is "YES", erases the cost-centre references of a BOM
 * line (line key's 22 characters and the number as six digits) from
 * "bmaltc.m" for an alternative BOM, else "bmassc.m", in the caller's
 * transaction; the first argument is the BOM's key, unused. 1 done (or
 * nothing kept), 0 when a row could not be locked or erased. */
int  BmDeleteCostCentreRefs(const char *key, const char *line_key, int line_number, int alternative);

/* ---- the log of a bill-of-materials clear-down run ("bmcleardown.m") ---- */
/* Writes one line (kind "S" item, "A" assembly, "R" route; action "Y"
 * deleted, "N" not) and answers its line number, 0 when it could not be
 * written (the operator was told). first_line 1 starts the run's lines
 * under the stock key after those on file; without it the lines go under
 * the blank key, after the lines earlier runs left there. */
int  BmClearDownLog(const char *kind, const char *stock_key, const char *action, const char *message,
                    int first_line, const char *description);
/* Deletes an assembly's bill of materials (the master BOM, or with
 * alternative set the alternative BOM of that key) with its lines in one
 * transaction. Interactive (clear_down 0) the operator confirms first: 0
 * when F1 abandons. In a clear-down run the components without a BOM of
 * their own are deleted as stock items, components that have one are
 * logged when another BOM still uses them and else added to unused (23-byte
 * keys, when given), and the assembly's route and stock item follow. For a
 * master BOM an alternative no other assembly names any more is offered
 * for deletion. -1 with *done -1 otherwise. */
int  BmDeleteAssembly(int clear_down, int *done, int alternative, const char *assembly_key, LinkedList *unused);
/* The last line number on file under the stock key, or 0. */
int  BmClearDownLastSeq(const char *stock_key);
/* Records the time of the run's first BOM change in MRBOMUPD; reset 1 arms
 * it again for a new run. -1 stamped (now or earlier in the run), 0 not. */
int  BmStampUpdateTime(int reset);

#ifdef __cplusplus
}
#endif
#endif

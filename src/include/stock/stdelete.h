/* The deletion of a stock item: the checks that nothing refers to it and
 * that it holds no stock, allocations or orders, then the item with what
 * hangs on it, all in one transaction. */
#ifndef STDELETE_H
#define STDELETE_H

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

#ifdef __cplusplus
}
#endif
#endif

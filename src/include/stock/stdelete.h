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

#ifdef __cplusplus
}
#endif
#endif

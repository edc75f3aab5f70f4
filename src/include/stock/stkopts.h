/* Stock options and the allocation fields of a stock record: where an
 * allocation is kept (works-order allocations apart or not), and the helpers
 * that read, compare and set both fields alike. */
#ifndef STOCK_STKOPTS_H
#define STOCK_STKOPTS_H

#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when works-order allocations are kept apart (BMSPALLOCS "YES"). */
int IsSpecialAllocInUse(void);
/* 1 when OPBACKORD is missing or "NO". */
int IsBackOrderingOff(void);
/* 1 when STLIFOFIFO is blank, OPBACKORD is not "YES" and BMWOBOMODE is
 * "NEGATIVE". */
int IsWoNegativeStockAllowed(void);
/* The three answers above asked again on their next use. */
void ResetStockOptions(void);

/* An 8-byte quantity whose bytes are all blanks reads as 0. */
double StReadBlankableQty(const void *field);
/* The 8 bytes of the quantity an allocation changes: allocated_qty, or
 * worder_allocations (first made a number) when they are kept apart. The
 * record is packed: read and write them with memcpy, or StAllocQtyAdd. */
void *StAllocQtyField(StockRec *stock);
/* Adds quantity to that field, rounded to the decimals; answers the result. */
double StAllocQtyAdd(StockRec *stock, double quantity, int decimals);
double StTotalAllocated(const StockRec *stock);
double StWorderAllocations(const StockRec *stock);
double StBackOrderAllocated(const StockRec *stock);
/* 0 when the record already holds these allocations at the decimals, else 1. */
int StAllocFieldsDiffer(double order_alloc, double worder_alloc, const StockRec *stock, int decimals);
void StSetAllocFields(double order_alloc, double worder_alloc, StockRec *stock, int decimals);
/* The works-order back-order quantity of the item (22-character stock key). */
double StBmwoboQtyTotal(const char *stock_key);

#ifdef __cplusplus
}
#endif
#endif

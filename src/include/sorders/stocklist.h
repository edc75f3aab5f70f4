/* The batched stock-update list: a run's changes to stock rows gathered per
 * warehouse and product in memory, and applied to "stock.m" in one pass at
 * the end of the unit of work (by keyed rewrite, or by one SQL UPDATE per
 * row where the table allows it). */
#ifndef SORDERS_STOCKLIST_H
#define SORDERS_STOCKLIST_H

#include "strecs.h"
#include "coreuprecs.h"   /* the records core passes up */

#ifdef __cplusplus
extern "C" {
#endif

struct LinkedList;

typedef struct StockUpdateEntry {
    char stock_key[23];             /* warehouse (2) + product (20), the list's key */
    int decimals;                   /* amounts are rounded to these, fixed at creation */
    double alloc_change;            /* allocation (or works-order allocations) */
    double on_order_change;
    int delivery_day;               /* 0: none */
    double allocated_change;        /* allocated quantity moved by stock movements */
    double in_stock_change;
    double inspection_change;
    int movement_day;               /* 0: none */
    int std_cost_flag;              /* costs are the row's new standard costs */
    double period_qty_change[13];
    double period_value_change[13];
    int period_value_decimals;
    double kind_qty_change[10];
    double forward_order_change;
    double back_order_change;
    double period_demand_change;
    int demand_period;              /* 1 upward */
    double costs[5];                /* cost, material, labour, overhead, subcontract */
} StockUpdateEntry;

/* type 1 creates the list, 2 answers it, 3 destroys it; other types end the run. */
struct LinkedList *StockUpdateList(int type);
void StockListBegin(void);
void StockListEnd(void);
int  StockListIsOpen(void);
void StockListPromptOnLock(void);
void StockListNoPrompt(void);

void StockListAddAllocation(const StockRec *row, double alloc_change, double on_order_change, int delivery_day,
                            int decimals);
void StockListAddOrderDemand(const StockRec *row, double forward_change, double back_change, double demand_change,
                             int period, int decimals);
void StockListAddQuantities(const StockRec *row, double allocated_change, double back_change, double forward_change);
void StockListAddDemand(const StockRec *row, double inspection_change, double in_stock_change, int kind,
                        double kind_change, int movement_day, int period, double period_qty_change,
                        double period_value_change, int value_decimals);
void StockListSetCosts(const StockRec *row, double cost, double material, double labour, double overhead,
                       double subcontract, int decimals, int standard);
void StockListStoreCosts(const StockRec *row, double cost, double material, double labour, double overhead,
                         double subcontract, int decimals);
/* The entry's costs as standard costs and its in-stock change as the quantity
 * in stock into row; null (row untouched) without an entry. */
StockRec *StockListGetCosts(StockRec *row);

/* Every entry in key order with the costs flag 0: 0, or -108 after the
 * first that failed (printed; entries before it stay applied). Prompting
 * on, an attended run asks before giving up on a locked row. */
int  StockListApply(void);
/* The same, prompting on a locked row only with prompt set. */
int  StockListApplyEntries(int prompt);
int  StockApplyEntryIsam(const StockUpdateEntry *entry, int costs);
int  StockApplyEntrySql(const StockUpdateEntry *entry, int costs);
/* The same with the on-order change sent where AWONORDFLD of the system
 * table sys_handle says ('0' quantity on order, '1' works-order reorder
 * field, anything else nowhere); the loop never prompts. */
int  StockListApplyWithSysTable(int sys_handle);
int  StockApplyEntryIsamSys(int sys_handle, const StockUpdateEntry *entry, int costs);
int  StockApplyEntrySqlSys(int sys_handle, const StockUpdateEntry *entry, int costs);
/* The SET list of the SQL path ("" when there is nothing to change). */
const char *StockEntrySetList(const StockUpdateEntry *entry, int costs);
/* The movement changes: 0, -1, -2 (allocation beyond the free stock with
 * OPBACKORD on; the row is left unchanged) or -108. */
int  StockListApplyMovements(int flags, int flag);
void PqPrintStockError(const StockUpdateEntry *entry, int code);

#ifdef __cplusplus
}
#endif
#endif

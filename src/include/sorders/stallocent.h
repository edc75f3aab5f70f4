/* Allocation entry of an order line: allocating (automatically or from
 * batches the operator chooses) and giving back, the sum and the screen of
 * a line's allocations, the allocation of a sales-order line as its
 * quantity changes, and the enquiry of an order's allocations and
 * despatches.
 *
 * Every call that changes rows keeps one operation whole: the allocation
 * rows with the layers whose free quantity they move, in one transaction; a
 * row another process holds is waited for outside it and the work is done
 * again from the rows as they are then. */
#ifndef SORDERS_STALLOCENT_H
#define SORDERS_STALLOCENT_H

#include "sorders_services.h"
#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Allocates (quantity above 0) or gives back (below 0) stock of the order
 * line (order number 10 and line 4): the quantity allocated or released.
 * Batch-kept items let the operator choose the batches. */
double StAllocateStock(char source, const char *reason, const StockRec *stock, int unused, double quantity,
                       const char *required_date, const char *order_line, const char *unused_text,
                       const char *project);

/* Releases up to quantity of the line's allocation rows, last row first:
 * the quantity released. Negative handles use the library's own. */
double StDeallocateAuto(const char *order_ref, const char *reason, const StockRec *stock, int unused, double quantity,
                        const char *required_date, const char *unused_text, int layer_handle, int alloc_handle);

/* The quantity allocated to the order reference (letter, order 10, line 4). */
double StSumAllocations(const char *order_ref);
/* The sum of the last StSumAllocations. */
double StLastAllocationSum(void);

/* The allocation screen of a sales-order line: F9 allocates what is
 * missing, F8 gives everything back; 0 when left with F1. */
int StOrderLineAllocations(const StockRec *stock, double required, const char *order_no, const char *line_no,
                           const char *required_date, const char *project);

/* The operator's choice of layers for the allocation of the order line
 * (pick 0), or of quantities from a work table of layer rows (pick set:
 * handle is the work table; each chosen row's total_quantity becomes the
 * quantity picked): the quantity applied, what the automatic allocation
 * gave when the operator chose it (*chose_auto set when given), 0 when he
 * gave up. */
double StSelectBatchesAllocate(const char *order_ref, const char *reason, const StockRec *stock, int unused,
                               double required, const char *required_date, const char *unused_text, int pick,
                               int handle, const char *project, int *chose_auto);
/* The operator's choice of the line's allocation rows to give back. */
double StSelectBatchesDeallocate(const char *order_ref, const char *reason, const StockRec *stock, int unused,
                                 double quantity, const char *required_date, const char *unused_text, int decimals);

/* ---- the selection of the two screens above: the chosen layers or
 * allocation rows, their pages and totals ---- */
typedef struct StBatchSelection StBatchSelection;
/* 'A' sums the quantities to allocate, any other letter those to release;
 * value: the sum of quantity times unit cost. */
void StSumSelection(char kind, double *total, double *value, const StBatchSelection *list);
/* The allocation browse's filter: 1 shows the layer (its second extra amount
 * then holds the project's reservation of it), 0 hides it. */
int StLayerSelectable(const char *row);
/* The layer's pallet number from its information row (21 bytes), blank. */
void StPalletNumberColumn(char *out, const char *row);
/* The list's current page on the form, each layer with its quantity to
 * allocate, uninspected and expired layers marked. */
void StShowSelectionPage(const StBatchSelection *list);
/* The warning of a total above the quantity wanted. */
void StTooMuchSelected(const StBatchSelection *list);
/* The quantities of the current page entered and checked: the key that
 * ended the entry (F1 stores nothing). */
int StAmendSelectedQuantities(StBatchSelection *list);
/* The list applied in one transaction (allocation rows, layers, reservations
 * taken): the quantity applied, 0 when nothing was kept. */
double StApplySelection(StBatchSelection *list);
/* The release browse's filter: 1 for a row of the current order reference. */
int StRowOfCurrentOrder(const char *row);
/* The release browse's first column: the row's layer key; reads its layer. */
void StLoadRowLayer(char *target, const char *row);
/* The release list's current page, and one of its rows. */
void StShowReleasePage(const StBatchSelection *list);
void StShowReleaseRow(const StBatchSelection *list, const StallocRec *row, const StqueRec *layer, int row_number,
                      double quantity, const char *pallet_number);
int StAmendReleaseQuantities(StBatchSelection *list);
/* The release list applied in one transaction: the quantity released. */
double StApplyDeallocation(StBatchSelection *list);

/* The order reference the deallocation screen offers the rows of: the last
 * StAllocateStock's. */
const char *StCurrentOrderRef(void);

/* Allocation of a sales-order line after its quantity changed: what it no
 * longer needs released, what it newly needs allocated (batch-kept items
 * through the line's allocation screen). */
void OpLineAllocate(const OpdetRec *line, const StockRec *stock, const char *order_no, int passed, int amended,
                    int line_number, double new_quantity, double previous_quantity, const char *compare_a,
                    const char *compare_b, int passed2);

/* The allocations ('A') or despatches ('D') of an order, or of one line
 * (line_no blank: the whole order), page by page. Answers 0. */
int OpAllocationEnquiry(const char *order_no, char type, const char *line_no, const StockRec *stock);
/* The same, answering the key the operator left with: 1, or 8 or 9 (the
 * allocations of one line only). */
int OpAllocationEnquiryKey(const char *order_no, char type, const char *line_no, const StockRec *stock);

/* ---- the operator's choice of layers for a batch return ---- */
/* One returnable layer: the layer, what may be returned to it, and what
 * the operator chose (0 until chosen). */
typedef struct StReturnRow {
    StqueRec layer;
    double returnable;
    double chosen;
} StReturnRow;
/* The operator picks quantities of the rows for quantity of the item
 * (order_ref: letter, order 10, line 4, shown in the heading), asked again
 * while short: 9 when he picked (each row's chosen set), 4 when he chose
 * the automatic way, 1 when he gave up. */
int  StAllocateWithRetry(StReturnRow *rows, int count, const char *order_ref, const StockRec *stock,
                         double quantity);

#ifdef __cplusplus
}
#endif
#endif

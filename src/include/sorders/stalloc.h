/* Allocation of stock layers to order lines ("stalloc.m"): the automatic
 * allocation first in, first out or last in, first out, by expiry, by chosen
 * bins or by bin priority, taking project reservations where asked; the
 * allocation of one batch; the held-stock flag of a layer.
 *
 * Each call keeps what it writes whole: every allocation row with the layer
 * whose free quantity it lowers, and every reservation it takes, in one
 * transaction. A row another process holds rolls the call's work back, is
 * waited for outside the transaction (asked at a terminal, logged and bounded
 * when unattended) and the work is done again from fresh rows. */
#ifndef SORDERS_STALLOC_H
#define SORDERS_STALLOC_H

#include "sorders_services.h"
#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The quantity allocated to the order line (source letter, order number 10,
 * line 4) from the item's layers; required_date "dd/mm/yy" for the expiry
 * rules (blank: none). project: at least 21 bytes, the project whose
 * reservations may be taken (blank: none); it may be replaced by the project
 * whose reservations the operator took over. layer_handle and alloc_handle:
 * the caller's update handles of "stque.m" and "stalloc.m", or -1. Sets the
 * four cost figures of the take in the stock settings' alloc_cost. */
double StAllocateAuto(const char *order_ref, const char *source_code, const StockRec *stock, int unused,
                      double required, const char *required_date, const char *unused_text, int layer_handle,
                      int alloc_handle, char *project);
/* The same with the module code and allocation mode: "aw" with "PRIORITY"
 * walks the layers by the priority of their bins. */
double StAllocateAutoMode(const char *order_ref, const char *source_code, const StockRec *stock, int unused,
                          double required, const char *required_date, const char *unused_text, int layer_handle,
                          int alloc_handle, char *project, const char *module, const char *mode);

/* The next layer of the item's walk: -1 read, 0 at the end. *first set
 * positions at the item (and is cleared). With priority set the walk
 * follows the bin-priority work table. */
int StNextLayer(int priority, int *first, int handle, int index, const StockRec *stock, StqueRec *layer);

/* Lowers the project's reservation of the layer by quantity, with its audit
 * row and the item's reserved total: -1 done (or nothing to do), 0 not. With
 * steal set the audit names receiving as the project the stock went to.
 * Joins the caller's transaction; a row another process holds leaves LOCKED
 * in the status word. */
int StTakeFromReservation(const char *project, const char *receiving, const StqueRec *layer, double quantity,
                          int decimals, int steal);

/* The layer's held flag ("stquea.m"), "n" when it has no such row; static
 * text until the next call. layer_key: the 28 key bytes of the layer. */
const char *StQueuePalletInfo(const char *layer_key);

/* The bin-priority work table. */
enum { ST_BINPRI_BUILD = 1, ST_BINPRI_DROP = 2, ST_BINPRI_NEXT = 3, ST_BINPRI_REWIND = 4 };
/* -1 done, 0 at the end of the table (ST_BINPRI_NEXT) or when it could not
 * be built. layer_key_out: 29 bytes. */
int StBinPriorityTable(int operation, int handle, int index, const StockRec *stock, char *layer_key_out);

/* Allocates up to wanted of the item's layers of batch to the sales-order
 * line (order number 10, line 4), most recently received first, into
 * *allocated. */
void StAllocateBatch(const char *batch, const char *order_line, const StockRec *stock, double wanted,
                     double *allocated);
/* One allocation row, or the quantity added to the line's row of the layer:
 * >= 0 done, else the failing status (nothing for a quantity not above 0). */
int StWriteAllocationRow(int alloc_handle, const char *layer_key, char source, const char *order_line,
                         double quantity);

/* For tests that stop a call half way: called after each allocation row
 * written, before the commit; null (the default) calls nothing. */
typedef void (*StAllocWriteHook)(const char *layer_key);
void StAllocSetWriteHook(StAllocWriteHook hook);

#ifdef __cplusplus
}
#endif
#endif

/* Purchase orders raised for the lines of a sales order, one purchase order
 * (of one line, line 1) per bought sales line ('P'), recorded in the order
 * cross-references ("opxref.m"); the stock item's quantity on order follows.
 * The purchase order of the last line created or amended is what the calls
 * answer, in a static buffer that the next call overwrites. */
#ifndef OPGENPO_H
#define OPGENPO_H

#include "recnames.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Buys the order's bought lines not yet linked to a purchase order; each
 * line's order, stock change and cross-reference are kept or dropped
 * together. header_flag "Y" marks the new headers. The number created. */
int  OpPoCreateForOrder(const OpheadRec *ophead, const char *header_flag);
/* One purchase order for one sales line, with its cross-reference, all or
 * nothing; a line that gets none is recorded without a number so that a
 * later run tries it again. The order's number, or null. */
const char *OpPoCreateOrder(const OpdetRec *line, const OpheadRec *ophead, const char *header_flag,
                            int *group_flag);
/* After an amendment of the sales order: open linked purchase-order lines
 * follow the sales lines' quantities; unlinked lines flagged "B" are bought.
 * The number of new purchase orders. */
int  OpPoUpdateForOrder(const OpheadRec *ophead, const char *header_flag);
/* 1 when a bought line of the order has anything allocated or picked. */
int  OpPoLinesInProgress(const char *order_number);
/* 1 when the supplier the stock item names (STSUPPSEL) is on file; its row
 * goes to supplier_out when given. */
int  OpPoSupplierForStock(const StockRec *stock, PlsuppRec *supplier_out);
int  OpPoStockHasSupplier(const StockRec *stock);
/* -1 when the sales line's purchase-order line is open (copied), else 0. */
int  OpPoLinkedLineOpen(const OpdetRec *line, PodetRec *po_line_out);
/* Amends the purchase-order line (line_key, 14 characters) to the sales
 * line's quantity; the order number, or null when nothing was changed. */
const char *OpPoAmendLine(const char *line_key, const char *stock_key, const char *required_date,
                          const OpdetRec *line, int *group_flag);

#ifdef __cplusplus
}
#endif
#endif

/* The order-load job ("po:pogenord1") and the builders of the orders it
 * creates: the purchase-order header, stock lines from the load and comment
 * lines. Service lines are built inside the job. */
#ifndef POGENORD1_H
#define POGENORD1_H

#include "recnames.h"  /* record types by name */
#include "xstructs.h"   /* the extension structures written with the records */

#ifdef __cplusplus
extern "C" {
#endif

/* The entry: polls the load tables until POGENORDER says stop; ends the
 * process with finish(0). */
void pogenord1(void);

/* Builds a purchase-order header (1,613-byte buffer) from the supplier row and
 * the load header and writes it with its extension rows. 0 written, -1 not
 * (status word negative). */
int PoCreateHeader(PoheadRec *header, const PlsuppRec *supplier, const char *order_no,
                   const OrdfeedhRec *load_header);

/* The header and its extension columns as every new order of a supplier
 * starts: the supplier's account, name, addresses, codes and currency, the
 * company, blanks elsewhere. */
void PoFillHeaderFromSupplier(PoheadRec *header, PoheadX *x, const PlsuppRec *supplier, const char *order_no);

/* One stock line of the load: locks the stock row, prices the line, hands it
 * to the line engine and adds the quantity to the stock's quantity on order.
 * 0 when line and stock were written, -1 otherwise (line left unchanged). */
int PoCreateStockLine(const char *order_no, const OrdfeeddRec *load_detail, const PlsuppRec *supplier,
                      const PoheadRec *header, PodetRec *line, int value_decimals);
/* PoCreateStockLine on a stock row and its extension columns that the caller read and locked with PoReadStockRow just before: the row
 * is not read again; it comes back with its new quantity on order. */
int PoCreateStockLineFrom(const char *order_no, const OrdfeeddRec *load_detail, const PlsuppRec *supplier,
                          const PoheadRec *header, PodetRec *line, int value_decimals, StockRec *stock,
                          StockX *stock_x);
/* Reads the stock row of key (warehouse and product) with its extensions and
 * its lock, through the handle the stock-line builder rewrites it by; the
 * status (LOCKED when another process holds it). */
int PoReadStockRow(const char *key, StockRec *stock, StockX *stock_x);

/* A comment line under the first free line number of the order. 0 written,
 * -1 not. */
int PoWriteCommentLine(const char *order_no, const char *warehouse, const char *comment);

/* Cost types read at the start of the run (POCOSTTYPE, STCOSTTYPE). */
const char *PoLoadCostType(void);
const char *StLoadCostType(void);
void SetLoadCostTypes(const char *po_cost_type, const char *st_cost_type);

/* 1 when waits must not ask the operator: automatic or headless runs. */
int PoLoadUnattended(void);

#ifdef __cplusplus
}
#endif
#endif

/* Free stock of a product: from the quantities of its stock record or, with
 * free batches (STFREEBAT), from its usable queue layers; texts of
 * quantities with the decimals of the product's unit. */
#ifndef SORDERS_FREESTOCK_H
#define SORDERS_FREESTOCK_H

#include <stddef.h>

#include "sorders_services.h"
#include "strecs.h"
#include "xstructs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The free quantity of a stock row as text, with its unit's decimals. */
void OpFreeStockText(char *text, const StockRec *stock);

#define OP_QTY_TEXT 21   /* a quantity text: 20 positions and the terminator */

/* Order entry's copy of the current line's stock record. */
#pragma pack(push, 1)
typedef struct OpStockContext {
    StockRec stock;
    char spare_1[12];
    char stock_key[23];
    char spare_2[9];
    double free_qty;
    char spare_3[326];
    StockX ext;
} OpStockContext;
#pragma pack(pop)

void   OpFreeStockCompute(OpStockContext *context, const char *inspection, int decimals);
void   OpFreeStockForLine(const char *inspection, int deduct_committed, int decimals, int add_back, char line_type,
                          const char *line_stock_key, double line_qty, double second_line_qty, const char *line_unit,
                          OpStockContext *context);
void   OpQtyText(char *text, const StockRec *stock, double quantity);
void   OpProductFreeStockText(char *text, const StockRec *stock);
double StFreeBatchQty(const StockRec *stock, const StockX *ext, const char *inspection);
double StReservedQtyToDeduct(double project_reserved, double da0481_reserved);
double StQueueUsedQty(const char *stock_key);

#ifdef __cplusplus
static_assert(sizeof(OpStockContext) == 2570, "OpStockContext size");
static_assert(offsetof(OpStockContext, stock_key) == 1746, "OpStockContext.stock_key");
static_assert(offsetof(OpStockContext, free_qty) == 1778, "OpStockContext.free_qty");
static_assert(offsetof(OpStockContext, ext) == 2112, "OpStockContext.ext");
}
#endif
#endif

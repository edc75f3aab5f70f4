/* Services of the stock library. Stock control: the stock audit trail, the
 * quantity held under stock status codes.
 * A library below this one calls it only through this header. */
#ifndef STOCK_SERVICES_H
#define STOCK_SERVICES_H

#include "stkaudit.h"
#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The quantity of the item (the row's stock key) held under stock status
 * codes ("ststcode.m"); 0 when none. */
double StStatusCodeQty(const StockRec *stock);

#ifdef __cplusplus
}
#endif

#endif

/* Services of the stock library: the quantity held under stock status
 * codes. A library below this one calls it only through this header; the
 * stock audit trail is in stkaudit.h, which includes this one. */
#ifndef STOCK_SERVICES_H
#define STOCK_SERVICES_H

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

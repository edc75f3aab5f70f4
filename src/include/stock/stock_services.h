/* Services of the stock library: the stock movement work area and the
 * quantity held under stock status codes.
 * A library below this one calls it only through this header; the stock
 * audit trail is in stkaudit.h. */
#ifndef STOCK_SERVICES_H
#define STOCK_SERVICES_H

#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StockSettings StockSettings;
/* Blanks the movement's six account codes and three further texts. */
void StMovementSetAccountFields(StockSettings *settings);

/* The quantity of the item (the row's stock key) held under stock status
 * codes ("ststcode.m"); 0 when none. */
double StStatusCodeQty(const StockRec *stock);

#ifdef __cplusplus
}
#endif
#endif

/* Services of the stock library. Stock control: the stock audit trail; the
 * stock movement work area.
 * A library below this one calls it only through this header. */
#ifndef STOCK_SERVICES_H
#define STOCK_SERVICES_H

#include "stkaudit.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct StockSettings StockSettings;
/* Blanks the movement's six account codes and three further texts. */
void StMovementSetAccountFields(StockSettings *settings);

#ifdef __cplusplus
}
#endif
#endif

/* Services of the stock library: the stock movement work area.
 * A library below this one calls it only through this header; the stock
 * audit trail is in stkaudit.h. */
#ifndef STOCK_SERVICES_H
#define STOCK_SERVICES_H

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

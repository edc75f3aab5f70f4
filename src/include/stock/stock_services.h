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

/* -- the stock-queue engine's calls into stock work of later issues
 * (stqueue_pending.cpp: each ends the run naming itself) -- */
struct StReturnRow;
/* Posts a movement to the nominal ledger (direction 0 in, 1 out). */
void StPostMovement(char movement, const char *module, const StockRec *stock, const char *reference,
                    const char *description, const char *date, int direction, StockSettings *settings,
                    const char *text_reference, double duty);
/* The nominal movement letter of a stock movement. */
char StNlMovementLetter(char movement, int direction);
/* Goods out's bin for project issues ("" none). */
const char *StProjectIssueBin(void);
/* The operator's choice of quantities from returnable layers: the key. */
int  StAllocateWithRetry(struct StReturnRow *rows, int count, const char *title);
/* The batch and bin choice of a movement: 0 when abandoned. */
int  StSelectBatchesForMove(const StockRec *stock, const char *allocation_ref, double quantity);

#ifdef __cplusplus
}
#endif
#endif

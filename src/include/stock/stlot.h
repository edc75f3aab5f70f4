/* Lots of stock items ("stlot.m"): the item's lot group, the choose-lot
 * screen of goods in, the lot maintenance, the copy of a lot to another
 * item, the clean-up of lots no layer uses, and the round-up that sampling
 * uses. */
#ifndef STLOT_H
#define STLOT_H

#include "stock_services.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ST_LOT_LEN 10
#define ST_LOT_GROUP_LEN 10

/* -1 when STLOTGROUP is valid (with stock: its group into group, 11 bytes),
 * else 0. */
int    StLotGroup(const StockRec *stock, char *group);
/* The description of a lot group (21 bytes); blank when there is none. */
void   StLotGroupDescription(const char *group, char *description);
/* The choose-lot screen: -1 with the lot (11 bytes), 0 abandoned. */
int    StChooseLot(const char *stock_key, const char *default_lot, char *lot);
/* The lot maintenance: -1, or 0 after "bad_STLOTGROUP". mode: '2' first
 * makes it an enquiry. */
int    StLotMaintain(const StockRec *stock, const char *mode, const char *lot);
/* The lot browse of the item (or of every item when stock is null): order 0
 * asks, 1 by stock key, 2 by lot number. 1 when a lot was chosen, its
 * 32-character key written back to lot_key (in/out, 33 bytes). */
int    StLotBrowse(const StockRec *stock, int order, char *lot_key);
/* -1 when the lot of stock_from was copied to stock_to. */
int    StLotTransfer(const char *stock_key_from, const StockRec *stock_to, const char *lot);
/* The run's lot work table: create non-zero opens it (the handle), zero
 * drops it (-1). */
int    StLotWorkTable(int create);
/* Copies the lots the layers of the layer table use into the work table: -1,
 * 0 when it failed (the work table then holds none of them). */
int    StLotCollectUsed(int layer_handle);
/* Replaces the lots by the work table's, in one transaction: -1 when kept,
 * 0 when the lots are as they were. The work table is dropped either way. */
int    StLotReloadUsed(void);
/* value (not below zero) rounded up at decimals by its next digit. */
double StRoundUp(double value, int decimals);

#ifdef __cplusplus
}
#endif
#endif

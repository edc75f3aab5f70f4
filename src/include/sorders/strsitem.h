/* A project's reservation of a stock item as a whole: set to a total from
 * the item's usable layers, or released; the allocated sums, the item and
 * project checks that the reservation screens share. Results are
 * ReservationResultCode values (stkresrv.h). */
#ifndef SORDERS_STRSITEM_H
#define SORDERS_STRSITEM_H

#include "sorders_services.h"
#include "strecs.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets the project's reservation of the item (stock key 22) to total: mode 0
 * on the layer screen, 1 automatically without questions, else the operator
 * chooses; total 0 releases (asked first unless mode 1). *reserved: the
 * project's total on the item after a reservation, else 0. */
int StrsReserveItem(const char *project, const char *stock_key, double total, double *reserved, int mode);
/* From the item's layers in key order, the project's earlier reservation of
 * it released first; held, expiring and (unless the operator agrees and
 * inspection is WARNING) uninspected layers are kept out. */
int StrsAutoReserve(const char *project, const char *stock_key, double total, double *reserved);
/* The answer to "use_uninspected" for the automatic reservations that
 * follow: 0 ask, 1 use such stock, -1 do not. The question is never asked
 * inside a transaction: there the reservation ends short (13) and
 * StrsUninspectedNeeded answers 1, so that the caller, having given up its
 * transaction, asks and runs it again with the answer. Setting it clears
 * the note. */
void StrsUninspectedAnswer(int answer);
int StrsUninspectedNeeded(void);
/* One pass (1 or 2: 2 takes uninspected layers) reserving up to target. */
int StrsReserveFromLayers(const char *project, const char *stock_key, double target, double *reserved, int pass);
/* Releases every reservation of the project on the item: the last result. */
int StrsReleaseItem(const char *project, const char *stock_key, double *reserved);

/* Allocated on one layer (key 28) / on the item's layers (key 22). */
double StrsAllocatedOnLayer(const char *layer_key, int *status);
double StrsAllocatedOnItem(const char *stock_key, int *status);
/* 6 when the item keeps no batch information, 11 with nothing in stock, else 0. */
int StrsItemReservable(const StockRec *stock);
/* The browse filter form: 1 exactly when StrsItemReservable gives 0. */
int StrsItemSelectable(const StockRec *stock);
/* -1 when the user may reserve stock for the project, 0 when not. */
int StrsProjectAuthorised(const char *project);

/* The layer screen of the project's reservation of the item (strsenq.h). */
int StrsProjectItemSummary(const char *stock_key, const char *project, double required, char mode);

#ifdef __cplusplus
}
#endif
#endif

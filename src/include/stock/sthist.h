/* Stock history: one row for every quantity into or out of a layer. */
#ifndef STHIST_H
#define STHIST_H

#include "stock_services.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What one history row records of a movement. */
typedef struct StHistoryEntry {
    const char *stock_key;       /* warehouse 2 + product 20 */
    const char *date;            /* invalid or null: today */
    const char *reference;
    const char *type;            /* four characters */
    const char *description;
    double quantity;             /* signed: into stock above zero */
    const StqueRec *layer;
    char movement;
    const StockRec *stock;
    const char *time;
    const char *pallet;
    const char *project;
    const char *user;            /* blank: the signed-on user */
    const char *context;         /* "st", "ai", "aq", "ei", ... */
} StHistoryEntry;

/* Writes the row: 1 written, 0 lost (reported as the context asks), so
 * that the caller can undo its movement. */
int  StHistoryWrite(const StHistoryEntry *entry);
/* Mode 2 stores the sales-order line key of the next sales return's
 * history, mode 1 copies it into key (15 bytes). */
void StOrderLineKey(int mode, char *key);

#ifdef __cplusplus
}
#endif
#endif

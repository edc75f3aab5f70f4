/* Services of the stock library: the stock movement work area, the
 * quantity held under stock status codes and the project reservations that
 * an allocation takes.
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

/* -- project reservations taken by the automatic allocation (sorders'
 * stalloc.cpp): the audit row of a change, the item's reserved total, the
 * project's requirement lines and the choice of another project -- */
/* Writes the audit row; -1, its write's status left in the status word. */
int  PcWriteReservationAudit(const char *audit_text, const char *batch, const char *source_project,
                             double after, double before, const char *module, const char *order_ref,
                             const char *program);
/* Lowers the item's reserved total (stock key 22): -1 done, 0 not (a row
 * another process holds leaves LOCKED in the status word). */
int  PcReduceStockReserve(const char *stock_key, double quantity);
int  PcReduceProjectRequirement(const char *project, const StockRec *stock);
/* The other project to take reserved stock from: -1 chosen (project filled,
 * 21 bytes), 0 none (blank). */
int  PcChooseProjectToSteal(char *project, const StockRec *stock, int decimals);

#ifdef __cplusplus
}
#endif
#endif

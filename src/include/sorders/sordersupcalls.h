/* What sorders calls in the libraries above it. Sorders links none of them:
 * each fills its table as the program starts (its registrar in src/upcalls/)
 * and sorders's sources call the forwarders below, in namespace sorders_up.
 * A call that no library registered ends the run naming the library and the
 * function. */
#ifndef SORDERSUPCALLS_H
#define SORDERSUPCALLS_H

#include "coreupcalls.h" /* core_up::need */

#include "strecs.h"

typedef struct StockSettings StockSettings;

/* calls into stock */
struct SordersStockCalls {
    int (*PcChooseProjectToSteal)(char *project, const StockRec *stock, int decimals);
    int (*PcReduceProjectRequirement)(const char *project, const StockRec *stock);
    int (*PcReduceStockReserve)(const char *stock_key, double quantity);
    int (*PcWriteReservationAudit)(const char *audit_text, const char *batch, const char *source_project, double after,
                                   double before, const char *module, const char *order_ref, const char *program);
    void (*StMovementSetAccountFields)(StockSettings *settings);
    double (*StStatusCodeQty)(const StockRec *stock);
};
void sorders_register_stock_calls(const SordersStockCalls *calls);

namespace sorders_up {
const SordersStockCalls &stock();
inline int PcChooseProjectToSteal(char *project, const StockRec *stock, int decimals) {
    return core_up::need(sorders_up::stock().PcChooseProjectToSteal, "stock", "PcChooseProjectToSteal")(project, stock,
                                                                                                        decimals);
}
inline int PcReduceProjectRequirement(const char *project, const StockRec *stock) {
    return core_up::need(sorders_up::stock().PcReduceProjectRequirement, "stock", "PcReduceProjectRequirement")(project,
                                                                                                                stock);
}
inline int PcReduceStockReserve(const char *stock_key, double quantity) {
    return core_up::need(sorders_up::stock().PcReduceStockReserve, "stock", "PcReduceStockReserve")(stock_key,
                                                                                                    quantity);
}
inline int PcWriteReservationAudit(const char *audit_text, const char *batch, const char *source_project, double after,
                                   double before, const char *module, const char *order_ref, const char *program) {
    return core_up::need(sorders_up::stock().PcWriteReservationAudit, "stock", "PcWriteReservationAudit")(
        audit_text, batch, source_project, after, before, module, order_ref, program);
}
inline void StMovementSetAccountFields(StockSettings *settings) {
    core_up::need(sorders_up::stock().StMovementSetAccountFields, "stock", "StMovementSetAccountFields")(settings);
}
inline double StStatusCodeQty(const StockRec *stock) {
    return core_up::need(sorders_up::stock().StStatusCodeQty, "stock", "StStatusCodeQty")(stock);
}
} // namespace sorders_up

#endif

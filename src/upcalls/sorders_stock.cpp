// What sorders calls in stock, registered with sorders as the program starts.
#include "sordersupcalls.h"
#include "stock_services.h"

namespace {

const SordersStockCalls calls = {PcChooseProjectToSteal,  PcReduceProjectRequirement, PcReduceStockReserve,
                                 PcWriteReservationAudit, StMovementSetAccountFields, StStatusCodeQty};

const struct Register {
    Register() {
        sorders_register_stock_calls(&calls);
    }
} register_sorders_stock;

} // namespace

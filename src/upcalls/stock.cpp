// The stock audit trail, registered with core as the program starts.
#include "coreupcalls.h"
#include "stkaudit.h"

namespace {

const CoreStockCalls calls = {IsStAuditConverted};

const struct Register {
    Register() { core_register_stock_calls(&calls); }
} register_stock;

} // namespace

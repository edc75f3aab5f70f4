// Sales-order tables and the stock list, registered with core as the program starts.
#include "coreupcalls.h"
#include "sorders.h"
#include "stocklist.h"

namespace {

const CoreSordersCalls calls = {RbEnsureActualChargeTable, RbEnsureInvVatTable, StockListIsOpen,
                                StockListApplyEntries};

const struct Register {
    Register() { core_register_sorders_calls(&calls); }
} register_sorders;

} // namespace

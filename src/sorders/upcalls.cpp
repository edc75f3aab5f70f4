// The tables of the libraries above sorders, filled as the program starts.
#include "sordersupcalls.h"

namespace {

const SordersStockCalls *g_stock = nullptr;

} // namespace

void sorders_register_stock_calls(const SordersStockCalls *calls) { g_stock = calls; }

namespace sorders_up {

const SordersStockCalls &stock() { return core_up::registered_or_none(g_stock); }

} // namespace sorders_up

// The tables of the libraries above purchase, filled as the program starts.
#include "purchaseupcalls.h"

namespace {

// Each register function stores the caller's pointer here, and the purchase_up accessors turn it
// into a reference through core_up::registered_or_none. The null start values are constants set
// before dynamic initialisation, so they cannot wipe out a table registered by another unit's
// initialiser.
const PurchaseCommitCalls *g_commit = nullptr;
const PurchaseSordersCalls *g_sorders = nullptr;
const PurchaseNominalCalls *g_nominal = nullptr;
const PurchaseBrowseCalls *g_browse = nullptr;

} // namespace

// Only the pointer is kept, so the table must outlive its use.
void purchase_register_commit_calls(const PurchaseCommitCalls *calls) { g_commit = calls; }
void purchase_register_sorders_calls(const PurchaseSordersCalls *calls) { g_sorders = calls; }
void purchase_register_nominal_calls(const PurchaseNominalCalls *calls) { g_nominal = calls; }
void purchase_register_browse_calls(const PurchaseBrowseCalls *calls) { g_browse = calls; }

namespace purchase_up {

const PurchaseCommitCalls &commit() { return core_up::registered_or_none(g_commit); }
const PurchaseSordersCalls &sorders() { return core_up::registered_or_none(g_sorders); }
const PurchaseNominalCalls &nominal() { return core_up::registered_or_none(g_nominal); }
const PurchaseBrowseCalls &browse() { return core_up::registered_or_none(g_browse); }

} // namespace purchase_up

// The tables of the libraries above tax, filled as the program starts.
#include "taxupcalls.h"

namespace {

// Keeps one pointer to a table of calls for each library above tax, so that tax code can call
// upwards through it. A register call stores the pointer and not a copy, so the table must outlive
// its use; the matching accessor in tax_up hands it out through core_up::registered_or_none.
const TaxLettersCalls *g_letters = nullptr;
const TaxPostingCalls *g_posting = nullptr;
const TaxSordersCalls *g_sorders = nullptr;
const TaxNominalCalls *g_nominal = nullptr;
const TaxBrowseCalls *g_browse = nullptr;

} // namespace

// Registering again replaces the earlier table.
void tax_register_letters_calls(const TaxLettersCalls *calls) { g_letters = calls; }
void tax_register_posting_calls(const TaxPostingCalls *calls) { g_posting = calls; }
void tax_register_sorders_calls(const TaxSordersCalls *calls) { g_sorders = calls; }
void tax_register_nominal_calls(const TaxNominalCalls *calls) { g_nominal = calls; }
void tax_register_browse_calls(const TaxBrowseCalls *calls) { g_browse = calls; }

namespace tax_up {

// The pointer is read at each call, so a table registered later is seen from then on.
const TaxLettersCalls &letters() { return core_up::registered_or_none(g_letters); }
const TaxPostingCalls &posting() { return core_up::registered_or_none(g_posting); }
const TaxSordersCalls &sorders() { return core_up::registered_or_none(g_sorders); }
const TaxNominalCalls &nominal() { return core_up::registered_or_none(g_nominal); }
const TaxBrowseCalls &browse() { return core_up::registered_or_none(g_browse); }

} // namespace tax_up

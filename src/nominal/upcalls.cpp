// The tables of the libraries above nominal, filled as the program starts.
#include "nominalupcalls.h"

namespace {

const NominalBrowseCalls *g_browse = nullptr;
const NominalPostingCalls *g_posting = nullptr;

} // namespace

void nominal_register_browse_calls(const NominalBrowseCalls *calls) { g_browse = calls; }
void nominal_register_posting_calls(const NominalPostingCalls *calls) { g_posting = calls; }

namespace nominal_up {

const NominalBrowseCalls &browse() { return core_up::registered_or_none(g_browse); }
const NominalPostingCalls &posting() { return core_up::registered_or_none(g_posting); }

} // namespace nominal_up

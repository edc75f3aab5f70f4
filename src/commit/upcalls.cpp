// The tables of the libraries above commit, filled as the program starts.
#include "commitupcalls.h"

namespace {

const CommitNominalCalls *g_nominal = nullptr;

} // namespace

void commit_register_nominal_calls(const CommitNominalCalls *calls) { g_nominal = calls; }

namespace commit_up {

const CommitNominalCalls &nominal() { return core_up::registered_or_none(g_nominal); }

} // namespace commit_up

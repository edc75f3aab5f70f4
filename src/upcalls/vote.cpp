// The vote ledger's posting and its hand-off from the sales cash posting,
// registered with core as the program starts.
#include "coreupcalls.h"
#include "vote_services.h"

namespace {

const CoreVoteCalls calls = {VlPostingRoutine, VlPostFromLedger, VlPostBatch};

const struct Register {
    Register() { core_register_vote_calls(&calls); }
} register_vote;

} // namespace

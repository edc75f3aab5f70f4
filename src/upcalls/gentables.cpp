// Contract-billing key parts, registered with core as the program starts.
#include "coreupcalls.h"
#include "gentables.h"

namespace {

const CoreGentablesCalls calls = {ExtractContract, ExtractCoverageGroup};

const struct Register {
    Register() { core_register_gentables_calls(&calls); }
} register_gentables;

} // namespace

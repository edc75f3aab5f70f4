// What nominal calls in posting, registered with nominal as the program starts.
#include "nominalupcalls.h"
#include "posting_services.h"

namespace {

const NominalPostingCalls calls = {ReadControlAccounts};

const struct Register {
    Register() {
        nominal_register_posting_calls(&calls);
    }
} register_nominal_posting;

} // namespace

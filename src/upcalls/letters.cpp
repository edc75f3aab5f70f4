// The letters' risk amounts, registered with core as the program starts.
#include "coreupcalls.h"
#include "riskamount.h"

namespace {

const CoreLettersCalls calls = {SlItemRiskAmount};

const struct Register {
    Register() { core_register_letters_calls(&calls); }
} register_letters;

} // namespace

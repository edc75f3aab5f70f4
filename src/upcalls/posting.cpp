// Amounts in words, registered with core as the program starts.
#include "coreupcalls.h"
#include "langtext.h"

namespace {

const CorePostingCalls calls = {LangAmountInWords};

const struct Register {
    Register() { core_register_posting_calls(&calls); }
} register_posting;

} // namespace

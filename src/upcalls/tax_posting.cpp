// What tax calls in posting, registered with tax as the program starts.
#include "taxupcalls.h"
#include "posting_services.h"

namespace {

const TaxPostingCalls calls = {BrowseVatCode, LangAmountInWords, LedgerItemKey, PlXrefNext, SlXrefNext};

const struct Register {
    Register() {
        tax_register_posting_calls(&calls);
    }
} register_tax_posting;

} // namespace

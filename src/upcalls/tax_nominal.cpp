// What tax calls in nominal, registered with tax as the program starts.
#include "taxupcalls.h"
#include "nominal_services.h"

namespace {

const TaxNominalCalls calls = {IsEmuLine, IsLinkLine, NlReadDetailLine, NlReadPostingLine, VatProtSampleCounter,
                                NlReadEmuLine};

const struct Register {
    Register() {
        tax_register_nominal_calls(&calls);
    }
} register_tax_nominal;

} // namespace

// What tax calls in sorders, registered with tax as the program starts.
#include "taxupcalls.h"
#include "sorders_services.h"

namespace {

const TaxSordersCalls calls = {OpAuditAmend, OpAuditCreate, OpAuditDelete, OpAuditSaveImage};

const struct Register {
    Register() {
        tax_register_sorders_calls(&calls);
    }
} register_tax_sorders;

} // namespace

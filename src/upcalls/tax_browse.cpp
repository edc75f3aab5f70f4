// What tax calls in browse, registered with tax as the program starts.
#include "taxupcalls.h"
#include "browse_services.h"

namespace {

const TaxBrowseCalls calls = {CeAddressCountryCode, ShipPickAddress, SlCustomerBrowse};

const struct Register {
    Register() {
        tax_register_browse_calls(&calls);
    }
} register_tax_browse;

} // namespace

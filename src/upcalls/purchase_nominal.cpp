// What purchase calls in nominal, registered with purchase as the program starts.
#include "purchaseupcalls.h"
#include "nominal_services.h"

namespace {

const PurchaseNominalCalls calls = {BrowsePostCode, NlCanAutoCreateAccount, NlCodeHasProjects, NlUserSecurityLevel};

const struct Register {
    Register() {
        purchase_register_nominal_calls(&calls);
    }
} register_purchase_nominal;

} // namespace

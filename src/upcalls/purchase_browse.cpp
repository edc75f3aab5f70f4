// What purchase calls in browse, registered with purchase as the program starts.
#include "purchaseupcalls.h"
#include "browse_services.h"

namespace {

const PurchaseBrowseCalls calls = {BrowseShortCodes, HyphenateCode, JcExpRevCodeBrowse, JcJobBrowse};

const struct Register {
    Register() {
        purchase_register_browse_calls(&calls);
    }
} register_purchase_browse;

} // namespace

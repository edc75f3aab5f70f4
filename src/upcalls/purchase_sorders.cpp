// What purchase calls in sorders, registered with purchase as the program starts.
#include "purchaseupcalls.h"
#include "sorders_services.h"

namespace {

const PurchaseSordersCalls calls = {DespHoldCheck, DespHoldClose, DespHoldOpen, OpAuditAmend, OpAuditSaveImage};

const struct Register {
    Register() {
        purchase_register_sorders_calls(&calls);
    }
} register_purchase_sorders;

} // namespace

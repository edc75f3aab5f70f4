// What purchase calls in commit, registered with purchase as the program starts.
#include "purchaseupcalls.h"
#include "commit_services.h"

namespace {

const PurchaseCommitCalls calls = {
    PoCommitmentPeriod, PrBrowseExpRev, PrBrowseProjectExpRev, PrBrowseProjects,  PrExpRevLevelFilter,
    PrExpRevTypeFilter, PrLaterPeriod,  PrPostingPeriod,       PrShowExpenseDesc, PrValidateProjectExpense};

const struct Register {
    Register() {
        purchase_register_commit_calls(&calls);
    }
} register_purchase_commit;

} // namespace

// Vote-ledger work not built yet: reaching one ends the run and names it.
#include "korel.h"
#include "vote_pending.h"

extern "C" {

void VlOtherCompanyPostingPending(void)
{
    aborterr("VlOtherCompanyPostingPending is not available yet (reached by a vote posting while VLFILESDD names "
             "another company's directory)");
}

// -- vote posting from the ledgers
void VlPostInvoiceBatch(void)
{
    aborterr("VlPostInvoiceBatch is not available yet (the vote posting of a purchase invoice batch, sources "
             "\"PI\" and \"PX\")");
}

void VlPostCashBatch(void)
{
    aborterr("VlPostCashBatch is not available yet (the vote posting of a purchase or sales cash or refund batch)");
}

}  // extern "C"

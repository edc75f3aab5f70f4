// Vote-ledger work not built yet: reaching one ends the run and names it.
#include "korel.h"
#include "vote_pending.h"

extern "C" {

void VlOtherCompanyPostingPending(void)
{
    aborterr("VlOtherCompanyPostingPending is not available yet (reached by a vote posting while VLFILESDD names "
             "another company's directory)");
}

}  // extern "C"

// Parts of the sales-ledger journal posting not built yet. Reaching one ends
// the run and names it; the run calls them before it writes anything, so
// nothing is left half-posted.
#include "korel.h"
#include "sljournal.h"

extern "C" {

void SlJournalPendingVatPending(void)
{
    aborterr("SlJournalPendingVat is not available yet (reached by the sales-ledger journal posting under DA1168)");
}

}  // extern "C"

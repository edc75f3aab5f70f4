// Parts of the sales-ledger journal posting not built yet. Reaching one ends
// the run and names it; the run calls them before it writes anything, so
// nothing is left half-posted.
#include "korel.h"
#include "sljournal.h"

extern "C" {

void SlJournalVatRegisterPending(void)
{
    aborterr("SlJournalVatRegister is not available yet (reached by the sales-ledger journal posting under DA0370)");
}

void SlJournalDualCurrencyPending(void)
{
    aborterr("SlJournalDualCurrency is not available yet (reached by the sales-ledger journal posting under DA0814)");
}

void SlJournalPendingVatPending(void)
{
    aborterr("SlJournalPendingVat is not available yet (reached by the sales-ledger journal posting under DA1168)");
}

void SlJournalPrepaymentPending(void)
{
    aborterr("SlJournalPrepaymentReversals is not available yet (reached by the sales-ledger journal posting under "
             "DA1236)");
}

}  // extern "C"

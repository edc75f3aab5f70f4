// Parts of the sales-ledger cash and refund posting not built yet. Reaching
// one ends the run and names it; the run calls them before it writes
// anything, so nothing is left half-posted.
#include "korel.h"
#include "slcashpost.h"

extern "C" {

void SlCashEuroPending(void)
{
    aborterr("SlCashEuroLines is not available yet (reached by the sales-ledger cash posting under DA0814)");
}

void SlCashClawbackVatPending(void)
{
    aborterr("SlCashClawbackVat is not available yet (reached by the sales-ledger cash posting while OPCLAWVAT is "
             "YES)");
}

}  // extern "C"

// Calls of the stock-queue engine into stock work that is not built yet end
// the run naming themselves rather than pretend to work.
#include "korel.h"
#include "stengine.h"

extern "C" {

void StPostMovement(char, const char *, const StockRec *, const char *, const char *, const char *, int,
                    StockSettings *, const char *, double)
{
    aborterr("StPostMovement is not available yet (posting stock movements to the nominal ledger)");
}

char StNlMovementLetter(char, int)
{
    aborterr("StNlMovementLetter is not available yet (the nominal movement letter of STWTMOVTYP)");
    return ' ';
}

const char *StProjectIssueBin(void)
{
    aborterr("StProjectIssueBin is not available yet (the project-issue bin of goods out)");
    return "";
}

int StAllocateWithRetry(struct StReturnRow *, int, const char *)
{
    aborterr("StAllocateWithRetry is not available yet (choosing quantities of returnable layers)");
    return 1;
}

}

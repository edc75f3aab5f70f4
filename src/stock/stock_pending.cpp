// Calls into the stock subsystem that is not built yet end the run naming
// themselves rather than pretend to work.
#include "korel.h"
#include "stock_services.h"

extern "C" {

void StMovementSetAccountFields(StockSettings *)
{
    aborterr("StMovementSetAccountFields is not available yet (the stock movement work area, reset by every"
             " load of the stock settings)");
}

double StStatusCodeQty(const StockRec *)
{
    aborterr("StStatusCodeQty is not available yet (stock held under status codes, reached under DA0545)");
    return 0;
}

}

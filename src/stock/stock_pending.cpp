// Calls into the stock subsystem that is not built yet end the run naming
// themselves rather than pretend to work. One call per file, so that a test
// may stand in for one of them without the other.
#include "korel.h"
#include "stock_services.h"

extern "C" {

double StStatusCodeQty(const StockRec *)
{
    aborterr("StStatusCodeQty is not available yet (stock held under status codes, reached under DA0545)");
    return 0;
}

}

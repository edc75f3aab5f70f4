// Calls of the stock-queue engine and the movement posting into stock work
// that is not built yet end the run naming themselves rather than pretend
// to work.
#include "korel.h"
#include "stengine.h"
#include "stpost.h"

extern "C" {

int StWorksOrderCostSplit(StockSettings *, const StockRec *, int, char, StMovementPosting *)
{
    aborterr("StWorksOrderCostSplit is not available yet (the variance split of a works-order finish)");
    return 0;
}

}

// Calls of the stock-queue engine and the movement posting into stock work
// that is not built yet end the run naming themselves rather than pretend
// to work.
#include "korel.h"
#include "stengine.h"
#include "stpost.h"

extern "C" {

int StLandedCostPost(StMovementPosting *, StockSettings *, const StockRec *, double *)
{
    aborterr("StLandedCostPost is not available yet (the landed-cost legs of a purchase receipt)");
    return 0;
}

int WsProjectCostsToMovements(int, int, const StMovementPosting *)
{
    aborterr("WsProjectCostsToMovements is not available yet (works and resource costs as project movement rows)");
    return 0;
}

int StPostOrderMaterialBreakdown(char, StMovementPosting *, StockSettings *, const StockRec *)
{
    aborterr("StPostOrderMaterialBreakdown is not available yet (the material breakdown of a works-order posting)");
    return 0;
}

int StWorksOrderCostSplit(StockSettings *, const StockRec *, int, char, StMovementPosting *)
{
    aborterr("StWorksOrderCostSplit is not available yet (the variance split of a works-order finish)");
    return 0;
}

}

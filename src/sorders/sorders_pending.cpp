// Calls into the sales-order subsystem that is not built yet end the run
// naming themselves rather than pretend to work. (The rebate tables' set-up
// is built: hiergen.cpp.)
#include "korel.h"
#include "sorders.h"

extern "C" {

int DespHoldOpen(void *)
{
    aborterr("DespHoldOpen is not available yet (reached from the sales orders of a purchase order"
             " browsed back to back, for an order not on hold)");
    return 0;
}

int DespHoldCheck(void *, const OpheadRec *)
{
    aborterr("DespHoldCheck is not available yet (despatch hold of a back-to-back sales order)");
    return 0;
}

void DespHoldClose(void *) { aborterr("DespHoldClose is not available yet (despatch hold of a back-to-back sales order)"); }

double OpApplyPercent(const void *, double, double, int)
{
    aborterr("OpApplyPercent is not available yet (the cost of sales of a stock history row's currency values)");
    return 0;
}

double OpConvertUnitPrice(const void *, double, int)
{
    aborterr("OpConvertUnitPrice is not available yet (the cost of sales of a stock history row's currency values)");
    return 0;
}


// The foreign-language descriptions of a deleted stock item.
void StForDescDeleteAll(const char *)
{
    aborterr("StForDescDeleteAll is not available yet (the foreign-language descriptions of a deleted stock item)");
}

}

// Project services reached from the purchase code routines only while
// project costing or commitment periods are switched on. Until the project
// ledger exists, reaching one ends the run and names it.
#include "korel.h"
#include "nlcohis.h"
#include "ponlcom.h"

extern "C" {


int NlcohisDetachEntry(int, const NlcohisRec *)
{
    aborterr("NlcohisDetachEntry is not available yet (reached deleting an order line's gross commitments"
             " with a journal entry among them: DA0585 with NLCOMMGRS)");
    return -1;
}

void PoWriteLineAdjustments(double, double, const CommitDocument *, const PodetRec *, const char *)
{
    aborterr("PoWriteLineAdjustments is not available yet (reached writing an order line's commitments again"
             " after receipts or invoices, with period-adjustment quantities on the line)");
}

int PoRestoreOutstanding(double, double, int, const char *)
{
    aborterr("PoRestoreOutstanding is not available yet (reached writing an order line's commitments again"
             " after receipts or invoices)");
    return -1;
}

int PoIsTypeCRequisitionOrder(const char *)
{
    aborterr("PoIsTypeCRequisitionOrder is not available yet (reached releasing a project commitment with"
             " DA0682: the requisition type of \"poreq.m\" has no layout)");
    return 0;
}

}  // extern "C"

// Project services reached from the purchase code routines only while
// project costing or commitment periods are switched on. Until the project
// ledger exists, reaching one ends the run and names it.
#include "korel.h"
#include "nlcohis.h"
#include "ponlcom.h"

extern "C" {


int PoIsTypeCRequisitionOrder(const char *)
{
    aborterr("PoIsTypeCRequisitionOrder is not available yet (reached releasing a project commitment with"
             " DA0682: the requisition type of \"poreq.m\" has no layout)");
    return 0;
}

}  // extern "C"

// Services whose data no stored layout holds yet: the requisition type of a
// project commitment's release and the count of a resource-ledger calendar
// period. Reaching one ends the run and names it.
#include "korel.h"
#include "nlcohis.h"
#include "ponlcom.h"
#include "rlchecks.h"

extern "C" {

int PoIsTypeCRequisitionOrder(const char *)
{
    aborterr("PoIsTypeCRequisitionOrder is not available yet (reached releasing a project commitment with"
             " DA0682: the requisition type of \"poreq.m\" has no layout)");
    return 0;
}

int RlCalendarPeriodCheck(const char *, int *, const char *, long, long, int, int)
{
    aborterr("RlCalendarPeriodCheck is not available yet (reached checking a resource-ledger calendar entry:"
             " the count of a calendar period of \"rlcl.m\" has no layout)");
    return 0;
}

}  // extern "C"

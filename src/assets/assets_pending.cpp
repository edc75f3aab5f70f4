// Services of credit control that stand on ledger services not built yet.
// Reaching one ends the run and names it.
#include "credit.h"
#include "korel.h"

extern "C" {

double CreditRiskAmountPending(const SlitemRec *, char)
{
    aborterr("CreditRiskAmountPending is not available yet (the risk amount of a COP item in the credit check, "
             "reached under DA0799)");
    return 0;
}

}  // extern "C"

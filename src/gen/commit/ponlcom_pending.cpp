// Project services reached from the purchase code routines only while
// project costing or commitment periods are switched on. Until the project
// ledger exists, reaching one ends the run and names it.
#include <cstdio>

#include "korel.h"
#include "posettings.h"
#include "syskeys.h"
#include "ponlcom.h"

extern "C" {

int PrValidateProjectExpense(const char *, const char *, char *, int, int, const char *,
                             const char *)
{
    aborterr("PrValidateProjectExpense is not available yet (reached with projects in use:"
             " DA1171 with PR_INSTAL)");
    return 0;
}

// The purchase year and period; with project costing the later project
// period needs the financial calendar of the project ledger.
void PrPostingPeriod(const void *po_req_keys, char *period_out)
{
    if (IsSysKeyYes("PR_INSTAL", "00"))
        aborterr("PrPostingPeriod is not available yet for project costing (PR_INSTAL \"YES\")");
    const PoReqKeys *keys = static_cast<const PoReqKeys *>(po_req_keys);
    char text[16];
    std::snprintf(text, sizeof text, "%02d%02d", keys->po_year % 100, keys->po_period % 100);
    std::snprintf(period_out, 5, "%.4s", text);
}

void PoCommitmentPeriod(char, void *, void *, char *)
{
    aborterr("PoCommitmentPeriod is not available yet (reached with switch DA0269 on)");
}

int PrShowExpenseDesc(void *, const char *, int, int)
{
    aborterr("PrShowExpenseDesc is not available yet (reached checking the price-expiry expense"
             " code of system key STPREXPCOD)");
    return 0;
}

}  // extern "C"

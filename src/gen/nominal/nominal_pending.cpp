// Nominal-ledger services not built yet: reaching one ends the run and
// names it.
#include "korel.h"
#include "nlgeneral.h"
#include "nlpost.h"
#include "transini.h"

extern "C" {

void NlVoteLedgerPostingPending(void)
{
    aborterr("NlPostingRoutine for the vote ledger is not available yet (source code \"V\")");
}

void IeTransactionSettings(IeTransSettings *, const char *, const char *, const char *)
{
    aborterr("IeTransactionSettings is not available yet (inter-company route settings)");
}

int IeBrowseTransIni(char *)
{
    aborterr("IeBrowseTransIni is not available yet (the browse of transfer settings sections)");
    return 0;
}

}  // extern "C"

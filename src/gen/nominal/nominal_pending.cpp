// Nominal-ledger services not built yet: reaching one ends the run and
// names it.
#include "korel.h"
#include "nlgeneral.h"
#include "nljpst.h"
#include "nlpost.h"
#include "transini.h"

extern "C" {

// Stops the run through aborterr when work reaches the vote ledger, the browse of transfer
// settings, or the inter-company or project lines of a journal. Each text names the service, and
// the two for journals also name the setting that leads there.
void NlVoteLedgerPostingPending(void)
{
    aborterr("NlPostingRoutine for the vote ledger is not available yet (source code \"V\")");
}

int IeBrowseTransIni(char *)
{
    aborterr("IeBrowseTransIni is not available yet (the browse of transfer settings sections)");
    return 0;
}

void NlJournalInterCompanyPending(void)
{
    aborterr("NlJournalInterCompanyPending: the inter-company lines of a journal are not available yet (a journal "
             "with several companies posted under NLMULTI \"YES\")");
}

void NlJournalProjectPostingsPending(void)
{
    aborterr("NlJournalProjectPostingsPending: the project postings of a journal are not available yet (a journal "
             "posted under PR_INSTAL \"YES\")");
}

}  // extern "C"

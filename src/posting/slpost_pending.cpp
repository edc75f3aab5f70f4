// Parts of the sales invoice posting not built yet. Reaching one ends the
// run and names it; the run calls them before it writes anything, so
// nothing is left half-posted.
#include "korel.h"
#include "slpost.h"

extern "C" {

void SlLetterPostingPending(void)
{
    aborterr("SlLetterPosting is not available yet (reached by the sales invoice posting while CM_INSTAL is YES)");
}

void SlMultiCurrencyPostingPending(void)
{
    aborterr("SlMultiCurrencyPosting is not available yet (reached by the sales invoice posting under DA0814 with "
             "DA0918)");
}

void SlFixedAssetPostingPending(void)
{
    aborterr("SlFixedAssetPosting is not available yet (reached by the sales invoice posting under DA0476 while "
             "FA_INSTAL is YES)");
}

}  // extern "C"

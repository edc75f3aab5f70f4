// Parts of the sales invoice posting not built yet. Reaching one ends the
// run and names it; the run calls them before it writes anything, so
// nothing is left half-posted.
#include "korel.h"
#include "slpost.h"

extern "C" {

void SlProjectPostingPending(void)
{
    aborterr("SlProjectPosting is not available yet (reached by the sales invoice posting while PR_INSTAL is YES)");
}

void SlLetterPostingPending(void)
{
    aborterr("SlLetterPosting is not available yet (reached by the sales invoice posting while CM_INSTAL is YES)");
}

void SlMultiCurrencyPostingPending(void)
{
    aborterr("SlMultiCurrencyPosting is not available yet (reached by the sales invoice posting under DA0814 with "
             "DA0918)");
}

void SlEmuPostingPending(void)
{
    aborterr("SlEmuPosting is not available yet (reached by the sales invoice posting under DA0659)");
}

void SlAdvancePostingPending(void)
{
    aborterr("SlAdvancePosting is not available yet (reached by the sales invoice posting under DA0688 while "
             "OPCONINV is not YES)");
}

void SlFixedAssetPostingPending(void)
{
    aborterr("SlFixedAssetPosting is not available yet (reached by the sales invoice posting under DA0476 while "
             "FA_INSTAL is YES)");
}

void SlGroupAccountControlPending(void)
{
    aborterr("SlGroupAccountControl is not available yet (reached by the sales invoice posting under DA1159 while "
             "SLGRPCTRL is FULL or VALUE)");
}

void SlNlDocumentPostingPending(void)
{
    aborterr("SlNlDocumentPosting is not available yet (reached by the sales invoice posting with NL documents on "
             "for SL, or under DA1170)");
}

}  // extern "C"

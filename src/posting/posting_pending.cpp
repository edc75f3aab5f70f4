// Posting services other subsystems reach before the posting screens are
// built. Reaching one ends the run and names it.
#include "korel.h"
#include "cbhistory.h"
#include "cbpost.h"

extern "C" {

void CbHistoryFollowUpRows(const CbtranhRec *, const char *, const char *, char)
{
    aborterr("CbHistoryFollowUpRows is not available yet (reached by the history of a transfer, a cash-book batch "
             "entry or a cheque while CBTRHIST is YES)");
}

void CbDocumentLink(const char *, const CbtranRec *)
{
    aborterr("CbDocumentLink is not available yet (reached by a cash-book line with a document number under the "
             "nominal-ledger documents, DA1169)");
}

}  // extern "C"

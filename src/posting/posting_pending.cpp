// Posting services other subsystems reach before the posting screens are
// built. Reaching one ends the run and names it.
#include "korel.h"
#include "cbhistory.h"
#include "cbpost.h"

extern "C" {

void CbDocumentLink(const char *, const CbtranRec *)
{
    aborterr("CbDocumentLink is not available yet (reached by a cash-book line with a document number under the "
             "nominal-ledger documents, DA1169)");
}

}  // extern "C"

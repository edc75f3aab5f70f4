// Posting services other subsystems reach before the posting screens are
// built. Reaching one ends the run and names it.
#include "korel.h"
#include "vatbrowse.h"

extern "C" {

int BrowseVatCode(int, char *, const char *)
{
    aborterr("BrowseVatCode is not available yet (reached on F2 on the VAT code of an EC purchase-invoice line)");
    return 0;
}

}  // extern "C"

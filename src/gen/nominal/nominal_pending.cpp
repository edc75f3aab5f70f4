// Nominal-ledger windows the purchase code routines reach on F2. Until the
// posting-code browse is built, reaching it ends the run and names it.
#include "korel.h"
#include "nlgeneral.h"

extern "C" {

int BrowsePostCode(int, char *, const int *, int, const char *, const char *, const char *, const char *)
{
    aborterr("BrowsePostCode is not available yet (reached choosing posting codes on F2)");
    return 0;
}

}  // extern "C"

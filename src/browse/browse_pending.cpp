// Browse windows of the general browse subsystem that the purchase code
// routines reach on F2. Until they are built, reaching one ends the run and
// names it.
#include "docheader.h"
#include "doclinks.h"
#include "gbrowse.h"
#include "korel.h"

extern "C" {

int BrowseShortCodes(int, char *, int)
{
    aborterr("BrowseShortCodes is not available yet (reached choosing short codes on F2)");
    return 0;
}

int JcJobBrowse(int, char *)
{
    aborterr("JcJobBrowse is not available yet (reached on F2 on a job code, with job costing in use)");
    return 0;
}

int JcExpRevCodeBrowse(int, char *, const char *)
{
    aborterr("JcExpRevCodeBrowse is not available yet (reached on F2 on an expense code, with job costing in use)");
    return 0;
}

int SlCustomerBrowse(int, char *, const char *, int, int, const char *, int, int, int, char *)
{
    aborterr("SlCustomerBrowse is not available yet (reached on F2 on a customer code, such as a fiscal document's "
             "third party)");
    return 0;
}

int ShipPickAddress(char *, void *)
{
    aborterr("ShipPickAddress is not available yet (reached on F2 on a fiscal document's freight company)");
    return 0;
}

}  // extern "C"

// The ship-to address picker of a fiscal document, reached on F2 on its
// freight company. Until it is built, reaching it ends the run and names it.
#include "gbrowse.h"
#include "korel.h"

extern "C" {

int ShipPickAddress(char *, void *)
{
    aborterr("ShipPickAddress is not available yet (reached on F2 on a fiscal document's freight company)");
    return 0;
}

}  // extern "C"

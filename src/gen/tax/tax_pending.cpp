// Tax services reached only under a setting whose tables are not built yet.
// Reaching one ends the run and names it.
#include "excise.h"
#include "korel.h"
#include "vatmove.h"

extern "C" {

int VatRegisterCmLine(const void *, double, const char *, const char *, const char *, const char *, const char *, char)
{
    aborterr("VatRegisterCmLine is not available yet (reached moving the pending VAT of a payment letter's event)");
    return 0;
}

}  // extern "C"

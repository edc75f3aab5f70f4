// Tax services reached only under a setting whose tables are not built yet.
// Reaching one ends the run and names it.
#include "excise.h"
#include "korel.h"

extern "C" {

double AusTaxOnBasis(double, const OpdetRec *, int, const OpheadRec *)
{
    aborterr("AusTaxOnBasis is not available yet (reached taking a sales-order line's margin with"
             " switch DA0418 on)");
    return 0;
}

}  // extern "C"

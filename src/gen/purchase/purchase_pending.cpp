// Functions of the purchase library reached before their unit is built: each
// ends the run naming itself and the setting that reached it.
#include "ponlvar.h"

#include "defs.h"
#include "korel.h"

extern "C" {

void PoSetReceiptPricing(PovhstRec *, const PoheadRec *, const void *, const PodetRec *, const CurrConversion *)
{
    aborterr("PoSetReceiptPricing is not available yet (reached recording a receipt's pricing with switch"
             " DA1326 on)");
}

}  // extern "C"

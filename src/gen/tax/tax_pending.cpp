// Tax services reached only under a setting whose tables are not built yet.
// Reaching one ends the run and names it.
#include "excise.h"
#include "korel.h"
#include "vatmove.h"

extern "C" {

void VatLetterDocumentsPending(const VatSlItem *)
{
    aborterr("VatLetterDocumentsPending is not available yet (reached transferring the pending VAT of the documents"
             " a payment letter pays with switch DA0417 on)");
}

int VatRegisterCmLine(const void *, double, const char *, const char *, const char *, const char *, const char *, char)
{
    aborterr("VatRegisterCmLine is not available yet (reached moving the pending VAT of a payment letter's event)");
    return 0;
}

}  // extern "C"

// Fixed-asset services of the purchase-invoice posting not built yet: they
// end the run naming themselves and the setting that reached them.
#include "fixedassets.h"
#include "korel.h"

extern "C" {

int FaIntegratePlInvoice(int, int, int, void *, const FaIntegrationCtx *, void *, const char *, const char *,
                         const char *, void *)
{
    aborterr("FaIntegratePlInvoice is not available yet (reached by the purchase invoice posting while FAIPLINV "
             "is YES)");
    return 0;
}

int FaCheckPlTemplates(int, void *, int, const char *, const char *, int, const FaIntegrationCtx *, int)
{
    aborterr("FaCheckPlTemplates is not available yet (reached by the purchase invoice posting while FAIPLINV is "
             "YES)");
    return 0;
}

int FaPlBatchHasTemplates(int, void *, int, const char *, const char *, int, int)
{
    aborterr("FaPlBatchHasTemplates is not available yet (reached by the purchase invoice posting while FAIPLINV "
             "is YES)");
    return 0;
}

}  // extern "C"

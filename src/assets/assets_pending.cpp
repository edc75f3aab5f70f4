// Fixed assets and credit control are not built yet. Reaching one of their
// services ends the run and names it.
#include "assets_services.h"
#include "korel.h"

extern "C" {

int SlCreditCheck(const char *, const char *, double, double *, double, const char *)
{
    aborterr("SlCreditCheck is not available yet (reached by the sales invoice posting while SLCREDGEN is YES, or "
             "under DA0799 with DA0417)");
    return 0;
}

}  // extern "C"

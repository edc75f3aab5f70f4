// The audit enquiries are not built yet: the table layer's trace reaches the
// audit row screen, and reaching it ends the run naming it.
#include <cstdlib>

#include "audit_services.h"
#include "korel.h"

extern "C" void AuditRowEnquiry(const struct TableDescription *, const void *, int, const char *,
                                const char *, int, const char *)
{
    aborterr("AuditRowEnquiry is not available in this build");
    std::abort();
}

// Configured enquiries are not built yet: a table with enquiries defined
// reaches them from its linked rows, and that ends the run naming them.
#include <cstdlib>

#include "audit_services.h"
#include "korel.h"

extern "C" {

int PickEnquiry(const char *, const char *, char *)
{
    aborterr("PickEnquiry (configured enquiries) is not available in this build");
    std::abort();
}

int RunEnquiry(EnquiryCall *)
{
    aborterr("RunEnquiry (configured enquiries) is not available in this build");
    std::abort();
}

}

// Audit screens not built yet: reaching one ends the run naming it.
#include <cstdlib>

#include "audit_services.h"
#include "korel.h"

extern "C" {

void ShowRelatedRows(const struct TableDescription *, const void *, int, int, const char *, struct LinkBrowState *,
                     const char *)
{
    aborterr("ShowRelatedRows is not available in this build");
    std::abort();
}

void ShowArchiveHistory(const CearcRec *)
{
    aborterr("ShowArchiveHistory is not available in this build");
    std::abort();
}

}

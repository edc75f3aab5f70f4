// Clear-downs of another company's tables and the picture-mask counters
// (the next number of a sequence in table maintenance) are not built yet:
// reaching one ends the run naming it.
#include <cstdlib>

#include "clrdwn.h"
#include "korel.h"
#include "syskeys.h"

extern "C" {

int FileBeginClrDwnCompany(const char *, int, const char *, int, const char *, const char *)
{
    aborterr("FileBeginClrDwnCompany is not available in this build");
    std::abort();
}

int I_ClearCompany(const char *, int, const char *, const char *)
{
    aborterr("I_ClearCompany is not available in this build");
    std::abort();
}

int NextSequenceNumber(const char *, const char *, const char *, char *, int)
{
    aborterr("NextSequenceNumber is not available in this build");
    std::abort();
}

} // extern "C"

// The picture-mask counters (the next number of a sequence in table
// maintenance) are not built yet: reaching one ends the run naming it.
#include <cstdlib>

#include "korel.h"
#include "syskeys.h"

extern "C" {

int NextSequenceNumber(const char *, const char *, const char *, char *, int)
{
    aborterr("NextSequenceNumber is not available in this build");
    std::abort();
}

} // extern "C"

// Calls into the sales-order subsystem that is not built yet end the run
// naming themselves rather than pretend to work. (The rebate tables' set-up
// is built: hiergen.cpp.)
#include "korel.h"
#include "sorders.h"

extern "C" {

// -- foreign-language descriptions: the maintenance and view form
int StForDescMaintain(const char *, const char *, char *, int, int)
{
    aborterr("StForDescMaintain is not available yet (the form that maintains or shows a stock item's"
             " descriptions by language)");
    return 0;
}

}

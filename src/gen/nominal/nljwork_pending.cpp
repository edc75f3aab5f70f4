// The journal posting's work table is not built yet: reaching it ends the
// run naming the function and the setting that reached it.
#include "nljwork.h"

#include "korel.h"

extern "C" {

int NlJournalWorkLineCodes(const char *, int, char *, char *)
{
    aborterr("NlJournalWorkLineCodes is not built yet (reached under switch DA1170: the journal posting's work "
             "table of expense groups and project sequence numbers)");
    return 0;
}

}  // extern "C"

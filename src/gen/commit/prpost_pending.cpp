// Parts of the project postings that wait for a layout of their rows: each
// ends the run naming itself and the setting that reached it.
#include "prpost.h"

#include "korel.h"

extern "C" {

int PrStoreTextSequence(const char *, const char *)
{
    aborterr("PrStoreTextSequence is not built yet (reached under switch DA0583: the general text rows "
             "\"cegtext.m\" have no layout)");
    return 0;
}

}  // extern "C"

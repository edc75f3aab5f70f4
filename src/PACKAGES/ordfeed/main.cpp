// Program entry of ordfeed: everything runs under the runtime's main loop.
#include "ordfeed.h"

namespace {
char g_banner[BANNER_SIZE];  // the runtime keeps the pointer for the run
}

int main(int argc, char **argv)
{
    BuildBanner(g_banner, "ordfeed");
    tmain(argc, argv, g_banner, &ProgramCallbacks, const_cast<ProgramEntry *>(ProgramEntries));
    return 0;
}

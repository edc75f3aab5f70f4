// The deletion check of a resource-ledger code at a real terminal: the
// company named by the second argument, the code and its kind by the third
// and fourth. The answer is written to the file named by the first argument.
#include <cstdio>
#include <cstdlib>

#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "rlchecks.h"

int main(int argc, char **argv)
{
    if (argc < 5) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    setapp("rl", "check_deletion", 10);
    blkscn();
    const int deletable = RlCodeDeletable(argv[3], std::atoi(argv[4]));
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "deletable %d\n", deletable);
        std::fclose(f);
    }
    return 0;
}

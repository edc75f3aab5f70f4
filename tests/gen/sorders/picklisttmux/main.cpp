// The pick-list browse at a real terminal, in the company named by the
// second argument, over the pick lists of warehouse 01 still open. The pick
// list taken (or "none") is written to the file named by the first argument.
#include <cstdio>

#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "picking.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    setapp("st", "pick_lists", 10);
    blkscn();
    char pick_list[7] = "";
    TransferPickListRec row;
    const int taken = PickListBrowse("01", "N", pick_list, &row, nullptr);
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "%s\n", taken ? pick_list : "none");
        std::fclose(f);
    }
    return 0;
}

// The sales-category chooser at a real terminal, in the company named by the
// second argument. The category taken (or "none") is written to the file
// named by the first argument.
#include <cstdio>

#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "opgen.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    setapp("op", "order_entry", 10);
    blkscn();
    char category[8] = "";
    const int taken = OpSalesCatBrowse(category);
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "%s\n", taken ? category : "none");
        std::fclose(f);
    }
    return 0;
}

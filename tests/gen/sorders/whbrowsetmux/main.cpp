// The warehouse browse of a customer's order line at a real terminal, in
// the company named by the second argument, filtered by the product named by
// the third. The warehouse taken (or "none") is written to the file named
// by the first argument.
#include <cstdio>

#include "custwh.h"
#include "cwin.h"
#include "defs.h"
#include "korel.h"

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    setapp("op", "order_entry", 10);
    blkscn();
    char warehouse[3] = "";
    const int taken = OpWarehouseBrowse(warehouse, "", argv[3]);
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "%s\n", taken ? warehouse : "none");
        std::fclose(f);
    }
    return 0;
}

// The ship tail at a real terminal over the company named by the second
// argument: packages 1 and weight 0.5 on the order, 5 and 2.5 worked out
// from its lines. As it ends, the answer and the values kept (or "left")
// are written to the file named by the first argument.
#include <cstdio>

#include "cwin.h"
#include "defs.h"
#include "ship.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    blkscn();
    int packages = 1;
    double weight = 0.5;
    const int accepted = ShipTailEntry(&packages, &weight, 5, 2.5, 0);
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        if (accepted) std::fprintf(f, "%d %.5f\n", packages, weight);
        else std::fprintf(f, "left\n");
        std::fclose(f);
    }
    return 0;
}

// The customer window at a real terminal over the customers of the company
// named by the second argument, in code order with F8 and F11 offered. As
// it ends, the chosen code (or "left") is written to the file named by the
// first argument.
#include <cstdio>
#include <cstdlib>

#include "cwin.h"
#include "defs.h"
#include "filea.h"
#include "gbrowse.h"
#include "korel.h"
#include "slrecs.h"
#include "tables.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    blkscn();
    char code[12] = "";
    SlcustRec row;
    const int chosen = SlCustomerBrowse(FileHandle(TABLE_SLCUST, 1), code, "", 2, -1, "", 0, 0, 0,
                                        reinterpret_cast<char *>(&row));
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "%s\n", chosen ? code : "left");
        std::fclose(f);
    }
    return 0;
}

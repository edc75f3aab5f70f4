// The stock against queue check at a real terminal: the item <stock key>
// of the company named by the second argument, after a goods receipt, with
// its report appended to the file named by the third. When the check is
// over, "left" is written to the file named by the first argument.
#include <cstdio>
#include <cstdlib>

#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "stkcheck.h"

int main(int argc, char **argv)
{
    if (argc < 5) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    setenv("STTRANVAL", argv[3], 1);
    blkscn();
    StIntegrityCheck(argv[4], 'G');
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "left\n");
        std::fclose(f);
    }
    return 0;
}

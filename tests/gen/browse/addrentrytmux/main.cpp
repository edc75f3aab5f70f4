// The entry of a customer's flexible address at a real terminal: customer
// <account> of the company named by the second argument, in country TL, the
// installed projects listed in the file named by the third. As it ends,
// "accepted" or "left" is written to the file named by the first argument.
#include <cstdio>
#include <cstdlib>

#include "addresses.h"
#include "cwin.h"
#include "defs.h"
#include "korel.h"

int main(int argc, char **argv)
{
    if (argc < 5) return 2;
    setenv("ORDFEED_PROJECTS", argv[3], 1);
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    blkscn();
    const int accepted = CeEditOwnerAddress(CE_OWNER_CUSTOMER, "TL", argv[4], 1);
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "%s\n", accepted ? "accepted" : "left");
        std::fclose(f);
    }
    return 0;
}

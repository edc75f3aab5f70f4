// The interest-category browse at a real terminal, over the categories of
// tests/support/interest_rows.h. The chosen code is written to the file
// named by the first argument.
#include <cstdio>
#include <string>

#include "cwin.h"
#include "../../../support/interest_rows.h"
#include "ledgerxref.h"

int main(int argc, char **argv)
{
    if (argc < 2) return 2;
    scr_browse_source(&interestrows::kSource);
    blkscn();
    char category[4] = "";
    InterestCategoryBrowse(category, 1);
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "interest %s\n", category);
        std::fclose(f);
    }
    return 0;
}

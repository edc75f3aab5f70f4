// The inter-company company browse at a real terminal: the company named by
// the second argument has the register; the code chosen (or "-" for none)
// is written to the file named by the first argument.
#include <cstdio>
#include <cstdlib>

#include "cwin.h"
#include "defs.h"
#include "iebrowse.h"
#include "korel.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    blkscn();
    char code[4] = "";
    int key = IeBrowseCompanies(code);
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "chosen %s\n", key == 9 && code[0] ? code : "-");
        std::fclose(f);
    }
    return 0;
}

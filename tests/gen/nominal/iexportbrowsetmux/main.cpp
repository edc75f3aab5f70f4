// The browse of the transactions waiting for export at a real terminal: the
// company named by the second argument has the headers; the numbers chosen
// (or "-" for none) are written to the file named by the first argument.
#include <cstdio>
#include <cstdlib>

#include "cwin.h"
#include "defs.h"
#include "ieexpbrowse.h"
#include "korel.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    blkscn();
    char selection[IE_EXPORT_SELECTIONS][11] = {};
    const int chosen = IeBrowseExportTransactions(selection);
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "chosen");
        for (int n = 0; chosen && n < IE_EXPORT_SELECTIONS && selection[n][0] != ' '; ++n)
            std::fprintf(f, " %s", selection[n]);
        std::fprintf(f, "%s\n", chosen ? "" : " -");
        std::fclose(f);
    }
    return 0;
}

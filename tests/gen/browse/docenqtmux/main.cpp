// The ledger document enquiry at a real terminal: document <number> of the
// company named by the second argument. When the operator leaves it,
// "left" is written to the file named by the first argument.
#include <cstdio>

#include "cwin.h"
#include "defs.h"
#include "docheader.h"
#include "korel.h"

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    setapp("nl", "transaction_enquiry", 10);
    blkscn();
    DocEnquiry("", argv[3]);
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "left\n");
        std::fclose(f);
    }
    return 0;
}

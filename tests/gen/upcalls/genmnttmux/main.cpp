// Maintenance of the invoice history table in a real terminal, in the
// company named by the first argument; "done" goes to the file named by the
// second as it ends.
#include <cstdio>

#include "cwin.h"
#include "defs.h"
#include "genmnt.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[1]);
    GenMntContext ctx;
    GenMntInit(&ctx, nullptr, "rb_inv_history", "V1", "1");
    GenMntOpenScreen(&ctx);
    if (!GenMntDescribeTable(&ctx)) return 1;
    GenMntLoop(&ctx, nullptr);
    GenMntClose(&ctx);
    scr_end();
    if (FILE *f = std::fopen(argv[2], "w")) {
        std::fputs("done\n", f);
        std::fclose(f);
    }
    return 0;
}

// The nominal-ledger login at a real terminal: the company named by the
// second argument has the users; the user accepted (or "-" for none) is
// written to the file named by the first argument.
#include <cstdio>
#include <cstdlib>

#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "nluactfns.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    setenv("ORDFEED_USER", "operator", 1);
    setapp("nl", "journal_authorise", 0);
    blkscn();
    const char *user = NlUserLogin(0);
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "login %s\n", user[0] ? user : "-");
        std::fclose(f);
    }
    return 0;
}

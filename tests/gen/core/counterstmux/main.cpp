// A system key's in-use lock at a real terminal: the company named by the
// second argument has the key held by someone else; the operator is told who
// and may try again. The answer and the key's value after it are written to
// the file named by the first argument.
#include <cstdio>
#include <cstring>
#include <string>

#include "counters.h"
#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "syskeys.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    setapp("pl", "syskey_lock", 10);
    blkscn();
    const int claimed = ClaimSysKeyLock("PLPAYLOCK");
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "claim %d %s\n", claimed, GetSysKey("PLPAYLOCK", "00"));
        std::fclose(f);
    }
    return 0;
}

// The stock settings load at a real terminal, in the company named by the
// second argument: the stock lock form comes up when the lock is set. When
// the load is done, "loaded waits=<n>" (the lock waits taken) is written to
// the file named by the first argument.
#include <unistd.h>

#include <cstdio>

#include "cwin.h"
#include "defs.h"
#include "filelock.h"
#include "korel.h"
#include "stsettings.h"

namespace {
int g_waits = 0;
void counted_wait(int seconds)
{
    ++g_waits;
    sleep((unsigned)seconds);
}
}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    setapp("st", "stock_main", 10);
    blkscn();
    FileLockSetSleep(counted_wait);
    StLoadStockSettings(0, nullptr);
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "loaded waits=%d\n", g_waits);
        std::fclose(f);
    }
    return 0;
}

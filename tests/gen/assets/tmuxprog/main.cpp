// The asset enquiry at a real terminal over the assets of the company named
// by the second argument; the answer and the key chosen are written to the
// file named by the first argument.
#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fixedassets.h"
#include "syskeys.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    blkscn();
    int assets = -1;
    if (!FaAssetFileOpen(&assets, 0, GetSysKey("FAFILESDD", "00"), 1)) return 3;
    char key[16] = "";
    const int answer = FaAssetEnquiry(assets, key);
    FaCloseHandle(&assets);
    tmuxprog::finish(argv[1], "asset " + std::to_string(answer) + " " + key);
    return 0;
}

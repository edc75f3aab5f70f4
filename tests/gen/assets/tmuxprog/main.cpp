// The fixed-asset windows at a real terminal over the company named by the
// second argument: the asset enquiry, or with a third argument "templates"
// the template window. The answer and the choice are written to the file
// named by the first argument.
#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "farecs.h"
#include "fatemplates.h"
#include "fixedassets.h"
#include "syskeys.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    blkscn();
    if (argc > 3 && std::strcmp(argv[3], "templates") == 0) {
        int templates = -1;
        if (!FaTemplateFileOpen(&templates, 1, GetSysKey("FAFILESDD", "10"), 1)) return 3;
        FatempRec chosen{};
        char code[9] = "";
        const int answer = FaBrowseTemplates(templates, &chosen, code);
        FaCloseHandle(&templates);
        tmuxprog::finish(argv[1], "template " + std::to_string(answer) + " " + code);
        return 0;
    }
    int assets = -1;
    if (!FaAssetFileOpen(&assets, 0, GetSysKey("FAFILESDD", "00"), 1)) return 3;
    char key[16] = "";
    const int answer = FaAssetEnquiry(assets, key);
    FaCloseHandle(&assets);
    tmuxprog::finish(argv[1], "asset " + std::to_string(answer) + " " + key);
    return 0;
}

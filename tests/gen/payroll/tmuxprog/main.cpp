// The employee pick list of payroll 01 at a real terminal, in the company
// named by the second argument; the code chosen (or "none") is written to
// the file named by the first.
#include <cstdio>

#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "payroll.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    setapp("py", "system", 10);
    blkscn();
    char code[11] = "";
    const int chosen = PyReadPayroll("01") ? PyEmployeeBrowse(code, 0) : 0;
    scr_end();
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "%s\n", chosen ? code : "none");
        std::fclose(f);
    }
    return 0;
}

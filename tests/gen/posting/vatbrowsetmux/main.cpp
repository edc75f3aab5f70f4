// The VAT code browse at a real terminal over the company named by the
// second argument, zero-rate codes only. The chosen code, or "none", is
// written to the file named by the first argument.
#include <cstdio>
#include <string>

#include "cwin.h"
#include "filea.h"
#include "tables.h"
#include "vatbrowse.h"
#include "vatrecs.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    blkscn();
    CevatRec row{};
    const int chosen = BrowseVatCode(FileHandle(TABLE_CEVAT, 1), &row, "", "Z", "");
    tmuxprog::finish(argv[1], chosen ? std::string("vat ") + row.code : std::string("none"));
    return 0;
}

// The invoice hold screen at a real terminal: the company is the second
// argument, the installed projects' list the third; the hold record stored
// for invoice B001/S1/INV1 is written to the file named by the first.
#include <cstdlib>
#include <string>

#include "fieldtext.h"
#include "filea.h"
#include "fxrecs.h"
#include "plfactors.h"
#include "tables.h"
#include "../../../support/tmux_program.h"
#include "typedrow.h"

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    tmuxprog::work_in(argv[2]);
    setenv("ORDFEED_PROJECTS", argv[3], 1);
    blkscn();
    const int answer = PlInvoiceHoldScreen("B001", "S1", "INV1", "", "");
    char key[FILE_KEY_LEN + 1];
    PlinvpsRecKey1(key, "  B001S1      INV1      /001");
    PlinvpsRec row{};
    std::string text = "none";
    if (FileReadRow(TABLE_PLINVPS, 1, 'D', 1, key, 0, row))
        text = "stored " + fieldtext::trimmed(row.reason_code) + " " + fieldtext::trimmed(row.pay_indicator);
    tmuxprog::finish(argv[1], std::to_string(answer) + " " + text);
    return 0;
}

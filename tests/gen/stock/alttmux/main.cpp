// The BOM alternatives screen at a real terminal, in the company named by
// the second argument, for item W1/ASSY with its cross-references. Then
// "answer=<letter> key=<key>" is written to the file named by the first
// argument.
#include <string>

#include "bmalts.h"
#include "cwin.h"
#include "fieldtext.h"
#include "korel.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    setapp("st", "stock_main", 10);
    blkscn();
    char key[23] = "";
    int master = 0;
    BmalthRec header;
    BmaltxRec xref;
    const char answer = BmAltScreen("W1ASSY                ", key, &master, &header, &xref, "", 1, 1);
    tmuxprog::finish(argv[1], std::string("answer=") + (answer ? std::string(1, answer) : "0") + " key=" +
                                  fieldtext::trimmed(key));
    return 0;
}

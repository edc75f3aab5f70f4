// The manual apportionment screen at a real terminal over the split of a
// payment of 50 against goods of 60 and 40; the last key and the amounts
// are written to the file named by the first argument.
#include <string>

#include "cwin.h"
#include "vlmanual.h"
#include "../manual_split.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    blkscn();
    std::vector<VlWorkRow> rows = vote_test::partly_paid_split();
    const int key = VlManualApportion(rows);
    tmuxprog::finish(argv[1], "key " + std::to_string(key) + " " + vote_test::amounts_text(rows));
    return 0;
}

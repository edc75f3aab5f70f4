// The actual landed costs of a receipt at a real terminal, in the company
// named by the second argument, with elements 1 and 3 in use. Then
// "costs=<1>,<2>,<3>,<4>" is written to the file named by the first
// argument.
#include <string>

#include "cwin.h"
#include "fieldtext.h"
#include "korel.h"
#include "landcost.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    setapp("st", "stock_main", 10);
    blkscn();
    LandedCostContext c{};
    c.decimals = 2;
    fieldtext::copy(c.definition.first_account_1, "7000");
    fieldtext::copy(c.definition.first_account_3, "7020");
    c.costs[0] = 1;
    c.costs[2] = 1;
    StLandedCostEntry(&c);
    tmuxprog::finish(argv[1], "costs=" + fieldtext::printed("%.2f,%.2f,%.2f,%.2f", c.costs[0], c.costs[1],
                                                           c.costs[2], c.costs[3]));
    return 0;
}

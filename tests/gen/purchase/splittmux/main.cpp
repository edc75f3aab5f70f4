// The split of a purchase line over nominal codes at a real terminal: the
// screen over the company in argv[1] for order line "000900       1" of
// value argv[2]; its answer (-1 accepted, 0 left) is written to the file
// named by argv[3] once the operator is done.
#include <cstdlib>
#include <string>

#include "../../../support/tmux_program.h"
#include "ponlsplit.h"

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    tmuxprog::work_in(argv[1]);
    blkscn();
    PoNlCodesOpen("", 1.0);
    char analysis[34] = "", fill[17] = "", vat_code[4] = "";
    PoNlLineRecord line = {};
    std::snprintf(line.product, sizeof line.product, "WIDGET");
    std::snprintf(line.line_key, sizeof line.line_key, "%-22.22s", "000900       1");
    line.analysis = analysis;
    line.fill_text = fill;
    line.line_value = std::atof(argv[2]);
    line.decimals = 2;
    line.type = 'O';
    std::snprintf(line.category, sizeof line.category, "001");
    line.vat_code = vat_code;
    std::snprintf(line.source_type, sizeof line.source_type, "P");
    const int answer = PoNlLineCodeEntry(line);
    PoNlCodesClose();
    tmuxprog::finish(argv[3], std::to_string(answer));
    return 0;
}

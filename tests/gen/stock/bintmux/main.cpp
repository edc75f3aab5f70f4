// The bin maintenance at a real terminal, in the company named by the second
// argument, for warehouse 01, bins under the picture !!-##? with a check
// letter. Then "saved=<0|1>" is written to the file named by the first
// argument.
#include <cstring>
#include <string>

#include "cwin.h"
#include "korel.h"
#include "stbin.h"
#include "stsettings.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    setapp("st", "stock_main", 10);
    blkscn();
    StockSettings &settings = *StockSettingsBlock();
    settings.bin_control[0] = 'F';
    std::strcpy(settings.bin_format, "!!-##?");
    std::memcpy(settings.bin_chars, "!#*?", 4);
    const int saved = StBinMaintenance("01", -1, 0, "");
    tmuxprog::finish(argv[1], "saved=" + std::to_string(saved != 0));
    return 0;
}

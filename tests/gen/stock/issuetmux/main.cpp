// An issue of 4 of item UNI from warehouse 01 at a real terminal, in the
// company named by the second argument: its layers are all uninspected, so
// the operator is asked whether to issue uninspected stock. Then
// "issued=<quantity>" is written to the file named by the first argument.
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "korel.h"
#include "stengine.h"
#include "stsettings.h"
#include "../../../support/stock_issue.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    setapp("st", "stock_main", 10);
    blkscn();
    StockSettings &settings = *StockSettingsBlock();
    settings.queue_method = 'F';
    settings.qty_decimals = 2;
    settings.value_decimals = 2;
    settings.inspection = 'W';
    StockRec stock;
    std::memset(&stock, 0, sizeof stock);
    std::memcpy(stock.warehouse, "01", 2);
    std::snprintf(stock.product, sizeof stock.product, "UNI");
    StIssueRequest r = stockissue::request('D', &stock, 4, "TERM", "terminal issue");
    const double issued = PcIssueFromLayers(&r);
    char text[32];
    std::snprintf(text, sizeof text, "issued=%g", issued);
    tmuxprog::finish(argv[1], text);
    return 0;
}

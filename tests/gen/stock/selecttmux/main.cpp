// A return of 3 of item MAN (no batch details) from warehouse W1 at a real
// terminal, in the company named by the second argument: the operator
// chooses the layers on "batch_select". Then "issued=<quantity>" is written
// to the file named by the first argument.
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "korel.h"
#include "stgoodsout.h"
#include "stsettings.h"
#include "../../../support/stock_issue.h"
#include "../../../support/stock_layers.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    setapp("st", "stock_main", 10);
    blkscn();
    stocklayers::use_settings('F');
    StockSettingsBlock()->inspection = 'N';
    StockRec stock;
    std::memset(&stock, 0, sizeof stock);
    std::memcpy(stock.warehouse, "W1", 2);
    std::snprintf(stock.product, sizeof stock.product, "MAN");
    stock.batch_control[0] = 'N';   // no batch details: a return is chosen by hand
    StIssueRequest r = stockissue::request('R', &stock, 3, "TERM", "terminal return");
    const double issued = StIssueStock(&r);
    char text[32];
    std::snprintf(text, sizeof text, "issued=%g", issued);
    tmuxprog::finish(argv[1], text);
    return 0;
}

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
    settings.inspection = 'N';
    StockRec stock;
    std::memset(&stock, 0, sizeof stock);
    std::memcpy(stock.warehouse, "W1", 2);
    std::snprintf(stock.product, sizeof stock.product, "MAN");
    stock.batch_control[0] = 'N';   // no batch details: a return is chosen by hand
    StIssueRequest r{};
    r.movement = 'R';
    std::snprintf(r.module, sizeof r.module, "st");
    r.stock_handle = -1;
    r.stock = &stock;
    r.quantity = 3;
    r.transaction_date = "15/12/26";
    r.account_ref = "";
    r.reference = "TERM";
    r.transaction_type = "TEST";
    r.description = "terminal return";
    r.required_batch = "";
    r.second_reference = "";
    r.transaction_time = "";
    const double issued = StIssueStock(&r);
    char text[32];
    std::snprintf(text, sizeof text, "issued=%g", issued);
    tmuxprog::finish(argv[1], text);
    return 0;
}

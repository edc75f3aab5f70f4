// A new layer booked in at a real terminal, in the company named by the
// second argument, for the item named by the third: a refusal comes up as a
// pop-up the operator dismisses. Then "written=<0|1>" is written to the file
// named by the first argument.
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "korel.h"
#include "stqueue.h"
#include "stsettings.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    tmuxprog::work_in(argv[2]);
    setapp("st", "stock_main", 10);
    blkscn();
    StockSettings &settings = *StockSettingsBlock();
    settings.queue_method = 'F';
    settings.qty_decimals = 2;
    StockRec stock;
    std::memset(&stock, 0, sizeof stock);
    std::memcpy(stock.warehouse, "01", 2);
    std::snprintf(stock.product, sizeof stock.product, "%s", argv[3]);
    stock.batch_control[0] = 'N';
    StqueRec layer;
    std::memset(&layer, 0, sizeof layer);
    layer.total_quantity = layer.quantity_free = 3;
    const int written = StQueueWriteLayer("st", 'J', -1, &stock, &layer, "", "", 2, "", "st", 0);
    tmuxprog::finish(argv[1], "written=" + std::to_string(written != 0));
    return 0;
}

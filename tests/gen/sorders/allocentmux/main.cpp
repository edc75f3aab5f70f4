// The choice of batches to allocate at a real terminal: item 01 WIDGET of
// the company named by the second argument, kept with batch information,
// for the quantity of the third, to sales order 1 line 1. What was
// allocated ("%.2f") goes to the file named by the first argument.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "korel.h"
#include "stallocent.h"
#include "stsettings.h"

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    StockSettings &settings = *StockSettingsBlock();
    settings.qty_decimals = 2;
    settings.value_decimals = 2;
    settings.batch_info = 'Y';
    settings.inspection = 'N';
    blkscn();
    StockRec stock;
    std::memset(&stock, 0, sizeof stock);
    fieldtext::fill(stock.warehouse, "01");
    fieldtext::copy(stock.product, "WIDGET");
    fieldtext::copy(stock.description, "Blue widget");
    stock.batch_control[0] = 'Y';
    const double got = StAllocateStock('S', "", &stock, 0, std::atof(argv[3]), "", "0000000001   1", "", "");
    scr_end();
    FILE *f = std::fopen(argv[1], "w");
    if (!f) return 1;
    std::fprintf(f, "%.2f\n", got);
    std::fclose(f);
    return 0;
}

// The choice of bins at a real terminal: item 01 WIDGET of the company named
// by the second argument, for the quantity of the third. The bins chosen
// ("<bin> <quantity>" a line), or "abandoned", go to the file named by the
// first argument.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "korel.h"
#include "stbinsel.h"
#include "stsettings.h"

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    StockSettingsBlock()->qty_decimals = 2;
    blkscn();
    StockRec stock;
    std::memset(&stock, 0, sizeof stock);
    fieldtext::fill(stock.warehouse, "01");
    fieldtext::copy(stock.product, "WIDGET");
    fieldtext::copy(stock.description, "Blue widget");
    LinkedList bins;
    char bin[11];
    double quantity = 0;
    const int done = StSelectBatchesForMove(' ', nullptr, nullptr, -1, &stock, std::atof(argv[3]), 2, &bins, 1,
                                            bin, &quantity);
    scr_end();
    FILE *f = std::fopen(argv[1], "w");
    if (!f) return 1;
    if (!done) std::fprintf(f, "abandoned\n");
    for (int more = done && bin[0]; more; more = StAllocListNextPositive(&bins, bin, &quantity))
        std::fprintf(f, "%s %.2f\n", fieldtext::trimmed(bin).c_str(), quantity);
    std::fclose(f);
    ListDestroy(&bins);
    return 0;
}

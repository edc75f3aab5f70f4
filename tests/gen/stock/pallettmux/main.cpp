// The pallets of a receipt of 10 of item PAL (lot 77) entered at a real
// terminal, in the company named by the second argument: the operator
// enters each pallet's number and quantity on the pallet browse. Then
// "palletised=<quantity>" followed by " <number>=<quantity>" a pallet is
// written as one line to the file named by the first argument.
#include <cstdio>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "stpallet.h"
#include "stsettings.h"
#include "../../../support/stock_layers.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    setapp("st", "stock_main", 10);
    blkscn();
    stocklayers::use_settings('F');
    StockRec stock = stocklayers::stock_item("01", "PAL", 'Y');
    fieldtext::copy(stock.stock_unit, "EACH");
    StPalletWorkFile(2, 0);
    const double palletised = StPalletBrowse(10, "77", &stock, 0, 1);
    std::string answer = "palletised=" + fieldtext::printed("%g", palletised);
    const int h = StPalletWorkFile(0, 0);
    char key[FILE_KEY_LEN + 1] = "";
    PalletWorkRow row;
    for (int mode = DBI_READ_F; h >= 0 && ARead(h, mode, key, 1, 0, &row, sizeof row) >= 0; mode = DBI_READ_N)
        answer.append(" ").append(fieldtext::trimmed(row.pallet_number)).append("=").append(
            fieldtext::printed("%g", row.quantity));
    StPalletWorkFile(3, 0);
    tmuxprog::finish(argv[1], answer);
    return 0;
}

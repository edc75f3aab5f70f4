// The EC fields of a customer entered at a real terminal. Arguments: the file
// the answer is written to, the company. The answer line holds the screen's
// result and the customer's stored VAT state and number.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "ecscreens.h"
#include "filea.h"
#include "korel.h"
#include "tables.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    blkscn();
    const int answer = IsEcTradeInUse() ? EcTradeCustSuppScreen("CUST1", 0, 0, "") : 2;
    scr_end();
    EcPartyExtRec row;
    std::memset(&row, 0, sizeof row);
    char key[FILE_KEY_LEN + 1] = "CUST1";
    ARead(FileHandle(TABLE_SLCUSTE, 1), DBI_READ_D, key, 1, 0, &row, sizeof row);
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "answer %d [%s] [%s]\n", answer, row.ec_vatreg_state, row.ec_vatreg);
        std::fclose(f);
    }
    return 0;
}

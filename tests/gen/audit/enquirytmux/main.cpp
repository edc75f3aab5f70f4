// The audit enquiry in a real terminal: the row window of stock row
// "01"/"P1" of the company in argv[1] (master in argv[2]), with its history
// and events; writes "done" to argv[3] when the operator leaves it.
#include <cstdio>

#include "audit_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "strecs.h"
#include "tables.h"

int main(int argc, char **argv)
{
    if (argc < 4) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[1]);
    std::snprintf(Get_mdpath(), 512, "%s", argv[2]);
    filedef[TABLE_STOCK].audit_ind = '0';
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%-2.2s%-20s", "01", "P1");
    StockRec r;
    if (FileRead(TABLE_STOCK, 1, 'D', 1, key, 0, &r, 0) != 1) return 3;
    blkscn();
    AuditRowEnquiry(FileDbt(TABLE_STOCK), &r, 1, "Y", "", 0, "");
    scr_end();
    FileCloseAllSlots();
    dbi_close(-1, 0);
    if (FILE *f = std::fopen(argv[3], "w")) {
        std::fprintf(f, "done\n");
        std::fclose(f);
    }
    return 0;
}

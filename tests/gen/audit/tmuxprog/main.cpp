// The notes screen in a real terminal: rewrites the description of stock
// row "01"/"P1" of the company in argv[1] (master in argv[2]) to argv[3],
// with the stock table audited, and writes the rewrite's answer to argv[4].
#include <cstdio>
#include <cstring>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "strecs.h"
#include "tables.h"

int main(int argc, char **argv)
{
    if (argc < 5) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[1]);
    std::snprintf(Get_mdpath(), 512, "%s", argv[2]);
    filedef[TABLE_STOCK].audit_ind = '0';
    int handle = FileHandle(TABLE_STOCK, 2);
    if (handle < 0) return 3;
    AssociateHandle(handle, TABLE_STOCK);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%-2.2s%-20s", "01", "P1");
    StockRec r;
    int answer = -1;
    if (FileRead(TABLE_STOCK, 2, 'D', 1, key, 1, &r, 0) == 1) {
        std::snprintf(r.long_desc, sizeof r.long_desc, "%s", argv[3]);
        blkscn();
        answer = FileRewrite(TABLE_STOCK, 2, &r);
    }
    scr_end();
    FileCloseAllSlots();
    dbi_close(-1, 0);
    if (FILE *f = std::fopen(argv[4], "w")) {
        std::fprintf(f, "rewrite %d\n", answer);
        std::fclose(f);
    }
    return 0;
}

// The sales invoice batch posting at a real terminal: the company named by
// the second argument posts batch "B00001" from the sales-ledger screen (F9
// posts, F1 abandons; the totals are shown and Return ends). The answer and
// the number of unposted pages after it go to the file named by the first.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "filea.h"
#include "korel.h"
#include "slpost.h"
#include "tables.h"
#include "../../../support/tmux_program.h"

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    setenv("VATREG", "NO", 1);   // the invoices carry no VAT codes: no register lines

    blkscn();
    const int result = SlPostChargeInvoices("B00001", "", 0, "sl", 0);
    FileCloseAllSlots();
    int unposted = 0;
    const std::string path = std::string(FilePrefix(TABLE_SLINV)) + FileName(TABLE_SLINV);
    const int h = dbi_open(path.c_str(), DBI_MODE_ENQUIRY, 0, 1);
    char key[DBI_KEY_SIZE + 1] = "";
    SlinvRec row;
    for (int mode = DBI_READ_F; h >= 0 && dbi_read(h, mode, key, 1, 0, &row, sizeof row) >= 0; mode = DBI_READ_N)
        unposted += row.posting_ind[0] == 'N';
    char answer[64];
    std::snprintf(answer, sizeof answer, "posted %d unposted %d", result, unposted);
    tmuxprog::finish(argv[1], answer);
    return 0;
}

// The sales invoice batch posting at a real terminal: the company named by
// the second argument posts batch "B00001" from the sales-ledger screen (F9
// posts, F1 abandons; the totals are shown and Return ends). The answer and
// the number of unposted pages after it go to the file named by the first.
// With a third argument "journal" the journal batch "SJA001" is posted
// instead, and the unposted journal pages are counted; with "cash" the
// receipts batch "SCA001", counting the unposted receipt pages; with
// "effdate" the effective date of a cash-book batch line is asked from
// 10/05/26, and the answer is the date, period and year accepted.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "filea.h"
#include "korel.h"
#include "slcashpost.h"
#include "sljournal.h"
#include "slpost.h"
#include "tables.h"
#include "typedrow.h"
#include "../../../support/tmux_program.h"

// The rows of the table whose posted indicator is still "N".
template <typename Rec, typename Indicator>
int unposted_rows(int table, Indicator indicator)
{
    const std::string path = std::string(FilePrefix(table)) + FileName(table);
    const int h = dbi_open(path.c_str(), DBI_MODE_ENQUIRY, 0, 1);
    char key[DBI_KEY_SIZE + 1] = "";
    Rec row;
    int count = 0;
    for (int mode = DBI_READ_F; h >= 0 && dbi_read(h, mode, key, 1, 0, &row, sizeof row) >= 0; mode = DBI_READ_N)
        count += indicator(row) == 'N';
    return count;
}

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    tmuxprog::work_in(argv[2]);
    setenv("VATREG", "NO", 1);   // the invoices carry no VAT codes: no register lines

    blkscn();
    if (argc > 3 && std::string(argv[3]) == "journal") {
        const int posted = SlJournalBatchPost("SJA001", "", "", "", "");
        FileCloseAllSlots();
        const int left = unposted_rows<SlJournalLine>(TABLE_SLJRN, [](const SlJournalLine &l) { return l.posted[0]; });
        char answer[64];
        std::snprintf(answer, sizeof answer, "posted %d unposted %d", posted, left);
        tmuxprog::finish(argv[1], answer);
        return 0;
    }
    if (argc > 3 && std::string(argv[3]) == "cash") {
        const int posted = SlCashBatchPost("SCA001", "", -1);
        FileCloseAllSlots();
        const int left =
            unposted_rows<SlcashRec>(TABLE_SLCASH, [](const SlcashRec &r) { return typedrow::record_of<SlCashPostView>(&r).posted[0]; });
        char answer[64];
        std::snprintf(answer, sizeof answer, "posted %d unposted %d", posted, left);
        tmuxprog::finish(argv[1], answer);
        return 0;
    }
    if (argc > 3 && std::string(argv[3]) == "effdate") {
        char date[9] = "10/05/26", period[3] = "", year[5] = "";
        const int accepted = SlCashConfirmEffectiveDate(date, period, year);
        char answer[64];
        std::snprintf(answer, sizeof answer, "accepted %d date %s period %s year %s", accepted, date, period, year);
        tmuxprog::finish(argv[1], answer);
        return 0;
    }
    const int result = SlPostChargeInvoices("B00001", "", 0, "sl", 0);
    FileCloseAllSlots();
    const int unposted = unposted_rows<SlinvRec>(TABLE_SLINV, [](const SlinvRec &r) { return r.posting_ind[0]; });
    char answer[64];
    std::snprintf(answer, sizeof answer, "posted %d unposted %d", result, unposted);
    tmuxprog::finish(argv[1], answer);
    return 0;
}

// The reversal menu at a real terminal: the company named by the second
// argument gets a journal of two lines, posted; the operator then reverses
// it from the menu. What became of it is written to the file named by the
// first argument: the reversal mark, the times reversed and the balance of
// the first line's account.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "filea.h"
#include "fxrecs.h"
#include "journalpage.h"
#include "korel.h"
#include "nljpst.h"
#include "nljreg.h"
#include "nljrnread.h"
#include "nlrecs.h"
#include "nlrevjrn.h"
#include "tables.h"

namespace {

bool post_journal(const char *number)
{
    NlJournalPage page;
    NlJournalClearPage(&page);
    NlJournalPageKey(page.head.journal_key, number, 0);
    std::strcpy(page.head.hold_indicator, "H");
    std::strcpy(page.head.line_count, "  2");
    std::strcpy(page.new_group, "N");
    const int first = NlJournalSlotRange().first;
    const char *accounts[2] = {"1000-100", "2000-100"};
    for (int i = 0; i < 2; ++i) {
        std::snprintf(page.account[first + i], sizeof page.account[0], "%s", accounts[i]);
        page.amount[first + i] = page.txn_amount[first + i] = page.account_amount[first + i] = i ? -6.5 : 6.5;
        std::strcpy(page.currency[first + i], "GBP");
        std::strcpy(page.line_status[first + i], "B");
    }
    page.head.debit_total = page.head.credit_total = 6.5;
    if (!NlRegisterJournal(number, 'U') || !NljrnWrite(&page, 2)) return false;
    NlJournalErrors *errors = NlJournalErrorsNew();
    const bool posted = NlPostHeldJournal(number, errors) != 0;
    NlJournalErrorsFree(errors);
    return posted;
}

double balance(const char *code)
{
    NlmastRec master;
    char key[17];
    std::snprintf(key, sizeof key, "%-16.16s", code);
    return FileRead(TABLE_NLMAST, 1, 'D', 1, key, 0, &master, 0) ? master.current_balance : -1.0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 3) return 2;
    std::snprintf(Get_wdname(), 512, "%s", argv[2]);
    // The register's reversal marks (DA1176) are installed for this company.
    const std::string projects = std::string(argv[2]) + "/projects.txt";
    if (FILE *f = std::fopen(projects.c_str(), "w")) {
        std::fputs("DA1176\n", f);
        std::fclose(f);
    }
    setenv("ORDFEED_PROJECTS", projects.c_str(), 1);
    if (!post_journal("TM00000001")) return 3;
    setapp("nl", "transaction_enquiry", 10);
    blkscn();
    NlReverseJournalMenu("TM00000001", 0);
    scr_end();
    NljregrvRec marks;
    std::memset(&marks, 0, sizeof marks);
    FileRead(TABLE_NLJREGRV, 1, 'D', 1, const_cast<char *>("TM00000001"), 0, &marks, 0);
    if (FILE *f = std::fopen(argv[1], "w")) {
        std::fprintf(f, "status %s times %d balance %.2f\n", marks.reversed_status, std::atoi(marks.reversed_times),
                     balance("1000-100"));
        std::fclose(f);
    }
    return 0;
}

// The posting of a vote transfer file into the nominal ledger of the
// vote-ledger company. The posting itself is the nominal ledger's engine
// (every line checked, the file balanced, then posted whole or not at all);
// what is the vote ledger's own is where it posts: only ever the vote-ledger
// company, never the company's own ledger for want of one.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <system_error>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "fileslots.h"
#include "nljrnread.h"
#include "nominal_services.h"
#include "korel.h"
#include "korprint.h"
#include "nlpost.h"
#include "postchecks.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "vlinterco.h"
#include "vlpoststeps.h"
#include "vote_services.h"

namespace {

std::string canonical_dir(const std::string &dir)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::path(dir), ec);
    if (ec) p = std::filesystem::path(dir).lexically_normal();
    std::string text = p.string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Nothing is posted: the cause on the screen, the system print form and
// the run log.
int refuse(const char *file_name)
{
    AppContextScope context("nl", "posting_routine");
    const char *text = fmsg("vote_company_missing", file_name ? file_name : "", 0);
    const std::string message = text ? text : "";
    fpopmsg("vote_company_missing", file_name ? file_name : "");
    gettime();
    sysopen();
    useprint("sys_form", 0);
    printfld("err_line", "errmess", message.c_str(), "failed_time", Getsystime(), "failed_date", Getsysdate());
    endprint("sys_form");
    sysclose();
    printlog("vote ledger:", message.c_str());
    return -1;
}

}  // namespace

// The clean-up after a failed posting under NLMULTI: the inter-company pages
// the posting added to the caller's journal are erased.
namespace {

constexpr int kJournalSlot = 4;   // a slot open for update

}  // namespace

bool VlDeleteIntercompany(const char *journal_number)
{
    const std::string number = fieldtext::trimmed(journal_number ? journal_number : "", 10);
    if (number.empty()) return true;
    if (FileHandle(TABLE_NLJRN, kJournalSlot) < 0 && FileOpenSlot(TABLE_NLJRN, kJournalSlot, 0) < 0) return false;
    char key[16];
    NlJournalPageKey(key, number.c_str(), 0);
    // A page held elsewhere is waited for here, before the transaction: at
    // a terminal the operator is asked, unattended the wait is logged and
    // gives up after the lock-wait limit.
    const int policy = FileLockCanAsk() ? LOCK_RETRY_ON_KEY : LOCK_WAIT_BOUNDED;
    const LockWait wait = {TABLE_NLJRN, key, policy, "journal_locked", number.c_str(), ""};
    NlJournalPage page;
    const int status = FileWaitForRow(wait, [&] {
        char read_key[16];
        std::memcpy(read_key, key, sizeof read_key);
        NljrnRead(&page, 1, kJournalSlot, 'D', 1, read_key);
        return *Geterrcode();
    });
    if (status == MISSING) return true;
    if (status < 0) {
        printlog("vote ledger: inter-company pages of journal", number.c_str(), "left: the journal is held");
        return false;
    }
    std::vector<std::string> pages;
    char next[16];
    std::memcpy(next, key, sizeof next);
    const std::string own = fieldtext::printed("%-10.10s", number.c_str());
    while (NljrnRead(&page, 0, kJournalSlot, 'N', 1, next) && std::strncmp(page.head.journal_key, own.c_str(), 10) == 0) {
        if (page.head.hold_indicator[0] == 'I') pages.emplace_back(page.head.journal_key, 14);
    }
    // The journal's inter-company pages go together or not at all.
    bool erased = true;
    {
        TransactionScope tx;
        tx.begin();
        for (const std::string &page_key : pages) {
            char k[16];
            std::snprintf(k, sizeof k, "%s", page_key.c_str());
            if (!NljrnRead(&page, 1, kJournalSlot, 'D', 1, k) || !FileEraseX(TABLE_NLJRN, kJournalSlot, -1, k, 1)) {
                erased = false;
                break;
            }
        }
        erased = tx.end(erased);
    }
    if (!dbi_in_transaction()) FileUnlock(TABLE_NLJRN, kJournalSlot);
    if (!erased)
        printlog("vote ledger: inter-company pages of journal", number.c_str(), "could not be removed");
    return erased;
}

namespace {

// A directory key's value, relative to this company's directory unless it
// names a full path.
std::string company_dir_of(const std::string &value)
{
    if (value.empty() || value[0] == '/') return value;
    return std::string(Get_wdname()) + "/" + value;
}

int post_and_clean_up(const char *file_name, const char *journal_number)
{
    const int result = NlPostVoteLedgerFile(file_name, journal_number, VlPostingSteps());
    // A failed posting leaves no inter-company pages on the caller's journal.
    if (result != 0 && IsSysKeyYes("NLMULTI", "00")) VlDeleteIntercompany(journal_number);
    return result;
}

// The vote-ledger company kept in another directory: while the file is
// posted there, that company's system keys, counters and tables are the
// ones read and written (the working company's open tables wait aside), so
// the postings go into its ledger with its keys and sequence numbers. The
// posting joins the caller's transaction, which then commits both
// companies' databases together or neither.
int post_in_other_company(const std::string &directory, const char *file_name, const char *journal_number)
{
    const std::string working = Get_wdname();
    FileSlotsAside *aside = FileSetSlotsAside();
    std::snprintf(Get_wdname(), 512, "%s", directory.c_str());
    const int result = post_and_clean_up(file_name, journal_number);
    std::snprintf(Get_wdname(), 512, "%s", working.c_str());
    FileBringSlotsBack(aside);
    return result;
}

}  // namespace

extern "C" {

int VlPostingRoutine(const char *file_name, const char *journal_number, char *source_code)
{
    (void)source_code;
    char company[9];
    const int sysdir = NlVoteLedgerSysDir(DBI_MODE_ENQUIRY, company);
    if (sysdir < 0) return refuse(file_name);
    dbi_close(sysdir, 0);
    const std::string vote_dir = company_dir_of(fieldtext::trimmed(GetSysKey("VLFILESDD", "10")));
    // The vote-ledger company is this one when VLFILESDD names this
    // company's directory or its nominal ledger's.
    const std::string vote = canonical_dir(vote_dir);
    if (vote == canonical_dir(FilePrefix(TABLE_NLTRAN)) || vote == canonical_dir(Get_wdname()))
        return post_and_clean_up(file_name, journal_number);
    return post_in_other_company(vote, file_name, journal_number);
}

}  // extern "C"

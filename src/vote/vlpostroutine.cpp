// The posting of a vote transfer file into the nominal ledger of the
// vote-ledger company. The posting itself is the nominal ledger's engine
// (every line checked, the file balanced, then posted whole or not at all);
// what is the vote ledger's own is where it posts: only ever the vote-ledger
// company, never the company's own ledger for want of one.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "korprint.h"
#include "nlpost.h"
#include "postchecks.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"
#include "vote_pending.h"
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
    fpopmsg("vote_company_missing", file_name ? file_name : "", 0);
    gettime();
    sysopen();
    useprint("sys_form", 0);
    printfld("err_line", "errmess", message.c_str(), "failed_time", Getsystime(), "failed_date", Getsysdate(), 0);
    endprint("sys_form");
    sysclose();
    printlog("vote ledger:", message.c_str(), (const char *)nullptr);
    return -1;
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
    const std::string vote_dir = fieldtext::trimmed(GetSysKey("VLFILESDD", "10"));
    // The vote-ledger company is this one when VLFILESDD names this
    // company's directory or its nominal ledger's.
    const std::string vote = canonical_dir(vote_dir);
    if (vote != canonical_dir(FilePrefix(TABLE_NLTRAN)) && vote != canonical_dir(Get_wdname()))
        VlOtherCompanyPostingPending();
    return NlPostVoteLedgerFile(file_name, journal_number);
}

}  // extern "C"

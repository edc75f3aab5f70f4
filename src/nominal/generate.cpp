// Nominal master records made from their cost centre and account part, with
// the parent codes of the code structure.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "korel.h"
#include "nlgeneral.h"
#include "nlmastaudit.h"
#include "nlrecs.h"
#include "ponl.h"
#include "scopes.h"
#include "syskeys.h"

namespace {

// Writes a nominal master for a code and then for those of its parents that do not exist yet.
// NlGenerateAccount opens the tables, writes the code itself from the rows it was given, and walks
// the list from NlParentCodes, reading the cost centre and account rows of each parent afresh.
// Each master goes through create_one in a transaction of its own, so a failure in one does not
// undo those before it.
constexpr int kSegments = 5;

using fieldtext::blank;
using fieldtext::trimmed;

// The caller works from audit_handle, which is -1 when the trail is switched off or its table does
// not open; masters are then written without audit rows.
bool audit_wanted(const char *nl_dir, int *audit_handle)
{
    std::string value = trimmed(GetSysKey("NLAUDTRAIL", "10"));
    for (char &c : value) c = (char)std::toupper((unsigned char)c);
    *audit_handle = -1;
    if (value != "YES") return false;
    char path[402];
    s_joinstr(path, sizeof path, nl_dir, "nlamast.m");
    // The error code is put back after the open, so that a missing audit table does not show up as
    // an error of the generation.
    int keep = *Geterrcode();
    *audit_handle = dbi_open(path, DBI_MODE_UPDATE, 0, 1);
    Seterrcode(keep);
    return *audit_handle >= 0;
}

void build_master(NlmastRec *m, const char *code, const NlcostRec *cost, const NlaccRec *account,
                  int cc_length)
{
    std::memset(m, 0, sizeof *m);
    fieldtext::pad(m->post_code, code);
    // The cost centre's name goes in front just when the code has a cost-centre part and its row
    // was found; otherwise the account's name stands alone, or nothing if that is missing too.
    if (cc_length > 0 && cost)
        s_joinstr(m->description, sizeof m->description, trimmed(cost->name).c_str(),
                  trimmed(account ? account->name : "").c_str());
    else
        std::snprintf(m->description, sizeof m->description, "%s", account ? account->name : "");
    if (account) NlCopyAccountFields(account, m);
    if (cost) {
        std::memcpy(m->currency, cost->currency, sizeof m->currency);
        std::memcpy(m->cc_text, cost->currency, sizeof m->cc_text);
    }
}

bool master_exists(int handle, const char *code)
{
    char key[DBI_KEY_SIZE + 1];
    NlmastRecKey1(key, code);
    // No row buffer is passed, as just the status of the read matters.
    return dbi_read(handle, DBI_READ_D, key, 1, 0, nullptr, 0) >= 0;
}

template <typename Row>
bool read_part(const char *nl_dir, const char *table, const std::string &part, Row *row)
{
    // The row is cleared before anything can fail, so it is all zeros when the part is blank or
    // the table does not open.
    std::memset(row, 0, sizeof *row);
    if (part.find_first_not_of(' ') == std::string::npos) return false;
    char path[402];
    s_joinstr(path, sizeof path, nl_dir, table);
    int h = dbi_open(path, DBI_MODE_ENQUIRY, 0, 1);
    if (h < 0) return false;
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%s", part.c_str());
    bool found = dbi_read(h, DBI_READ_D, key, 1, 0, row, sizeof *row) >= 0;
    dbi_close(h, 0);
    return found;
}

void create_one(int master_handle, int audit_handle, const char *code, const NlcostRec *cost,
                const NlaccRec *account, int cc_length)
{
    NlmastRec m;
    build_master(&m, code, cost, account, cc_length);
    // A master kept without its audit row would be a creation nobody can see.
    TransactionScope tx;
    tx.begin();
    bool ok = dbi_write(master_handle, &m, sizeof m, 0) >= 0;
    // Without an audit table the master write alone decides; with one, a failed audit row makes
    // the whole transaction fail.
    if (ok && audit_handle >= 0) ok = NlWriteMasterAudit(audit_handle, &m, 0, m.post_type, "c") == 0;
    tx.end(ok);
}

}  // namespace

extern "C" {

// Parents come out nearest first: lengths 3, 2 and 4 with "ABC-12-0001" give ends 3 and 6, so
// "ABC-12" and then "ABC". parents_out needs room for up to five entries, and the result is how
// many were filled.
int NlParentCodes(const char *code, const int *segments, char parents_out[][17])
{
    std::string text = trimmed(code);
    int ends[kSegments];
    int n = 0;
    int at = 0;
    for (int i = 0; i < kSegments && segments[i] > 0; ++i) {
        at += segments[i] + (i > 0 ? 1 : 0);
        // An end at or past the code's length would be the code itself, here 11 of 11, and not a
        // parent.
        if (at >= (int)text.size()) break;
        ends[n++] = at;
    }
    for (int i = 0; i < n; ++i)
        std::snprintf(parents_out[i], 17, "%.*s", ends[n - 1 - i], text.c_str());
    return n;
}

void NlGenerateAccount(const char *code, const char *nl_dir, const NlcostRec *cost_centre_rec,
                       const NlaccRec *account_rec, int cc_length, int ac_length,
                       const int *segments)
{
    int audit = -1;
    audit_wanted(nl_dir, &audit);
    char path[402];
    s_joinstr(path, sizeof path, nl_dir, "nlmast.m");
    int master = dbi_open(path, DBI_MODE_UPDATE, 0, 1);
    if (master < 0) {
        // The audit table is already open at this point and has to be closed on this way out as
        // well.
        if (audit >= 0) dbi_close(audit, 0);
        return;
    }
    // The code itself is written without asking whether it exists; just the parents are looked up
    // first.
    create_one(master, audit, code, cost_centre_rec, account_rec, cc_length);
    char parents[kSegments][17];
    int n = NlParentCodes(code, segments, parents);
    for (int i = 0; i < n && !blank(parents[i]); ++i) {
        if (master_exists(master, parents[i])) break;   // its own parents exist already
        std::string parent = parents[i];
        std::string cc_part = cc_length > 0 ? parent.substr(0, (size_t)cc_length) : "";
        std::string ac_part = parent.size() > (size_t)cc_length + 1
                                  ? parent.substr((size_t)cc_length + 1, (size_t)ac_length)
                                  : "";
        NlcostRec cost;
        NlaccRec account;
        // A parent may lack a part: "ABC" with a cost-centre length of 3 has no account part, so
        // read_part answers false and create_one gets a null account.
        bool has_cost = read_part(nl_dir, "nlcost.m", cc_part, &cost);
        bool has_account = read_part(nl_dir, "nlacc.m", ac_part, &account);
        create_one(master, audit, parents[i], has_cost ? &cost : nullptr,
                   has_account ? &account : nullptr, cc_length);
    }
    dbi_close(master, 0);
    if (audit >= 0) dbi_close(audit, 0);
}

}  // extern "C"

// A company per test on each backend with the nominal ledger's tables, and
// helpers to put masters and keys in and read them back below the layer
// under test.
#ifndef NOMINAL_COMPANY_H
#define NOMINAL_COMPANY_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "spool_text.h"
#include "../core/backend_company.h"
#include "company_rows.h"
#include "currency_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "korel.h"
#include "korprint.h"
#include "run_log.h"
#include "nlrecs.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace nominal_test {

inline std::string path(int file) { return testco::table_path(file); }

// System keys of a ledger in pounds with two decimals; more keys may follow.
inline constexpr char kPoundKeys[] = "\n[sysdir.m]\nkey_name,key_value\nNLBASECURR,GBP\nBASECURR,GBP\nLOCALDEC,2\n";

// The ledger's system keys: pounds at period rates, codes of 4-3 and two
// decimals, period 05 of 2026, rounding to 9999-999 within 0.01, postings
// numbered from 99 in groups of 500; more keys follow as rows.
inline std::string ledger_keys(const char *more_keys = "")
{
    return std::string(kPoundKeys) +
           "NLCURRTYPE,01\nNLCODESTR,4-3\nNLROUNDACC,9999-999\nNLROUNDTOL,0.01\nNLPERIOD,05\nNLYEAR,26\n"
           "NLSEQUENCE,0000000099\nNLSEQGROUP,0000000500\n" +
           more_keys;
}

inline void put_master(const char *code, const char *currency = "", char direct = 'Y')
{
    NlmastRec m;
    std::memset(&m, 0, sizeof m);
    std::snprintf(m.post_code, sizeof m.post_code, "%-16.16s", code);
    std::snprintf(m.description, sizeof m.description, "master %s", code);
    std::snprintf(m.currency, sizeof m.currency, "%s", currency);
    m.post_type[0] = direct;
    testco::put_row(path(TABLE_NLMAST), &m, sizeof m, m.post_code);
}

// The row of a table keyed by a code of sixteen (all blanks when missing).
template <typename Rec>
Rec coded_row(int table, const char *code)
{
    Rec r;
    std::memset(&r, 0, sizeof r);
    char key[17];
    std::snprintf(key, sizeof key, "%-16.16s", code);
    EXPECT_TRUE(testco::row_exists(path(table), key, &r, sizeof r)) << code;
    return r;
}

inline NlmastRec master(const char *code) { return coded_row<NlmastRec>(TABLE_NLMAST, code); }

inline void put_account(const char *code)
{
    NlaccRec a;
    std::memset(&a, 0, sizeof a);
    std::snprintf(a.account, sizeof a.account, "%-16.16s", code);
    std::snprintf(a.name, sizeof a.name, "acc %s", code);
    testco::put_row(path(TABLE_NLACC), &a, sizeof a, a.account);
}

inline NlaccRec account(const char *code) { return coded_row<NlaccRec>(TABLE_NLACC, code); }

// An inter-entity company: its pseudo-company flag and pseudo company, its
// directory and account type.
inline void put_ie_company(const char *code, char pseudo_ind, const char *pseudo, const char *dir,
                           const char *account_type = "")
{
    IecodetRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.company_code, sizeof r.company_code, "%s", code);
    std::snprintf(r.description, sizeof r.description, "Company %s", code);
    r.pseudo_co_ind[0] = pseudo_ind;
    std::snprintf(r.pseudo_co, sizeof r.pseudo_co, "%s", pseudo);
    std::snprintf(r.wd_co, sizeof r.wd_co, "%s", dir);
    std::snprintf(r.account_type, sizeof r.account_type, "%s", account_type);
    testco::put_row(path(TABLE_IECODET), &r, sizeof r, r.company_code);
}

// A system key's value without trailing blanks ("<missing>" when absent).
inline std::string key(const char *name)
{
    std::string value = testco::key_value(name);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

// The run log: its length now, and what was written after a length.
inline long log_size() { return testco::run_log_size(); }
inline std::string log_since(long from) { return testco::run_log_since(from); }

// What a browse window offered: the first word of each row line of the session log.
inline std::vector<std::string> offered()
{
    std::vector<std::string> codes;
    for (int at = scr_log_find("ROW ", 0); at >= 0; at = scr_log_find("ROW ", at + 1)) {
        std::string text = scr_log_line(at);
        text = text.substr(text.find("ROW ") + 4);
        codes.push_back(text.substr(0, text.find(' ')));
    }
    return codes;
}

// The keys the next screen reads, from a fresh session log.
inline void keys(const char *script)
{
    scr_log_clear();
    scr_script_push(script);
}

class NominalCompany : public BackendCompany {};

// A nominal company with every project switch off.
class NominalWithoutProjects : public NominalCompany {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        NominalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        projects.install({});
    }
};

}  // namespace nominal_test

#endif

// A nominal company with the journal settings, transfer lines to make
// journals from, and the journal's pages read back through the table layer.
#ifndef JOURNAL_COMPANY_H
#define JOURNAL_COMPANY_H

#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "cerecs.h"
#include "fieldtext.h"
#include "filea.h"
#include "journalpage.h"
#include "nljrnread.h"
#include "nominal_company.h"
#include "runstate.h"
#include "tables.h"
#include "xstructs.h"

namespace journal_test {

using namespace nominal_test;

const std::string kJournalSetup = ledger_keys(R"(
NLLASTJRN,000000100
NLSEQJRN,YES
NLLASTDOC,000000000000000
)") + testco::kPoundEuroMaster;

// The default calendar MAIN over the first months of 2026.
const char kJournalCalendar[] = R"(
[sysdir.m]
key_name,key_value
FINPERCAL,MAIN

[cecaldr.m]
calendar_code,cal_year,cal_period,date_calendar,start_date
MAIN,2026,01,MAIN,20260101
MAIN,2026,02,MAIN,20260201
MAIN,2026,03,MAIN,20260301
MAIN,2026,04,MAIN,20260401
)";

// A nominal company with the journal settings; the project switches are
// the case's to install.
class JournalCompany : public NominalCompany {
protected:
    fakekeys::Projects projects;

    void SetUp() override
    {
        NominalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kJournalSetup);
    }
    // These switches on for the rest of the case, the run's state read afresh.
    void use(std::initializer_list<const char *> switches)
    {
        projects.install(switches);
        ResetRunState();
        FileCloseAllSlots();
    }
};

struct Transfer {
    std::string code;
    double base;
    std::string period = "03";
    std::string ledger = "NJ";
    std::string analysis = "";   // three codes of ten, making the line long
};

inline std::string transfer_header(char error_journal, char kind = ' ')
{
    char text[128];
    std::snprintf(text, sizeof text, "%-6.6s%-10.10s%-8.8s%-20.20s%c%c%c%c%-10.10s\n", "HEADER", "BATCH1", "10/03/26",
                  "Batch text", 'N', kind, error_journal, 'N', "");
    return text;
}

inline std::string transfer_line(const Transfer &t)
{
    char text[400];
    std::snprintf(text, sizeof text,
                  "%-16.16s%-10.10s%-8.8s%-20.20s%-20.5f%-16.16s%-2.2s%1.1s%-2.2s%-2.2s%-2.2s%20.5f%20.5f%-8.8s%-3.3s%-2.2s"
                  "%20.6f%1.1s%1.1s%-3.3s",
                  t.code.c_str(), "REF1", "10/03/26", "a posting", t.base, "", "", "", t.ledger.c_str(),
                  t.period.c_str(), t.period.c_str(), t.base, t.base, "10/03/26", "GBP", "01", 1.0, "O", "*", "");
    std::string line = text;
    if (!t.analysis.empty()) line += t.analysis;
    return line + "\n";
}

// count lines alternating +amount and -amount on two codes.
inline std::string balanced_lines(int count, double amount = 5.0)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        Transfer t;
        t.code = i % 2 ? "2000-100" : "1000-100";
        t.base = i % 2 ? -amount : amount;
        text += transfer_line(t);
    }
    return text;
}

// Every page of the journal, in key order.
inline std::vector<NlJournalPage> journal_pages(const std::string &number)
{
    std::vector<NlJournalPage> out;
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%-10.10s", number.c_str());
    char key[64] = "";
    NlJournalPage page;
    for (char mode = 'F'; NljrnRead(&page, 0, 3, mode, 1, key); mode = 'N')
        if (std::strncmp(page.head.journal_key, prefix, 10) == 0) out.push_back(page);
    return out;
}

// Every journal number in the table, page 0 keys only.
inline std::vector<std::string> journal_numbers()
{
    std::vector<std::string> out;
    char key[64] = "";
    NlJournalPage page;
    for (char mode = 'F'; NljrnRead(&page, 0, 3, mode, 1, key); mode = 'N')
        if (NlJournalPageOfKey(page.head.journal_key) == 0) out.push_back(std::string(page.head.journal_key, 10));
    return out;
}

inline std::string text(const char *field) { return fieldtext::trimmed(field); }

struct JournalLine {
    std::string account;
    double amount;
    std::string vat_code = "";
};

// A held journal of one page in the layout of this database, its totals
// from its lines; change may set further fields before it is written.
template <typename Change>
void put_journal(const std::string &number, const std::vector<JournalLine> &lines, Change change)
{
    NlJournalPage page;
    NlJournalClearPage(&page);
    NlJournalPageKey(page.head.journal_key, number.c_str(), 0);
    std::strcpy(page.head.hold_indicator, "H");
    std::snprintf(page.head.description, sizeof page.head.description, "%s", "journal text");
    std::strcpy(page.new_group, "N");
    std::snprintf(page.head.line_count, sizeof page.head.line_count, "%3d", (int)lines.size());
    std::snprintf(page.head.journal_lines, sizeof page.head.journal_lines, "%3d", (int)lines.size());
    int slot = NlJournalSlotRange().first;
    for (const JournalLine &l : lines) {
        std::snprintf(page.account[slot], sizeof page.account[slot], "%s", l.account.c_str());
        std::snprintf(page.vat_code[slot], sizeof page.vat_code[slot], "%s", l.vat_code.c_str());
        std::snprintf(page.narrative[slot], sizeof page.narrative[slot], "line %d", slot);
        std::snprintf(page.currency[slot], sizeof page.currency[slot], "%s", "GBP");
        std::snprintf(page.currency_type[slot], sizeof page.currency_type[slot], "%s", "01");
        std::strcpy(page.line_status[slot], "B");
        std::strcpy(page.rate_operator[slot], "*");
        page.amount[slot] = page.txn_amount[slot] = page.account_amount[slot] = l.amount;
        page.exchange_rate[slot] = 1.0;
        (l.amount > 0 ? page.head.debit_total : page.head.credit_total) += std::fabs(l.amount);
        NlJournalSetLineSeq(&page, 0, slot);
        ++slot;
    }
    change(page);
    ASSERT_TRUE(NljrnWrite(&page, 2)) << number;
}

inline void put_journal(const std::string &number, const std::vector<JournalLine> &lines)
{
    put_journal(number, lines, [](NlJournalPage &) {});
}

// The extension columns of the journal's first page, as change sets them
// (from zero), rewritten with the page; change gets the first line slot.
template <typename Change>
void change_first_page_ext(const std::string &number, Change change)
{
    char key[16];
    NlJournalPageKey(key, number.c_str(), 0);
    NlJournalPage page;
    NljrnX ext;
    std::memset(&ext, 0, sizeof ext);
    ASSERT_TRUE(NljrnRead(&page, 1, 2, 'D', 1, key)) << number;
    change(ext, NlJournalSlotRange().first);
    ASSERT_TRUE(NljrnRewriteX(&page, &ext, 2)) << number;
}

// The status letter of the number's register row ("<none>" without one).
inline std::string register_status(const std::string &number)
{
    NljregRec row;
    char key[11];
    std::snprintf(key, sizeof key, "%-10.10s", number.c_str());
    if (!testco::row_exists(path(TABLE_NLJREG), key, &row, sizeof row)) return "<none>";
    return std::string(row.status, 1);
}

// The lines of a transfer file.
inline std::vector<std::string> file_lines(const std::string &path)
{
    std::vector<std::string> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A user who may authorise journals up to a limit, under a manager.
inline void put_user(const char *id, const char *manager, double limit)
{
    NluactRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.user, sizeof r.user, "%s", id);
    std::snprintf(r.manager, sizeof r.manager, "%s", manager);
    std::snprintf(r.name, sizeof r.name, "Name of %s", id);
    r.allow_authorise[0] = 'y';
    r.authorise_limit = limit;
    testco::put_row(path(TABLE_NLUACT), &r, sizeof r, r.user);
}

// The journal's first page and its extension set by change.
template <typename Change>
void change_ext(const std::string &number, Change change)
{
    NlJournalPage page;
    NljrnX ext;
    std::memset(&ext, 0, sizeof ext);
    char key[16];
    NlJournalPageKey(key, number.c_str(), 0);
    ASSERT_TRUE(NljrnReadX(&page, &ext, 1, 2, 'D', 1, key)) << number;
    change(page, ext);
    ASSERT_TRUE(NljrnRewriteX(&page, &ext, 2)) << number;
}

}  // namespace journal_test

#endif

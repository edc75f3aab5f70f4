// The journal posting on both backends: the check of a journal's lines (an
// unbalanced journal, lines with bad accounts or VAT codes), gross lines
// split into net and VAT, a held journal posted, archived and registered in
// one transaction or not at all, the copies of recurring and reversing
// journals, and a journal line on a posting code spread over its targets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "analysis.h"
#include "cerecs.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "journal_company.h"
#include "nljpst.h"
#include "nljreg.h"
#include "nljrnread.h"
#include "nljwork.h"
#include "nlrevjrn.h"
#include "predicates.h"
#include "prjournal.h"
#include "prpost.h"
#include "fxrecs.h"
#include "row_holder.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "vatrecs.h"
#include "vatreg.h"
#include "filex.h"
#include "xstructs.h"

namespace {

using namespace journal_test;

struct Posted {
    std::string code, mark, direct;
    double base;
};

std::vector<Posted> detail_lines(const std::vector<std::string> &lines)
{
    std::vector<Posted> out;
    for (const std::string &l : lines)
        if (l.rfind("HEADER", 0) != 0 && l.size() > 99)
            out.push_back({text(l.substr(0, 16).c_str()), text(l.substr(90, 2).c_str()), l.substr(92, 1),
                           std::atof(l.substr(54, 20).c_str())});
    return out;
}

double base_of(const std::vector<Posted> &lines, const std::string &code, const std::string &mark = "")
{
    double sum = 0;
    for (const Posted &p : lines)
        if (p.code == code && (mark.empty() || p.mark == mark)) sum += p.base;
    return sum;
}

// A cost centre or account part: its code (16, first in the row) and
// whether it is closed.
template <typename Row>
void put_code_part(int table, const char *code, const char *suspended)
{
    Row r;
    std::memset(&r, 0, sizeof r);
    char *key = reinterpret_cast<char *>(&r);
    std::snprintf(key, 17, "%-16.16s", code);
    std::snprintf(r.suspended, sizeof r.suspended, "%s", suspended);
    testco::put_row(path(table), &r, sizeof r, key);
}

class JournalPosting : public JournalCompany {
protected:
    NlJournalErrors *errors = nullptr;

    void SetUp() override
    {
        JournalCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char *code : {"1000", "1000-100", "1000-200", "1000-300", "2000", "2000-100", "9000", "9000-100",
                                 "9999", "9999-999"})
            put_master(code);
        put_master("3000-100", "", 'N');
        put_vat("V1", 20.0, "9000-100");
        put_vat("V2", 20.0, "8888-100");
        errors = NlJournalErrorsNew();
    }
    void TearDown() override
    {
        if (errors) NlJournalErrorsFree(errors);
        FileCloseAllSlots();
        NominalCompany::TearDown();
    }
    void put_vat(const char *code, double rate, const char *account, double non_recoverable = 0, int32_t rule = 0)
    {
        CevatRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.code, sizeof r.code, "%s", code);
        r.rate = rate;
        std::snprintf(r.vat_account, sizeof r.vat_account, "%s", account);
        testco::put_row(path(TABLE_CEVAT), &r, sizeof r, code);
        char row[55] = {};
        std::snprintf(row, 4, "%s", code);
        std::memcpy(row + 4, &rule, sizeof rule);
        std::memcpy(row + 47, &non_recoverable, sizeof non_recoverable);
        testco::put_row(path(TABLE_CEVATG), row, sizeof row, code);
    }
    // Project links on, both modules installed, the project sequence last
    // given at 41 and the expense groups of groups (rows of "prer.m" after
    // its heading); the switch stays on while projects lives.
    static void project_links(fakekeys::Projects &projects, const char *groups)
    {
        projects.install({"DA1170"});
        testco::set_key("NL_INSTAL", "YES");
        testco::set_key("PR_INSTAL", "YES");
        testco::set_key("PRSEQNUM", "0000000041");
        testco::seed_rows(std::string("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind\n") + groups);
        ResetRunState();
    }
    // Errors of the next write or posting only.
    void fresh_errors()
    {
        NlJournalErrorsFree(errors);
        errors = NlJournalErrorsNew();
    }
    // The journal written afresh: its VAT line and the net left on its gross line.
    void expect_vat_split(const std::string &number, double gross, double vat)
    {
        std::vector<std::string> lines;
        fresh_errors();
        ASSERT_EQ(write(number, &lines), 0);
        const std::vector<Posted> posted = detail_lines(lines);
        EXPECT_NEAR(base_of(posted, "9000-100", "V"), vat, 1e-9);
        EXPECT_NEAR(base_of(posted, "1000-100", "G"), gross - vat, 1e-9);
    }
    // The journal written as a transfer file: its result and its lines.
    int write(const std::string &number, std::vector<std::string> *lines)
    {
        const std::string at = root_.file("jnl.t");
        FILE *file = std::fopen(at.c_str(), "w");
        const int result = NlPostJournal(number.c_str(), file, "05", "N", "26", errors, "10/03/26");
        *lines = file_lines(at);
        return result;
    }
    std::vector<int> error_numbers()
    {
        std::vector<int> out;
        for (int i = 0; i < NlJournalErrorCount(errors); ++i) out.push_back(NlJournalErrorAt(errors, i)->error);
        return out;
    }
    bool audited(const std::string &number, NlJournalPage *page)
    {
        char key[16];
        NlJournalPageKey(key, number.c_str(), 0);
        return NljaudRead(page, 0, 3, 'D', 1, key) != 0;
    }
};

TEST_P(JournalPosting, UnbalancedJournalGivesOneErrorSixAndAHeaderOnlyFile)
{
    put_journal("J000000001", {{"1000-100", 10.0}, {"2000-100", -9.99}});
    std::vector<std::string> lines;
    EXPECT_EQ(write("J000000001", &lines), -1);
    ASSERT_EQ(error_numbers(), (std::vector<int>{NLJ_UNBALANCED}));
    EXPECT_STREQ(NlJournalErrorAt(errors, 0)->key, "J00000000100000");
    EXPECT_STREQ(NlJournalErrorAt(errors, 0)->account, "");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 16), "HEADERJ000000001");
    EXPECT_EQ(text(lines[0].substr(24, 20).c_str()), "Journal posting");
}

TEST_P(JournalPosting, SumWithinTheBaseDecimalsBalances)
{
    put_journal("J000000002", {{"1000-100", 10.0}, {"2000-100", -9.999}, {"2000-100", -0.0012}});
    std::vector<std::string> lines;
    EXPECT_EQ(write("J000000002", &lines), 0);
    EXPECT_EQ(NlJournalErrorCount(errors), 0);
    EXPECT_EQ(detail_lines(lines).size(), 3u);
}

TEST_P(JournalPosting, GrossLinesSplitIntoNetAndVat)
{
    fakekeys::Projects projects;
    const struct {
        double gross, non_recoverable;
        bool share_switch;
        double net, vat;
    } cases[] = {
        {120.0, 0, false, 100.0, 20.0},
        {120.0, 50, false, 100.0, 20.0},    // the share counts only under its switch
        {120.0, 50, true, 110.0, 10.0},
        {-120.0, 50, true, -100.0, -20.0},  // a credit's VAT is recovered whole
        {10.01, 0, false, 8.34, 1.67},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gross);
        projects.install(c.share_switch ? std::initializer_list<const char *>{"DA0370"}
                                        : std::initializer_list<const char *>{});
        ResetRunState();
        FXForgetTable(TABLE_CEVAT);   // its extension files asked again
        put_vat("V1", 20.0, "9000-100", c.non_recoverable);
        const std::string number = "G00000000" + std::to_string(n++);
        put_journal(number, {{"1000-100", c.gross, "V1"}, {"2000-100", -c.gross}});
        std::vector<std::string> lines;
        fresh_errors();
        ASSERT_EQ(write(number, &lines), 0) << (NlJournalErrorCount(errors) ? NlJournalErrorAt(errors, 0)->error : 0);
        const std::vector<Posted> posted = detail_lines(lines);
        ASSERT_EQ(posted.size(), 3u);
        EXPECT_NEAR(base_of(posted, "1000-100", "G"), c.net, 1e-9);
        EXPECT_NEAR(base_of(posted, "9000-100", "V"), c.vat, 1e-9);
        EXPECT_NEAR(base_of(posted, "2000-100"), -c.gross, 1e-9);
        EXPECT_EQ(posted[1].direct, "N");
    }
}

// A VAT code with a rounding rule rounds the line's VAT by the rule, in the
// currency CEVATROUND names; without the method the VAT rounds plainly.
TEST_P(JournalPosting, VatOfAGrossLineByTheCodesRoundingRule)
{
    fakekeys::Projects projects;
    projects.install({"DA0370"});
    for (const auto &r : {std::make_pair("1", '0'), std::make_pair("2", '1')}) {
        CerruleRec rule;
        std::memset(&rule, 0, sizeof rule);
        std::snprintf(rule.round_rule, sizeof rule.round_rule, "%-3.3s", r.first);
        rule.round_method[0] = r.second;
        rule.unit_from_decimals[0] = 'N';
        rule.smallest_unit = 0.05;
        testco::put_row(path(TABLE_CERRULE), &rule, sizeof rule, rule.round_rule);
    }
    const struct {
        const char *method;
        int rule;
        double vat;
    } cases[] = {{"BASE", 1, 20.05}, {"BASE", 2, 20.0}, {"TRANSACTION", 1, 20.05}, {"NONE", 1, 20.01},
                 {"", 1, 20.01}, {"BASE", 0, 20.01}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.method) + " rule " + std::to_string(c.rule));
        testco::set_key("CEVATROUND", c.method);
        ResetRunState();
        put_vat("V1", 20.0, "9000-100", 0, c.rule);
        const std::string number = "U00000000" + std::to_string(n++);
        put_journal(number, {{"1000-100", 120.06, "V1"}, {"2000-100", -120.06}});
        expect_vat_split(number, 120.06, c.vat);
    }
}

// A revenue posting code (DA1233 with DA0370) carries its VAT on the line:
// that VAT is posted, not the VAT code's share of the gross amount.
TEST_P(JournalPosting, RevenueCodeLinePostsTheVatItCarries)
{
    fakekeys::Projects projects;
    char row[58] = {};
    std::snprintf(row, 17, "%-16.16s", "1000-100");
    row[18] = 'R';
    testco::put_row(path(TABLE_NLMASTR), row, sizeof row, "1000-100        ");
    const struct {
        std::initializer_list<const char *> switches;
        double vat;
    } cases[] = {{{"DA0370", "DA1233"}, 15.0}, {{"DA0370"}, 20.0}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.vat);
        projects.install(c.switches);
        ResetRunState();
        put_vat("V1", 20.0, "9000-100");
        const std::string number = "W00000000" + std::to_string(n++);
        put_journal(number, {{"1000-100", 120.0, "V1"}, {"2000-100", -120.0}},
                    [](NlJournalPage &page) { page.vat_amount[NlJournalSlotRange().first] = 15.0; });
        expect_vat_split(number, 120.0, c.vat);
    }
}

// A journal of several companies under NLMULTI "YES": each line of another
// company than the journal's is balanced by the pair of inter-company
// accounts of the two companies, so each company's postings add up to nought.
TEST_P(JournalPosting, InterCompanyLinesBalancedByTheirPairs)
{
    testco::set_key("NLMULTI", "YES");
    testco::set_key("NLCODESTR", "2-3");
    testco::set_key("NLCCSTR", "2");
    testco::set_key("NLACSTR", "3");
    ResetRunState();
    for (const char *centre : {"AA", "BB", "CC", "DD"}) put_code_part<NlcostRec>(TABLE_NLCOST, centre, "N");
    for (const char *part : {"100", "900"}) put_code_part<NlaccRec>(TABLE_NLACC, part, "N");
    for (const char *code : {"AA-100", "BB-100", "CC-100", "DD-100", "AA-900", "BB-900"}) put_master(code);
    // The pairs, one of them filed the other way round.
    const char *pairs[2][4] = {{"BB", "AA", "BB-900", "AA-900"}, {"AA", "DD", "AA-900", "DD-900"}};
    for (const auto &pair : pairs) {
        NlintcoRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.first_company, sizeof r.first_company, "%-16.16s", pair[0]);
        std::snprintf(r.second_company, sizeof r.second_company, "%-16.16s", pair[1]);
        std::snprintf(r.first_account, sizeof r.first_account, "%-16.16s", pair[2]);
        std::snprintf(r.second_account, sizeof r.second_account, "%-16.16s", pair[3]);
        char key[40];
        std::snprintf(key, sizeof key, "%-16.16s%-16.16s", pair[0], pair[1]);
        testco::put_row(path(TABLE_NLINTCO), &r, sizeof r, key);
    }
    const struct {
        const char *other, *flag;
        std::vector<int> errors;
        size_t postings;
    } cases[] = {{"BB-100", "Y", {}, 4},
                 {"BB-100", "", {}, 2},   // not marked inter-company: posted as it stands
                 {"CC-100", "Y", {NLJ_NO_INTERCO_PAIR}, 0},
                 {"DD-100", "Y", {NLJ_INTERCO_ACCOUNT_INVALID}, 0}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.other) + " flag '" + c.flag + "'");
        const std::string number = "I00000000" + std::to_string(n++);
        put_journal(number, {{"AA-100", 50.0}, {c.other, -50.0}}, [&](NlJournalPage &page) {
            std::snprintf(page.interco_flag, sizeof page.interco_flag, "%s", c.flag);
        });
        fresh_errors();
        std::vector<std::string> lines;
        EXPECT_EQ(write(number, &lines), c.errors.empty() ? 0 : -1);
        EXPECT_EQ(error_numbers(), c.errors);
        const std::vector<Posted> posted = detail_lines(lines);
        ASSERT_EQ(posted.size(), c.postings);
        // The pair is kept as a page of the journal only when it posts.
        const std::vector<NlJournalPage> pages = journal_pages(number);
        ASSERT_EQ(pages.size(), c.postings == 4 ? 2u : 1u);
        if (c.postings != 4) continue;
        EXPECT_EQ(+pages[0].interco_lines, 2);
        EXPECT_EQ(std::atoi(pages[0].head.journal_lines), 2);
        EXPECT_EQ(text(pages[1].head.journal_key), number + "/001");
        EXPECT_EQ(text(pages[1].head.hold_indicator), "I");
        EXPECT_EQ(std::atoi(pages[1].head.line_count), 2);
        const int first = NlJournalSlotRange().first;
        EXPECT_EQ(text(pages[1].account[first]), "AA-900");
        EXPECT_DOUBLE_EQ(pages[1].amount[first], -50.0);
        EXPECT_FALSE(fieldtext::blank(pages[1].narrative[first]));
        EXPECT_STRNE(pages[1].narrative[first], pages[1].narrative[first + 1]);   // "from" and "to"
        EXPECT_EQ(text(pages[1].account[first + 1]), "BB-900");
        EXPECT_DOUBLE_EQ(pages[1].amount[first + 1], 50.0);
        EXPECT_EQ(+pages[1].line_seq[1], NlJournalLineNumber(1, first + 1));
        EXPECT_EQ(text(pages[1].group_number), text(pages[0].group_number));
        EXPECT_DOUBLE_EQ(base_of(posted, "AA-900"), -50.0);
        EXPECT_DOUBLE_EQ(base_of(posted, "BB-900"), 50.0);
        double by_company[2] = {0, 0};
        for (const Posted &p : posted) by_company[p.code[0] == 'A' ? 0 : 1] += p.base;
        EXPECT_DOUBLE_EQ(by_company[0], 0.0);
        EXPECT_DOUBLE_EQ(by_company[1], 0.0);
    }
    // Posted whole: the inter-company accounts carry the balance between them.
    put_journal("I000000009", {{"AA-100", 20.0}, {"BB-100", -20.0}},
                [](NlJournalPage &page) { std::strcpy(page.interco_flag, "Y"); });
    fresh_errors();
    ASSERT_EQ(NlPostHeldJournal("I000000009", errors), -1) << NlJournalErrorCount(errors);
    EXPECT_DOUBLE_EQ(master("AA-900").current_balance, -20.0);
    EXPECT_DOUBLE_EQ(master("BB-900").current_balance, 20.0);
    EXPECT_DOUBLE_EQ(master("BB-100").current_balance, -20.0);
    // Its inter-company page archived with it.
    EXPECT_TRUE(journal_pages("I000000009").empty());
    NlJournalPage page;
    char key[16];
    NlJournalPageKey(key, "I000000009", 1);
    ASSERT_TRUE(NljaudRead(&page, 0, 3, 'D', 1, key));
    EXPECT_EQ(text(page.account[NlJournalSlotRange().first]), "AA-900");
}

// Pairs of many foreign lines fill inter-company pages of a page's lines
// each, numbered on after the journal's own pages; a standing journal
// written again has its pairs made afresh rather than added twice.
TEST_P(JournalPosting, InterCompanyPairsFillPagesAfterTheJournalsOwn)
{
    testco::set_key("NLMULTI", "YES");
    testco::set_key("NLCODESTR", "2-3");
    testco::set_key("NLCCSTR", "2");
    testco::set_key("NLACSTR", "3");
    ResetRunState();
    for (const char *centre : {"AA", "BB"}) put_code_part<NlcostRec>(TABLE_NLCOST, centre, "N");
    for (const char *part : {"100", "900"}) put_code_part<NlaccRec>(TABLE_NLACC, part, "N");
    for (const char *code : {"AA-100", "BB-100", "AA-900", "BB-900"}) put_master(code);
    NlintcoRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.first_company, sizeof r.first_company, "%-16.16s", "AA");
    std::snprintf(r.second_company, sizeof r.second_company, "%-16.16s", "BB");
    std::snprintf(r.first_account, sizeof r.first_account, "%-16.16s", "AA-900");
    std::snprintf(r.second_account, sizeof r.second_account, "%-16.16s", "BB-900");
    char key[40];
    std::snprintf(key, sizeof key, "%-16.16s%-16.16s", "AA", "BB");
    testco::put_row(path(TABLE_NLINTCO), &r, sizeof r, key);
    // A first page of one own line against the journal's foreign lines, a
    // second page of foreign lines alone: one more pair than a page holds.
    const NlJournalSlots range = NlJournalSlotRange();
    const int foreign = range.count / 2 + 1;
    std::vector<JournalLine> second;
    for (int i = 0; i < foreign - 1; ++i) second.push_back({"BB-100", -1.0});
    put_journal("S000000009", {{"AA-100", (double)foreign}, {"BB-100", -1.0}},
                [](NlJournalPage &page) { std::strcpy(page.interco_flag, "Y"); });
    put_journal("S000000009", second, [](NlJournalPage &page) {
        NlJournalPageKey(page.head.journal_key, "S000000009", 1);
        std::strcpy(page.interco_flag, "Y");
    });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        fresh_errors();
        std::vector<std::string> lines;
        ASSERT_EQ(write("S000000009", &lines), 0) << NlJournalErrorCount(errors);
        const std::vector<Posted> posted = detail_lines(lines);
        EXPECT_EQ(posted.size(), (size_t)(1 + foreign * 3));
        EXPECT_DOUBLE_EQ(base_of(posted, "AA-900"), -(double)foreign);
        EXPECT_DOUBLE_EQ(base_of(posted, "BB-900"), (double)foreign);
        const std::vector<NlJournalPage> pages = journal_pages("S000000009");
        ASSERT_EQ(pages.size(), 4u);
        EXPECT_EQ(+pages[0].interco_lines, foreign * 2);
        const struct {
            const char *key;
            int lines;
        } expected[] = {{"S000000009/002", range.count}, {"S000000009/003", 2}};
        for (int i = 0; i < 2; ++i) {
            const NlJournalPage &page = pages[(size_t)i + 2];
            EXPECT_EQ(text(page.head.journal_key), expected[i].key);
            EXPECT_EQ(text(page.head.hold_indicator), "I");
            EXPECT_EQ(std::atoi(page.head.line_count), expected[i].lines);
            EXPECT_DOUBLE_EQ(page.head.debit_total, page.head.credit_total);
        }
    }
}

// The inter-company pages' work tables give back the pages written, in key
// order, each with its extension: the link columns through the second
// extension table where they are kept (DA1169), zeros where not; dropped,
// the tables are gone.
TEST_P(JournalPosting, JournalWorkTablesKeepPagesWithTheirExtensions)
{
    testco::set_key("NL_INSTAL", "YES");
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second);
        if (second) use({"DA1169"});
        else use({});
        ASSERT_EQ(IsNlDa1169InUse() != 0, second);
        int base = -1, ext1 = -1;
        ASSERT_EQ(NlJournalWorkCreate(&base, &ext1), 1);
        char base_name[NL_JOURNAL_WORK_NAME], ext1_name[NL_JOURNAL_WORK_NAME];
        NlJournalWorkNames(2, base_name, ext1_name);
        EXPECT_NE(std::string(base_name).find("nlj"), std::string::npos);
        EXPECT_NE(std::string(ext1_name).find("nljx1"), std::string::npos);
        for (int page_number : {2, 1}) {
            NlJournalPage page;
            NlJournalClearPage(&page);
            NlJournalPageKey(page.head.journal_key, "W000000001", page_number);
            page.amount[1] = page_number * 10.0;
            NljrnX ext;
            std::memset(&ext, 0, sizeof ext);
            std::snprintf(ext.vat_register, sizeof ext.vat_register, "R%d", page_number);
            std::snprintf(ext.gorv[1], sizeof ext.gorv[1], "V");
            std::snprintf(ext.journal_type, sizeof ext.journal_type, "JN%d", page_number);
            std::snprintf(ext.account[30], sizeof ext.account[30], "LAST%d", page_number);
            ASSERT_EQ(NlJournalWorkWrite(base, ext1, &page, &ext), 1);
        }
        NlJournalWorkFind(base, ext1, "");
        NlJournalPage page;
        NljrnX ext;
        for (int page_number : {1, 2}) {
            ASSERT_EQ(NlJournalWorkReadNext(base, ext1, &page, &ext), 1);
            EXPECT_EQ(NlJournalPageOfKey(page.head.journal_key), page_number);
            EXPECT_DOUBLE_EQ(page.amount[1], page_number * 10.0);
            EXPECT_EQ(text(ext.vat_register), "R" + std::to_string(page_number));
            EXPECT_EQ(text(ext.gorv[1]), "V");
            EXPECT_EQ(text(ext.journal_type), second ? "JN" + std::to_string(page_number) : "");
            EXPECT_EQ(text(ext.account[30]), second ? "LAST" + std::to_string(page_number) : "");
        }
        EXPECT_EQ(NlJournalWorkReadNext(base, ext1, &page, &ext), 0);
        char key[16];
        NlJournalPageKey(key, "W000000001", 2);
        NlJournalWorkFind(base, ext1, key);
        ASSERT_EQ(NlJournalWorkReadNext(base, ext1, &page, &ext), 1);
        EXPECT_EQ(NlJournalPageOfKey(page.head.journal_key), 2);
        NlJournalWorkClose(base, ext1);
        NlJournalWorkDrop();
        for (const char *name : {base_name, ext1_name}) {
            char file[1024], table[256];
            EXPECT_EQ(dbi_physical_name(name, file, sizeof file, table, sizeof table), MISSING) << name;
        }
    }
}

// The posted journal's VAT lines become register lines of source "NL"
// under the journal's number: the net line and the VAT line of its gross
// line; a journal without VAT leaves none.
TEST_P(JournalPosting, PostedJournalKeepsItsVatRegisterLines)
{
    fakekeys::Projects projects;
    projects.install({"DA0370"});
    testco::set_key("NLLASTVPP", "000010");
    ResetRunState();
    put_vat("V1", 20.0, "9000-100");
    put_journal("R000000001", {{"1000-100", 120.0, "V1"}, {"2000-100", -120.0}});
    put_journal("R000000002", {{"1000-100", 120.0}, {"2000-100", -120.0}});
    for (const char *number : {"R000000001", "R000000002"}) {
        fresh_errors();
        ASSERT_EQ(NlPostHeldJournal(number, errors), -1) << number;
    }
    char key[FILE_KEY_LEN + 1] = "";
    double net = 0, vat = 0;
    int rows = 0;
    for (char mode = 'F';; mode = 'N') {
        CevatrgRow stored{};
        CevatrgX x{};
        SelectExtensions(TABLE_CEVATRG, -1);
        if (!FileReadX(TABLE_CEVATRG, 3, -1, mode, 1, key, 0, &stored, &x, 0, sizeof stored, sizeof x)) break;
        CevatrgRec row;
        CevatrgRowToLine(&row, &stored, &x);
        EXPECT_EQ(text(row.tranno), "R000000001");
        EXPECT_EQ(text(row.source), "NL");
        EXPECT_EQ(text(row.vatcode), "V1");
        net += row.netbase;
        vat += row.vatbase;
        ++rows;
    }
    EXPECT_GE(rows, 1);
    EXPECT_DOUBLE_EQ(net, 100.0);
    EXPECT_DOUBLE_EQ(vat, 20.0);
}

TEST_P(JournalPosting, LineErrorsByTheirNumbers)
{
    const struct {
        JournalLine line;
        int error;
    } cases[] = {
        {{"7777-100", 5.0}, NLJ_ACCOUNT_INVALID},
        {{"3000-100", 5.0}, NLJ_NOT_FOR_POSTING},
        {{"1000-100", 5.0, "ZZ"}, NLJ_VAT_CODE_MISSING},
        {{"1000-100", 5.0, "V2"}, NLJ_VAT_ACCOUNT_INVALID},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        const std::string number = "E00000000" + std::to_string(n++);
        put_journal(number, {{"2000-100", -5.0}, c.line});
        fresh_errors();
        std::vector<std::string> lines;
        EXPECT_EQ(write(number, &lines), -1);
        ASSERT_EQ(error_numbers(), (std::vector<int>{c.error}));
        const NlJournalError *e = NlJournalErrorAt(errors, 0);
        EXPECT_EQ(std::string(e->key).substr(10), "00002");   // the second line
        EXPECT_EQ(text(e->account), c.line.account);
        EXPECT_EQ(lines.size(), 1u);
    }
}

// With a cost-centre structure each line's cost centre and account part
// must be on file and open.
TEST_P(JournalPosting, CostCentreAndAccountPartOfEachLine)
{
    testco::set_key("NLCCSTR", "4");
    testco::set_key("NLACSTR", "3");
    ResetRunState();
    for (const char *code : {"1100-100", "1200-100"}) put_master(code);
    const struct {
        const char *code, *suspended;
    } centres[] = {{"1000", "N"}, {"2000", "N"}, {"1200", "Y"}}, parts[] = {{"100", "N"}, {"300", "Y"}};
    for (const auto &c : centres) put_code_part<NlcostRec>(TABLE_NLCOST, c.code, c.suspended);
    for (const auto &p : parts) put_code_part<NlaccRec>(TABLE_NLACC, p.code, p.suspended);
    const struct {
        const char *account;
        std::vector<int> errors;
    } cases[] = {{"1000-100", {}},
                 {"1100-100", {NLJ_COST_CENTRE_MISSING}},
                 {"1200-100", {NLJ_COST_CENTRE_CLOSED}},
                 {"1000-200", {NLJ_ACCOUNT_PART_MISSING}},
                 {"1000-300", {NLJ_ACCOUNT_PART_CLOSED}}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.account);
        const std::string number = "K00000000" + std::to_string(n++);
        put_journal(number, {{"2000-100", -5.0}, {c.account, 5.0}});
        fresh_errors();
        std::vector<std::string> lines;
        EXPECT_EQ(write(number, &lines), c.errors.empty() ? 0 : -1);
        EXPECT_EQ(error_numbers(), c.errors);
    }
    EXPECT_EQ(NlJournalCheckAccount("1200-100", 0, 3), 0);   // no structure, no check
}

// Under dual currencies every posting is followed by its line's rates (an
// EMU line), and the posting itself carries no rate of its own.
TEST_P(JournalPosting, DualCurrencyPostingsCarryTheirLinesRates)
{
    fakekeys::Projects projects;
    projects.install({"DA0659"});
    ResetRunState();
    put_journal("D000000001", {{"1000-100", 12.0}, {"2000-100", -12.0}});
    change_first_page_ext("D000000001", [](NljrnX &ext, int first) {
        ext.txn_rate1[first] = 1.5;
        std::strcpy(ext.txn_op1[first], "*");
        ext.rep_rate1[first + 1] = 0.25;
        std::strcpy(ext.rep_op1[first + 1], "/");
    });
    std::vector<std::string> lines;
    ASSERT_EQ(write("D000000001", &lines), 0);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1].substr(0, 8), "1000-100");
    EXPECT_EQ(lines[2].substr(0, 45), " EMU         1.500000000         0.000000000*");
    EXPECT_EQ(lines[4].substr(0, 4), " EMU");
    EXPECT_EQ(lines[4].substr(46, 20), "         0.250000000");
    EXPECT_EQ(lines[4].substr(86, 1), "/");
    EXPECT_EQ(lines[1].substr(152, 20), "            0.000000");   // the posting's own rate
}

TEST_P(JournalPosting, HeldJournalPostedArchivedRegisteredAndGone)
{
    ASSERT_EQ(NlRegisterJournal("P000000001", 'U'), 1);
    put_journal("P000000001", {{"1000-100", 25.0}, {"2000-100", -25.0}});
    char part[5];
    NlJournalPagePart("P000000001    ", part);
    ASSERT_EQ(WriteAnalysisCodes(AnalysisKey("P000000001", part, 1), "A", "B", "C", '2'), -1);
    ASSERT_EQ(NlPostHeldJournal("P000000001", errors), -1);
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 25.0);
    EXPECT_DOUBLE_EQ(master("2000-100").current_balance, -25.0);
    EXPECT_TRUE(journal_pages("P000000001").empty());
    NlJournalPage page;
    ASSERT_TRUE(audited("P000000001", &page));
    EXPECT_EQ(text(page.head.hold_indicator), "P");
    EXPECT_FALSE(fieldtext::blank(page.group_number));
    EXPECT_EQ(register_status("P000000001"), "P");
    // Every transaction keeps the journal's number whole as its reference
    // (its first character used to be overwritten by the field before it).
    NltranRec t;
    char k[64] = "";
    int rows = 0;
    for (char mode = 'F'; FileRead(TABLE_NLTRAN, 3, mode, 1, k, 0, &t, 0); mode = 'N', ++rows)
        EXPECT_EQ(std::string(t.transaction, 10), "P000000001");
    EXPECT_EQ(rows, 2);
    char c1[11], c2[11], c3[11];
    EXPECT_EQ(ReadAnalysisCodes(AnalysisKey("P000000001", part, 1), c1, c2, c3), 0);
}

// A held journal's number given without its trailing blank, or longer than
// a journal number, is the same journal or none: posted once, or refused
// with nothing posted.
TEST_P(JournalPosting, AHeldJournalNumberGivenShortIsItsJournal)
{
    put_journal("P00000007", {{"1000-100", 6.0}, {"2000-100", -6.0}});
    ASSERT_EQ(NlPostHeldJournal("P000000070X", errors), 0);
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 0.0);
    ASSERT_EQ(NlPostHeldJournal("P00000007", errors), -1) << NlJournalErrorCount(errors);
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 6.0);
    EXPECT_DOUBLE_EQ(master("2000-100").current_balance, -6.0);
    EXPECT_TRUE(journal_pages("P00000007").empty());
    EXPECT_EQ(register_status("P00000007 "), "P");
}

// The archive already holds the journal's page: the posting, the balances
// and the register stay as they were, and the journal can be posted once
// the archive row is gone, not twice.
TEST_P(JournalPosting, PostingThatCannotBeArchivedLeavesNothing)
{
    ASSERT_EQ(NlRegisterJournal("P000000002", 'U'), 1);
    put_journal("P000000002", {{"1000-100", 7.0}, {"2000-100", -7.0}});
    NlJournalPage blocker;
    NlJournalClearPage(&blocker);
    NlJournalPageKey(blocker.head.journal_key, "P000000002", 0);
    ASSERT_TRUE(NljaudWrite(&blocker, 2));
    EXPECT_EQ(NlPostHeldJournal("P000000002", errors), 0);
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 0.0);
    EXPECT_EQ(journal_pages("P000000002").size(), 1u);
    EXPECT_EQ(register_status("P000000002"), "U");
    EXPECT_EQ(key("NLSEQUENCE"), "0000000099");
}

// Another process holds the journal's page: the posting waits for it
// outside its transaction and then posts the journal whole, once.
TEST_P(JournalPosting, JournalHeldElsewhereIsWaitedForThenPostedOnce)
{
    put_journal("P000000005", {{"1000-100", 2.5}, {"2000-100", -2.5}});
    testco::RowHolder holder;
    char key[16];
    NlJournalPageKey(key, "P000000005", 0);
    ASSERT_TRUE(holder.hold(path(TABLE_NLJRN), key, sizeof(NlJournalPage), 1500));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NlPostHeldJournal("P000000005", errors), -1);
    const auto waited = std::chrono::steady_clock::now() - start;
    holder.release();
    EXPECT_GE(waited, std::chrono::milliseconds(1400));
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 2.5);
    EXPECT_TRUE(journal_pages("P000000005").empty());
}

// A journal's text notes, one row an item (DA0583).
void put_text(const std::string &number, const std::string &item, const std::string &line)
{
    CegtextRow row;
    std::memset(&row, 0, sizeof row);
    std::snprintf(row.key_text, sizeof row.key_text, "%-6.6s%-10.10s%-30.30s", "NL001", number.c_str(), item.c_str());
    std::snprintf(row.text_1, sizeof row.text_1, "%s", line.c_str());
    ASSERT_TRUE(FileWrite(TABLE_CEGTEXT, 2, &row, 0));
}

// The text of the journal's note item, "<none>" without one.
std::string text_of(const std::string &number, const std::string &item)
{
    CegtextRow row;
    char key[48];
    std::snprintf(key, sizeof key, "%-6.6s%-10.10s%-30.30s", "NL001", number.c_str(), item.c_str());
    if (!FileRead(TABLE_CEGTEXT, 3, 'D', 1, key, 0, &row, 0)) return "<none>";
    return text(row.text_1);
}

TEST_P(JournalPosting, RecurringAndReversingJournalsLeaveTheirCopies)
{
    fakekeys::Projects projects;
    projects.install({"DA0583"});
    ResetRunState();
    const struct {
        const char *number, *action, *copy;
        double sign;
    } cases[] = {{"Q000000001", "REC", "S000000001", 1.0}, {"Q000000002", "REV", "R000000002", -1.0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.action);
        put_journal(c.number, {{"1000-100", 4.0}, {"2000-100", -4.0}}, [&](NlJournalPage &page) {
            std::snprintf(page.head.action_indicator, sizeof page.head.action_indicator, "%s", c.action);
        });
        ASSERT_EQ(WriteAnalysisCodes(AnalysisKey(c.number, "", 2), "A1", "B1", "C1", '2'), -1);
        put_text(c.number, "   1", "note of the second line");
        ASSERT_EQ(NlPostHeldJournal(c.number, errors), -1);
        // The copy carries the analysis codes and the notes of the lines.
        char c1[11], c2[11], c3[11];
        EXPECT_EQ(ReadAnalysisCodes(AnalysisKey(c.number, "", 2), c1, c2, c3), 0);
        ASSERT_EQ(ReadAnalysisCodes(AnalysisKey(c.copy, "", 2), c1, c2, c3), 1);
        EXPECT_EQ(text(c2), "B1");
        EXPECT_EQ(text_of(c.copy, "   1"), "note of the second line");
        EXPECT_EQ(text_of(c.number, "   1"), "note of the second line");
        EXPECT_TRUE(journal_pages(c.number).empty());
        const std::vector<NlJournalPage> copy = journal_pages(c.copy);
        ASSERT_EQ(copy.size(), 1u);
        const int first = NlJournalSlotRange().first;
        EXPECT_DOUBLE_EQ(copy[0].amount[first], 4.0 * c.sign);
        EXPECT_EQ(text(copy[0].head.action_indicator), "");
        EXPECT_EQ(text(copy[0].head.hold_indicator), "");
    }
    EXPECT_DOUBLE_EQ(master("1000-100").current_balance, 8.0);
}

// Every copy has a number of its own that fits a journal number: journals
// whose numbers differ in their last character, or in their first alone,
// leave copies apart, and none overwrites another; a counter's number keeps
// its own nine characters behind the prefix, and a copy's number that is
// taken counts on in its last three.
TEST_P(JournalPosting, CopiesOfJournalsTakeNumbersOfTheirOwn)
{
    const struct {
        const char *number, *action, *copy;
        double amount;
    } cases[] = {
        {"S000000001", "REV", "R000000001", 1.0},
        {"S000000002", "REV", "R000000002", 2.0},
        {"000000003 ", "REC", "S000000003", 3.0},
        {"Q000000003", "REC", "S000000A00", 4.0},   // the last nine give a copy's number already
        {"P000000003", "REC", "S000000A01", 5.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        put_journal(c.number, {{"1000-100", c.amount}, {"2000-100", -c.amount}}, [&](NlJournalPage &page) {
            std::snprintf(page.head.action_indicator, sizeof page.head.action_indicator, "%s", c.action);
        });
        ASSERT_EQ(WriteAnalysisCodes(AnalysisKey(c.number, "", 2), c.number, "B", "C", '2'), -1);
        fresh_errors();
        ASSERT_EQ(NlPostHeldJournal(c.number, errors), -1) << NlJournalErrorCount(errors);
    }
    const int first = NlJournalSlotRange().first;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.copy);
        const std::vector<NlJournalPage> copy = journal_pages(c.copy);
        ASSERT_EQ(copy.size(), 1u);
        const double sign = std::string(c.action) == "REV" ? -1.0 : 1.0;
        EXPECT_DOUBLE_EQ(copy[0].amount[first], sign * c.amount);
        char c1[11], c2[11], c3[11];
        ASSERT_EQ(ReadAnalysisCodes(AnalysisKey(c.copy, "", 2), c1, c2, c3), 1);
        EXPECT_EQ(text(c1), text(c.number));
    }
}

TEST_P(JournalPosting, PostingCodeLineSpreadWithTheRemainderOnTheLast)
{
    NlcodeRec r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.short_code, "SPLIT3    ", 10);
    std::snprintf(r.seq_no, sizeof r.seq_no, "%4d", 1);
    const char *targets[] = {"1000-100", "1000-200", "1000-300"};
    double pct[3] = {33.33, 33.33, 33.34};
    for (int i = 0; i < 3; ++i)
        std::snprintf(reinterpret_cast<char *>(&r) + offsetof(NlcodeRec, account_0) + 18 * i, 18, "%s", targets[i]);
    std::memcpy(reinterpret_cast<char *>(&r) + offsetof(NlcodeRec, percent_0), pct, sizeof pct);
    testco::put_row(path(TABLE_NLCODE), &r, sizeof r, "SPLIT3       1");
    put_journal("S000000003", {{"SPLIT3", 100.0}, {"2000-100", -100.0}}, [](NlJournalPage &page) {
        page.head.journal_key[0] = 'K';
    });
    ASSERT_EQ(NlPostHeldJournal("K000000003", errors), -1) << NlJournalErrorCount(errors);
    EXPECT_NEAR(master("1000-100").current_balance, 33.33, 1e-9);
    EXPECT_NEAR(master("1000-200").current_balance, 33.33, 1e-9);
    EXPECT_NEAR(master("1000-300").current_balance, 33.34, 1e-9);
}

TEST_P(JournalPosting, PeriodAndYearByKind)
{
    const struct {
        char kind;
        const char *own_period, *period, *year;
    } cases[] = {{' ', "", "05", "26"}, {' ', "7", "07", "26"}, {'A', "03", "19", "25"},
                 {'O', "", "00", "26"}, {'N', "02", "02", "27"}, {'A', "", "19", "99"}};
    for (const auto &c : cases) {
        NlJournalPage page;
        NlJournalClearPage(&page);
        page.journal_kind[0] = c.kind;
        std::snprintf(page.head.posting_period, sizeof page.head.posting_period, "%s", c.own_period);
        char period[3], year[3];
        NlJournalPeriodYear(std::string(c.year) == "99" ? "00" : "26", "05", &page, period, year);
        EXPECT_STREQ(period, c.period) << c.kind << c.own_period;
        EXPECT_STREQ(year, c.year) << c.kind << c.own_period;
    }
}

// Project codes of a journal page ("prjx.m"): (slot, project, expense).
void put_project_codes(const std::string &number, int page,
                       const std::vector<std::tuple<int, const char *, const char *>> &lines)
{
    PrjxPage codes;
    std::memset(&codes, 0, sizeof codes);
    PrJournalExtKey(number.c_str(), page, codes.page_key);
    for (const auto &l : lines) {
        std::snprintf(codes.project[std::get<0>(l)], sizeof codes.project[0], "%s", std::get<1>(l));
        std::snprintf(codes.expense_code[std::get<0>(l)], sizeof codes.expense_code[0], "%s", std::get<2>(l));
    }
    PrjxPage old;
    char key[FILE_KEY_LEN + 1];
    PrJournalExtKey(number.c_str(), page, key);
    if (FileRead(TABLE_PRJX, 2, 'D', 1, key, 1, &old, 0)) {
        ASSERT_TRUE(FileRewrite(TABLE_PRJX, 2, &codes));
    }
    else ASSERT_TRUE(FileWrite(TABLE_PRJX, 2, &codes, 0));
}

// Project codes of a page as (slot, project, expense) for its used slots.
std::vector<std::tuple<int, std::string, std::string>> project_codes_of(const std::string &number, int page)
{
    std::vector<std::tuple<int, std::string, std::string>> out;
    char key[FILE_KEY_LEN + 1];
    PrJournalExtKey(number.c_str(), page, key);
    PrjxPage codes;
    if (!FileRead(TABLE_PRJX, 1, 'D', 1, key, 0, &codes, 0)) return out;
    for (int slot = 0; slot < PR_JOURNAL_SLOTS; ++slot)
        if (!fieldtext::blank(codes.project[slot]))
            out.push_back({slot, fieldtext::trimmed(codes.project[slot]), fieldtext::trimmed(codes.expense_code[slot])});
    return out;
}

// A page's project record is rewritten with the codes given, under the
// page's own key whatever key the codes carry; a page without one has
// nothing to rewrite and gets none.
TEST_P(JournalPosting, AProjectRecordIsRewrittenForItsOwnPageOnly)
{
    using Codes = std::vector<std::tuple<int, std::string, std::string>>;
    put_journal("J000000031", {{"1000-100", 10.0}, {"2000-100", -10.0}});
    put_journal("J000000032", {{"1000-100", 10.0}, {"2000-100", -10.0}});
    put_project_codes("J000000031", 0, {{1, "P1", "E1"}});
    put_project_codes("J000000032", 0, {{1, "P9", "E9"}});
    PrjxPage codes;
    std::memset(&codes, 0, sizeof codes);
    PrJournalExtKey("J000000032", 0, codes.page_key);
    std::snprintf(codes.project[2], sizeof codes.project[2], "%s", "P2");
    std::snprintf(codes.expense_code[2], sizeof codes.expense_code[2], "%s", "E2");
    const std::vector<NlJournalPage> pages = journal_pages("J000000031");
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(NlJournalProjectExtRewrite(&pages[0], &codes), 1);
    EXPECT_EQ(project_codes_of("J000000031", 0), (Codes{{2, "P2", "E2"}}));
    EXPECT_EQ(project_codes_of("J000000032", 0), (Codes{{1, "P9", "E9"}}));

    put_journal("J000000033", {{"1000-100", 10.0}, {"2000-100", -10.0}});
    EXPECT_EQ(NlJournalProjectExtRewrite(&journal_pages("J000000033")[0], &codes), 0);
    EXPECT_TRUE(project_codes_of("J000000033", 0).empty());
}

// Under project links the check takes each project line's posting sequence
// and expense group and keeps them by the line's number for the project
// postings, on every page; a line without codes takes none.
TEST_P(JournalPosting, ProjectLinesTakeTheirSequenceAndGroupInTheCheck)
{
    fakekeys::Projects projects;
    project_links(projects, "LAB,GRPLAB,E\nMAT,GRPMAT,E\n");
    ASSERT_TRUE(IsNlPrDa1170InUse());
    const int first = NlJournalSlotRange().first;
    put_journal("P000000001", {{"1000-100", 5.0}, {"1000-200", 3.0}, {"2000-100", -8.0}});
    put_journal("P000000001", {{"1000-300", 2.0}, {"2000-100", -2.0}},
                [](NlJournalPage &page) { NlJournalPageKey(page.head.journal_key, "P000000001", 1); });
    put_project_codes("P000000001", 0, {{first, "PROJ1", "LAB-01"}, {first + 2, "PROJ1", "MAT-02"}});
    put_project_codes("P000000001", 1, {{first, "PROJ2", "LAB-02"}});
    std::vector<std::string> lines;
    ASSERT_EQ(write("P000000001", &lines), 0) << NlJournalErrorCount(errors);
    const struct {
        int page, slot, found;
        const char *group, *sequence;
    } cases[] = {
        {0, first, 1, "GRPLAB", "0000000042"},
        {0, first + 1, 0, "", ""},
        {0, first + 2, 1, "GRPMAT", "0000000043"},
        {1, first, 1, "GRPLAB", "0000000044"},
        {1, first + 1, 0, "", ""},
        {2, first, 0, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.slot));
        char group[11] = "x", sequence[11] = "x";
        EXPECT_EQ(NlJournalWorkLineCodes("P000000001", NlJournalLineNumber(c.page, c.slot), group, sequence), c.found);
        EXPECT_EQ(text(group), c.group);
        EXPECT_EQ(text(sequence), c.sequence);
    }
    EXPECT_EQ(testco::key_value("PRSEQNUM"), "0000000044");
    NlJournalWorkTable('D');
    char group[11], sequence[11];
    EXPECT_EQ(NlJournalWorkLineCodes("P000000001", NlJournalLineNumber(0, first), group, sequence), 0)
        << "the table went with its posting";
}

// Without the counter no project line can be numbered: one error for the
// journal, however many lines it has, and nothing written.
TEST_P(JournalPosting, ProjectSequenceNotTakenIsOneErrorOfTheJournal)
{
    fakekeys::Projects projects;
    projects.install({"DA1170"});
    testco::set_key("NL_INSTAL", "YES");
    testco::set_key("PR_INSTAL", "YES");
    testco::drop_key("PRSEQNUM");
    ResetRunState();
    const int first = NlJournalSlotRange().first;
    put_journal("P000000002", {{"1000-100", 5.0}, {"1000-200", 3.0}, {"2000-100", -8.0}});
    put_project_codes("P000000002", 0, {{first, "PROJ1", "LAB-01"}, {first + 1, "PROJ1", "LAB-02"}});
    std::vector<std::string> lines;
    EXPECT_EQ(write("P000000002", &lines), -1);
    EXPECT_EQ(error_numbers(), (std::vector<int>{NLJ_PROJECT_SEQUENCE}));
    EXPECT_EQ(lines.size(), 1u);
}

// With NLPRREMAP "YES" every project line must map again for the period the
// journal posts into; the first that does not is the journal's only error,
// whatever else its lines hold.
TEST_P(JournalPosting, ProjectLineThatCannotBeRemappedStopsTheCheck)
{
    testco::set_key("PR_INSTAL", "YES");
    testco::set_key("PRPOSTMISS", "ERROR");
    testco::set_key("PRPERIOD", "2601");
    testco::seed_rows("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind\nLAB,GRPLAB,E\nLAB-01,GRPLAB,E\n");
    testco::seed_rows("[prig.m]\nprigkey_string,mapping_0,structure_7\nG1,XXXX-XXX,1\n");
    testco::seed_rows("[prid.m]\npridkey_string,segment\n" +
                      testco::seed_value(fieldtext::printed("%-4.4s%d%-20.20s%-20.20s", "G1", 1, "LAB-01", "")) +
                      ",1000-100\n");
    testco::seed_rows("[prpj.m]\nprpjkey_string,post_status,integration_code,project_status\nOPEN,O," +
                      testco::seed_value(fieldtext::printed("%-20.20s", "G1")) + ",CURRENT\n");
    ResetRunState();
    const int first = NlJournalSlotRange().first;
    const struct {
        const char *remap, *second_project;
        int result;
        std::vector<int> errors;
    } cases[] = {
        {"YES", "NOSUCH", -1, {NLJ_PROJECT_REMAP}},
        {"YES", "OPEN", -1, {NLJ_ACCOUNT_INVALID}},
        {"NO", "NOSUCH", -1, {NLJ_ACCOUNT_INVALID}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.remap) + " " + c.second_project);
        testco::set_key("NLPRREMAP", c.remap);
        ResetRunState();
        const std::string number = "R00000000" + std::to_string(n++);
        put_journal(number, {{"1000-100", 5.0}, {"2000-100", -5.0}, {"7777-777", 0.0}});
        put_project_codes(number, 0, {{first, "OPEN", "LAB-01"}, {first + 1, c.second_project, "LAB-01"}});
        fresh_errors();
        std::vector<std::string> lines;
        EXPECT_EQ(write(number, &lines), c.result);
        EXPECT_EQ(error_numbers(), c.errors);
        // The error of the line that failed: the second, on either layout.
        ASSERT_EQ(NlJournalErrorCount(errors), 1);
        const NlJournalError *e = NlJournalErrorAt(errors, 0);
        EXPECT_EQ(std::string(e->key), number + fieldtext::printed("%05d", c.errors[0] == NLJ_PROJECT_REMAP ? 2 : 3));
        // With projects installed the row names the line's project codes.
        EXPECT_EQ(text(e->project), c.errors[0] == NLJ_PROJECT_REMAP ? c.second_project : "");
        EXPECT_EQ(text(e->expense), c.errors[0] == NLJ_PROJECT_REMAP ? "LAB-01" : "");
    }
    testco::set_key("NLPRREMAP", "YES");
    ResetRunState();
    put_journal("R000000009", {{"1000-100", 5.0}, {"2000-100", -5.0}});
    put_project_codes("R000000009", 0, {{first, "OPEN", "LAB-01"}, {first + 1, "OPEN", "LAB-01"}});
    fresh_errors();
    std::vector<std::string> lines;
    EXPECT_EQ(write("R000000009", &lines), 0) << "both lines map again";
}

// Under dual currencies a foreign line is revalued through the conversion of
// its currency into the base currency: its base amount converted, the legs
// kept with the line (its own rate cleared), the reporting legs those of the
// account's conversion, or the line's own when the account is kept in the
// line's currency; a currency without a rate is error 2.
TEST_P(JournalPosting, DualCurrencyLinesRevaluedThroughTheirConversion)
{
    fakekeys::Projects projects;
    projects.install({"DA0659"});
    testco::seed_rows("[cencur.m]\nfirst_currency,rate_year,second_currency,currency_type,description,currconv,"
                      "type_description,frequency,decimals\nGBP,,EUR,,,/,,,0\nGBP,26,EUR,01,Euro,*,Period rates,P,2\n"
                      "\n[cerate.m]\nrate_key,rate\n\"GBP26EUR01        05\",1.25\n");
    ResetRunState();
    put_master("4000-100", "EUR");
    const int first = NlJournalSlotRange().first;
    const auto foreign = [first](const char *currency) {
        return [first, currency](NlJournalPage &page) {
            std::strcpy(page.journal_date2, "10/05/26");
            for (int slot = first; slot < first + 2; ++slot) {
                std::snprintf(page.currency[slot], sizeof page.currency[slot], "%s", currency);
                std::strcpy(page.line_status[slot], "C");
                page.txn_amount[slot] = 10.0;
            }
        };
    };
    put_journal("E000000001", {{"1000-100", 0.0}, {"4000-100", 0.0}, {"2000-100", -25.0}}, foreign("EUR"));
    std::vector<std::string> lines;
    ASSERT_EQ(write("E000000001", &lines), 0) << (NlJournalErrorCount(errors) ? NlJournalErrorAt(errors, 0)->error : 0);
    ASSERT_EQ(lines.size(), 7u);
    const std::vector<Posted> posted = detail_lines(lines);
    EXPECT_NEAR(base_of(posted, "1000-100"), 12.5, 1e-9);
    EXPECT_NEAR(base_of(posted, "4000-100"), 12.5, 1e-9);
    const struct {
        size_t line;
        double txn_rate;
        const char *txn_op;
        double rep_rate;
        const char *rep_op;
    } emu[] = {
        {2, 1.25, "*", 1.0, "*"},    // a base-currency account
        {4, 1.25, "*", 1.25, "*"},   // an account in the line's currency
    };
    for (const auto &e : emu) {
        SCOPED_TRACE(e.line);
        const std::string &l = lines[e.line];
        ASSERT_EQ(l.substr(0, 4), " EMU");
        EXPECT_DOUBLE_EQ(std::atof(l.substr(4, 20).c_str()), e.txn_rate);
        EXPECT_EQ(l.substr(44, 1), e.txn_op);
        EXPECT_DOUBLE_EQ(std::atof(l.substr(46, 20).c_str()), e.rep_rate);
        EXPECT_EQ(l.substr(86, 1), e.rep_op);
    }
    char key[16];
    NlJournalPageKey(key, "E000000001", 0);
    NlJournalPage page;
    NljrnX ext;
    std::memset(&ext, 0, sizeof ext);
    ASSERT_TRUE(NljrnReadX(&page, &ext, 0, 3, 'D', 1, key));
    EXPECT_DOUBLE_EQ(page.amount[first], 12.5);
    EXPECT_DOUBLE_EQ(page.exchange_rate[first], 0.0);
    EXPECT_DOUBLE_EQ(ext.txn_rate1[first], 1.25);
    EXPECT_DOUBLE_EQ(ext.rep_rate1[first + 1], 1.25);

    put_journal("E000000002", {{"1000-100", 0.0}, {"4000-100", 0.0}, {"2000-100", -25.0}}, foreign("USD"));
    fresh_errors();
    EXPECT_EQ(write("E000000002", &lines), -1);
    EXPECT_EQ(error_numbers(), (std::vector<int>{NLJ_NO_RATE, NLJ_NO_RATE}));
}

// With projects installed the standing and reversing copies take the page's
// project codes along; a page without codes gives its copy none.
TEST_P(JournalPosting, CopiesOfRecurringAndReversingJournalsKeepTheirProjectCodes)
{
    testco::set_key("PR_INSTAL", "YES");
    ResetRunState();
    const int first = NlJournalSlotRange().first;
    const struct {
        const char *number, *action, *copy;
        bool codes;
    } cases[] = {{"K000000001", "REC", "S000000001", true},
                 {"K000000002", "REV", "R000000002", true},
                 {"L000000001", "REV", "R000000001", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.number);
        put_journal(c.number, {{"1000-100", 4.0}, {"2000-100", -4.0}}, [&](NlJournalPage &page) {
            std::snprintf(page.head.action_indicator, sizeof page.head.action_indicator, "%s", c.action);
        });
        if (c.codes) put_project_codes(c.number, 0, {{first + 1, "PROJ1", "LAB-01"}});
        char key[16];
        NlJournalPageKey(key, c.number, 0);
        NlJournalPage page;
        ASSERT_TRUE(NljrnRead(&page, 0, 3, 'D', 1, key));
        ASSERT_EQ(NlJournalAudit(&page), 0);
        ASSERT_EQ(journal_pages(c.copy).size(), 1u);
        char at[FILE_KEY_LEN + 1];
        PrJournalExtKey(c.copy, 0, at);
        PrjxPage codes;
        ASSERT_EQ(FileRead(TABLE_PRJX, 3, 'D', 1, at, 0, &codes, 0) != 0, c.codes);
        if (!c.codes) continue;
        EXPECT_EQ(text(codes.project[first + 1]), "PROJ1");
        EXPECT_EQ(text(codes.expense_code[first + 1]), "LAB-01");
        EXPECT_EQ(text(codes.project[first]), "");
    }
}

// Under project links a journal with project lines is written linked: the
// header carries the marker and every posting its link line, whose project
// columns (the expense group and project sequence the check took, the
// earlier sequence unless "PREV", the original one, the status) are filled
// for the project line's own posting but not for its VAT posting; a journal
// without project lines is written without links.
TEST_P(JournalPosting, ProjectLinesLinkEveryPostingOfTheJournal)
{
    fakekeys::Projects projects;
    project_links(projects, "LAB,GRPLAB,E\n");
    const int first = NlJournalSlotRange().first;
    put_journal("P000000003", {{"1000-100", 120.0, "V1"}, {"2000-100", -120.0}});
    char key[16];
    NlJournalPageKey(key, "P000000003", 0);
    NlJournalPage page;
    NljrnX ext;
    std::memset(&ext, 0, sizeof ext);
    ASSERT_TRUE(NljrnRead(&page, 1, 2, 'D', 1, key));
    std::strcpy(ext.prev_pr_sequence[first], "PREV");
    std::strcpy(ext.orig_pr_sequence[first], "0000000009");
    std::strcpy(ext.project_status[first], "OPEN");
    std::strcpy(ext.transaction_type[first], "JRN");
    std::strcpy(ext.transaction_code[first + 1], "062");
    ASSERT_TRUE(NljrnRewriteX(&page, &ext, 2));
    put_project_codes("P000000003", 0, {{first, "PROJ1", "LAB-01"}});
    std::vector<std::string> lines;
    ASSERT_EQ(write("P000000003", &lines), 0) << (NlJournalErrorCount(errors) ? NlJournalErrorAt(errors, 0)->error : 0);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_NE(lines[0].find("LINK"), std::string::npos) << lines[0];
    const auto column = [](const std::string &line, size_t at, size_t width) {
        return fieldtext::trimmed(line.substr(at, width).c_str());
    };
    const struct {
        size_t line;
        const char *code, *type, *group, *sequence, *previous, *original, *status;
    } linked[] = {
        {2, "", "JRN", "GRPLAB", "0000000042", "", "0000000009", "OPEN"},   // the net posting
        {4, "", "JRN", "", "", "", "", ""},                                 // its VAT
        {6, "062", "", "", "", "", "", ""},                                 // a line without codes
    };
    for (const auto &l : linked) {
        SCOPED_TRACE(l.line);
        const std::string &t = lines[l.line];
        ASSERT_EQ(t.substr(0, 5), " LINK");
        EXPECT_EQ(column(t, 24, 3), l.type);
        EXPECT_EQ(column(t, 27, 3), l.code);
        EXPECT_EQ(column(t, 30, 10), l.group);
        EXPECT_EQ(column(t, 40, 10), l.sequence);
        EXPECT_EQ(column(t, 50, 10), l.previous);
        EXPECT_EQ(column(t, 60, 10), l.original);
        EXPECT_EQ(column(t, 70, 10), l.status);
    }
    put_journal("P000000004", {{"1000-100", 5.0}, {"2000-100", -5.0}});
    ASSERT_EQ(write("P000000004", &lines), 0);
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].find("LINK"), std::string::npos) << lines[0];
}

// A posted journal's project line: its nominal transaction and its project
// transaction carry the one project sequence the check took for it, and
// the expense group with it.
TEST_P(JournalPosting, PostedProjectLineLinksItsTransactionToItsProjectTransaction)
{
    fakekeys::Projects projects;
    projects.install({"DA1170"});
    for (const auto &k : {std::make_pair("NL_INSTAL", "YES"), std::make_pair("PR_INSTAL", "YES"),
                          std::make_pair("PRSEQNUM", "0000000041"), std::make_pair("PRPERIOD", "2605"),
                          std::make_pair("PRTRANPOST", "NO"), std::make_pair("PRGLRECON", "YES"),
                          std::make_pair("STVALDEC", "2")})
        testco::set_key(k.first, k.second);
    testco::seed_rows("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind,description\nLAB,GRPLAB,E,Labour\n"
                      "LAB-01,GRPLAB,E,Fitters\n");
    testco::seed_rows("[prpj.m]\nprpjkey_string,prpjkey2_string,description\nCHILD," +
                      testco::seed_value(fieldtext::printed("%-20.20s%-20.20s", "", "CHILD")) + ",Project CHILD\n");
    ResetRunState();
    const int first = NlJournalSlotRange().first;
    ASSERT_EQ(NlRegisterJournal("P000000005", 'U'), 1);
    put_journal("P000000005", {{"1000-100", 10.0}, {"2000-100", -10.0}});
    put_project_codes("P000000005", 0, {{first, "CHILD", "LAB-01"}});
    ASSERT_EQ(NlPostHeldJournal("P000000005", errors), -1)
        << (NlJournalErrorCount(errors) ? NlJournalErrorAt(errors, 0)->error : 0);
    char key[32];
    std::snprintf(key, sizeof key, "%-10.10s", "P000000005");
    NltranRec t;
    NltranX x;
    std::memset(&x, 0, sizeof x);
    const auto read = [&](char mode) { return FileReadX(TABLE_NLTRAN, 2, -1, mode, 2, key, 0, &t, &x, 1, 0, sizeof x) != 0; };
    std::vector<std::string> sequences;
    for (bool found = read('D') || read('N'); found && std::strncmp(t.transaction, "P000000005", 10) == 0;
         found = read('N'))
        sequences.push_back(std::string(t.posting_code, 8) + ":" + text(x.pr_sequence_number) + ":" +
                            text(x.expense_group));
    EXPECT_EQ(sequences, (std::vector<std::string>{"1000-100:0000000042:GRPLAB", "2000-100::"}));
    PrtrRec project;
    char at[FILE_KEY_LEN + 1] = " ";
    std::vector<char> row(2048, '\0');
    FileFindKey(TABLE_PRTR, 1, 'D', 1, at);
    ASSERT_TRUE(FileRead(TABLE_PRTR, 1, 'N', 1, at, 0, row.data(), 0));
    std::memcpy(&project, row.data(), sizeof project);
    EXPECT_EQ(std::string(project.prtrkey_string, 66),
              fieldtext::printed("%-20s%-10s%-20s%-6s%-10s", "CHILD", "GRPLAB", "LAB-01", "202605", "0000000042"));
    EXPECT_EQ(testco::key_value("PRSEQNUM"), "0000000042");
}

ORDFEED_ON_BOTH_BACKENDS(JournalPosting);

}  // namespace

// The project lines of nominal-ledger journals posted to projects: which
// lines go, what each carries, the rows the posting consumes going with it,
// and the journal's codes and accruals; on both backends.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <type_traits>
#include <vector>

#include "cerecs.h"
#include "commit_company.h"
#include "project_rows.h"
#include "dbihdr.h"
#include "filex.h"
#include "fxrecs.h"
#include "linkedlist.h"
#include "analysis.h"
#include "journalpage.h"
#include "nljrnread.h"
#include "nljwork.h"
#include "pbrecs.h"
#include "pbtree.h"
#include "predicates.h"
#include "prjournal.h"
#include "prpost.h"
#include "prrecs.h"
#include "rlpost.h"
#include "rlrecs.h"
#include "row_holder.h"
#include "table_rows.h"
#include "xstructs.h"

namespace {

// One journal line as the tests write it down. Blank project and expense code make a plain ledger
// line, and a gorv of 'V' marks a VAT line.
struct Line {
    std::string account;
    double amount;
    double vat;
    std::string project;
    std::string expense;
    char gorv = ' ';
};

// put_page() writes a journal page with its project codes, post() runs the posting over it, and
// transactions() and project_summary() read what arrived. work_files() then shows whether the
// transfer file was cleared away.
class JournalProjectPostings : public CommitCompany {
protected:
    // Ends in a slash, because the postings take it as a directory and work_files() opens the same
    // path.
    std::string work_dir_;

    void SetUp() override
    {
        CommitCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_project_posting_keys();
        testco::seed_project_tree(true);
        testco::seed_labour_expenses();
        work_dir_ = std::string(Get_wdname()) + "/";
        forget_journal_layout();
    }
    // Drops the remembered layouts of the journal and transaction tables, closes the open slots
    // and resets the run state, so that the next use follows the switches and keys now set. Call
    // it after changing those and before writing a page.
    static void forget_journal_layout()
    {
        for (int file : {TABLE_NLJRN, TABLE_PRTR}) {
            FXForgetTable(file);
        }
        FileCloseAllSlots();
        ResetRunState();
    }
    // One journal page with its lines from the first slot of this database,
    // and the page's project codes; change may set further fields.
    template <typename Change>
    static void put_page(const std::string &number, int page_number, const std::vector<Line> &lines, Change change)
    {
        NlJournalPage page;
        NljrnX ext;
        PrjxPage codes;
        NlJournalClearPage(&page);
        std::memset(&ext, 0, sizeof ext);
        std::memset(&codes, 0, sizeof codes);
        // The page and its project codes are two rows in two tables, tied together by the same
        // page key. A page without its codes row would have no projects to post to.
        NlJournalPageKey(page.head.journal_key, number.c_str(), page_number);
        std::snprintf(codes.page_key, sizeof codes.page_key, "%s", page.head.journal_key);
        std::strcpy(page.head.hold_indicator, "H");
        std::strcpy(page.head.journal_date, "10/05/26");
        std::strcpy(page.group_number, "GRP0000001");
        std::snprintf(page.head.line_count, sizeof page.head.line_count, "%3d", (int)lines.size());
        // Lines start at the first slot this database uses, which need not be 0. Tests that
        // address a line by slot ask NlJournalSlotRange() as well and count on from there.
        int slot = NlJournalSlotRange().first;
        for (const Line &l : lines) {
            std::snprintf(page.account[slot], sizeof page.account[slot], "%s", l.account.c_str());
            std::snprintf(page.narrative[slot], sizeof page.narrative[slot], "line %d", slot);
            page.amount[slot] = l.amount;
            page.vat_amount[slot] = l.vat;
            ext.gorv[slot][0] = l.gorv;
            std::snprintf(codes.project[slot], sizeof codes.project[slot], "%s", l.project.c_str());
            std::snprintf(codes.expense_code[slot], sizeof codes.expense_code[slot], "%s", l.expense.c_str());
            ++slot;
        }
        // A callable that accepts the page and its extension gets both, another one just the page.
        // With if constexpr the branch not chosen is not compiled, so lambdas of either shape fit.
        // It runs after the lines are filled in and may overwrite them.
        if constexpr (std::is_invocable_v<Change, NlJournalPage &, NljrnX &>) change(page, ext);
        else change(page);
        ASSERT_TRUE(NljrnWriteX(&page, &ext, 2)) << number;
        ASSERT_TRUE(FileWrite(TABLE_PRJX, 2, &codes, 0)) << number << " status " << *Geterrcode();
    }
    static void put_page(const std::string &number, int page_number, const std::vector<Line> &lines)
    {
        put_page(number, page_number, lines, [](NlJournalPage &) {});
    }
    // The resource a journal line books ("rljx.m").
    static void put_resource(const char *number, int page, int slot, const char *project, double quantity,
                             double rate, const char *rl_period = "26051")
    {
        RljxRec r;
        std::memset(&r, 0, sizeof r);
        // The resource belongs to its journal line through this key alone, made from the number,
        // the page and the line number of the slot. All three must match the line put_page()
        // wrote.
        RlJournalLineKey(number, page, NlJournalLineNumber(page, slot), r.line_key);
        std::snprintf(r.project_code, sizeof r.project_code, "%s", project);
        std::snprintf(r.expense_code, sizeof r.expense_code, "%s", project[0] ? "LAB-01" : "");
        std::snprintf(r.rl_period, sizeof r.rl_period, "%s", rl_period);
        std::strcpy(r.calendar_code, "CAL");
        std::strcpy(r.resource_type, "FITTER");
        std::strcpy(r.resource_code, "R1");
        std::strcpy(r.unit_code, "HOURS");
        // Longer than ten characters on purpose: the analysis code made from it is cut to "second
        // tex".
        std::strcpy(r.text_2, "second text of the line");
        std::strcpy(r.text_3, "third");
        r.day_number = 46000;
        r.quantity = quantity;
        r.rate = rate;
        ASSERT_TRUE(FileWrite(TABLE_RLJX, 2, &r, 0)) << r.line_key;
    }
    // The tests see three results: -1 for a journal dealt with, even if no line of it went to a
    // project, 0 for a posting that failed, and 1 for a journal left to its accruals. The default
    // period and year come out as "202605".
    int post(const char *number, const char *period = "05", const char *year = "26")
    {
        return NlProjectPostings(number, work_dir_.c_str(), period, year, 0, nullptr);
    }
    // The project transfer files left in the work directory.
    int work_files() const
    {
        int n = 0;
        DIR *dir = opendir(work_dir_.c_str());
        // -1 rather than 0, so that a directory that cannot be opened does not pass for one
        // without work files.
        if (!dir) return -1;
        while (const dirent *e = readdir(dir)) {
            const std::string name = e->d_name;
            if (name.rfind("prp", 0) == 0 && name.size() > 2 && name.substr(name.size() - 2) == ".t") ++n;
        }
        closedir(dir);
        return n;
    }
    // The transactions in key order.
    static std::vector<PrtrRec> transactions() { return testco::all_rows<PrtrRec>(TABLE_PRTR); }
    // Returns the project's own amount and the amount from the projects below it. A missing row
    // gives an empty vector, which differs from {0, 0}, so a test can tell the two apart.
    static std::vector<double> project_summary(const char *project, const char *period = "202605")
    {
        std::vector<char> buffer(1024, '\0');
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%-20.20s%-6.6s", project, period);
        SelectExtensions(TABLE_PRSJ, -1);
        if (!FileRead(TABLE_PRSJ, 1, 'D', 1, key, 0, buffer.data(), 0)) return {};
        double a[2];
        // The amounts follow the key of 20 + 6 characters and its terminator, at byte 27. That is
        // no boundary for a double, hence the copy instead of a cast.
        std::memcpy(a, buffer.data() + 27, sizeof a);
        return {a[0], a[1]};
    }
    static std::string text(const char *field, size_t width) { return fieldtext::trimmed(field, width); }
};

TEST_P(JournalProjectPostings, ALineIsChargedToItsProjectWithoutItsVat)
{
    put_page("JRN0000001", 0, {{"4000-100", 100.00, 17.50, "CHILD", "LAB-01"}, {"2000-100", -100.00, 0, "", ""}});
    ASSERT_EQ(post("JRN0000001"), -1);
    const std::vector<PrtrRec> posted = transactions();
    ASSERT_EQ(posted.size(), 1u) << "the line without project codes is not posted";
    const PrtrRec &t = posted[0];
    // 100.00 less the 17.50 of VAT.
    EXPECT_DOUBLE_EQ(t.amount, 82.50);
    // 20 + 10 + 20 + 6 = 56 characters. The journal names just project and expense code; the
    // expense group GRPLAB between them is looked up by the posting.
    EXPECT_EQ(std::string(t.prtrkey_string, 56),
              fieldtext::printed("%-20s%-10s%-20s%-6s", "CHILD", "GRPLAB", "LAB-01", "202605"));
    EXPECT_EQ(text(t.prtrkey3_string, sizeof t.prtrkey3_string), "JRN0000001");
    EXPECT_EQ(text(t.sec_reference, sizeof t.sec_reference), "JRN0000001");
    EXPECT_EQ(text(t.source, sizeof t.source), "NL");
    EXPECT_EQ(text(t.trans_date, sizeof t.trans_date), "10/05/26");
    EXPECT_DOUBLE_EQ(t.rate, 1);
    // The same 82.50 stands as CHILD's own amount and, at the top of the tree, as an amount from
    // below.
    EXPECT_EQ(project_summary("CHILD"), (std::vector<double>{82.5, 0}));
    EXPECT_EQ(project_summary("GRAND"), (std::vector<double>{0, 82.5}));
    EXPECT_EQ(work_files(), 0) << "the posted file is deleted";
}

TEST_P(JournalProjectPostings, LinesTheProjectsDoNotTakeAreLeftOut)
{
    struct Case {
        const char *why;
        const char *vat_lines;
        Line line;
        int result;
        size_t posted;
    };
    // A deleted line is recognised by the message text in its account field, so the text is
    // fetched, not spelled out. It is copied into a string while the messages object still exists.
    const std::string deleted = [] {
        NlJournalMessages messages;
        return std::string(fmsg("delete", 0));
    }();
    // Lines to be left out still give -1, as the journal itself is in order. An expense code
    // without a project is different: it fails the posting with 0. The VAT line appears twice to
    // show that NLVATLINES decides about it.
    const Case cases[] = {
        {"a deleted line", "NO", {deleted, 50, 0, "CHILD", "LAB-01"}, -1, 0},
        {"no project and no expense code", "NO", {"4000-100", 50, 0, "", ""}, -1, 0},
        {"a VAT line while VAT lines are kept apart", "YES", {"2200-100", 50, 50, "CHILD", "LAB-01", 'V'}, -1, 0},
        {"a VAT line otherwise", "NO", {"2200-100", 50, 0, "CHILD", "LAB-01", 'V'}, -1, 1},
        {"an expense code alone", "NO", {"4000-100", 50, 0, "", "LAB-01"}, 0, 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        testco::set_key("NLVATLINES", c.vat_lines);
        // The VAT setting has just changed, so what was remembered under the previous case must go
        // before the page is written.
        forget_journal_layout();
        const std::string number = fieldtext::printed("JRN%07d", ++n);
        put_page(number, 0, {c.line});
        // The cases share one database and transactions pile up, so each is judged by the
        // difference it makes.
        const size_t before = transactions().size();
        EXPECT_EQ(post(number.c_str()), c.result) << c.why;
        EXPECT_EQ(transactions().size() - before, c.posted) << c.why;
        EXPECT_EQ(work_files(), 0) << c.why << ": no work file stays behind";
    }
}

TEST_P(JournalProjectPostings, TheJournalsKindChoosesThePeriod)
{
    struct Case {
        char kind;
        const char *posting_period;
        const char *period;
    };
    // Kind 'A' goes to period 19 and kind 'O' to period 00, the latter although the page names 07.
    // A blank kind takes the page's own period, or the one passed to post() if there is none.
    const Case cases[] = {
        {'A', "", "202619"},
        {'O', "07", "202600"},
        {' ', "07", "202607"},
        {' ', "", "202605"},   // the default period
    };
    int n = 0;
    for (const Case &c : cases) {
        const std::string number = fieldtext::printed("JRN%07d", ++n);
        put_page(number, 0, {{"4000-100", 10, 0, "CHILD", "LAB-01"}}, [&](NlJournalPage &page) {
            page.journal_kind[0] = c.kind;
            std::snprintf(page.head.posting_period, sizeof page.head.posting_period, "%s", c.posting_period);
        });
        ASSERT_EQ(post(number.c_str()), -1) << c.kind;
        // The four cases end in four different periods, so each summary holds its own 10 and no
        // other.
        EXPECT_EQ(project_summary("CHILD", c.period), (std::vector<double>{10, 0})) << "kind '" << c.kind << "'";
    }
}

TEST_P(JournalProjectPostings, EveryPageOfTheJournalIsPostedWithItsOwnCodes)
{
    put_page("JRN0000001", 0, {{"4000-100", 10, 0, "CHILD", "LAB-01"}});
    // Both pages put a CHILD line in, 10 + 30 = 40. PARENT has 20 of its own and CHILD's 40 from
    // below. The 1000 of the next journal would stand out in either sum.
    put_page("JRN0000001", 1, {{"4000-100", 20, 0, "PARENT", "LAB-02"}, {"4000-100", 30, 0, "CHILD", "LAB-02"}});
    put_page("JRN0000002", 0, {{"4000-100", 1000, 0, "CHILD", "LAB-01"}});
    ASSERT_EQ(post("JRN0000001"), -1);
    EXPECT_EQ(transactions().size(), 3u) << "the next journal is not part of it";
    EXPECT_EQ(project_summary("CHILD"), (std::vector<double>{40, 0}));
    EXPECT_EQ(project_summary("PARENT"), (std::vector<double>{20, 40}));
}

TEST_P(JournalProjectPostings, AnalysisCodesOfTheLineReplaceTheJournalsReferences)
{
    put_page("JRN0000001", 0, {{"4000-100", 10, 0, "CHILD", "LAB-01"}, {"4000-100", 5, 0, "CHILD", "LAB-02"}},
             [](NlJournalPage &page) {
                 std::strcpy(page.ledger_code[0], "TYPEA");
                 std::strcpy(page.ledger_code[1], "REFB");
                 std::strcpy(page.ledger_code[2], "REFC");
             });
    const int first = NlJournalSlotRange().first;
    // Four characters for the page's part of the analysis key and the terminator.
    char part[5];
    NlJournalPagePart("JRN0000001", part);
    // Stored under the line number of the second slot, so the first line finds none and keeps the
    // journal's three codes, while the second takes all three of its own.
    ASSERT_EQ(WriteAnalysisCodes(AnalysisKey("JRN0000001", part, NlJournalLineNumber(0, first + 1)), "AN1", "AN2",
                                 "AN3", '2'),
              -1);
    ASSERT_EQ(post("JRN0000001"), -1);
    std::vector<std::string> analysis;
    for (const PrtrRec &t : transactions()) analysis.push_back(std::string(t.analysis, 30));
    EXPECT_EQ(analysis, (std::vector<std::string>{fieldtext::printed("%-10s%-10s%-10s", "TYPEA", "REFB", "REFC"),
                                                   fieldtext::printed("%-10s%-10s%-10s", "AN1", "AN2", "AN3")}));
}

TEST_P(JournalProjectPostings, AJournalWithAccrualsIsLeftToThem)
{
    install({"DA1218"});
    testco::set_key("PR_INSTAL", "YES");
    put_page("JRN0000001", 0, {{"4000-100", 10, 0, "CHILD", "LAB-01"}});
    PraccrRec accrual;
    std::memset(&accrual, 0, sizeof accrual);
    std::snprintf(accrual.accrual_key, sizeof accrual.accrual_key, "%-39s", "AJRN0000001");
    // 10 of journal, the 'A', 4 blanks and 2 of slot. The posting looks the accrual up by the
    // journal in front, and the comparison covers the whole number: "JRN000000" does not match.
    std::snprintf(accrual.journal_line_key, sizeof accrual.journal_line_key, "%-10s%-1s%-4s%02d", "JRN0000001", "A",
                  "", 1);
    ASSERT_TRUE(FileWrite(TABLE_PRACCR, 2, &accrual, 0));
    EXPECT_EQ(PrAccrualExists("JRN0000001"), 1);
    EXPECT_EQ(PrAccrualExists("JRN000000"), 0) << "a number that only begins the same";
    EXPECT_EQ(PrAccrualExists("JRN0000002"), 0);
    EXPECT_EQ(post("JRN0000001"), 1);
    EXPECT_TRUE(transactions().empty());
    EXPECT_EQ(work_files(), 0);
    // The accrual row is still there; with the module off it no longer holds the journal back, and
    // the same journal posts.
    testco::set_key("PR_INSTAL", "NO");
    EXPECT_EQ(post("JRN0000001"), -1) << "without the project module the accruals do not count";
}

// Under project links a line is posted with the expense group and project
// sequence the journal posting's check took for it (its work table), and
// takes no number of its own; a line the check did not number fails the
// posting, and nothing of it is kept.
TEST_P(JournalProjectPostings, UnderProjectLinksALineTakesWhatTheCheckTook)
{
    install({"DA1170"});
    testco::set_key("NL_INSTAL", "YES");
    testco::set_key("PR_INSTAL", "YES");
    forget_journal_layout();
    ASSERT_TRUE(IsNlPrDa1170InUse());
    const int first = NlJournalSlotRange().first;
    put_page("JRN0000001", 0, {{"4000-100", 10, 0, "CHILD", "LAB-01"}, {"2000-100", -10, 0, "", ""}});
    // Stands in for the journal posting's check, which leaves group and sequence for each slot
    // under the page's key. The group differs from GRPLAB, so the assertion can tell it from a
    // looked-up one.
    NlJournalWorkRow row;
    std::memset(&row, 0, sizeof row);
    NlJournalPageKey(row.page_key, "JRN0000001", 0);
    std::strcpy(row.slot[first].expense_group, "GRPWORK");
    std::strcpy(row.slot[first].sequence, "0000000777");
    ASSERT_EQ(NlJournalWorkPut(&row), 1);
    ASSERT_EQ(post("JRN0000001"), -1);
    std::vector<PrtrRec> posted = transactions();
    ASSERT_EQ(posted.size(), 1u);
    // The 56 characters of the earlier key plus ten of sequence. Both GRPWORK and 777 come from
    // the work row.
    EXPECT_EQ(std::string(posted[0].prtrkey_string, 66),
              fieldtext::printed("%-20s%-10s%-20s%-6s%-10s", "CHILD", "GRPWORK", "LAB-01", "202605", "0000000777"));
    // The counter has not moved, because the number was taken from the check and not drawn here.
    EXPECT_EQ(testco::key_value("PRSEQNUM"), "0000000000");
    // No work row is written for this journal, so its CHILD line has no sequence and the posting
    // returns 0. The summary must still show the first journal's 10, without the 5.
    put_page("JRN0000002", 0, {{"4000-100", 5, 0, "CHILD", "LAB-02"}, {"2000-100", -5, 0, "", ""}});
    EXPECT_EQ(post("JRN0000002"), 0);
    EXPECT_EQ(transactions().size(), 1u);
    EXPECT_EQ(project_summary("CHILD"), (std::vector<double>{10, 0}));
    NlJournalWorkTable('D');
}

TEST_P(JournalProjectPostings, ABudgetPostingRecordGivesItsLineAndIsConsumed)
{
    install({"DA0552"});
    forget_journal_layout();
    testco::set_key("PBPOSTNL", "ACTUALS");
    // The highest link given out so far. A budget line made by the posting takes the next one,
    // 101, which is read back below.
    testco::set_key("PBLASTLINK", "000000100");
    testco::seed_rows("[pbvers.m]\nproject_code,version\nCHILD,001\n");
    // A line of the project's budget the first journal line is meant for.
    PbLinkRec link;
    std::memset(&link, 0, sizeof link);
    std::snprintf(link.link_key, sizeof link.link_key, "%-9.9s%-3.3s", "000000050", "001");
    std::strcpy(link.link_status, "C");
    ASSERT_TRUE(FileWrite(TABLE_PBLINK, 2, &link, 0));
    PbldetRec budget;
    std::memset(&budget, 0, sizeof budget);
    std::snprintf(budget.budget_line_key, sizeof budget.budget_line_key, "%-9.9s%-3.3s", "000000050", "001");
    std::snprintf(budget.project_code, sizeof budget.project_code, "%-20s", "CHILD");
    std::snprintf(budget.expense_code, sizeof budget.expense_code, "%-20s", "LAB-01");
    std::strcpy(budget.line_type, "4");
    std::strcpy(budget.line_status, "C");
    ASSERT_TRUE(FileWrite(TABLE_PBLDET, 2, &budget, 0));
    const int first = NlJournalSlotRange().first;
    // The posting record names the journal line in its document reference. Built from the first
    // slot, it fits the first of the two lines and not the second, although their codes are the
    // same.
    char line_key[FILE_KEY_LEN + 1];
    RlJournalLineKey("JRN0000001", 0, NlJournalLineNumber(0, first), line_key);
    PbpostRec posting;
    std::memset(&posting, 0, sizeof posting);
    std::strcpy(posting.posting_key, "POST1");
    std::strcpy(posting.line_link_id, "000000050");
    // The key buffer may be longer than the field, so the copy is limited to what the field holds
    // besides its terminator.
    std::snprintf(posting.document_ref, sizeof posting.document_ref, "%.*s", int(sizeof posting.document_ref) - 1,
                  line_key);
    ASSERT_TRUE(FileWrite(TABLE_PBPOST, 2, &posting, 0));

    put_page("JRN0000001", 0, {{"4000-100", 10, 0, "CHILD", "LAB-01"}, {"4000-100", 7, 0, "CHILD", "LAB-01"}});
    ASSERT_EQ(post("JRN0000001"), -1);
    PbldetRec meant;
    ASSERT_EQ(PbReadLine("000000050", nullptr, &meant), -1) << PbStatus();
    EXPECT_DOUBLE_EQ(meant.actual_value, 10) << "the line with the record went to its budget line";
    PbldetRec made;
    // The link after PBLASTLINK: 100 + 1.
    ASSERT_EQ(PbReadLine("000000101", nullptr, &made), -1) << PbStatus();
    EXPECT_DOUBLE_EQ(made.actual_value, 7) << "the line without one went to an actuals line of its own";
    char key[FILE_KEY_LEN + 1] = "POST1";
    EXPECT_FALSE(FileRead(TABLE_PBPOST, 1, 'D', 1, key, 0, &posting, 0)) << "the record is consumed";
}

// The posting record belongs to the very line that fails on its unknown project. It must outlive
// the failure, or a later run could not find the budget line it names.
TEST_P(JournalProjectPostings, AFailedPostingKeepsTheRowsItWouldConsume)
{
    install({"DA0552"});
    forget_journal_layout();
    testco::set_key("PBPOSTNL", "ACTUALS");
    char line_key[FILE_KEY_LEN + 1];
    RlJournalLineKey("JRN0000001", 0, NlJournalLineNumber(0, NlJournalSlotRange().first), line_key);
    PbpostRec posting;
    std::memset(&posting, 0, sizeof posting);
    std::strcpy(posting.posting_key, "POST1");
    std::snprintf(posting.document_ref, sizeof posting.document_ref, "%.*s", int(sizeof posting.document_ref) - 1,
                  line_key);
    ASSERT_TRUE(FileWrite(TABLE_PBPOST, 2, &posting, 0));
    put_page("JRN0000001", 0, {{"4000-100", 10, 0, "NOSUCH", "LAB-01"}});
    EXPECT_EQ(post("JRN0000001"), 0);
    char key[FILE_KEY_LEN + 1] = "POST1";
    EXPECT_TRUE(FileRead(TABLE_PBPOST, 1, 'D', 1, key, 0, &posting, 0)) << "nothing was posted, so nothing consumed";
    EXPECT_TRUE(transactions().empty());
    EXPECT_EQ(work_files(), 0);
}

TEST_P(JournalProjectPostings, SplitLinesTakeTheirDetailsAndMarksAndGiveTheirPairs)
{
    put_page("JRN0000001", 0,
             {{"4000-100", 10, 0, "CHILD", "LAB-01"}, {"4000-100", 20, 0, "PARENT", "LAB-02"},
              {"4000-100", 30, 0, "CHILD", "LAB-01"}});
    // The line details kept apart: the second line's on record.
    std::vector<char> details(sizeof(PrsxRec), '\0');
    // The row begins with the journal number in a field of 15 bytes; the arrays below follow it,
    // one element for each slot.
    std::snprintf(details.data(), 15, "%s", "JRN0000001");
    const int second = NlJournalSlotRange().first + 1;
    // Each place is the start of an array plus slot times element width. The starts fit arrays of
    // 31 slots: 15 + 31 × 11 = 356 for the texts, and 3022 + 31 × 8 = 3270 from the quantities to
    // the rates.
    std::snprintf(details.data() + 15 + second * 11, 11, "%s", "DOC2");
    std::snprintf(details.data() + 356 + second * 41, 41, "%s", "second line");
    std::snprintf(details.data() + 1968 + second * 3, 3, "%s", "PL");
    double quantity = 4, rate = 5;
    std::memcpy(details.data() + 3022 + second * 8, &quantity, 8);
    std::memcpy(details.data() + 3270 + second * 8, &rate, 8);
    ASSERT_TRUE(FileWrite(TABLE_PRSX, 2, details.data(), 0));
    LinkedList pairs;
    ASSERT_EQ(ListCreateUnique(&pairs, 41, 40), -1);
    // Called directly because post() passes 0 and no list, and the split marks and pairs need
    // both.
    EXPECT_EQ(NlProjectPostings("JRN0000001", work_dir_.c_str(), "05", "26", 1, &pairs), -1);
    std::vector<std::string> found;
    char record[41];
    // Records are numbered from 1, and a result of 0 ends the list. The 40 characters are the
    // project and expense code in 20 each.
    for (int n = 1; ListReadNthRec(&pairs, n, record) != 0; ++n) found.push_back(std::string(record, 40));
    ListDestroy(&pairs);
    EXPECT_EQ(found, (std::vector<std::string>{fieldtext::printed("%-20s%-20s", "PARENT", "LAB-02")}))
        << "the lines marked 'C' (first and third) give no pair";
    const std::vector<PrtrRec> posted = transactions();
    ASSERT_EQ(posted.size(), 3u);
    std::string marks;
    // Two characters for each transaction, its status and its remap mark. The counts then say that
    // two lines have status 'C' and all three are marked 'y', whatever order the transactions come
    // in.
    for (const PrtrRec &t : posted) marks += std::string(1, t.status[0]) + t.remap[0];
    EXPECT_EQ(marks.size(), 6u);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 'C'), 2) << marks;
    EXPECT_EQ(std::count(marks.begin(), marks.end(), 'y'), 3) << marks;
    const auto parent = std::find_if(posted.begin(), posted.end(), [](const PrtrRec &t) {
        return std::strncmp(t.prtrkey_string, "PARENT", 6) == 0;
    });
    ASSERT_NE(parent, posted.end());
    EXPECT_EQ(text(parent->ref_name, sizeof parent->ref_name), "second line");
    EXPECT_EQ(text(parent->source, sizeof parent->source), "PL");
    // The details give 4 units at 5, which agrees with the line's amount of 20. Lines without
    // details are not looked at here.
    EXPECT_DOUBLE_EQ(parent->num_units, 4);
    EXPECT_DOUBLE_EQ(parent->rate, 5);
    char key[FILE_KEY_LEN + 1] = "JRN0000001";
    EXPECT_FALSE(FileRead(TABLE_PRSX, 1, 'D', 1, key, 0, details.data(), 0)) << "the details are consumed";
}

// The same held page is met twice. Inside a transaction with the write lock taken, post() has to
// give up at once with 0; waiting there would keep the lock from everyone else. Outside one it
// waits and succeeds.
TEST_P(JournalProjectPostings, AHeldJournalIsWaitedForOutsideATransactionOnly)
{
    put_page("JRN0000001", 0, {{"4000-100", 10, 0, "CHILD", "LAB-01"}});
    char key[16];
    NlJournalPageKey(key, "JRN0000001", 0);
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_NLJRN), key, 4096, 1500));
    dbi_beginx();
    ASSERT_EQ(dbi_write_lock(FileHandle(TABLE_PRTR, 2)), NOERROR);
    EXPECT_EQ(post("JRN0000001"), 0) << "while the write lock is ours the held page fails at once";
    // The transaction must end before the second attempt, or that one would fail at once as well.
    dbi_abortx();
    EXPECT_TRUE(transactions().empty());
    setenv("SLEEP", "1", 1);
    EXPECT_EQ(post("JRN0000001"), -1) << "outside one it is read again until it is free";
    unsetenv("SLEEP");
    holder.release();
    EXPECT_EQ(transactions().size(), 1u);
}

TEST_P(JournalProjectPostings, TheCodesOfAJournalPageAreMadeWhenMissingAndKept)
{
    PrjxPage page;
    // The key carries the page number after a slash, "/002" for page 2; page 0 has the bare
    // journal number. With no row on file the page comes back blank and ready to fill.
    PrCreateJournalExt("JRN0000001", 2, &page);
    EXPECT_EQ(std::string(page.page_key), "JRN0000001/002");
    EXPECT_TRUE(fieldtext::blank(page.project[5]));
    std::strcpy(page.project[5], "CHILD");
    std::strcpy(page.expense_code[30], "LAB-01");
    EXPECT_NE(PrEnsureJournalExt(&page), 0);
    FileUnlock(TABLE_PRJX, 2);
    PrjxPage again;
    // The second call must find the stored row and bring its codes back. A blank page here would
    // lose them at the next write.
    PrCreateJournalExt("JRN0000001", 2, &again);
    EXPECT_EQ(std::string(again.project[5]), "CHILD");
    EXPECT_EQ(std::string(again.expense_code[30]), "LAB-01");
    PrjxPage first;
    PrCreateJournalExt("JRN0000001", 0, &first);
    EXPECT_EQ(fieldtext::trimmed(first.page_key), "JRN0000001") << "the first page has the number alone";
    std::strcpy(first.project[1], "PARENT");
    EXPECT_NE(PrEnsureJournalExt(&first), 0) << "a page not yet on file is written";
}

TEST_P(JournalProjectPostings, ProjectDescriptionsAndPostSelections)
{
    PrpjRec project;
    EXPECT_EQ(PrShowProjectDesc(&project, "CHILD", 0, 0), 1);
    EXPECT_EQ(fieldtext::trimmed(project.description), "Project CHILD");
    // The same record is used again so that it still holds "Project CHILD" and the blanking can be
    // seen.
    EXPECT_EQ(PrShowProjectDesc(&project, "NOSUCH", 0, 0), 0);
    EXPECT_TRUE(fieldtext::blank(project.description)) << "a code not on file blanks the description";
    struct Case {
        int value;
        int flag;
    };
    for (const Case c : {Case{5, -1}, Case{0, -1}, Case{-1, 0}}) {
        // Sevens show that every member is written. The three selections become -1 whatever is
        // passed; the flag is -1 for zero and above and 0 for a negative value.
        PrPostSelection s = {7, 7, 7, 7};
        EXPECT_EQ(PrInitPostSelection(&s, c.value), &s);
        EXPECT_EQ(s.first, -1);
        EXPECT_EQ(s.second, -1);
        EXPECT_EQ(s.third, -1);
        EXPECT_EQ(s.flag, c.flag) << c.value;
    }
}

TEST_P(JournalProjectPostings, UnderDocumentReferencesALineCarriesTheJournalsAuthoriser)
{
    // Both rounds use the same authoriser, and only DA0589 differs. Each posts its own journal, as
    // the transaction of the first round is still on file in the second.
    for (const bool references : {false, true}) {
        // Journals carry an authoriser once authorisation is on (DA0594).
        install(references ? std::initializer_list<const char *>{"DA0589", "DA0594"}
                           : std::initializer_list<const char *>{"DA0594"});
        forget_journal_layout();
        const std::string number = references ? "JRN0000002" : "JRN0000001";
        put_page(number, 0, {{"4000-100", 100.00, 0, "CHILD", "LAB-01"}},
                 [](NlJournalPage &, NljrnX &ext) { std::snprintf(ext.authoriser, sizeof ext.authoriser, "JSMITH"); });
        ASSERT_EQ(post(number.c_str()), -1) << number;
        // The transaction's row with its extension columns: the document type
        // and reference from its 326th and 330th bytes.
        std::vector<char> row(2048, '\0');
        // A blank sorts before the keys on file, so the walk starts with the first transaction.
        char key[FILE_KEY_LEN + 1] = " ";
        FileFindKey(TABLE_PRTR, 1, 'D', 1, key);
        bool found = false;
        // The comma operator repeats SelectExtensions before each read of the walk. The loop ends
        // at the journal looked for or past the last row, and found tells which.
        while (!found && (SelectExtensions(TABLE_PRTR, -1), FileRead(TABLE_PRTR, 1, 'N', 1, key, 0, row.data(), 0)))
            found = text(reinterpret_cast<PrtrRec *>(row.data())->prtrkey3_string, 10) == number;
        ASSERT_TRUE(found) << number;
        // Counted from 0, the 326th byte is 325 and the 330th is 329. Without document references
        // both columns have to be blank.
        EXPECT_EQ(text(row.data() + 325, 3), references ? "JRN" : "") << number;
        EXPECT_EQ(text(row.data() + 329, 8), references ? "JSMITH" : "") << number;
    }
}

TEST_P(JournalProjectPostings, AProjectNumberGoesToALineTextNotYetLinkedToItsTransaction)
{
    install({"DA0583"});
    forget_journal_layout();
    // Journal in ten characters, ten blanks and the line number in four. The stored key puts
    // "NL001 " before it and pads the text key to 40.
    const std::string text_key = fieldtext::printed("%-10.10s%-10.10s%4d", "JRN0000001", "", 1);
    const std::string unlinked = fieldtext::printed("NL001 %-40.40s", text_key.c_str());
    const std::string linked = fieldtext::printed("NL001 %-40.40s", fieldtext::printed("%-10.10s%-10.10s%4d",
                                                                                        "JRN0000001", "", 2)
                                                                         .c_str());
    testco::seed_rows("[cegtext.m]\nkey_text,key2_text,text_1\n" + testco::seed_value(unlinked) + ",,first\n" +
                      testco::seed_value(linked) + "," +
                      testco::seed_value(fieldtext::printed("NL001 %-10.10s%-10.10s", "JRN0000001", "0000000777")) +
                      ",second\n");
    // The result is 1 in all three situations: number stored, link already there, no text at all.
    // It says nothing about whether a row changed, so the rows are read back.
    EXPECT_EQ(PrStoreTextSequence(text_key.c_str(), "0000000042"), 1);
    EXPECT_EQ(PrStoreTextSequence(fieldtext::printed("%-10.10s%-10.10s%4d", "JRN0000001", "", 2).c_str(),
                                  "0000000043"),
              1);
    EXPECT_EQ(PrStoreTextSequence(fieldtext::printed("%-10.10s%-10.10s%4d", "JRN0000001", "", 3).c_str(),
                                  "0000000044"),
              1)
        << "a line without a text has nothing to link";
    CegtextRow row;
    // The local variable named row hides the inherited function, so the call needs the class name
    // in front.
    ASSERT_TRUE(CommitCompany::row(TABLE_CEGTEXT, unlinked, row));
    EXPECT_EQ(std::string(row.key2_text), fieldtext::printed("NL001 %-10.10s%-10.10s", "JRN0000001", "0000000042"));
    ASSERT_TRUE(CommitCompany::row(TABLE_CEGTEXT, linked, row));
    EXPECT_EQ(std::string(row.key2_text), fieldtext::printed("NL001 %-10.10s%-10.10s", "JRN0000001", "0000000777"))
        << "the link to the nominal transaction stays";
}

TEST_P(JournalProjectPostings, AResourceLineTakesTheResourceItBooks)
{
    testco::set_key("PR_INSTAL", "YES");
    testco::set_key("BM_INSTAL", "YES");
    testco::set_key("BMPRPOST", "YES");
    install({"DA0550"});
    forget_journal_layout();
    testco::seed_rows("[rlrs.m]\nresource_code,description\nR1,Fitter one\n");
    put_page("JRN0000001", 0, {{"4000-100", 120, 0, "CHILD", "LAB-01"}, {"4000-100", 5, 0, "CHILD", "LAB-02"}});
    // 3 hours at 40 make the line's 120. The second line gets no resource and shows what the
    // posting does without one under the same settings.
    put_resource("JRN0000001", 0, NlJournalSlotRange().first, "CHILD", 3, 40);
    ASSERT_EQ(post("JRN0000001"), -1);
    const std::vector<PrtrRec> posted = transactions();
    ASSERT_EQ(posted.size(), 2u);
    const PrtrRec &booked = posted[0];
    EXPECT_EQ(text(booked.source, sizeof booked.source), "RL");
    EXPECT_EQ(text(booked.prtrkey4_string, sizeof booked.prtrkey4_string), "R1");
    EXPECT_EQ(text(booked.ref_name, sizeof booked.ref_name), "Fitter one");
    // Resource code and the two texts take the place of the journal's references, ten characters
    // each, which cuts the second text short.
    EXPECT_EQ(std::string(booked.analysis, 30), fieldtext::printed("%-10s%-10s%-10s", "R1", "second tex", "third"));
    EXPECT_EQ(text(booked.resource_type, sizeof booked.resource_type), "FITTER");
    EXPECT_EQ(text(booked.units, sizeof booked.units), "HOURS");
    EXPECT_DOUBLE_EQ(booked.num_units, 3);
    EXPECT_DOUBLE_EQ(booked.rate, 40);
    EXPECT_EQ(text(posted[1].source, sizeof posted[1].source), "NL") << "a line without a resource stays a ledger line";
    EXPECT_DOUBLE_EQ(posted[1].num_units, 0);
}

// Accruals of the journal's lines: second key journal (10), kind, four
// characters, the line slot (2).
class JournalAccruals : public JournalProjectPostings {
protected:
    static void put_accrual(const char *journal, int slot, const char *project, double amount)
    {
        PraccrRec a;
        std::memset(&a, 0, sizeof a);
        // "A", journal and slot padded to 29, then ten more characters: 39 in all. The slot keeps
        // accruals of one journal apart.
        std::snprintf(a.accrual_key, sizeof a.accrual_key, "%-29.29s%-10.10s", fieldtext::printed("A%s%02d", journal,
                                                                                                 slot).c_str(), "ACC");
        // Ten characters of journal, so a shorter number is padded before the 'A'. The accruals
        // are found and listed by this key.
        std::snprintf(a.journal_line_key, sizeof a.journal_line_key, "%-10.10sA    %02d", journal, slot);
        std::snprintf(a.project_key, sizeof a.project_key, "%-20.20s%-20.20s%-6.6s", project, "LAB-01", "202605");
        std::snprintf(a.code_key, sizeof a.code_key, "%-20.20s%-20.20s%-6.6s", project, "LAB-01", "202605");
        std::snprintf(a.project_code, sizeof a.project_code, "%s", project);
        std::strcpy(a.expense_code, "LAB-01");
        std::strcpy(a.status, "n");
        a.amount = amount;
        // Half of the first amount, so the two can be told apart.
        a.amount_2 = amount / 2;
        ASSERT_TRUE(FileWrite(TABLE_PRACCR, 2, &a, 0));
    }
    static std::vector<PraccrRec> accruals()
    {
        std::vector<PraccrRec> out;
        char key[FILE_KEY_LEN + 1] = " ";  // before every key: an empty one names no row
        PraccrRec row;
        // Walks the second key, the one with journal and slot, so the expected lists in the tests
        // are in the order of journal numbers and not of writing.
        FileFindKey(TABLE_PRACCR, 1, 'D', 2, key);
        while (FileRead(TABLE_PRACCR, 1, 'N', 2, key, 0, &row, 0)) out.push_back(row);
        return out;
    }
    // The commitments of the project's own level ("prsj.m", third amount).
    static double committed(const char *project)
    {
        std::vector<char> buffer(1024, '\0');
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%-20.20s%-6.6s", project, "202605");
        SelectExtensions(TABLE_PRSJ, -1);
        if (!FileRead(TABLE_PRSJ, 1, 'D', 1, key, 0, buffer.data(), 0)) return 0;
        double a;
        // Third of the doubles that begin at byte 27: two of eight bytes come before it.
        std::memcpy(&a, buffer.data() + 27 + 16, sizeof a);
        return a;
    }
    // The same account in every slot, so a test need not care which slots its accruals use.
    static NlJournalPage page_with(const char *account)
    {
        NlJournalPage page;
        NlJournalClearPage(&page);
        for (int slot = 0; slot < PR_JOURNAL_SLOTS; ++slot) std::snprintf(page.account[slot], 18, "%s", account);
        return page;
    }
};

TEST_P(JournalAccruals, APostedJournalsAccrualsFollowTheirLinesCodes)
{
    put_accrual("JRN0000001", 1, "PARENT", 30);
    put_accrual("JRN0000001", 2, "PARENT", 8);
    put_accrual("JRN0000002", 1, "PARENT", 99);
    // Codes for slot 1 alone. The accrual of slot 2 then belongs to a line without project codes
    // and is to be removed.
    PrjxPage codes;
    std::memset(&codes, 0, sizeof codes);
    std::strcpy(codes.project[1], "CHILD");
    std::strcpy(codes.expense_code[1], "LAB-01");
    const NlJournalPage page = page_with("4000-200");
    // 15 characters of the accrual's key, up to but not including the slot, so the accruals of all
    // the journal's lines are taken.
    ASSERT_EQ(PrUpdateJournalAccruals("JRN0000001A    ", "NEWREF", &page, &codes), 1);
    std::vector<std::string> seen;
    for (const PraccrRec &a : accruals())
        seen.push_back(std::string(a.journal_line_key) + " " + a.status + " " + fieldtext::trimmed(a.project_code) +
                       " " + fieldtext::trimmed(a.account) + " " + fieldtext::printed("%.2f", a.amount));
    // The kept accrual changes from 'n' to 'o' and moves to the line's project and account. Under
    // the new reference a counterpart with status 'u' and the amount turned round, -30, is
    // written. JRN0000002 has no account, hence its two blanks in a row.
    EXPECT_EQ(seen, (std::vector<std::string>{"JRN0000001A    01 o CHILD 4000-200 30.00",
                                              "JRN0000002A    01 n PARENT  99.00",
                                              "NEWREF         01 u CHILD 4000-200 -30.00"}))
        << "the line without codes loses its accrual; the other journal's stays";
    EXPECT_DOUBLE_EQ(committed("CHILD"), 30) << "the kept accrual is committed to its new project";
}

TEST_P(JournalAccruals, AReversalMarksTheAccrualItReverses)
{
    // A reversal has the original's number with an 'R' in front. Nine characters leave room for it
    // in the ten of the key, and the original's own key has a blank before its 'A'.
    put_accrual("JRN000001", 1, "PARENT", 30);     // the original, nine characters
    put_accrual("RJRN000001", 1, "PARENT", -30);   // its reversal
    PrjxPage codes;
    std::memset(&codes, 0, sizeof codes);
    std::strcpy(codes.project[1], "CHILD");
    const NlJournalPage page = page_with("4000-200");
    // The key names the reversal alone, yet the original has to be marked 'c' along with it. The
    // reference is blank, and no counterpart is written.
    ASSERT_EQ(PrUpdateJournalAccruals("RJRN000001A    ", "", &page, &codes), 1);
    std::vector<std::string> seen;
    for (const PraccrRec &a : accruals()) seen.push_back(std::string(a.journal_line_key) + " " + a.status);
    EXPECT_EQ(seen, (std::vector<std::string>{"JRN000001 A    01 c", "RJRN000001A    01 c"}));
    std::memset(&codes, 0, sizeof codes);
    // With the codes cleared the line has no project, and removing the reversal takes the accrual
    // it reverses with it.
    ASSERT_EQ(PrUpdateJournalAccruals("RJRN000001A    ", "", &page, &codes), 1);
    EXPECT_TRUE(accruals().empty()) << "a line without codes takes both away";
}

// The resource lines of a journal posted to the resource ledger.
class JournalResourcePostings : public JournalProjectPostings {
protected:
    void SetUp() override
    {
        JournalProjectPostings::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Starting the counter at zero makes the first posted resource transaction number
        // 0000000001, which the tests check as part of its key.
        testco::set_key("RLSEQNUM", "0000000000");
        testco::set_key("RLTRANPOST", "NO");
        testco::set_key("RLGLRECON", "YES");
        // The type leads to the group: a FITTER resource is posted under MECH, a group the
        // resource line itself does not carry.
        testco::seed_rows("[rlrt.m]\ntype_code,group_code\nFITTER,MECH\n");
        testco::seed_rows("[rlrg.m]\ngroup_code,description\nMECH,Mechanical\n");
        testco::seed_rows("[rlrs.m]\nresource_code,description\nR1,Fitter one\n");
    }
    static std::vector<RltaRec> resource_transactions() { return testco::all_rows<RltaRec>(TABLE_RLTA); }
    static long rows(int table) { return testco::count_rows(table); }
};

TEST_P(JournalResourcePostings, ResourceLinesArePostedFromTheLedgersSide)
{
    const std::string deleted = [] {
        NlJournalMessages messages;
        return std::string(fmsg("delete", 0));
    }();
    const int first = NlJournalSlotRange().first;
    // Four lines for four situations: one with a resource to post, one deleted, one whose resource
    // has no project and one without a resource. None has project codes on the page, so the
    // project in the result comes from the resource row.
    put_page("JRN0000001", 0,
             {{"4000-100", 120, 0, "", ""}, {deleted, 50, 0, "", ""}, {"4000-100", 7, 0, "", ""},
              {"4000-100", 9, 0, "", ""}});
    put_resource("JRN0000001", 0, first, "CHILD", 3, 40);
    put_resource("JRN0000001", 0, first + 1, "CHILD", 1, 50);   // its journal line is deleted
    put_resource("JRN0000001", 0, first + 2, "", 1, 7);         // books to no project
    EXPECT_EQ(RlResourcePostings("JRN0000001", work_dir_.c_str()), -1);
    const std::vector<RltaRec> posted = resource_transactions();
    ASSERT_EQ(posted.size(), 1u);
    const RltaRec &t = posted[0];
    // 50 characters of project, group and expense code, 50 of calendar, resource group, type,
    // resource and unit, 5 of period and 10 of sequence make 115.
    EXPECT_EQ(std::string(t.first_key, 115),
              fieldtext::printed("%-20s%-10s%-20s%-10s%-10s%-10s%-10s%-10s%-5s%-10s", "CHILD", "GRPLAB", "LAB-01",
                                 "CAL", "MECH", "FITTER", "R1", "HOURS", "26051", "0000000001"));
    EXPECT_DOUBLE_EQ(t.quantity, 3);
    // The ledger's side has the opposite sign: the rate of 40 is stored as -40, and 3 × -40 gives
    // the value of -120. The quantity stays positive.
    EXPECT_DOUBLE_EQ(t.rate, -40);
    EXPECT_DOUBLE_EQ(t.value, -120);
    EXPECT_EQ(text(t.account, sizeof t.account), "4000-100");
    EXPECT_EQ(std::string(t.project_period, 4), "2605") << "no calendar period on file: the current one";
    EXPECT_EQ(rows(TABLE_RLRP), 3) << "the project and the two above it";
    EXPECT_EQ(work_files(), 0);
    EXPECT_EQ(RlResourcePostings("JRN0000009", work_dir_.c_str()), 0) << "a journal not on file";
}

TEST_P(JournalResourcePostings, AJournalWithoutResourceLinesPostsNothing)
{
    put_page("JRN0000001", 0, {{"4000-100", 120, 0, "CHILD", "LAB-01"}});
    EXPECT_EQ(RlResourcePostings("JRN0000001", work_dir_.c_str()), -1);
    EXPECT_TRUE(resource_transactions().empty());
    // No resource line means no transaction, and the counter must not be advanced for nothing.
    EXPECT_EQ(testco::key_value("RLSEQNUM"), "0000000000");
}

TEST_P(JournalResourcePostings, AFailingResourceLineLeavesNothingPosted)
{
    const int first = NlJournalSlotRange().first;
    put_page("JRN0000001", 0, {{"4000-100", 120, 0, "", ""}, {"4000-100", 10, 0, "", ""}});
    put_resource("JRN0000001", 0, first, "CHILD", 3, 40);
    // The good line comes first, so by the time this unknown project fails there is something to
    // undo: its transaction and the summary rows of the project and those above it.
    put_resource("JRN0000001", 0, first + 1, "NOSUCH", 1, 10);
    EXPECT_EQ(RlResourcePostings("JRN0000001", work_dir_.c_str()), 0);
    EXPECT_TRUE(resource_transactions().empty());
    EXPECT_EQ(rows(TABLE_RLRP), 0);
    EXPECT_EQ(work_files(), 0) << "the journal stays to be posted again; its file is not kept";
}

TEST_P(JournalResourcePostings, ThePageOrTheLinesResourcesAreRemoved)
{
    const int first = NlJournalSlotRange().first;
    put_resource("JRN0000001", 0, first, "CHILD", 1, 1);
    put_resource("JRN0000001", 0, first + 1, "CHILD", 1, 1);
    put_resource("JRN0000001", 1, first, "CHILD", 1, 1);
    put_resource("JRN0000001", 1, first + 1, "CHILD", 1, 1);
    put_resource("JRN0000002", 0, first, "CHILD", 1, 1);
    NlJournalPage page;
    NlJournalClearPage(&page);
    NlJournalPageKey(page.head.journal_key, "JRN0000001", 1);
    // A line number removes that one resource; the page is taken from the key in the page's head.
    // Five rows were written, so four are left.
    EXPECT_EQ(RlDeleteJournalExt(&page, "JRN0000001", NlJournalLineNumber(1, first + 1)), 1);
    EXPECT_EQ(rows(TABLE_RLJX), 4);
    NlJournalPageKey(page.head.journal_key, "JRN0000001", 0);
    EXPECT_EQ(RlDeleteJournalExt(&page, "JRN0000001", 0), 1);
    std::vector<std::string> left;
    char key[FILE_KEY_LEN + 1] = " ";  // before every key: an empty one names no row
    RljxRec r;
    FileFindKey(TABLE_RLJX, 1, 'D', 1, key);
    while (FileRead(TABLE_RLJX, 1, 'N', 1, key, 0, &r, 0)) left.push_back(r.line_key);
    char page1[32], other[32];
    RlJournalLineKey("JRN0000001", 1, NlJournalLineNumber(1, first), page1);
    RlJournalLineKey("JRN0000002", 0, NlJournalLineNumber(0, first), other);
    EXPECT_EQ(left, (std::vector<std::string>{page1, other})) << "the first page's lines only";
    EXPECT_EQ(RlDeleteJournalExt(&page, "JRN0000001", 99), 1) << "a line without a resource";
}

}  // namespace

// A test runs under the fixture named in its TEST_P, so the two derived fixtures need lines of
// their own and do not repeat the tests of their base.
ORDFEED_ON_BOTH_BACKENDS(JournalProjectPostings);
ORDFEED_ON_BOTH_BACKENDS(JournalAccruals);
ORDFEED_ON_BOTH_BACKENDS(JournalResourcePostings);

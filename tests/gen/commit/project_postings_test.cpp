// Project transfer files: the line's columns written and read back, and
// the posting of a file into project transactions and the summaries of the
// project and every project above it, whole or not at all; on both backends.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "commit_company.h"
#include "project_rows.h"
#include "linkedlist.h"
#include "filex.h"
#include "row_holder.h"
#include "table_rows.h"
#include "fxrecs.h"
#include "pbrecs.h"
#include "pbtree.h"
#include "prpost.h"
#include "rlrecs.h"

namespace {

// Tests write a transfer file with write_file, post it, and then look at four things: the return
// value (-1 when posted, 0 when refused), whether the file is still there, the rows, and the
// company's keys. The summary readers return only the first two amounts, direct then rolled up.
class ProjectPostings : public CommitCompany {
protected:
    std::string file_;

    void SetUp() override
    {
        CommitCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The tests rely on the starting values of these keys: PRTRANPOST is NO, PRGLRECON is YES
        // and PRSEQNUM is all zeros until something is posted.
        testco::set_project_posting_keys();
        testco::set_key("RLRATEDEC", "4");
        testco::seed_project_tree();
        testco::seed_labour_expenses();
        file_ = std::string(Get_wdname()) + "/prp1.t";
    }
    // Builds a line that posts as it stands; tests change single fields afterwards. The period is
    // given as four digits, and 2605 shows up in the keys as 202605. Fields not set here stay
    // zero, which means empty text.
    static PrTransferLine line(const char *project, const char *expense, double value, const char *period = "2605")
    {
        PrTransferLine l;
        std::memset(&l, 0, sizeof l);
        std::snprintf(l.project, sizeof l.project, "%s", project);
        std::snprintf(l.expense_code, sizeof l.expense_code, "%s", expense);
        std::snprintf(l.period, sizeof l.period, "%s", period);
        std::snprintf(l.group_ref, sizeof l.group_ref, "GRP1");
        std::snprintf(l.document, sizeof l.document, "JRN0001");
        std::snprintf(l.ledger, sizeof l.ledger, "NL");
        std::snprintf(l.narrative, sizeof l.narrative, "Site work");
        l.rate = 1;
        l.value = value;
        return l;
    }
    void write_file(const std::vector<PrTransferLine> &lines)
    {
        // Mode "w" replaces what an earlier case left, so one test can write the same path
        // repeatedly. Closing the file flushes it before the posting reads it.
        FILE *f = std::fopen(file_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        for (const PrTransferLine &l : lines) ASSERT_NE(PrWriteTransferLine(f, &l), EOF);
        std::fclose(f);
    }
    bool file_exists() const { return access(file_.c_str(), F_OK) == 0; }
    // The company's system log as written so far.
    static std::string system_log()
    {
        // If there is no log yet the stream does not open and the result is an empty string.
        std::ifstream in(std::string(Get_wdname()) + "/log/system.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static long rows(int table) { return testco::count_rows(table); }
    // Direct and rolled-up values of a summary row (empty when missing).
    static std::vector<double> summary(int table, const std::string &key, size_t amounts_at)
    {
        std::vector<char> buffer(1024, '\0');
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key.c_str());
        SelectExtensions(table, -1);
        // A missing row gives an empty vector, so comparing it with {0, 0} fails instead of
        // passing by accident.
        if (!FileRead(table, 1, 'D', 1, k, 0, buffer.data(), 0)) return {};
        double a[2];
        std::memcpy(a, buffer.data() + amounts_at, sizeof a);
        return {a[0], a[1]};
    }
    static std::vector<double> project_summary(const char *project, const char *period = "202605")
    {
        char key[40];
        std::snprintf(key, sizeof key, "%-20.20s%-6.6s", project, period);
        return summary(TABLE_PRSJ, key, 27);
    }
    // The transactions in key order (read with room for their extension columns).
    static std::vector<PrtrRec> transactions() { return testco::all_rows<PrtrRec>(TABLE_PRTR); }
};

TEST_P(ProjectPostings, ALineRoundTripsThroughItsColumns)
{
    PrTransferLine out = line("CHILD", "LAB-01", -1234.56789);
    std::snprintf(out.analysis[1], sizeof out.analysis[1], "AN2");
    std::snprintf(out.budget_parent, sizeof out.budget_parent, "000000042");
    std::snprintf(out.sequence, sizeof out.sequence, "0000000077");
    out.mark_c[0] = 'C';
    out.quantity = 2.5;
    out.stock_qty = 3.25;
    write_file({out});
    std::ifstream in(file_);
    std::string text;
    std::getline(in, text);
    // getline has dropped the newline, so this is the length of the columns alone.
    ASSERT_EQ(text.size(), size_t(PR_TRANSFER_LINE_LEN));
    // The value takes 20 columns from 260, right-aligned: nine blanks and the eleven characters of
    // the number. The marks follow from column 280.
    EXPECT_EQ(text.substr(260, 20), "         -1234.56789") << "the value's column";
    EXPECT_EQ(text[280], 'C');
    EXPECT_EQ(text[281], ' ') << "an empty mark is a blank";
    PrTransferLine back;
    ASSERT_EQ(PrReadTransferLine(text.c_str(), &back, nullptr), -1);
    // Text fields come back padded with blanks to their column width, so they are trimmed before
    // comparing.
    EXPECT_EQ(fieldtext::trimmed(back.project), "CHILD");
    EXPECT_EQ(fieldtext::trimmed(back.analysis[1]), "AN2");
    EXPECT_EQ(fieldtext::trimmed(back.budget_parent), "000000042");
    EXPECT_EQ(fieldtext::trimmed(back.sequence), "0000000077");
    EXPECT_DOUBLE_EQ(back.value, -1234.56789);
    EXPECT_DOUBLE_EQ(back.quantity, 2.5);
    EXPECT_DOUBLE_EQ(back.stock_qty, 3.25);
    EXPECT_EQ(back.mark_c[0], 'C');
}

TEST_P(ProjectPostings, AnAmountWiderThanItsColumnIsRefusedNotCut)
{
    // With the five decimals of the value column, 1e15 needs 16 digits, a point and 5 more, 22
    // characters for a column of 20.
    PrTransferLine big = line("CHILD", "LAB-01", 1e15);
    // The file is opened here and not through write_file, which treats the EOF expected below as a
    // failure.
    FILE *f = std::fopen(file_.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(PrWriteTransferLine(f, &big), EOF);
    std::fclose(f);
    std::ifstream in(file_);
    std::string text;
    EXPECT_FALSE(std::getline(in, text)) << "nothing of the line is written";

    PrTransferLine back;
    const char *field = nullptr;
    std::string garbled(PR_TRANSFER_LINE_LEN, ' ');
    // Columns 240 to 259 hold the rate, just before the value. Text that is not a number makes the
    // reader return 0 and name the field through its last argument.
    garbled.replace(240, 20, "        twelve      ");
    EXPECT_EQ(PrReadTransferLine(garbled.c_str(), &back, &field), 0);
    EXPECT_STREQ(field, "rate");
}

TEST_P(ProjectPostings, AProjectThreeLevelsDeepPostsDirectlyToItselfAndRolledUpAbove)
{
    write_file({line("CHILD", "LAB-01", 100)});
    ASSERT_EQ(PrPostProjectTransactions(file_.c_str()), -1);
    EXPECT_FALSE(file_exists()) << "a posted file is deleted";
    const std::vector<PrtrRec> posted = transactions();
    ASSERT_EQ(posted.size(), 1u);
    const PrtrRec &t = posted[0];
    // The key is 20 + 10 + 20 + 6 + 10 = 66 characters. The group is not in the transfer line but
    // comes from the expense code, and the last part is the sequence number, 1 for the first
    // transaction.
    EXPECT_EQ(std::string(t.prtrkey_string, 66),
              fieldtext::printed("%-20s%-10s%-20s%-6s%-10s", "CHILD", "GRPLAB", "LAB-01", "202605", "0000000001"));
    EXPECT_DOUBLE_EQ(t.amount, 100);
    // The 100 is direct on CHILD only; PARENT and GRAND each carry it once as rolled up.
    EXPECT_EQ(project_summary("CHILD"), (std::vector<double>{100, 0}));
    EXPECT_EQ(project_summary("PARENT"), (std::vector<double>{0, 100}));
    EXPECT_EQ(project_summary("GRAND"), (std::vector<double>{0, 100}));
    char type_key[64];
    std::snprintf(type_key, sizeof type_key, "%-20.20s%-20.20s%-6.6s", "GRAND", "LAB", "202605");
    EXPECT_EQ(summary(TABLE_PRST, type_key, 94), (std::vector<double>{0, 100}));
    EXPECT_EQ(testco::key_value("PRTRANPOST"), "YES");
    EXPECT_EQ(testco::key_value("PRGLRECON"), "NO");
}

TEST_P(ProjectPostings, AFailingThirdLineLeavesNothingPostedAndTheFileKept)
{
    struct Case {
        const char *why;
        PrTransferLine third;
    };
    // In each case the bad line comes third, after two good ones, so there is work to undo when it
    // fails.
    const Case cases[] = {
        {"project not on file", line("NOSUCH", "LAB-01", 5)},
        {"expense code without its type", line("CHILD", "LAB01", 5)},
    };
    for (const Case &c : cases) {
        write_file({line("CHILD", "LAB-01", 100), line("PARENT", "LAB-02", 50), c.third});
        EXPECT_EQ(PrPostProjectTransactions(file_.c_str()), 0) << c.why;
        EXPECT_TRUE(file_exists()) << c.why;
        EXPECT_EQ(rows(TABLE_PRTR), 0) << c.why;
        EXPECT_EQ(rows(TABLE_PRSJ), 0) << c.why;
        EXPECT_EQ(rows(TABLE_PRSE), 0) << c.why;
        // PRSEQNUM must return to zero with the rows, or a later posting would leave a gap in the
        // numbers.
        EXPECT_EQ(testco::key_value("PRSEQNUM"), "0000000000") << c.why << ": the numbers go back too";
        EXPECT_EQ(testco::key_value("PRTRANPOST"), "NO") << c.why;
    }
    const std::string log = system_log();
    EXPECT_NE(log.find("Project NOSUCH is not on file"), std::string::npos) << log;
    EXPECT_NE(log.find("Expense code LAB01 of project CHILD has no '-'"), std::string::npos) << log;
    EXPECT_NE(log.find("prp1.t was posted; the file is kept"), std::string::npos) << log;
    // Mended, the same file posts whole.
    write_file({line("CHILD", "LAB-01", 100), line("PARENT", "LAB-02", 50), line("CHILD", "LAB-02", 5)});
    EXPECT_EQ(PrPostProjectTransactions(file_.c_str()), -1);
    EXPECT_EQ(rows(TABLE_PRTR), 3);
    // PARENT has its own 50 direct, and 100 + 5 from the two CHILD lines rolled up.
    EXPECT_EQ(project_summary("PARENT"), (std::vector<double>{50, 105}));
}

TEST_P(ProjectPostings, AnEmptyFilePostsNothingAndLeavesTheKeysAlone)
{
    write_file({});
    // No lines counts as success, so the file is deleted like a posted one, but neither key is
    // switched.
    EXPECT_EQ(PrPostProjectTransactions(file_.c_str()), -1);
    EXPECT_FALSE(file_exists());
    EXPECT_EQ(rows(TABLE_PRSJ), 0);
    EXPECT_EQ(testco::key_value("PRTRANPOST"), "NO");
    EXPECT_EQ(testco::key_value("PRGLRECON"), "YES");
}

TEST_P(ProjectPostings, LinesOfOneGroupAndPeriodAddIntoOneSummaryRow)
{
    // The two lines of 2605 share a group and meet in one row, 100 + 25.5 = 125.5, though their
    // expense codes differ. The 2604 line gets a row of its own and stands last on purpose, since
    // PRTRANPOST depends on it.
    write_file({line("CHILD", "LAB-01", 100), line("CHILD", "LAB-02", 25.5), line("CHILD", "LAB-01", 1, "2604")});
    ASSERT_EQ(PrPostProjectTransactions(file_.c_str()), -1);
    char key[64];
    std::snprintf(key, sizeof key, "%-20.20s%-10.10s%-6.6s", "CHILD", "GRPLAB", "202605");
    EXPECT_EQ(summary(TABLE_PRSG, key, 74), (std::vector<double>{125.5, 0}));
    EXPECT_EQ(project_summary("CHILD", "202604"), (std::vector<double>{1, 0}));
    EXPECT_EQ(testco::key_value("PRTRANPOST"), "NO") << "the last line lay outside the current period";
}

TEST_P(ProjectPostings, QuantitiesAreRoundedToTheirUnitsDecimals)
{
    // Only HOURS is on file, with three decimals; the other units in the cases fall back to the
    // default of their ledger.
    testco::seed_rows("[rlun.m]\nunit_code,decimals\nHOURS,3\n");
    struct Case {
        const char *ledger;
        const char *unit;
        double expected;
    };
    const Case cases[] = {
        {"RL", "HOURS", 1.235},   // the resource unit's three places
        {"RL", "DAYS", 1.23},     // not on file: two
        {"ST", "NOSUCH", 1},      // a stock unit not on file: none
    };
    for (const Case &c : cases) {
        PrTransferLine l = line("CHILD", "LAB-01", 10);
        std::snprintf(l.ledger, sizeof l.ledger, "%s", c.ledger);
        std::snprintf(l.unit, sizeof l.unit, "%s", c.unit);
        // Chosen so that each rounding shows: 1.235 at three places, 1.23 at two and 1 at none.
        l.quantity = 1.23456;
        write_file({l});
        ASSERT_EQ(PrPostProjectTransactions(file_.c_str()), -1) << c.ledger << c.unit;
        const std::vector<PrtrRec> posted = transactions();
        ASSERT_FALSE(posted.empty());
        // Each pass adds a transaction that differs from the earlier ones only in its sequence
        // number, the last part of the key, so the newest is at the back.
        EXPECT_DOUBLE_EQ(posted.back().num_units, c.expected) << c.ledger << " " << c.unit;
    }
}

TEST_P(ProjectPostings, TheSecondPostingToABudgetFindsTheActualsLineTheFirstMade)
{
    install({"DA0552"});
    // The transactions' extension groups are decided when the table is first used.
    FXForgetTable(TABLE_PRTR);
    testco::set_key("PBPOSTNL", "ACTUALS");
    // The next budget line made takes the number after this one, 000000101, and a wrongly made
    // second line would be 000000102.
    testco::set_key("PBLASTLINK", "000000100");
    // CHILD needs a budget version for its actuals to reach a line; the last posting test shows
    // the result without one.
    testco::seed_rows("[pbvers.m]\nproject_code,version\nCHILD,001\n");
    write_file({line("CHILD", "LAB-01", 100), line("CHILD", "LAB-01", 20)});
    ASSERT_EQ(PrPostProjectTransactions(file_.c_str()), -1);
    PbldetRec made;
    ASSERT_EQ(PbReadLine("000000101", nullptr, &made), -1) << PbStatus();
    EXPECT_EQ(fieldtext::trimmed(made.budget_code), "ACTUALS");
    EXPECT_EQ(made.line_type[0], '0');
    // 100 + 20: the second transaction adds to the line the first created instead of making
    // another.
    EXPECT_DOUBLE_EQ(made.actual_value, 120) << "both postings on the one line";
    EXPECT_DOUBLE_EQ(made.amount_4, 120);
    PbldetRec none;
    EXPECT_EQ(PbReadLine("000000102", nullptr, &none), 0) << "no second actuals line";
    const std::vector<std::vector<char>> links = testco::raw_rows(TABLE_PRTRPB);
    ASSERT_FALSE(links.empty());
    // 67 equals the 66 characters of the transaction key and a terminator; the nine characters
    // from there are the budget line number.
    EXPECT_EQ(std::string(links[0].data() + 67, 9), "000000101") << "the transaction keeps the line it reached";
}

TEST_P(ProjectPostings, ASummaryRowHeldByAnotherProcessIsWaitedForOutsideTheTransaction)
{
    const std::string key = fieldtext::printed("%-20s%-6s", "CHILD", "202605");
    // The row starts with 5 so that the final 105 proves the posting added to it once and did not
    // replace it.
    testco::seed_rows("[prsj.m]\nprsjkey_string,act_direct_total\n" + testco::seed_value(key) + ",5\n");
    write_file({line("CHILD", "LAB-01", 100)});
    setenv("SLEEP", "1", 1);   // a wait not inside the transaction retries at once
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_PRSJ), key, int(sizeof(PrsjRec)), 1500));
    EXPECT_EQ(PrPostProjectTransactions(file_.c_str()), -1);
    holder.release();
    // The variable is process-wide and would change the waiting of later tests.
    unsetenv("SLEEP");
    EXPECT_EQ(project_summary("CHILD"), (std::vector<double>{105, 0}));
    EXPECT_EQ(transactions().size(), 1u) << "the attempts that met the held row left nothing";
    // The number drawn in a failed attempt has to be given back, so the single transaction ends up
    // with 1.
    EXPECT_EQ(testco::key_value("PRSEQNUM"), "0000000001");
    EXPECT_FALSE(file_exists());
}

TEST_P(ProjectPostings, TheFilesProjectAndExpensePairsAreCollectedOnceAndTheFileStays)
{
    PrTransferLine marked = line("GRAND", "LAB-02", 1);
    // A line marked C is left out of the pairs, so GRAND with LAB-02 must not appear in the
    // result.
    marked.mark_c[0] = 'C';
    write_file({line("CHILD", "LAB-01", 1), line("PARENT", "LAB-01", 2), line("CHILD", "LAB-01", 3), marked});
    LinkedList pairs;
    // Records are 41 bytes, two names of 20 and a terminator, and the first 40 decide whether a
    // pair is already there. That is why the second CHILD line adds nothing.
    ASSERT_EQ(ListCreateUnique(&pairs, 41, 40), -1);
    EXPECT_EQ(PrCollectTransferPairs(file_.c_str(), &pairs), -1);
    std::vector<std::string> found;
    char record[41];
    // Records count from 1, and a result of 0 marks the end of the list.
    for (int n = 1; ListReadNthRec(&pairs, n, record) != 0; ++n) found.push_back(std::string(record, 40));
    ListDestroy(&pairs);
    EXPECT_EQ(found, (std::vector<std::string>{fieldtext::printed("%-20s%-20s", "CHILD", "LAB-01"),
                                                fieldtext::printed("%-20s%-20s", "PARENT", "LAB-01")}));
    EXPECT_TRUE(file_exists());
}

TEST_P(ProjectPostings, JournalExtensionKeysAndWildcards)
{
    struct KeyCase {
        int page;
        const char *expected;
    };
    // Page 0 gives the padded journal alone and page 2 adds a three-digit suffix. Page 1000 does
    // not fit three digits and yields an empty key, which the initial "?" makes visible.
    for (const KeyCase &c : {KeyCase{0, "J123      "}, KeyCase{2, "J123      /002"}, KeyCase{1000, ""}}) {
        char key[16] = "?";
        PrJournalExtKey("J123", c.page, key);
        EXPECT_STREQ(key, c.expected) << c.page;
    }
    // Each * becomes % and trailing blanks go. The result is limited to 255 characters, as the
    // 300-character input shows.
    EXPECT_STREQ(WildcardToSqlLike("AB*C*   "), "AB%C%");
    EXPECT_EQ(std::strlen(WildcardToSqlLike(std::string(300, 'x').c_str())), 255u);
}

TEST_P(ProjectPostings, ActualsThatCannotReachABudgetAreSaidOnceAndTheLinesStillPost)
{
    install({"DA0552"});
    FXForgetTable(TABLE_PRTR);
    // No PBPOST key for the ledger: nothing is posted.
    write_file({line("CHILD", "LAB-01", 100)});
    scr_log_clear();
    EXPECT_EQ(PrPostProjectTransactions(file_.c_str()), 0);
    EXPECT_TRUE(fakekeys::popped("pb_post_key_err"));
    EXPECT_TRUE(file_exists());
    EXPECT_EQ(transactions().size(), 0u);

    // CHILD has no budget version: the lines post without a budget line.
    testco::set_key("PBPOSTNL", "ACTUALS");
    scr_log_clear();
    EXPECT_EQ(PrPostProjectTransactions(file_.c_str()), -1);
    // A missing budget version is only a warning: one pop-up, while the transaction is posted with
    // nine blanks for its budget line.
    EXPECT_EQ(fakekeys::pop_count("pb_post_err"), 1);
    EXPECT_EQ(transactions().size(), 1u);
    const std::vector<std::vector<char>> links = testco::raw_rows(TABLE_PRTRPB);
    ASSERT_FALSE(links.empty());
    EXPECT_EQ(std::string(links[0].data() + 67, 9), std::string(9, ' ')) << "no budget line";
}

// Instantiates the fixture's cases; without it none of them would run.
ORDFEED_ON_BOTH_BACKENDS(ProjectPostings);

}  // namespace

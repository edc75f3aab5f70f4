// Resource postings files: each line a resource transaction and its eight
// summaries for the line's project and every project above it, the whole
// file or nothing; sequence numbers that are used or cannot be taken; on
// both backends.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "calendar_company.h"
#include "commit_company.h"
#include "table_rows.h"
#include "project_rows.h"
#include "rlpost.h"
#include "rlrecs.h"

namespace {

// The eight summaries a posting updates. Each gets one row for the line's own project and one for
// each project above it, which is the base of the row counts in the tests.
const int kSummaryTables[] = {TABLE_RLRP, TABLE_RLPP, TABLE_RLGR, TABLE_RLGP,
                              TABLE_RLTR, TABLE_RLTP, TABLE_RLCR, TABLE_RLCS};

// Each test writes a postings file with write_file, posts it with RlPostResourceTransactions and
// reads the raw rows back. The result is -1 when the whole file was posted, which also removes it,
// and 0 when nothing was, which leaves it in place.
class ResourcePostings : public CommitCompany {
protected:
    std::string file_;

    void SetUp() override
    {
        CommitCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("LOCALDEC", "2");
        // The counter holds the last number taken, so the first transaction of a test gets
        // "0000000001".
        testco::set_key("RLSEQNUM", "0000000000");
        testco::set_key("PRPERIOD", "2605");
        // Both switches start at the opposite of what a successful posting leaves, "YES" for this
        // one and "NO" for RLGLRECON, so that the change can be seen.
        testco::set_key("RLTRANPOST", "NO");
        testco::set_key("RLGLRECON", "YES");
        testco::seed_project_tree();
        // LOST names a parent that has no project row, so a line for it fails when the projects
        // above it are followed.
        testco::seed_project("LOST", "NOSUCH");
        // These rows supply the key parts that a line does not carry: GRPLAB for the expense code
        // LAB-01 and MECH for the resource type FITTER. The resource row supplies the
        // transaction's description, "Fitter one".
        testco::seed_rows("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind\nLAB,GRPLAB,E\n");
        testco::seed_rows("[rlrt.m]\ntype_code,group_code\nFITTER,MECH\n");
        testco::seed_rows("[rlrg.m]\ngroup_code,description\nMECH,Mechanical\n");
        testco::seed_rows("[rlrs.m]\nresource_code,description\nR1,Fitter one\n");
        file_ = std::string(Get_wdname()) + "/rlp1.t";
    }
    // Fills a valid line in which project, quantity, value and unit are the caller's choice. Lines
    // that agree in project and unit share their summary keys, which the adding-up test relies on.
    static RlPostingLine line(const char *project, double quantity, double value, const char *unit = "HOURS")
    {
        RlPostingLine l;
        std::memset(&l, 0, sizeof l);
        std::snprintf(l.project, sizeof l.project, "%s", project);
        std::snprintf(l.expense_code, sizeof l.expense_code, "LAB-01");
        std::snprintf(l.rl_period, sizeof l.rl_period, "26051");
        std::snprintf(l.project_period, sizeof l.project_period, "2605");
        std::snprintf(l.calendar, sizeof l.calendar, "CAL");
        std::snprintf(l.resource_type, sizeof l.resource_type, "FITTER");
        std::snprintf(l.resource, sizeof l.resource, "R1");
        std::snprintf(l.unit, sizeof l.unit, "%s", unit);
        std::snprintf(l.group_ref, sizeof l.group_ref, "G1");
        std::snprintf(l.texts[2], sizeof l.texts[2], "third text");
        l.quantity = quantity;
        l.rate = -40;
        l.value = value;
        return l;
    }
    // Mode "w" empties the file first, so a second call replaces the earlier lines. The file must
    // be closed before posting, or buffered lines might not have reached it.
    void write_file(const std::vector<RlPostingLine> &lines)
    {
        FILE *f = std::fopen(file_.c_str(), "w");
        ASSERT_NE(f, nullptr);
        for (const RlPostingLine &l : lines) ASSERT_NE(RlWritePostingLine(f, &l), EOF);
        std::fclose(f);
    }
    bool file_exists() const { return access(file_.c_str(), F_OK) == 0; }
    // The rows of a table in key order, each with room for the widest row.
    static std::vector<std::vector<char>> rows_of(int table) { return testco::raw_rows(table, 1024); }
    // Adds up the rows of all eight summary tables; zero therefore means that no summary was
    // touched at all.
    static long summary_rows()
    {
        long n = 0;
        for (int table : kSummaryTables) n += long(rows_of(table).size());
        return n;
    }
    // Direct and rolled-up quantity and value of the "rlrp.m" row of a project.
    static std::vector<double> by_period(const char *project)
    {
        for (const std::vector<char> &row : rows_of(TABLE_RLRP)) {
            // The key begins with the project padded to 20, and comparing all 20 characters keeps
            // a code from matching a longer one that starts the same.
            if (std::string(row.data(), 20) != fieldtext::printed("%-20s", project)) continue;
            RlrpRec r;
            // The row is a plain character buffer, so it is copied into a record instead of being
            // read through a cast pointer.
            std::memcpy(&r, row.data(), sizeof r);
            return {r.direct_qty, r.rolled_qty, r.direct_value, r.rolled_value};
        }
        return {};
    }
};

// CHILD lies under PARENT and PARENT under GRAND. One line thus gives 8 direct rows and 2 x 8
// rolled-up ones, 24 in all. The line's own project gets the direct columns and the two above it
// the rolled-up columns.
TEST_P(ResourcePostings, ALineForAProjectTwoLevelsDownUpdatesEightDirectAndSixteenRolledUpRows)
{
    write_file({line("CHILD", 7.5, 300)});
    ASSERT_EQ(RlPostResourceTransactions(file_.c_str()), -1);
    EXPECT_FALSE(file_exists());
    EXPECT_EQ(summary_rows(), 24);
    for (int table : kSummaryTables) EXPECT_EQ(rows_of(table).size(), 3u) << "table " << table;
    EXPECT_EQ(by_period("CHILD"), (std::vector<double>{7.5, 0, 300, 0}));
    EXPECT_EQ(by_period("PARENT"), (std::vector<double>{0, 7.5, 0, 300}));
    EXPECT_EQ(by_period("GRAND"), (std::vector<double>{0, 7.5, 0, 300}));
    const auto transactions = rows_of(TABLE_RLTA);
    ASSERT_EQ(transactions.size(), 1u);
    RltaRec t;
    std::memcpy(&t, transactions[0].data(), sizeof t);
    // The key parts add up to 115 characters: 105 for everything before the sequence number and
    // ten for the number itself.
    EXPECT_EQ(std::string(t.first_key, 115),
              fieldtext::printed("%-20s%-10s%-20s%-10s%-10s%-10s%-10s%-10s%-5s%-10s", "CHILD", "GRPLAB", "LAB-01",
                                 "CAL", "MECH", "FITTER", "R1", "HOURS", "26051", "0000000001"));
    EXPECT_EQ(fieldtext::trimmed(t.description), "Fitter one");
    EXPECT_EQ(fieldtext::trimmed(t.text_3), "third text");
    EXPECT_DOUBLE_EQ(t.rate, -40);
    EXPECT_EQ(testco::key_value("RLTRANPOST"), "YES");
    EXPECT_EQ(testco::key_value("RLGLRECON"), "NO");
}

// Each quantity is rounded before it is added. For HOURS, 1.23456 becomes 1.235 and twice that is
// 2.47; for DAYS it becomes 1.23 and gives 2.46. Adding first would give 2.46912, which rounds to
// 2.469 and 2.47 instead.
TEST_P(ResourcePostings, LinesAgreeingInEveryKeyPartAddIntoOneRowRoundedToTheUnit)
{
    testco::seed_rows("[rlun.m]\nunit_code,decimals\nHOURS,3\n");
    // HOURS keeps three places, DAYS (not on file) two.
    for (const char *unit : {"HOURS", "DAYS"}) {
        write_file({line("GRAND", 1.23456, 10, unit), line("GRAND", 1.23456, 15.5, unit)});
        ASSERT_EQ(RlPostResourceTransactions(file_.c_str()), -1) << unit;
    }
    // Transactions are never merged: two units with two lines each leave four, while the summaries
    // hold one row per unit.
    EXPECT_EQ(rows_of(TABLE_RLTA).size(), 4u);
    const auto rows = rows_of(TABLE_RLRP);
    ASSERT_EQ(rows.size(), 2u) << "one row per unit";
    for (const auto &row : rows) {
        RlrpRec r;
        std::memcpy(&r, row.data(), sizeof r);
        const bool hours = std::string(r.key_1).find("HOURS") != std::string::npos;
        EXPECT_DOUBLE_EQ(r.direct_qty, hours ? 2.47 : 2.46) << r.key_1;
        EXPECT_DOUBLE_EQ(r.direct_value, 25.5) << r.key_1;
    }
}

// Putting the counter back to zero makes the second posting try number 1 again under an otherwise
// equal key. It has to move on to 2, and the counter must end on the number really used.
TEST_P(ResourcePostings, AUsedSequenceNumberIsPassedOverForTheNext)
{
    // Another run's transaction holds number 1 under the same key.
    write_file({line("GRAND", 1, 10)});
    ASSERT_EQ(RlPostResourceTransactions(file_.c_str()), -1);
    testco::set_key("RLSEQNUM", "0000000000");
    write_file({line("GRAND", 1, 10)});
    ASSERT_EQ(RlPostResourceTransactions(file_.c_str()), -1);
    const auto transactions = rows_of(TABLE_RLTA);
    ASSERT_EQ(transactions.size(), 2u);
    // Offset 105 is where the sequence number starts. The two keys differ only there, so the
    // second row in key order is the later one.
    EXPECT_EQ(std::string(transactions[1].data() + 105, 10), "0000000002");
    EXPECT_EQ(testco::key_value("RLSEQNUM"), "0000000002");
}

// In the LOST case two good lines come before the bad third one, so empty tables afterwards prove
// that their postings were undone too.
TEST_P(ResourcePostings, AFailureLeavesNothingPostedAndTheFileKept)
{
    struct Case {
        const char *why;
        bool drop_counter;
        const char *third_project;
    };
    const Case cases[] = {
        {"no sequence number can be taken", true, "CHILD"},
        {"a project above the line's is not on file", false, "LOST"},
    };
    for (const Case &c : cases) {
        // The counter is set again for each case because the first case drops it.
        testco::set_key("RLSEQNUM", "0000000000");
        if (c.drop_counter) testco::drop_key("RLSEQNUM");
        write_file({line("CHILD", 1, 10), line("PARENT", 2, 20), line(c.third_project, 3, 30)});
        EXPECT_EQ(RlPostResourceTransactions(file_.c_str()), 0) << c.why;
        EXPECT_TRUE(file_exists()) << c.why;
        EXPECT_EQ(rows_of(TABLE_RLTA).size(), 0u) << c.why;
        EXPECT_EQ(summary_rows(), 0) << c.why;
        EXPECT_EQ(testco::key_value("RLTRANPOST"), "NO") << c.why;
    }
}

// Checks the text columns as well as the values, since a writer and reader that shared the same
// wrong offset would still agree with each other.
TEST_P(ResourcePostings, ALineRoundTripsThroughItsColumns)
{
    RlPostingLine out = line("CHILD", 2.125, -99.5);
    out.day = 46000;
    out.mark_2[0] = 'x';
    write_file({out});
    std::ifstream in(file_);
    std::string text;
    std::getline(in, text);
    // getline drops the line end, so the length counts the columns alone.
    ASSERT_EQ(text.size(), size_t(RL_POSTING_LINE_LEN));
    EXPECT_EQ(text.substr(589, 6), " 46000");
    // Amounts are right-aligned in 20 characters with five decimals: eleven blanks, then the nine
    // characters of -99.50000.
    EXPECT_EQ(text.substr(635, 20), "           -99.50000");
    EXPECT_EQ(text.substr(655, 2), " x");
    RlPostingLine back;
    ASSERT_EQ(RlReadPostingLine(text.c_str(), &back, nullptr), -1);
    EXPECT_EQ(back.day, 46000);
    EXPECT_DOUBLE_EQ(back.quantity, 2.125);
    EXPECT_DOUBLE_EQ(back.value, -99.5);
    EXPECT_EQ(fieldtext::trimmed(back.texts[2]), "third text");
    EXPECT_EQ(back.mark_2[0], 'x');
}

// A period that starts before the current project period is replaced by the current one, and one
// that is not in the calendar gives an empty answer. The order of the cases matters: "2003" must
// come last, because the checks after the loop depend on it being the period last asked.
TEST_P(ResourcePostings, APeriodBeforeTheCurrentProjectPeriodGivesTheCurrentOne)
{
    testco::seed_rows(testco::main_calendar_rows());
    testco::set_key("FINPERCAL", "MAIN");
    testco::set_key("PRPERIOD", "2005");
    struct Case {
        const char *asked;
        const char *expected;
    };
    const Case cases[] = {
        {"2005", "2005"},
        {"2008", "2008"},   // a later period keeps its own
        {"    ", "2005"},   // none asked
        {"3001", ""},       // not in the calendar
        {"2003", "2005"},   // starts before the current period
    };
    for (const Case &c : cases) {
        // The "?" shows whether the buffer was written: for "3001" an untouched buffer would not
        // compare equal to the empty text expected.
        char out[5] = "?";
        RlPostingPeriod(c.asked, out);
        EXPECT_EQ(fieldtext::trimmed(out), c.expected) << c.asked;
    }
    // The current period moves on, but asking for "2003" again still gives the remembered "2005".
    // Asking for "2008" replaces that answer: it now lies before "2010" and gives "2010", although
    // the loop got "2008" for it.
    testco::set_key("PRPERIOD", "2010");
    char again[5] = "";
    RlPostingPeriod("2003", again);
    EXPECT_EQ(fieldtext::trimmed(again), "2005") << "the last period asked is answered as before";
    RlPostingPeriod("2008", again);
    EXPECT_EQ(fieldtext::trimmed(again), "2010") << "another period is worked out again";
}

ORDFEED_ON_BOTH_BACKENDS(ResourcePostings);

}  // namespace

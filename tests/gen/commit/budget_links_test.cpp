// Budget links of document lines: each mode's change to the budget line, the
// link dropped, the requisition link moved to its order, the posting
// reference and the cost line of a budget code; on both backends.
#include <cmath>
#include <string>
#include <vector>

#include "commit_company.h"
#include "pblinks.h"
#include "pbrecs.h"
#include "row_holder.h"

namespace {

// Checks how a document line finds its budget line through a link row, and what the update modes,
// link moves and postings do to the stored rows. The base fixture seeds one budget line and one
// link of type P before a test, and its static helpers add rows, build fixed-width keys and read
// results back. A second fixture adds project versions, expense codes and works-order links for
// the posting tests. The tests call the library and then read the tables again, because a return
// value alone does not show what was written. Both groups run on both backends.
class BudgetLinks : public CommitCompany {
protected:
    void SetUp() override
    {
        CommitCompany::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so without
        // this test the seeding below would go on in a company that was not set up.
        if (IsSkipped() || HasFatalFailure()) return;
        // Budget line 000000001 (version 001) with 100 budgeted, 30 committed.
        seed_line("000000001001", "PROJ1", "4", "C", "CODE-A", 100, 30);
        // A document line is the document number padded to ten characters and the line number
        // right-aligned in four, so this link answers to "ORD1         1", the form the tests pass
        // in.
        seed_link("000000001001", "ORD1", "P", "   1");
    }
    static void seed_line(const char *key, const char *project, const char *type, const char *status,
                          const char *code, double budget, double committed)
    {
        // Columns left out of the heading, such as committed_value, actual_value and actual_qty,
        // are expected to start at 0: the mode test adds 12.5 to actual_value and looks for
        // exactly 12.5.
        testco::seed_rows(std::string("[pbldet.m]\nbudget_line_key,project_code,line_type,line_status,budget_code,"
                                      "budget_qty,committed_qty,release_mark,release_ref\n") +
                          key + "," + project + "," + type + "," + status + "," + code + "," +
                          std::to_string(budget) + "," + std::to_string(committed) + ",y,REF1\n");
    }
    static void seed_link(const char *key, const char *document, const char *type, const char *line)
    {
        // The leading blanks of the line number belong to the key, and this is the one field that
        // goes through seed_value.
        testco::seed_rows(std::string("[pborder.m]\nbudget_line_key,document_no,link_type,line_no\n") + key + "," +
                          document + "," + type + "," + testco::seed_value(line) + "\n");
    }
    static PbldetRec budget_line(const char *key = "000000001001")
    {
        PbldetRec line;
        EXPECT_TRUE(row(TABLE_PBLDET, key, line)) << key;
        return line;
    }
    static bool link_exists(const char *budget_key, const char *document, const char *type, const char *line)
    {
        char key[64];
        std::snprintf(key, sizeof key, "%-12.12s%-10.10s%-1.1s%-4.4s", budget_key, document, type, line);
        PborderRec link;
        return row(TABLE_PBORDER, key, link);
    }
    // Copies the document line into a buffer of its own, because the library takes it as writable
    // text and one mode overwrites it. The value goes in by address as well, and out receives
    // whatever the call left there.
    static int update(const char *type, const char *document_line, double value, int mode, double *out = nullptr)
    {
        char line[32];
        std::snprintf(line, sizeof line, "%s", document_line);
        const int result = PbUpdateOrderBudget(type, line, &value, mode);
        if (out) *out = value;
        return result;
    }
};

TEST_P(BudgetLinks, EachWritingModeMovesItsValueOntoTheBudgetLine)
{
    // The cases run one after another on the same budget line with no reset. That works because
    // each mode adds to a different field: committed_qty goes from 30 to 35, and the other three
    // start from 0.
    struct Case {
        int mode;
        double value;
        // A pointer to member lets one loop check a different field of the record for each mode.
        double PbldetRec::*field;
        double expected;
    };
    const Case cases[] = {
        {PB_ADD_COMMITTED_QTY, 5, &PbldetRec::committed_qty, 35},
        {PB_ADD_ACTUAL_VALUE, 12.5, &PbldetRec::actual_value, 12.5},
        {PB_ADD_ACTUAL_QTY, 3, &PbldetRec::actual_qty, 3},
        {PB_ADD_COMMITTED_VALUE, 250, &PbldetRec::committed_value, 250},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(update("P", "ORD1         1", c.value, c.mode), -1) << "mode " << c.mode;
        EXPECT_DOUBLE_EQ(budget_line().*c.field, c.expected) << "mode " << c.mode;
    }
    // committed_value stands at 250 after the last case, so adding -50 must leave 200.
    EXPECT_EQ(PbAddOrderActual("ORD1         1", -50), -1);
    EXPECT_DOUBLE_EQ(budget_line().committed_value, 200) << "a deleted commitment passes its value negated";
    EXPECT_TRUE(link_exists("000000001001", "ORD1", "P", "   1")) << "only mode 1 drops the link";
}

TEST_P(BudgetLinks, RemainingBudgetIsReadOnlyAndGoesNegativeWhenOverCommitted)
{
    // What remains is budget_qty less committed_qty: 100 - 30 = 70 at first, then 100 - 120 = -20
    // once another 90 is committed. The result is not held at zero.
    double remaining = 0;
    EXPECT_EQ(PbOrderBudgetRemaining("P", const_cast<char *>(std::string("ORD1         1").c_str()), &remaining), -1);
    EXPECT_DOUBLE_EQ(remaining, 70);
    ASSERT_EQ(update("P", "ORD1         1", 90, PB_ADD_COMMITTED_QTY), -1);
    // The 0 passed in is replaced by the answer, since this mode returns its result through the
    // same double that the writing modes read from.
    EXPECT_EQ(update("P", "ORD1         1", 0, PB_REMAINING, &remaining), -1);
    EXPECT_DOUBLE_EQ(remaining, -20);
    EXPECT_DOUBLE_EQ(budget_line().committed_qty, 120) << "mode 2 writes nothing";
}

TEST_P(BudgetLinks, DroppingAnOrderLinkReleasesItsQuantity)
{
    // Dropping the link also takes the given quantity off the commitment, 30 - 10 = 20, and resets
    // the seeded mark "y" and reference "REF1". The budget line itself stays on file.
    EXPECT_EQ(update("P", "ORD1         1", 10, PB_DROP_LINK), -1);
    EXPECT_FALSE(link_exists("000000001001", "ORD1", "P", "   1"));
    const PbldetRec line = budget_line();
    EXPECT_DOUBLE_EQ(line.committed_qty, 20);
    EXPECT_STREQ(line.release_mark, "n");
    EXPECT_STREQ(line.release_ref, "");
    EXPECT_EQ(update("P", "ORD1         1", 10, PB_ADD_COMMITTED_QTY), 0) << "the link is gone";
}

TEST_P(BudgetLinks, AWorksOrderLineLinkGoesAloneItsHeadersLinkReleases)
{
    seed_link("000000001001", "WO7", "W", "   2");
    seed_link("000000001001", "WO7", "W", "");
    EXPECT_EQ(update("W", "WO7          2", 10, PB_DROP_LINK), -1);
    EXPECT_FALSE(link_exists("000000001001", "WO7", "W", "   2"));
    EXPECT_DOUBLE_EQ(budget_line().committed_qty, 30) << "a works-order line's link leaves the line alone";
    EXPECT_STREQ(budget_line().release_mark, "y");

    EXPECT_EQ(update("W", "WO7", 10, PB_DROP_LINK), -1) << "a blank line number reads as 0";
    EXPECT_DOUBLE_EQ(budget_line().committed_qty, 20);
}

TEST_P(BudgetLinks, OtherModesChangeNothingButStillAnswerFound)
{
    // The answer -1 means only that the link and its budget line were found. A caller cannot take
    // it as proof that anything was written.
    for (int mode : {6, 7, 8, 10}) {
        EXPECT_EQ(update("P", "ORD1         1", 10, mode), -1) << mode;
        const PbldetRec line = budget_line();
        EXPECT_DOUBLE_EQ(line.committed_qty, 30) << mode;
        EXPECT_DOUBLE_EQ(line.committed_value, 0) << mode;
    }
}

TEST_P(BudgetLinks, OnlyTheLinkOfTheTypeAndLineCountsAndMissingOnesAnswerZero)
{
    seed_line("000000002001", "PROJ1", "4", "C", "CODE-B", 10, 0);
    // The same document and line number as the seeded link but with type R and another budget
    // line, so a search that ignored the type could change the wrong row.
    seed_link("000000002001", "ORD1", "R", "   1");
    seed_link("000000003001", "ORD1", "P", "   2");   // its budget line is not on file
    EXPECT_EQ(update("R", "ORD1         1", 4, PB_ADD_COMMITTED_QTY), -1);
    EXPECT_DOUBLE_EQ(budget_line("000000002001").committed_qty, 4);
    EXPECT_DOUBLE_EQ(budget_line().committed_qty, 30) << "the order link of the same line is another link";
    // Three ways to find nothing, all answered with 0: a link whose budget line is missing, a line
    // without a link, and a document without links.
    EXPECT_EQ(update("P", "ORD1         2", 4, PB_ADD_COMMITTED_QTY), 0);
    EXPECT_EQ(update("P", "ORD1         3", 4, PB_ADD_COMMITTED_QTY), 0);
    EXPECT_EQ(update("P", "ORD2         1", 4, PB_ADD_COMMITTED_QTY), 0);
    // The error code keeps "not found" apart from a real failure, which also answers 0 but leaves
    // a code such as LOCKED behind.
    EXPECT_EQ(*Geterrcode(), NOERROR) << "no link is no failure";
}

TEST_P(BudgetLinks, TheLineKeyModeHandsBackTheBudgetLinesKey)
{
    // The buffer is both input and output: the twelve-character budget line key replaces the
    // document line, so a caller who still needs the document line must keep a copy.
    char document_line[32] = "ORD1         1";
    double unused = 0;
    EXPECT_EQ(PbUpdateOrderBudget("P", document_line, &unused, PB_LINE_KEY), -1);
    EXPECT_STREQ(document_line, "000000001001");
}

TEST_P(BudgetLinks, ARequisitionsFirstLinkMovesToTheOrderOnePerCall)
{
    seed_link("000000001001", "REQ9", "P", "   4");
    seed_link("000000001001", "REQ9", "R", "   5");
    seed_link("000000002001", "REQ9", "R", "   6");
    // A moved link is answered with 1, not with -1 as in the update calls. The link keeps its
    // budget line and line number, while its document becomes ORD5 and its type P.
    EXPECT_EQ(PbMoveRequisitionLink("REQ9", "ORD5"), 1);
    EXPECT_TRUE(link_exists("000000001001", "ORD5", "P", "   5"));
    EXPECT_FALSE(link_exists("000000001001", "REQ9", "R", "   5"));
    EXPECT_TRUE(link_exists("000000002001", "REQ9", "R", "   6")) << "one link per call";
    EXPECT_TRUE(link_exists("000000001001", "REQ9", "P", "   4")) << "links of other types stay";
    EXPECT_EQ(PbMoveRequisitionLink("REQ9", "ORD5"), 1);
    EXPECT_EQ(PbMoveRequisitionLink("REQ9", "ORD5"), 0);
    EXPECT_TRUE(link_exists("000000002001", "ORD5", "P", "   6"));
}

TEST_P(BudgetLinks, PostingReferencesPastTheFirstGroupCarryTheGroupNumber)
{
    char key[40];
    // The posting key is "PI", a type of 4, a document of 18, a slash, a group of 3 digits and a
    // line of 4 digits, 32 characters in all.
    std::snprintf(key, sizeof key, "PI%-4.4s%-18.18s/%03d%04d", "POIN", "INV0001", 1, 2);
    testco::seed_rows(std::string("[pbpost.m]\nposting_key,value\n") + testco::seed_value(key) + ",5\n");
    struct Case {
        int count;
        const char *reference;
    };
    // A group holds thirty lines: 30 is still in the first, which leaves the group part blank,
    // while 31 gives /001 and 61 gives /002. The line number runs on through the groups and does
    // not restart at 1.
    const Case cases[] = {{1, "DOC1          0001"}, {30, "DOC1          0030"}, {31, "DOC1      /0010031"},
                          {61, "DOC1      /0020061"}};
    for (const Case &c : cases) {
        // The answer is 0 whether a posting was found or not, as the call with a missing key below
        // shows, so the row has to be read back.
        EXPECT_EQ(PbSetPostingReference(key, "DOC1", c.count), 0);
        PbpostRec posting;
        ASSERT_TRUE(row(TABLE_PBPOST, key, posting));
        EXPECT_STREQ(posting.document_ref, c.reference) << c.count;
        EXPECT_DOUBLE_EQ(posting.value, 5);
    }
    EXPECT_EQ(PbSetPostingReference("NOT ON FILE", "DOC1", 3), 0);
    PbpostRec missing;
    EXPECT_FALSE(row(TABLE_PBPOST, "NOT ON FILE", missing)) << "a missing posting is not made";
}

TEST_P(BudgetLinks, TheCostLineOfABudgetCodeIsTheCurrentLowestLevelLineOfTheProject)
{
    // Three lines with the right code each fail one condition: the project, the type or the
    // status. The fourth passes, and the answer is its id without the version, 000000008 from key
    // 000000008002.
    seed_line("000000005001", "PROJ2", "4", "C", "CODE-C", 1, 0);   // another project
    seed_line("000000006001", "PROJ1", "3", "C", "CODE-C", 1, 0);   // not a cost line
    seed_line("000000007001", "PROJ1", "4", "A", "CODE-C", 1, 0);   // replaced
    seed_line("000000008002", "PROJ1", "4", "C", "CODE-C", 1, 0);
    char id[10] = "unchanged";
    PbFindItemBudgetLine("PROJ1", "CODE-C", id);
    EXPECT_STREQ(id, "000000008");
    // Nothing is written to the buffer when no line fits, so a caller has to put a recognisable
    // value there first.
    std::snprintf(id, sizeof id, "unchanged");
    PbFindItemBudgetLine("PROJ3", "CODE-C", id);
    EXPECT_STREQ(id, "unchanged");
}

TEST_P(BudgetLinks, ABudgetLineHeldElsewhereIsWaitedForOutsideATransactionOnly)
{
    setenv("SLEEP", "1", 1);   // the waits retry at once
    testco::RowHolder holder;
    // The update below is expected to wait for this hold, and release() is reached only after the
    // update returns, so the hold has to end by itself.
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_PBLDET), "000000001001", sizeof(PbldetRec), 300));
    EXPECT_EQ(update("P", "ORD1         1", 5, PB_ADD_COMMITTED_QTY), -1);
    holder.release();
    EXPECT_DOUBLE_EQ(budget_line().committed_qty, 35);

    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_PBLDET), "000000001001", sizeof(PbldetRec)));
    // Inside a transaction that has the write lock the update must not wait: it answers 0 with
    // LOCKED, and the caller is left to roll back. The last check finds 35 still there, so the
    // refused 5 was not added.
    ASSERT_GE(dbi_beginx(), 0);
    ASSERT_EQ(dbi_write_lock(FileHandle(TABLE_PBLDET, 2)), NOERROR);
    ASSERT_TRUE(dbi_holds_write_lock());
    EXPECT_EQ(update("P", "ORD1         1", 5, PB_ADD_COMMITTED_QTY), 0);
    EXPECT_EQ(*Geterrcode(), LOCKED) << "the order's transaction rolls back and waits outside";
    dbi_abortx();
    holder.release();
    unsetenv("SLEEP");
    EXPECT_DOUBLE_EQ(budget_line().committed_qty, 35);
}

ORDFEED_ON_BOTH_BACKENDS(BudgetLinks);

class BudgetPostings : public BudgetLinks {
protected:
    void SetUp() override
    {
        BudgetLinks::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[pbvers.m]\nproject_code,version,top_link_id\nPROJ1,001,000000001\nPROJ1,002,000000001\n"
                          "PROJ2,001,000000009\n");
        testco::seed_rows("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind\nLABOUR,LABOUR,E\nSALES,SALES,R\n");
        seed_line("000000007001", "PROJ1", "4", "C", "CODE-W", 10, 0);
        seed_link("000000007001", "WO1", "W", "   2");
        seed_line("000000008001", "PROJ1", "4", "C", "CODE-H", 10, 0);
        seed_link("000000008001", "WO1", "W", "    ");
    }
    static PbPurchaseLine purchase(const char *project, const char *expense, const char *order_line, double value)
    {
        PbPurchaseLine line{};
        std::snprintf(line.project, sizeof line.project, "%s", project);
        std::snprintf(line.expense_code, sizeof line.expense_code, "%s", expense);
        std::snprintf(line.order_line, sizeof line.order_line, "%s", order_line);
        line.value = value;
        return line;
    }
    static PbStockPosting movement(const char *sequence_key, char flag, const char *project, const char *expense)
    {
        PbStockPosting p{};
        // Account 16, document 10 and a six-digit sequence make 32 characters, the same length as
        // a purchase posting key. Different sequences keep the cases of one test in separate rows.
        std::snprintf(p.key, sizeof p.key, "%-16.16s%-10.10s%06d", "STOCKACC", "WO1", std::atoi(sequence_key));
        p.link_flag[0] = flag;
        std::snprintf(p.project, sizeof p.project, "%s", project);
        std::snprintf(p.expense_code, sizeof p.expense_code, "%s", expense);
        return p;
    }
    static bool posting(const std::string &key, PbpostRec &out) { return row(TABLE_PBPOST, key, out); }
    static int postings() { return count_rows<PbpostRec>(TABLE_PBPOST, 'F'); }
};

TEST_P(BudgetPostings, TheLatestVersionIsTheProjectsLastAndAProjectWithoutOneAnswersFirst)
{
    char version[4] = "";
    PbversRec record;
    EXPECT_EQ(PbLatestVersion(version, "PROJ1", &record), -1);
    EXPECT_STREQ(version, "002");
    EXPECT_EQ(std::string(record.top_link_id), "000000001");
    EXPECT_EQ(PbLatestVersion(version, "PROJ2", nullptr), -1);
    EXPECT_STREQ(version, "001");
    // PROJ begins both PROJ1 and PROJ2, so a search that compared only the given characters would
    // find one of their versions.
    EXPECT_EQ(PbLatestVersion(version, "PROJ", nullptr), 0) << "a project whose code begins another's";
    EXPECT_STREQ(version, "001");
    EXPECT_EQ(PbStatus(), PB_NO_VERSION);
}

TEST_P(BudgetPostings, AnExpenseOfAProjectWithABudgetIsPostedWithItsOrderLinesBudgetLine)
{
    const PbPurchaseLine linked = purchase("PROJ1", "LABOUR", "ORD1         1", 123.45);
    EXPECT_EQ(PbPostOrderLine("PI01", "INV77", 2, 31, &linked), -1);
    PbpostRec r;
    ASSERT_TRUE(posting("PIPI01INV77             /0020031", r));
    EXPECT_EQ(std::string(r.line_link_id), "000000001");
    EXPECT_EQ(std::string(r.header_link_id), "");
    EXPECT_DOUBLE_EQ(r.value, 123.45);

    const PbPurchaseLine unlinked = purchase("PROJ1", "LABOUR", "ORD9         1", 5);
    EXPECT_EQ(PbPostOrderLine("PI01", "INV77", 2, 32, &unlinked), -1);
    ASSERT_TRUE(posting("PIPI01INV77             /0020032", r));
    EXPECT_EQ(std::string(r.line_link_id), "") << "a line without a link posts without a budget line";
}

TEST_P(BudgetPostings, NothingIsPostedWithoutABudgetOrForARevenueOrUnknownCode)
{
    const struct {
        const char *project, *expense, *why;
    } cases[] = {{"", "LABOUR", "no project"},      {"PROJ1", "", "no expense code"},
                 {"PROJ3", "LABOUR", "no budget"},   {"PROJ1", "SALES", "a revenue code"},
                 {"PROJ1", "TRAVEL", "not on file"}};
    int number = 0;
    for (const auto &c : cases) {
        const PbPurchaseLine line = purchase(c.project, c.expense, "ORD1         1", 10);
        // The raised number gives each case a key of its own, so a posting made by mistake could
        // not hide behind an earlier one.
        EXPECT_EQ(PbPostOrderLine("PI01", "INV78", 1, ++number, &line), 0) << c.why;
        const PbStockPosting m = movement("1", 'F', c.project, c.expense);
        // PbPostLineLink answers 0 after a successful posting too, so the count of rows after the
        // loop is the real check here.
        EXPECT_EQ(PbPostLineLink(&m, "WO1          2"), 0) << c.why;
    }
    EXPECT_EQ(postings(), 0);
    const PbPurchaseLine line = purchase("PROJ1", "LABOUR", "ORD1         1", 10);
    EXPECT_EQ(PbPostOrderLine("PI01", "INV78", 1000, 1, &line), 0) << "a group number beyond three digits";
    EXPECT_EQ(PbPostOrderLine("PI01", "INV78", 1, 10000, &line), 0) << "a line number beyond four digits";
    EXPECT_EQ(postings(), 0) << "refused, not cut";
}

TEST_P(BudgetPostings, AWorksOrderMovementTakesTheBudgetLinesItsLinkFlagNames)
{
    // Flag F takes both the budget line of the order's line and that of its header, Z takes the
    // header's alone, and X takes neither but still writes the posting.
    const struct {
        char flag;
        const char *line_id, *header_id;
    } cases[] = {{'F', "000000007", "000000008"}, {'Z', "", "000000008"}, {'X', "", ""}};
    int sequence = 0;
    for (const auto &c : cases) {
        const PbStockPosting m = movement(std::to_string(++sequence).c_str(), c.flag, "PROJ1", "LABOUR");
        EXPECT_EQ(PbPostLineLink(&m, "WO1          2"), 0);
        PbpostRec r;
        ASSERT_TRUE(posting(m.key, r)) << c.flag;
        EXPECT_EQ(std::string(r.line_link_id), c.line_id) << c.flag;
        EXPECT_EQ(std::string(r.header_link_id), c.header_id) << c.flag;
    }
}

ORDFEED_ON_BOTH_BACKENDS(BudgetPostings);

}  // namespace

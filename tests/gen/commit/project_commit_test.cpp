// Project commitments: a change added to the four summaries of the project
// and of every project above it, the gross tables beside the plain ones,
// the expense type of a code, and a line's project commitments deleted with
// their costing reversed; on both backends.
#include <array>
#include <string>
#include <vector>

#include "commit_company.h"
#include "project_rows.h"
#include "fxrecs.h"
#include "korel.h"
#include "linkedlist.h"
#include "pblinks.h"
#include "pbrecs.h"
#include "prcommit.h"

namespace {

using Amounts = std::array<double, 6>;

// The readers below return the six doubles of a summary row as one vector, so a test compares the
// entire row. Slot 2 takes a project's own commitments and slot 3 those rolled up from below.
// Slots 4 and 5 are the same pair for journal commitments while DA1218 is installed.
class ProjectCommit : public CommitCompany {
protected:
    void SetUp() override
    {
        CommitCompany::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be tested again before anything is seeded.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("LOCALDEC", "2");
        // GRAND above PARENT above CHILD; expense codes with their groups.
        testco::seed_project_tree();
        // LAB is seeded beside LAB-01 so that the type of LAB-01 is itself on file. MAT has no
        // hyphen and serves as its own type.
        testco::seed_rows("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind\n"
                          "LAB-01,GRPLAB,E\nLAB,GRPLAB,E\nMAT,GRPMAT,E\n");
    }
    // The six amounts of a summary row by its first key; empty when missing.
    static std::vector<double> amounts(int table, const std::string &key, size_t amounts_at)
    {
        // Raw bytes are read because the summary tables have different record types; only the
        // offset of the amounts differs between callers.
        std::vector<char> buffer(1024, '\0');
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key.c_str());
        SelectExtensions(table, -1);
        const bool found = FileRead(table, 1, 'D', 1, k, 0, buffer.data(), 0) != 0;
        FileUnlock(table, 1);
        // An empty vector means no row, which the tests keep apart from a row of six zeros.
        if (!found) return {};
        std::vector<double> out(6);
        // The bytes are copied out because an offset such as 27 is not aligned for a double.
        std::memcpy(out.data(), buffer.data() + amounts_at, 6 * sizeof(double));
        return out;
    }
    static std::vector<double> project_row(const char *project, int table = TABLE_PRSJ)
    {
        // Each key part is padded and cut to its width, so the next part starts at a fixed place.
        // The key has 20 + 6 = 26 characters, and with its terminator the amounts start at 27.
        return amounts(table, fieldtext::printed("%-20.20s%-6.6s", project, "202503"), 27);
    }
    static std::vector<double> group_row(const char *project, const char *group, int table = TABLE_PRSG)
    {
        return amounts(table, fieldtext::printed("%-20.20s%-10.10s%-6.6s", project, group, "202503"), 74);
    }
    static std::vector<double> type_row(const char *project, const char *type, int table = TABLE_PRST)
    {
        return amounts(table, fieldtext::printed("%-20.20s%-20.20s%-6.6s", project, type, "202503"), 94);
    }
    static std::vector<double> expense_row(const char *project, const char *code, int table = TABLE_PRSE)
    {
        // The key has the same widths as in type_row, but the middle part is the whole code:
        // LAB-01 here, LAB there.
        return amounts(table, fieldtext::printed("%-20.20s%-20.20s%-6.6s", project, code, "202503"), 94);
    }
};

TEST_P(ProjectCommit, AChangeLandsOnTheProjectsOwnRowsAndOnTheRowsOfEveryProjectAbove)
{
    ASSERT_EQ(PrPostCommitment("CHILD", "LAB-01", "202503", PR_COMMIT_OUTSTANDING, 100, 0), 0);
    const std::vector<double> own = {0, 0, 100, 0, 0, 0}, above = {0, 0, 0, 100, 0, 0};
    EXPECT_EQ(project_row("CHILD"), own);
    EXPECT_EQ(group_row("CHILD", "GRPLAB"), own);
    EXPECT_EQ(type_row("CHILD", "LAB"), own) << "the expense type is the code before its hyphen";
    EXPECT_EQ(expense_row("CHILD", "LAB-01"), own);
    // Both ancestors get the full 100 in slot 3, however many levels lie between them and CHILD.
    for (const char *p : {"PARENT", "GRAND"}) {
        EXPECT_EQ(project_row(p), above) << p;
        EXPECT_EQ(group_row(p, "GRPLAB"), above) << p;
        EXPECT_EQ(type_row(p, "LAB"), above) << p;
        EXPECT_EQ(expense_row(p, "LAB-01"), above) << p;
    }
    // The change to PARENT leaves its rolled-up 100 alone and lowers GRAND from 100 to 60. CHILD
    // lies below the posting and must not move.
    ASSERT_EQ(PrPostCommitment("PARENT", "LAB-01", "202503", PR_COMMIT_OUTSTANDING, -40.004, 0), 0);
    EXPECT_EQ(project_row("PARENT"), (std::vector<double>{0, 0, -40, 100, 0, 0})) << "rounded to the base decimals";
    EXPECT_EQ(project_row("GRAND"), (std::vector<double>{0, 0, 0, 60, 0, 0}));
    EXPECT_EQ(project_row("CHILD"), own);
}

TEST_P(ProjectCommit, AnExpenseCodeWithoutHyphenIsItsOwnType)
{
    ASSERT_EQ(PrPostCommitment("GRAND", "MAT", "202503", PR_COMMIT_OUTSTANDING, 7, 0), 0);
    EXPECT_EQ(type_row("GRAND", "MAT"), (std::vector<double>{0, 0, 7, 0, 0, 0}));
    // The group comes from the record of the expense code, not from the call: MAT was seeded with
    // GRPMAT.
    EXPECT_EQ(group_row("GRAND", "GRPMAT"), (std::vector<double>{0, 0, 7, 0, 0, 0}));
}

TEST_P(ProjectCommit, JournalCommitmentsHaveAmountsOfTheirOwnWithAccruals)
{
    install({"DA1218"});
    ASSERT_EQ(PrPostCommitment("PARENT", "LAB-01", "202503", PR_COMMIT_JOURNAL, 25, 0), 0);
    // The 25 goes to slot 4 on the project itself and to slot 5 above it; slots 2 and 3 stay zero.
    EXPECT_EQ(project_row("PARENT"), (std::vector<double>{0, 0, 0, 0, 25, 0}));
    EXPECT_EQ(project_row("GRAND"), (std::vector<double>{0, 0, 0, 0, 0, 25}));
    // Installing an empty set takes DA1218 away again, so the next journal commitment falls into
    // slot 2. Only that slot is compared, because the first posting already wrote to this row.
    install({});
    ASSERT_EQ(PrPostCommitment("PARENT", "LAB-01", "202503", PR_COMMIT_JOURNAL, 5, 0), 0);
    EXPECT_EQ(project_row("PARENT")[2], 5) << "without the accruals a journal commitment counts as any other";
}

TEST_P(ProjectCommit, ReleasesAndReductionsChangeNoSummary)
{
    for (int type : {PR_COMMIT_RELEASE, PR_COMMIT_REDUCTION})
        ASSERT_EQ(PrPostCommitment("CHILD", "LAB-01", "202503", type, 100, 0), 0) << type;
    // Both calls report success with 0, so the absence of a row is the evidence. A row of zeros
    // would fail here.
    EXPECT_TRUE(project_row("CHILD").empty());
    EXPECT_TRUE(project_row("GRAND").empty());
}

TEST_P(ProjectCommit, AGrossChangeLeavesAZeroPlainRowBesideTheGrossOne)
{
    ASSERT_EQ(PrPostCommitment("PARENT", "LAB-01", "202503", PR_COMMIT_OUTSTANDING, 30, 1), 0);
    EXPECT_EQ(project_row("PARENT", TABLE_PRSJG), (std::vector<double>{0, 0, 30, 0, 0, 0}));
    EXPECT_EQ(expense_row("PARENT", "LAB-01", TABLE_PRSEG), (std::vector<double>{0, 0, 30, 0, 0, 0}));
    EXPECT_EQ(group_row("GRAND", "GRPLAB", TABLE_PRSGG), (std::vector<double>{0, 0, 0, 30, 0, 0}));
    EXPECT_EQ(type_row("GRAND", "LAB", TABLE_PRSTG), (std::vector<double>{0, 0, 0, 30, 0, 0}));
    // Six zeros, not an empty vector: the plain rows must exist although the amount went to the
    // gross tables. CHILD, below the posting, gets no row.
    const std::vector<double> zero(6, 0.0);
    EXPECT_EQ(project_row("PARENT"), zero);
    EXPECT_EQ(group_row("GRAND", "GRPLAB"), zero);
    EXPECT_TRUE(project_row("CHILD").empty());
}

TEST_P(ProjectCommit, AParentChainThatLoopsBackEndsTheWalkAndAMissingProjectPostsNothing)
{
    testco::seed_project("LOOP-A", "LOOP-B");
    testco::seed_project("LOOP-B", "LOOP-A");
    // The walk goes from LOOP-A to LOOP-B and stops when LOOP-A comes round again. Were it visited
    // twice, its slot 3 would hold 10 as well.
    ASSERT_EQ(PrPostCommitment("LOOP-A", "MAT", "202503", PR_COMMIT_OUTSTANDING, 10, 0), 0);
    EXPECT_EQ(project_row("LOOP-A"), (std::vector<double>{0, 0, 10, 0, 0, 0}));
    EXPECT_EQ(project_row("LOOP-B"), (std::vector<double>{0, 0, 0, 10, 0, 0})) << "each project once";

    // A missing project also returns 0, so the caller cannot tell it from a posting by the result.
    ASSERT_EQ(PrPostCommitment("NOSUCH", "MAT", "202503", PR_COMMIT_OUTSTANDING, 10, 0), 0);
    EXPECT_TRUE(project_row("NOSUCH").empty());
}

TEST_P(ProjectCommit, ExpenseTypesNotOnFileAreLoggedAndKept)
{
    char type[21] = "";
    EXPECT_EQ(PrExpenseTypeCheck("LAB-01", type), -1);
    EXPECT_STREQ(type, "LAB");
    // The type is handed back even when the result is 0 for not on file, so a caller can go on
    // with OTHER.
    EXPECT_EQ(PrExpenseTypeCheck("OTHER-9", type), 0);
    EXPECT_STREQ(type, "OTHER");
}

TEST_P(ProjectCommit, AnUnknownExpenseCodeEndsTheRunWithAnErrorUnlessItIsAJournals)
{
    ASSERT_EQ(PrPostCommitment("CHILD", "NOSUCH", "202503", PR_COMMIT_JOURNAL, 3, 0), 0);
    EXPECT_EQ(project_row("CHILD")[2], 3) << "a journal's commitment is posted after the log line";
    if (pg()) return;   // the child of a death test must not share the server connection
    // The call ends the process, so it runs in a death test's child and the exit status is what
    // gets checked.
    EXPECT_EXIT(PrPostCommitment("CHILD", "NOSUCH", "202503", PR_COMMIT_OUTSTANDING, 3, 0),
                ::testing::ExitedWithCode(RT_ABORT_STATUS), "");
}

TEST_P(ProjectCommit, DeletingALinesProjectCommitmentsReversesOnlyRaisedOnes)
{
    install({"DA0552"});
    testco::set_key("PR_INSTAL", "YES");
    testco::seed_rows("[pbldet.m]\nbudget_line_key,committed_value\n000000001001,500\n"
                      "[pborder.m]\nbudget_line_key,document_no,link_type,line_no\n000000001001,ORD1,P,\"   1\"\n");
    ASSERT_EQ(PrPostCommitment("CHILD", "LAB-01", "202503", PR_COMMIT_OUTSTANDING, 100, 0), 0);
    // Writes one commitment entry under three keys made of the same parts in different order; the
    // third starts with document, line and sequence. A failed ASSERT leaves only the lambda, hence
    // the fatal-failure check around each call.
    auto put = [](const char *seq, char type, const char *line, double base) {
        PrcoEntry e;
        std::memset(&e, 0, sizeof e);
        std::snprintf(e.row.prcokey_string, sizeof e.row.prcokey_string, "%-20.20s%-20.20s%-6.6s2%-10.10s%4s%6s",
                      "CHILD", "LAB-01", "202503", "ORD1", line, seq);
        std::snprintf(e.row.prcokey2_string, sizeof e.row.prcokey2_string, "%-20.20s%-20.20s%-6.6s2%-10.10s%4s%6s",
                      "LAB-01", "CHILD", "202503", "ORD1", line, seq);
        std::snprintf(e.row.prcokey3_string, sizeof e.row.prcokey3_string, "%-10.10s%4s%6s", "ORD1", line, seq);
        e.row.transtype[0] = type;
        e.row.basevalue = base;
        SelectExtensions(TABLE_PRCO, -1);
        ASSERT_TRUE(FileWrite(TABLE_PRCO, 2, &e, 0)) << ErrcodeName(*Geterrcode());
    };
    ASSERT_NO_FATAL_FAILURE(put("     1", 'C', "   1", 100));
    ASSERT_NO_FATAL_FAILURE(put("     2", 'A', "   1", -30));
    ASSERT_NO_FATAL_FAILURE(put("     1", 'C', "   2", 70));
    LinkedList list;
    ASSERT_EQ(testco::create_commitment_list(list), -1);
    // The key is the document padded to ten characters and the line number right-aligned in four,
    // 14 in all.
    ASSERT_EQ(PrDeleteLineCommitments("ORD1         1", &list), 0) << ErrcodeName(*Geterrcode());

    PrcoEntry left;
    char key[FILE_KEY_LEN + 1] = "ORD1";
    FileFindKey(TABLE_PRCO, 1, 'D', 3, key);
    SelectExtensions(TABLE_PRCO, -1);
    ASSERT_TRUE(FileRead(TABLE_PRCO, 1, 'N', 3, key, 0, &left, 0));
    EXPECT_STREQ(left.row.prcokey3_string, "ORD1         2     1");
    SelectExtensions(TABLE_PRCO, -1);
    EXPECT_FALSE(FileRead(TABLE_PRCO, 1, 'N', 3, key, 0, &left, 0)) << "the other line's commitment alone stays";
    // 100 - 100 gives 0; had the -30 entry been reversed too, the slot would hold 30.
    EXPECT_EQ(project_row("CHILD")[2], 0) << "the raised 100 is taken back, the release is not";
    EXPECT_EQ(project_row("GRAND")[3], 0);
    PbldetRec budget;
    ASSERT_TRUE(row(TABLE_PBLDET, "000000001001", budget));
    // 500 - 100 = 400. Reversing the -30 as well would have given 430.
    EXPECT_DOUBLE_EQ(budget.committed_value, 400);
    EXPECT_EQ(list.count, 2) << "both rows of the line are remembered";
    ListDestroy(&list);
}

// TEST_P cases run only once they are instantiated, which this line does for the fixture.
ORDFEED_ON_BOTH_BACKENDS(ProjectCommit);

}  // namespace

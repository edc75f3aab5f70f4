// A project's committed budget lines of an item trimmed to a quantity.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "dbihdr.h"
#include "pbrecs.h"
#include "stkresrv.h"
#include "stock_rows.h"

namespace {

const char *kItem = "01WIDGET";

// Lines of PROJ1 in index order: three committed lines of the item, then
// lines that are never touched.
const char *kLines = R"(
[pbldet.m]
budget_line_key,line_status,project_code,budget_code,line_quantity
000001,C,PROJ1,01WIDGET,5
000002,C,PROJ1,01WIDGET,3
000003,C,PROJ1,01WIDGET,4
000004,C,PROJ1,01GADGET,9
000005,B,PROJ1,01WIDGET,9
000008,C,PROJ2,01WIDGET,9
)";

// Lines of the item at 0 and below: counted in the total, never reduced.
const char *kEmptyLines = R"(
[pbldet.m]
budget_line_key,line_status,project_code,budget_code,line_quantity
000006,C,PROJ1,01WIDGET,0
000007,C,PROJ1,01WIDGET,-2
)";

double line(const char *budget_line_key)
{
    PbldetRec r;
    std::memset(&r, 0, sizeof r);
    char key[PBLDET_M_KEY1_LEN + 1];
    PbldetRecKey1(key, budget_line_key);
    EXPECT_TRUE(testco::row_exists(stockrows::path(TABLE_PBLDET), key, &r, sizeof r)) << budget_line_key;
    return r.line_quantity;
}

class BudgetTrim : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kLines));
    }
};

TEST_P(BudgetTrim, LinesTrimmedInIndexOrder)
{
    const struct {
        double to;
        double first, second, third;
    } cases[] = {
        {6, 0, 2, 4},     // 5 emptied, 3 gives 1, 4 stays
        {12, 5, 3, 4},    // at the total: nothing to trim
        {20, 5, 3, 4},    // below it
        {7.5, 0.5, 3, 4}, // the first line keeps what the excess leaves
        {0, 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.to);
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kLines));
        EXPECT_EQ(PbCommittedTotal(kItem, "PROJ1"), 12);
        EXPECT_EQ(PbTrimCommittedLines("PROJ1", kItem, c.to), 0);
        EXPECT_EQ(line("000001"), c.first);
        EXPECT_EQ(line("000002"), c.second);
        EXPECT_EQ(line("000003"), c.third);
        for (const char *untouched : {"000004", "000005", "000008"}) EXPECT_EQ(line(untouched), 9) << untouched;
    }
}

// An excess that no line above 0 can take (a quantity below 0 here) ends the
// trimming once every line is empty, rather than loop for ever. Run in a
// child with an alarm, so that a loop fails the test instead of hanging it.
TEST_P(BudgetTrim, AnExcessNoLineCanTakeEnds)
{
    ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kEmptyLines));
    EXPECT_EQ(PbCommittedTotal(kItem, "PROJ1"), 10);
    FileCloseAllSlots();
    dbi_disconnect();
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(20);
        PbTrimCommittedLines("PROJ1", kItem, -50);
        PbTrimCommittedLines("PROJ3", kItem, -1);   // a project without lines
        dbi_disconnect();
        std::_Exit(0);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the trimming did not end (signal " << WTERMSIG(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(line("000001"), 0);
    EXPECT_EQ(line("000002"), 0);
    EXPECT_EQ(line("000003"), 0);
    EXPECT_EQ(line("000006"), 0);
    EXPECT_EQ(line("000007"), -2);
    EXPECT_EQ(line("000008"), 9);
}

ORDFEED_ON_BOTH_BACKENDS(BudgetTrim);

}  // namespace

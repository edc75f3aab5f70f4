// The sales-ledger journal batch posting at a real terminal: the form asks
// for F9 before anything is posted, F1 leaves the batch as it was, and after
// the posting the totals stay on the screen until Return.
#include <gtest/gtest.h>

#include <string>

#include "company_rows.h"
#include "journal_rows.h"
#include "sales_posting_rows.h"
#include "tmux_company.h"

namespace {

using tmuxs::run;

class SlJournalTmux : public tmuxs::TmuxCompany {
protected:
    void seed_batch()
    {
        ASSERT_NO_FATAL_FAILURE(make_company([] {
            testco::seed_rows("[sysdir.m]\nkey_name,key_value\nSLPERIOD,05\nLOCALDEC,2\nBASECURR,GBP\n"
                              "SLNLPOST,NO\nSLJRNPOST,NO\n");
            slrows::customer("C1");
            jrnrows::put({.reference = "JRN1", .amount = -40});
            jrnrows::put({.reference = "JRN2", .amount = -2.5});
        }));
    }
};

TEST_F(SlJournalTmux, F9PostsTheBatchAndItsTotalsStayUntilReturn)
{
    ASSERT_NO_FATAL_FAILURE(seed_batch());
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("slpost_tmuxprog", out + " " + company_ + " journal", 100));
    ASSERT_TRUE(shows("F9 post the batch, F1 abandon")) << pane();
    run(tmux("send-keys -t scr F9"));
    ASSERT_TRUE(shows("Press Return")) << pane() << first_line(out);
    EXPECT_TRUE(shows("-42.50000")) << "the total amount of the two journals";
    run(tmux("send-keys -t scr Enter"));
    EXPECT_EQ(first_line(out), "posted 0 unposted 0");
}

TEST_F(SlJournalTmux, F1LeavesTheBatchUnposted)
{
    ASSERT_NO_FATAL_FAILURE(seed_batch());
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("slpost_tmuxprog", out + " " + company_ + " journal", 100));
    ASSERT_TRUE(shows("F9 post the batch, F1 abandon")) << pane();
    run(tmux("send-keys -t scr F1"));
    EXPECT_EQ(first_line(out), "posted -1 unposted 2");
}

}  // namespace

// The sales invoice batch posting at a real terminal: the posting form asks
// for F9 before anything is posted, F1 leaves the batch as it was, and after
// the posting the totals are on the screen until Return.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "company_rows.h"
#include "sales_posting_rows.h"
#include "tmux_company.h"

namespace {

using tmuxs::run;

class SlPostTmux : public tmuxs::TmuxCompany {
protected:
    std::string log_text() const
    {
        std::stringstream text;
        for (const char *name : {"/log/system.log", "/log/run.log"}) {
            std::ifstream in(company_ + name);
            text << in.rdbuf();
        }
        return text.str();
    }
    void seed_batch()
    {
        ASSERT_NO_FATAL_FAILURE(make_company([] {
            testco::seed_rows("[sysdir.m]\nkey_name,key_value\nSLPERIOD,05\nSLYEAR,26\nLOCALDEC,2\nBASECURR,GBP\n"
                              "SLNLPOST,NO\n");
            slrows::customer("C1");
            slrows::invoice("B00001", "C1", "INV1");
            slrows::invoice("B00001", "C1", "INV2");
        }));
    }
};

TEST_F(SlPostTmux, F9PostsTheBatchAndItsTotalsStayUntilReturn)
{
    ASSERT_NO_FATAL_FAILURE(seed_batch());
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("slpost_tmuxprog", out + " " + company_, 100));
    ASSERT_TRUE(shows("F9 post the batch, F1 abandon")) << pane();
    run(tmux("send-keys -t scr F9"));
    ASSERT_TRUE(shows("Press Return")) << pane() << first_line(out) << log_text();
    EXPECT_TRUE(shows("240.00000")) << "the total amount of the two invoices";
    run(tmux("send-keys -t scr Enter"));
    EXPECT_EQ(first_line(out), "posted 0 unposted 0");
}

TEST_F(SlPostTmux, F1LeavesTheBatchUnposted)
{
    ASSERT_NO_FATAL_FAILURE(seed_batch());
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("slpost_tmuxprog", out + " " + company_, 100));
    ASSERT_TRUE(shows("F9 post the batch, F1 abandon")) << pane();
    run(tmux("send-keys -t scr F1"));
    EXPECT_EQ(first_line(out), "posted -1 unposted 2");
}

}  // namespace

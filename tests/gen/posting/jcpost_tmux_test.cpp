// The job-costing posting at a real terminal: a summary row another process
// holds is named on the screen, outside the posting's transaction, and a
// key once it is free posts the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cashbook_rows.h"
#include "company_rows.h"
#include "defs.h"
#include "jobcost_rows.h"
#include "row_holder.h"
#include "tmux_company.h"

namespace {

using tmuxs::run;

class JcPostTmux : public tmuxs::TmuxCompany {};

TEST_F(JcPostTmux, AHeldSummaryIsShownAndAKeyPostsOnceItIsFree)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::seed_rows(jcrows::job_seed("JOB1") + jcrows::code_seed("LAB") +
                          "[jcsumm.m]\njob_code,exp_code,total_1\nJOB1,LAB,5\n");
        jcrows::Line l;
        l.amount = "25";
        cbrows::write_file(rmc("jc1.t"), {jcrows::line(l)});
    }));
    const std::string saved = Get_wdname();
    std::snprintf(Get_wdname(), 512, "%s", company_.c_str());
    char key[FILE_KEY_LEN + 1];
    JcSummaryRecKey1(key, "JOB1", "LAB");
    // The holder lets go by itself: the terminal's server keeps the pipe a
    // release would close.
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_JCSUMM), key, sizeof(JcSummaryRec), 2000));
    std::snprintf(Get_wdname(), 512, "%s", saved.c_str());

    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("jcpost_tmuxprog", out + " " + company_, 100));
    ASSERT_TRUE(shows("is in use by another user")) << pane();
    EXPECT_NE(pane().find("JOB1"), std::string::npos) << pane();

    holder.release();
    EXPECT_TRUE(shows("is in use by another user")) << "asked again only on a key";
    run(tmux("send-keys -t scr F9"));
    EXPECT_EQ(first_line(out), "posted 0 total 30.00");
}

}  // namespace

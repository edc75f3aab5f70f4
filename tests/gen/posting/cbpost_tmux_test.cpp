// The cash-book batch posting at a real terminal: a bank row another process
// holds is named on the screen, outside the posting's transaction, and a key
// once it is free posts the file.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cashbook_rows.h"
#include "company_rows.h"
#include "defs.h"
#include "row_holder.h"
#include "tmux_company.h"

namespace {

using tmuxs::run;

class CbPostTmux : public tmuxs::TmuxCompany {};

TEST_F(CbPostTmux, AHeldBankIsShownAndAKeyPostsOnceItIsFree)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::seed_rows(cbrows::calendar_seed(2001, 6) + "\n" + cbrows::bank_seed("BANK1", "", 1));
        cbrows::Detail d;
        d.base = 25;
        cbrows::write_file(rmc("cm1.t"), {cbrows::line(d)});
    }));
    const std::string saved = Get_wdname();
    std::snprintf(Get_wdname(), 512, "%s", company_.c_str());
    // The holder lets go by itself: the terminal's server keeps the pipe a
    // release would close.
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_CBBANK), "BANK1", sizeof(CbbankRec), 2000));
    std::snprintf(Get_wdname(), 512, "%s", saved.c_str());

    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("cbpost_tmuxprog", out + " " + company_, 100));
    ASSERT_TRUE(shows("Bank BANK1 is in use by another user")) << pane();

    holder.release();
    EXPECT_TRUE(shows("Bank BANK1 is in use by another user")) << "asked again only on a key";
    run(tmux("send-keys -t scr F9"));
    EXPECT_EQ(first_line(out), "posted 0 balance 25.00");
}

}  // namespace

// The sales-ledger cash batch posting at a real terminal: the form asks for
// F9 before anything is posted, F1 leaves the batch as it was, and after the
// posting the totals stay on the screen until Return.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cash_line_rows.h"
#include "company_rows.h"
#include "sales_posting_rows.h"
#include "slcashpgrecs.h"
#include "tmux_company.h"
#include "typedrow.h"

namespace {

using tmuxs::run;

void receipt(const char *reference, double amount)
{
    cashrows::Line line = cashrows::line("SCA001", "C1", reference, 1, "", amount);
    SlCashPostView v = typedrow::record_of<SlCashPostView>(&line.rec);
    fieldtext::copy(v.posted, "N");
    fieldtext::copy(v.bank_code, "01");
    fieldtext::copy(v.period, "05");
    fieldtext::copy(v.year, "2026");
    std::memcpy(&line.rec, &v, sizeof line.rec);
    ASSERT_TRUE(cashrows::put_line(line));
}

class SlCashTmux : public tmuxs::TmuxCompany {
protected:
    void seed_batch()
    {
        ASSERT_NO_FATAL_FAILURE(make_company([] {
            testco::seed_rows("[sysdir.m]\nkey_name,key_value\nSLPERIOD,05\nLOCALDEC,2\nBASECURR,GBP\n"
                              "SLNLPOST,NO\nSLCSHPOST,NO\n");
            slrows::customer("C1");
            receipt("R1", 40);
            receipt("R2", 2.5);
        }));
    }
};

TEST_F(SlCashTmux, F9PostsTheBatchAndItsTotalsStayUntilReturn)
{
    ASSERT_NO_FATAL_FAILURE(seed_batch());
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("slpost_tmuxprog", out + " " + company_ + " cash", 100));
    ASSERT_TRUE(shows("F9 post the batch, F1 abandon")) << pane();
    run(tmux("send-keys -t scr F9"));
    ASSERT_TRUE(shows("Press Return")) << pane() << first_line(out);
    EXPECT_TRUE(shows("42.50000")) << "the cash of the two receipts";
    run(tmux("send-keys -t scr Enter"));
    EXPECT_EQ(first_line(out), "posted 0 unposted 0");
}

TEST_F(SlCashTmux, F1LeavesTheBatchUnposted)
{
    ASSERT_NO_FATAL_FAILURE(seed_batch());
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("slpost_tmuxprog", out + " " + company_ + " cash", 100));
    ASSERT_TRUE(shows("F9 post the batch, F1 abandon")) << pane();
    run(tmux("send-keys -t scr F1"));
    EXPECT_EQ(first_line(out), "posted -1 unposted 2");
}

// The effective date of a cash-book batch line at a real terminal: F8 shows
// the date's period and year, F9 accepts it.
TEST_F(SlCashTmux, TheEffectiveDateOfABatchLineIsAcceptedWithF9)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::seed_rows("[cecaldr.m]\ncalendar_code,cal_year,cal_period,date_calendar,start_date\n"
                          "MAIN,2026,05,MAIN,20260501\nMAIN,2026,06,MAIN,20260601\n\n"
                          "[sysdir.m]\nkey_name,key_value\nFINPERCAL,MAIN\nSLPERIOD,05\nSLYEAR,26\n");
    }));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("slpost_tmuxprog", out + " " + company_ + " effdate", 100));
    ASSERT_TRUE(shows("F8 show the period, F9 accept the date")) << pane();
    run(tmux("send-keys -t scr F8"));
    run(tmux("send-keys -t scr F9"));
    EXPECT_EQ(first_line(out), "accepted 1 date 10/05/26 period 05 year 26");
}

}  // namespace

// The customer's call history at a real terminal: only its own calls, the
// one under the cursor chosen with F9.
#include <gtest/gtest.h>

#include <string>

#include "company_rows.h"
#include "tmux_company.h"

namespace {

class CreditTmux : public tmuxs::TmuxCompany {};

TEST_F(CreditTmux, CallHistoryShowsTheCustomersCallsAndChoosesOne)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::seed_rows("[ckcallh.m]\ncustomer,reference,call_date,main_text\n"
                          "CUST1,R1,01/06/26,Promised a cheque\nCUST1,R2,03/06/26,Cheque arrived\n"
                          "CUST2,R1,02/06/26,Another customer\n");
    }));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("credit_tmuxprog", out + " " + company_ + " CUST1", 100));
    ASSERT_TRUE(shows("Promised a cheque")) << pane();
    EXPECT_TRUE(on_screen("Cheque arrived"));
    EXPECT_TRUE(on_screen("Main Text"));
    EXPECT_EQ(pane().find("Another customer"), std::string::npos) << pane();
    keys("Down Down F9");
    EXPECT_EQ(first_line(out), "-1 CUST1 R2 Cheque arrived");
}

}  // namespace

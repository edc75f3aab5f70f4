// The VAT code browse at a real terminal: only zero-rate codes are offered,
// and the one under the cursor is taken with F9.
#include <gtest/gtest.h>

#include <string>

#include "cash_line_rows.h"
#include "tmux_company.h"

namespace {

using tmuxs::run;

class VatBrowseTmux : public tmuxs::TmuxCompany {};

TEST_F(VatBrowseTmux, ZeroRateCodesOnlyAndF9TakesTheSecond)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        for (const cashrows::VatCode &v : {cashrows::VatCode{"Z0", 0}, cashrows::VatCode{"Z1", 0.0004},
                                           cashrows::VatCode{"Z2", 0.001}, cashrows::VatCode{"Z3", 0}})
            ASSERT_TRUE(cashrows::put_vat_code(v));
    }));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("vatbrowse_tmuxprog", out + " " + company_));
    ASSERT_TRUE(shows("Code Z3")) << pane();
    EXPECT_NE(pane().find("Code Z1"), std::string::npos) << "0.0004 rounds to zero\n" << pane();
    EXPECT_EQ(pane().find("Code Z2"), std::string::npos) << "0.001 is not zero\n" << pane();
    EXPECT_NE(pane().find("0.000400000"), std::string::npos) << "the rate as %20.9f\n" << pane();
    run(tmux("send-keys -t scr Down F9"));
    EXPECT_EQ(first_line(out), "vat Z1");
}

}  // namespace

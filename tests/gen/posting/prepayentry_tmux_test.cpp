// The prepayment window at a real terminal: a code typed and refreshed with
// F8 shows its VAT and net amounts; a code the check refuses keeps the
// window open; F9 takes the code into the line, F1 leaves it as it was.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "cash_line_rows.h"
#include "company_rows.h"
#include "currency_rows.h"
#include "tmux_company.h"

namespace {

class PrepayEntryTmux : public tmuxs::TmuxCompany {
protected:
    std::string projects_, out_;
    void SetUp() override
    {
        TmuxCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        projects_ = dir_ + "/projects";
        std::ofstream(projects_) << "DA0370\nDA1236\n";
        // The VAT code's prepayment columns are kept only while the projects
        // are installed.
        setenv("ORDFEED_PROJECTS", projects_.c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(make_company([] {
            testco::seed_rows(std::string(testco::kSterlingTwoDecimals) + testco::kCurrencyCodes);
            ASSERT_TRUE(cashrows::put_vat_code({"S21", 21}));
            ASSERT_TRUE(cashrows::put_vat_code({"NC", 20, 'R', ""}));
        }));
        unsetenv("ORDFEED_PROJECTS");
        out_ = dir_ + "/answer.txt";
        ASSERT_NO_FATAL_FAILURE(start_program("prepayentry_tmuxprog", out_ + " " + company_ + " " + projects_, 100));
        ASSERT_TRUE(shows("Prepayment control")) << pane();
        EXPECT_TRUE(shows("F8 Refresh")) << pane();
    }
};

TEST_F(PrepayEntryTmux, ACodeRefreshedShowsItsAmountsAndF9TakesIt)
{
    keys("NC F8");
    EXPECT_TRUE(shows("VAT code NC has no prepayment control account")) << pane();
    keys("Enter");
    keys("BSpace BSpace S21 F8");
    EXPECT_TRUE(shows("100.00")) << pane();
    EXPECT_TRUE(shows("PPCTRL")) << pane();
    keys("F9");
    EXPECT_EQ(first_line(out_), "accepted 1 code S21 vat 21.00 control PPCTRL");
}

TEST_F(PrepayEntryTmux, F1LeavesTheLineAsItWas)
{
    keys("S21 F8");
    EXPECT_TRUE(shows("21.00")) << pane();
    keys("F1");
    EXPECT_EQ(first_line(out_), "accepted 0 code  vat 0.00 control ");
}

}  // namespace

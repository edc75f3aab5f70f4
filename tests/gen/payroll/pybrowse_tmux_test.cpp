// The employee pick list at a real terminal: the payroll's employees with
// their pay status, the search form on F5, and the one chosen.
#include <string>

#include "payroll_rows.h"
#include "tmux_company.h"

namespace {

class EmployeePickTerminal : public tmuxs::TmuxCompany {};

TEST_F(EmployeePickTerminal, SearchedThenChosen)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        pyrows::global();
        pyrows::payroll({"01", "Monthly staff"});
        pyrows::payroll({"02", "Weekly staff"});
        pyrows::employee("01", "E1", "Smith", "C");
        pyrows::employee("01", "E3", "Adams", "H");
        pyrows::employee("01", "E5", "Young", "0");
        pyrows::employee("02", "E2", "Jones", "S");
    }));
    const std::string out = dir_ + "/chosen.txt";
    start_program("payroll_tmuxprog", out + " " + company_, 100);
    ASSERT_TRUE(shows("Smith")) << pane();
    EXPECT_TRUE(shows("Pay calculated")) << pane();
    EXPECT_TRUE(shows("On holiday")) << pane();
    EXPECT_TRUE(shows("F5 Search")) << pane();
    EXPECT_EQ(pane().find("Jones"), std::string::npos) << pane();
    keys("F5");
    ASSERT_TRUE(shows("Employee code to go to")) << pane();
    keys("E4 Enter");
    keys("F9");
    ASSERT_TRUE(shows("Young")) << pane();
    keys("F9");
    EXPECT_EQ(first_line(out), "E5");
}

}  // namespace

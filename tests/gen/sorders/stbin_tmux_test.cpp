// The choice of bins at a real terminal: the bins of the item with their
// free quantities, F9 taking from the bin under the cursor, the figures of
// what is still open, and F4 leaving the rest to the automatic fill.
#include <fstream>
#include <string>

#include "company_rows.h"
#include "tmux_company.h"

namespace {

class BinChoiceTerminal : public tmuxs::TmuxCompany {};

TEST_F(BinChoiceTerminal, TakenWithF9AndFinishedWithF4)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::seed_rows("[stkbin.m]\nwarehouse,bin_number,status_priority,description\n"
                          "01,FOUR,A1,Four bin\n01,EIGHT,A2,Eight bin\n"
                          "[stque.m]\nwarehouse,product,sequence_number,bin,total_quantity,quantity_free,"
                          "passed_inspection\n01,WIDGET,000001,EIGHT,8,8,Y\n01,WIDGET,000002,FOUR,4,4,Y\n");
    }));
    const std::string out = dir_ + "/chosen.txt";
    start_program("stbin_tmuxprog", out + " " + company_ + " 10");
    ASSERT_TRUE(shows("Eight bin")) << pane();
    EXPECT_TRUE(shows("Four bin")) << pane();
    EXPECT_TRUE(shows("Blue widget")) << pane();
    keys("Down");
    keys("F9");
    ASSERT_TRUE(shows("      8.00")) << pane();
    EXPECT_TRUE(shows("Still open        2.00")) << pane();
    keys("F4");
    EXPECT_EQ(first_line(out), "FOUR 2.00");
    std::ifstream chosen(out);
    std::string first, second;
    std::getline(chosen, first);
    std::getline(chosen, second);
    EXPECT_EQ(second, "EIGHT 8.00");
}

}  // namespace

// The warehouse browse at a real terminal: only the warehouses that hold
// the product, the second taken with F9.
#include <string>

#include "company_rows.h"
#include "tmux_company.h"

namespace {

class WarehouseBrowseTerminal : public tmuxs::TmuxCompany {};

TEST_F(WarehouseBrowseTerminal, WarehouseHoldingTheProductTakenWithF9)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::seed_rows("[stkwh.m]\nwarehouse,description\nW1,North depot\nW2,South depot\nW3,East depot\n"
                          "[stock.m]\nwarehouse,product\nW1,LAMP\nW3,LAMP\nW2,SHADE\n");
    }));
    const std::string out = dir_ + "/taken.txt";
    start_program("whbrowse_tmuxprog", out + " " + company_ + " LAMP");
    ASSERT_TRUE(shows("North depot")) << pane();
    EXPECT_TRUE(shows("East depot")) << pane();
    EXPECT_EQ(pane().find("South depot"), std::string::npos) << pane();
    keys("Down");
    keys("F9");
    EXPECT_EQ(first_line(out), "W3");
}

}  // namespace

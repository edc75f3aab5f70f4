// The sales-category chooser at a real terminal: each category once, moved
// down to and taken with F9.
#include <string>

#include "company_rows.h"
#include "tmux_company.h"

namespace {

class SalesCategoriesTerminal : public tmuxs::TmuxCompany {};

TEST_F(SalesCategoriesTerminal, CategoryTakenWithF9)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::seed_rows("[opcos.m]\nsales_cat,list_cat,cos_code\n"
                          "AAA,001,X\nAAA,002,Y\nBBB,001,Z\nCCC,003,W\n");
    }));
    const std::string out = dir_ + "/taken.txt";
    start_program("salescat_tmuxprog", out + " " + company_);
    ASSERT_TRUE(shows("BBB")) << pane();
    EXPECT_TRUE(shows("AAA")) << pane();
    EXPECT_TRUE(shows("CCC")) << pane();
    keys("Down");
    keys("F9");
    EXPECT_EQ(first_line(out), "BBB");
}

}  // namespace

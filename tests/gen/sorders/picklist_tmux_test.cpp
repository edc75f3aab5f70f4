// The pick-list browse at a real terminal: only the warehouse's open pick
// lists shown, moved down to and taken with F9.
#include <string>

#include "company_rows.h"
#include "tmux_company.h"

namespace {

class PickListTerminal : public tmuxs::TmuxCompany {};

TEST_F(PickListTerminal, PickListTakenWithF9)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {
        testco::seed_rows("[sttopl.m]\nwarehouse,pick_list,status,user_name,date_created\n"
                          "01,PL0001,N,ANN,01/12/26\n01,PL0002,C,BOB,02/12/26\n"
                          "01,PL0003,N,CAT,03/12/26\n02,PL0004,N,DAN,04/12/26\n");
    }));
    const std::string out = dir_ + "/taken.txt";
    start_program("picklist_tmuxprog", out + " " + company_);
    ASSERT_TRUE(shows("PL0001")) << pane();
    EXPECT_TRUE(shows("CAT")) << pane();
    EXPECT_FALSE(pane().find("PL0002") != std::string::npos) << "a confirmed pick list";
    EXPECT_FALSE(pane().find("PL0004") != std::string::npos) << "another warehouse's";
    keys("Down");
    keys("F9");
    EXPECT_EQ(first_line(out), "PL0003");
}

}  // namespace

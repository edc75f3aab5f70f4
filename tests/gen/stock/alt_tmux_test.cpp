// The BOM alternatives screen at a real terminal: a master BOM and an
// alternative both typed are refused with the pop-up; the alternative
// alone is taken on F9.
#include <string>

#include "company_rows.h"
#include "tmux_company.h"

namespace {

class AltTerminal : public tmuxs::TmuxCompany {
protected:
    void SetUp() override
    {
        tmuxs::TmuxCompany::SetUp();
        ASSERT_NO_FATAL_FAILURE(make_company([] {
            testco::seed_rows("[bmaltx.m]\nassembly,variant,alt_name,item,start_date,end_date,active\n"
                              "W1ASSY,04,PLAINA,W1ASSY,999999,,Y\n"
                              "[bmalth.m]\nvariant,alt_name,description\n04,PLAINA,Plain A\n"
                              "[bmassh.m]\nwarehouse,product,description\nW1,OTHER,Other\n");
        }));
    }
};

TEST_F(AltTerminal, BothKindsAreRefusedAndTheAlternativeIsTaken)
{
    ASSERT_NO_FATAL_FAILURE(start_answering("alt_tmuxprog", "BOM Alternatives", " " + company_));
    ASSERT_TRUE(shows("F2 List")) << pane();
    keys("W1 Enter OTHER Enter PLAINA Enter 04 F9");
    ASSERT_TRUE(shows("not both")) << pane();
    keys("Enter");
    keys("Up Up Up");
    keys("BSpace BSpace Enter");
    keys("BSpace BSpace BSpace BSpace BSpace F9");
    EXPECT_EQ(answer(), "answer=A key=04PLAINA") << pane();
}

}  // namespace

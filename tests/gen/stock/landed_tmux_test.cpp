// The actual landed costs at a real terminal: the costs typed into the two
// elements in use are taken on F9.
#include <string>

#include "tmux_company.h"

namespace {

class LandedTerminal : public tmuxs::TmuxCompany {
protected:
    void SetUp() override
    {
        tmuxs::TmuxCompany::SetUp();
        ASSERT_NO_FATAL_FAILURE(make_company([] {}));
    }
};

TEST_F(LandedTerminal, TypedCostsAreTakenOnF9)
{
    ASSERT_NO_FATAL_FAILURE(start_answering("landed_tmuxprog", "Actual Landed Costs", " " + company_));
    ASSERT_TRUE(shows("Take the costs entered")) << pane();
    keys("12.5 Enter");
    keys("3 F9");
    EXPECT_EQ(answer(), "costs=12.50,0.00,3.00,0.00") << pane();
}

}  // namespace

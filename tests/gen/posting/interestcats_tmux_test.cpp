// The interest-category browse at a real terminal.
#include <string>

#include "tmux_session.h"

namespace {

using tmuxs::run;
using tmuxs::Tmux;

// The program is started in a terminal session and driven by real keys. Waiting for the last
// category, "Overseas", ensures that the rows are drawn before the screen is examined and Down and
// F9 are sent.
TEST_F(Tmux, InterestCategoryBrowseChoosesTheSecondCategory)
{
    const std::string out = dir_ + "/answers.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("posting_tmuxprog", out));

    ASSERT_TRUE(shows("Overseas")) << pane();
    EXPECT_NE(pane().find("Interest categories"), std::string::npos) << pane();
    EXPECT_NE(pane().find("Lat days"), std::string::npos) << pane();
    EXPECT_EQ(pane().find("Monthly again"), std::string::npos) << pane();
    run(tmux("send-keys -t scr Down F9"));
    EXPECT_EQ(first_line(out), "interest B02");
}

} // namespace

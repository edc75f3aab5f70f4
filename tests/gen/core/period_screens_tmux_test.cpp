// The dates screen and the period-unit choice at a real terminal.
#include <filesystem>
#include <string>

#include "tmux_session.h"

namespace {

using tmuxs::run;
using tmuxs::Tmux;

TEST_F(Tmux, DatesScreenRefusesAPeriodThenUnitChoiceMovesOn)
{
    std::string out = dir_ + "/answers.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("period_tmuxprog", out));

    ASSERT_TRUE(shows("Change the dates (Y/N)")) << pane();
    EXPECT_NE(pane().find("31/03/19"), std::string::npos) << pane();

    // Period 19 is refused even without a change of dates.
    run(tmux("send-keys -t scr N Enter 1 9 F9"));
    ASSERT_TRUE(shows("Invalid period")) << pane();
    run(tmux("send-keys -t scr Enter"));
    run(tmux("send-keys -t scr F1"));

    ASSERT_TRUE(shows("Months")) << pane();
    run(tmux("send-keys -t scr Down F9"));
    EXPECT_EQ(first_line(out), "dates 0 change=N period=19 unit -1 004");
}

} // namespace

// The dates screen and the period-unit choice at a real terminal.
#include <filesystem>
#include <string>

#include "tmux_session.h"

namespace {

using tmuxs::Tmux;

TEST_F(Tmux, DatesScreenRefusesAPeriodThenUnitChoiceMovesOn)
{
    ASSERT_NO_FATAL_FAILURE(start_answering("period_tmuxprog", "Change the dates (Y/N)"));

    EXPECT_TRUE(on_screen("31/03/19"));

    // Period 19 is refused even without a change of dates.
    keys("N Enter 1 9 F9");
    ASSERT_TRUE(shows("Invalid period")) << pane();
    keys("Enter");
    keys("F1");

    ASSERT_TRUE(shows("Months")) << pane();
    keys("Down F9");
    EXPECT_EQ(answer(), "dates 0 change=N period=19 unit -1 004");
}

} // namespace

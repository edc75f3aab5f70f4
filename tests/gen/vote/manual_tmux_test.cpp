// The manual apportionment screen at a real terminal: the question, the
// invoice's account and reference and the rows of the split on the form,
// and the split kept after F4, F1 and F9;
// Escape leaves it with the split as it was.
#include <gtest/gtest.h>

#include <string>

#include "tmux_company.h"

namespace {

using tmuxs::run;

class VoteTmux : public tmuxs::TmuxCompany {};

TEST_F(VoteTmux, TheManualApportionmentShowsTheSplitAndKeepsIt)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {}));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("vote_tmuxprog", out + " " + company_, 120));
    ASSERT_TRUE(shows("Keep the system's apportionment")) << pane();
    run(tmux("send-keys -t scr F4"));
    ASSERT_TRUE(shows("Manual apportionment")) << pane();
    EXPECT_TRUE(shows("V4000-200")) << pane();
    // The invoice keyed "000001SUPP0001INV0000001": its account alone, then
    // its reference.
    EXPECT_TRUE(shows("INV0000001")) << pane();
    EXPECT_NE(pane().find("Account SUPP0001 "), std::string::npos) << pane();
    EXPECT_TRUE(shows("40.00")) << pane();
    run(tmux("send-keys -t scr F1"));
    ASSERT_TRUE(shows("Keep the changed apportionment")) << pane();
    run(tmux("send-keys -t scr F9"));
    EXPECT_EQ(first_line(out), "key 9 30 20");
}

TEST_F(VoteTmux, EscapeLeavesTheScreenWithTheSplitAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {}));
    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("vote_tmuxprog", out + " " + company_, 120));
    ASSERT_TRUE(shows("Keep the system's apportionment")) << pane();
    run(tmux("send-keys -t scr F4"));
    ASSERT_TRUE(shows("Manual apportionment")) << pane();
    run(tmux("send-keys -t scr 25 Enter"));
    run(tmux("send-keys -t scr Escape"));
    EXPECT_EQ(first_line(out), "key 37 30 20");
}

}  // namespace

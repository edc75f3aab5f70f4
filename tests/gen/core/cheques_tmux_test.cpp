// The batch-or-item question, the browse of invoice authorisers, the
// batch-type menu and the interest-list browse at a real terminal.
#include <filesystem>
#include <string>

#include "tmux_session.h"

namespace {

using tmuxs::run;
using tmuxs::Tmux;

TEST_F(Tmux, PostingMethodRefusesOtherLettersThenTakesItem)
{
    std::string out = dir_ + "/answers.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("cheques_tmuxprog", out));

    ASSERT_TRUE(shows("Batch or item posting")) << pane();
    EXPECT_NE(pane().find("05/03/17"), std::string::npos) << pane();

    run(tmux("send-keys -t scr BSpace X F9"));
    ASSERT_TRUE(shows("Enter B for batch posting")) << pane();
    run(tmux("send-keys -t scr Enter"));
    run(tmux("send-keys -t scr BSpace I F9"));
    EXPECT_EQ(first_line(out), "method 0");
}

TEST_F(Tmux, AuthoriserBrowseChoosesTheSecondUser)
{
    std::string out = dir_ + "/answers.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("cheques_tmuxprog", out + " users " + dir_, 100));

    ASSERT_TRUE(shows("BORIS the user")) << pane();
    EXPECT_NE(pane().find("Purchase-order users"), std::string::npos) << pane();
    run(tmux("send-keys -t scr Down F9"));
    EXPECT_EQ(first_line(out), "browse 1 BORIS");
}

TEST_F(Tmux, BatchTypeMenuMovesDownToJournals)
{
    std::string out = dir_ + "/answers.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("cheques_tmuxprog", out + " batchtype"));

    ASSERT_TRUE(shows("Registered invoices")) << pane();
    EXPECT_NE(pane().find("Batch enquiry"), std::string::npos) << pane();
    EXPECT_NE(pane().find("F10 Print"), std::string::npos) << pane();
    run(tmux("send-keys -t scr Down Down F10"));
    EXPECT_EQ(first_line(out), "batchtype 3 key 10");
}

TEST_F(Tmux, InterestListBrowseChoosesTheSecondList)
{
    std::string out = dir_ + "/answers.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("cheques_tmuxprog", out + " interest"));

    ASSERT_TRUE(shows("CCC")) << pane();
    EXPECT_NE(pane().find("Interest lists"), std::string::npos) << pane();
    run(tmux("send-keys -t scr Down F9"));
    EXPECT_EQ(first_line(out), "interest BBB");
}

} // namespace

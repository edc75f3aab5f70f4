// The batch-or-item question and the browse of invoice authorisers at a real
// terminal.
#include <filesystem>
#include <string>

#include "tmux_session.h"

namespace {

using tmuxs::run;
using tmuxs::Tmux;

TEST_F(Tmux, PostingMethodRefusesOtherLettersThenTakesItem)
{
    std::string prog = std::string(ORDFEED_BINARY_DIR) + "/tests/cheques_tmuxprog";
    ASSERT_TRUE(std::filesystem::exists(prog)) << prog;
    std::string out = dir_ + "/answers.txt";
    std::string cmd = "env ORDFEED_HOME=" + std::string(ORDFEED_SOURCE_DIR) + " " + prog + " " + out;
    ASSERT_EQ(std::system((tmux("-f /dev/null new-session -d -s scr -x 80 -y 24 '") + cmd + "'").c_str()), 0);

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
    std::string prog = std::string(ORDFEED_BINARY_DIR) + "/tests/cheques_tmuxprog";
    std::string out = dir_ + "/answers.txt";
    std::string cmd = "env ORDFEED_HOME=" + std::string(ORDFEED_SOURCE_DIR) + " " + prog + " " + out + " users " + dir_;
    ASSERT_EQ(std::system((tmux("-f /dev/null new-session -d -s scr -x 100 -y 24 '") + cmd + "'").c_str()), 0);

    ASSERT_TRUE(shows("BORIS the user")) << pane();
    EXPECT_NE(pane().find("Purchase-order users"), std::string::npos) << pane();
    run(tmux("send-keys -t scr Down F9"));
    EXPECT_EQ(first_line(out), "browse 1 BORIS");
}

} // namespace

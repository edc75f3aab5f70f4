// Screen programs in a real terminal: tmux runs them, sends keys and reads
// the screen back (the small form program, and the real ordfeed).
#include <filesystem>
#include <fstream>
#include <string>

#include "tmux_session.h"

namespace {

using tmuxs::run;
using tmuxs::Tmux;

TEST_F(Tmux, FormAndLegendAppearAndF1Ends)
{
    std::string prog = std::string(ORDFEED_BINARY_DIR) + "/tests/scr_tmuxprog";
    ASSERT_TRUE(std::filesystem::exists(prog)) << prog;
    std::string out = dir_ + "/keys.txt";
    std::string cmd = "env ORDFEED_HOME=" + std::string(ORDFEED_SOURCE_DIR) + " " + prog + " " + out;
    ASSERT_EQ(std::system((tmux("-f /dev/null new-session -d -s scr -x 80 -y 24 '") + cmd + "'").c_str()), 0);

    ASSERT_TRUE(shows("Purchase Order Load")) << pane();
    std::string screen = pane();
    EXPECT_NE(screen.find("F1 Exit  F9 Start"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Z9/1.2  TEST COMPANY"), std::string::npos) << screen;

    run(tmux("send-keys -t scr F9"));
    EXPECT_TRUE(shows("Started")) << pane();

    run(tmux("send-keys -t scr F1"));
    EXPECT_EQ(first_line(out), "keys: F9 F1 ");
}

// The order-load program itself at a terminal: its start form and legend,
// F1 leaves without a run; F9 runs the load to its end (POGENORDER
// "TERMINATE") and leaves the run report.
class OrdfeedTerminal : public Tmux {
protected:
    void SetUp() override
    {
        Tmux::SetUp();
        if (IsSkipped()) return;
        std::string admin = std::string(ORDFEED_BINARY_DIR) + "/tools/company/ordfeed-company";
        ASSERT_TRUE(std::filesystem::exists(admin)) << admin;
        std::ofstream(dir_ + "/t.seed") << "[sysdir.m]\nkey_name,key_value\nCO,TMUX CO\n"
                                           "STQTYDEC,2\nSTVALDEC,2\nPOGENORDER,TERMINATE\nPOOLGENONO,NO\n";
        std::string out = run(admin + " create " + dir_ + " " + dir_ + "/co --seed " + dir_ +
                              "/t.seed 2>&1");
        ASSERT_TRUE(std::filesystem::exists(dir_ + "/co/ordfeed.db")) << out;
    }
    void start()
    {
        std::string prog = std::string(ORDFEED_BINARY_DIR) + "/src/PACKAGES/ordfeed/ordfeed";
        ASSERT_TRUE(std::filesystem::exists(prog)) << prog;
        std::string cmd = "env ORDFEED_HOME=" + std::string(ORDFEED_SOURCE_DIR) + " " + prog + " --company " +
                          dir_ + "/co; echo ended rc=$?; sleep 30";
        ASSERT_EQ(std::system((tmux("-f /dev/null new-session -d -s scr -x 100 -y 24 '") + cmd + "'").c_str()), 0);
    }
};

TEST_F(OrdfeedTerminal, StartFormWithLegendAndF1EndsWithoutARun)
{
    start();
    ASSERT_TRUE(shows("Press F9 to start the load")) << pane();
    std::string screen = pane();
    EXPECT_NE(screen.find("F1 Exit  F9 Start"), std::string::npos) << screen;
    EXPECT_NE(screen.find("TMUX CO"), std::string::npos) << screen;
    run(tmux("send-keys -t scr F1"));
    EXPECT_TRUE(shows("ended rc=0")) << pane();
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/co/spool/spool.idx"));
}

TEST_F(OrdfeedTerminal, F9RunsTheLoadToItsEnd)
{
    start();
    ASSERT_TRUE(shows("Press F9 to start the load")) << pane();
    run(tmux("send-keys -t scr F9"));
    EXPECT_TRUE(shows("ended rc=0")) << pane();
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/co/spool/00000001.txt"));
}

} // namespace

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
    std::string out = dir_ + "/keys.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("scr_tmuxprog", out));

    ASSERT_TRUE(shows("Purchase Order Load")) << pane();
    std::string screen = pane();
    EXPECT_NE(screen.find("F1 Exit  F9 Start"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Z9/1.2  TEST COMPANY"), std::string::npos) << screen;

    keys("F9");
    EXPECT_TRUE(shows("Started")) << pane();

    keys("F1");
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
    void set_key(const std::string &key, const std::string &value)
    {
        std::ofstream(dir_ + "/k.seed") << "[sysdir.m]\nkey_name,key_value\n" << key << "," << value << "\n";
        std::string admin = std::string(ORDFEED_BINARY_DIR) + "/tools/company/ordfeed-company";
        run(admin + " seed " + dir_ + "/co " + dir_ + "/k.seed");
    }
    void start(const std::string &locale = "LC_ALL=C.UTF-8")
    {
        std::string prog = std::string(ORDFEED_BINARY_DIR) + "/src/PACKAGES/ordfeed/ordfeed";
        ASSERT_TRUE(std::filesystem::exists(prog)) << prog;
        std::string cmd = "env " + locale + " ORDFEED_HOME=" + std::string(ORDFEED_SOURCE_DIR) + " " + prog +
                          " --company " + dir_ + "/co; echo ended rc=$?; sleep 30";
        ASSERT_NO_FATAL_FAILURE(open_terminal(cmd, 100));
    }
};

TEST_F(OrdfeedTerminal, StartFormWithLegendAndF1EndsWithoutARun)
{
    start();
    ASSERT_TRUE(shows("Press F9 to start the load")) << pane();
    std::string screen = pane();
    EXPECT_NE(screen.find("F1 Exit  F9 Start"), std::string::npos) << screen;
    EXPECT_NE(screen.find("TMUX CO"), std::string::npos) << screen;
    keys("F1");
    EXPECT_TRUE(shows("ended rc=0")) << pane();
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/co/spool/spool.idx"));
}

TEST_F(OrdfeedTerminal, F9RunsTheLoadToItsEnd)
{
    start();
    ASSERT_TRUE(shows("Press F9 to start the load")) << pane();
    keys("F9");
    EXPECT_TRUE(shows("ended rc=0")) << pane();
    EXPECT_TRUE(std::filesystem::exists(dir_ + "/co/spool/00000001.txt"));
}

// A polling run at a terminal: the company name in UTF-8 as written, the
// legend of the keys that work during the run, a resized window redrawn,
// and Ctrl-C ending the run with its summary line.
TEST_F(OrdfeedTerminal, RunningLoadShowsUtf8ItsKeysAndFollowsAResize)
{
    set_key("CO", "MÜLLER GMBH");
    set_key("POGENORDER", "");
    start();
    ASSERT_TRUE(shows("Press F9 to start the load")) << pane();
    EXPECT_TRUE(on_screen("Z9/1.2  MÜLLER GMBH"));
    keys("F9");
    ASSERT_TRUE(shows("in progress")) << pane();
    EXPECT_TRUE(shows("Ctrl-C Stop")) << pane();
    EXPECT_EQ(pane().find("F9 Start"), std::string::npos) << pane();

    // Shrunk, the window keeps the old screen's bottom rows; the header and
    // the counters come back only when the screen is drawn for the new size.
    run(tmux("resize-window -t scr -x 60 -y 14"));
    // The redrawn screen may reach the terminal in more than one write, top
    // rows first: a look between them misses the legend on the last row.
    EXPECT_TRUE(shows("Purchase Order Load - in progress")) << pane();
    EXPECT_TRUE(shows("Ctrl-C Stop")) << pane();
    std::string screen = pane();
    EXPECT_EQ(screen.rfind("Z9/1.2  MÜLLER GMBH", 0), 0u) << screen;

    keys("C-c");
    EXPECT_TRUE(shows("ended rc=130")) << pane();
    EXPECT_TRUE(on_screen("ordfeed: orders 0, lines 0, errors 0; report"));
}

// Under a locale of no character set the UTF-8 name still shows as written;
// in a window a few rows high the legend keeps its rows to itself.
TEST_F(OrdfeedTerminal, WithoutAUtf8LocaleAndInAShortWindowNamesAndTheLegendStayWhole)
{
    set_key("CO", "MÜLLER GMBH");
    set_key("POGENORDER", "");
    start("LC_ALL=C LANG=C");
    ASSERT_TRUE(shows("Press F9 to start the load")) << pane();
    EXPECT_EQ(pane().rfind("Z9/1.2  MÜLLER GMBH", 0), 0u) << pane();
    keys("F9");
    ASSERT_TRUE(shows("in progress")) << pane();
    run(tmux("resize-window -t scr -x 60 -y 7"));
    std::string screen;
    for (int i = 0; i < 100; i++) {
        screen = pane();
        // Until redrawn, the shrunk window shows the old screen's bottom rows.
        if (screen.rfind("Z9/1.2", 0) == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_NE(screen.find("\nCtrl-C Stop\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.rfind("Z9/1.2  MÜLLER GMBH", 0), 0u) << screen;
    keys("C-c");
    EXPECT_TRUE(shows("ended rc=130")) << pane();
}

} // namespace

// Screen programs in a real terminal: tmux runs them, sends keys and reads
// the screen back (the small form program, and the real ordfeed).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string run(const std::string &cmd)
{
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

class Tmux : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
        char tmpl[] = "/tmp/scrtmuxXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        socket_ = "scrtest" + std::to_string(getpid());
    }
    void TearDown() override
    {
        if (dir_.empty()) return;
        run(tmux("kill-server") + " 2>/dev/null");
        std::filesystem::remove_all(dir_);
    }
    std::string tmux(const std::string &args) { return "tmux -L " + socket_ + " " + args; }
    std::string pane() { return run(tmux("capture-pane -p -t scr")); }

    // Polls the pane until it shows text (a terminal program paints a little later).
    bool shows(const std::string &text)
    {
        for (int i = 0; i < 100; i++) {
            if (pane().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    std::string dir_, socket_;
};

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
    std::string keys;
    for (int i = 0; i < 100 && keys.empty(); i++) {
        std::ifstream in(out);
        std::getline(in, keys);
        if (keys.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(keys, "keys: F9 F1 ");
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

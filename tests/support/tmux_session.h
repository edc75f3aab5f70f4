// A real terminal for screen tests: tmux runs a program on its own server,
// takes keys and gives the screen back.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "temp_dir.h"

namespace tmuxs {

inline std::string run(const std::string &cmd)
{
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

inline bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

class Tmux : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
        ASSERT_TRUE(tmp_.make("scrtmux"));
        dir_ = tmp_.path();
        // A server of its own for each test: one process runs many, and a
        // server just told to end may still hold the last one's socket.
        static int tests_run = 0;
        socket_ = "scrtest" + std::to_string(getpid()) + "_" + std::to_string(++tests_run);
    }
    void TearDown() override
    {
        if (dir_.empty()) return;
        run(tmux("kill-server") + " 2>/dev/null");
        tmp_.remove();
    }
    std::string tmux(const std::string &args) { return "tmux -L " + socket_ + " " + args; }

    // Runs a shell command line on a fresh terminal of width x 24 named "scr".
    void open_terminal(const std::string &cmd, int width = 80)
    {
        std::string quoted = "'";
        for (char c : cmd) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += "'";
        const std::string size = "-x " + std::to_string(width) + " -y 24 ";
        ASSERT_EQ(std::system(tmux("-f /dev/null new-session -d -s scr " + size + quoted).c_str()), 0);
    }

    // Starts a test program of the build (tests/<name>, its home the source
    // tree) with its arguments on a fresh terminal.
    void start_program(const std::string &name, const std::string &args, int width = 80)
    {
        // Appended, not joined with +: GCC 12 misreads the inlined copy of a
        // literal-made string (-Wstringop-overflow).
        std::string prog = ORDFEED_BINARY_DIR;
        prog.append("/tests/").append(name);
        ASSERT_TRUE(std::filesystem::exists(prog)) << prog;
        std::string cmd = "env ORDFEED_HOME=";
        cmd.append(ORDFEED_SOURCE_DIR).append(" ").append(prog).append(" ").append(args);
        open_terminal(cmd, width);
    }
    std::string pane() { return run(tmux("capture-pane -p -t scr")); }

    // Types keys at the terminal, by tmux's names ("Down F9").
    void keys(const std::string &names) { run(tmux("send-keys -t scr " + names)); }

    // Whether the pane shows text now; a failure shows the pane.
    ::testing::AssertionResult on_screen(const std::string &text)
    {
        const std::string now = pane();
        if (now.find(text) != std::string::npos) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "\"" << text << "\" is not on the screen:\n" << now;
    }

    // The file a test program writes its answer to as it ends, and the
    // answer, waited for.
    std::string answers() const { return dir_ + "/answers.txt"; }
    std::string answer() { return first_line(answers()); }

    // Starts a test program that answers into answers() (its other arguments
    // after that) and waits for its first screen to show first_screen.
    void start_answering(const std::string &name, const std::string &first_screen, const std::string &more_args = "",
                         int width = 80)
    {
        ASSERT_NO_FATAL_FAILURE(start_program(name, answers() + more_args, width));
        ASSERT_TRUE(shows(first_screen)) << pane();
    }

    // Polls the pane until it shows text (a terminal program paints a little later).
    bool shows(const std::string &text)
    {
        for (int i = 0; i < 100; i++) {
            if (pane().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // The first line of a file the program writes as it ends, waited for.
    static std::string first_line(const std::string &path)
    {
        std::string line;
        for (int i = 0; i < 100 && line.empty(); i++) {
            std::ifstream in(path);
            std::getline(in, line);
            if (line.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return line;
    }

    testco::TempDir tmp_;
    std::string dir_, socket_;
};

} // namespace tmuxs

// Parameter prompts at a real terminal: rsl runs under tmux, the test types
// the answers, and the screen shows the prompts and what the report printed
// (the pane drops the blank that ends a prompt).
#include <fstream>

#include "tmux_session.h"
#include "rsl_run.h"

namespace {

class RslTerminal : public tmuxs::Tmux {
protected:
    // Runs rsl on a report file of the program; the shell says its status.
    void run_report(const std::string &program, const std::string &params, const std::string &options = "")
    {
        std::ofstream(dir_ + "/report.rpt") << program;
        open_terminal("cd " + dir_ + " && env ORDFEED_DATE=" + rsltest::fixed_day() + " ORDFEED_HOME=" +
                      ORDFEED_SOURCE_DIR + " " + RSL_BIN + " " + options + " report.rpt " + params +
                      "; echo status=$?; sleep 60");
    }
    void type(const std::string &keys) { tmuxs::run(tmux("send-keys -t scr " + keys)); }
};

const char *kProgram =
    "parameter start := prompt(\"Start\", 3) integer, d := prompt(\"Day\", today) date\n"
    "program print start print d end program\n";

TEST_F(RslTerminal, EachParameterIsAskedAtTheTerminalAndEnterTakesTheDefault)
{
    run_report(kProgram, "");
    ASSERT_TRUE(shows("Start (3)")) << pane();
    type("7 Enter");
    ASSERT_TRUE(shows("Day (15/12/2026)")) << pane();
    type("Enter");
    ASSERT_TRUE(shows("status=0")) << pane();
    const std::string screen = pane();
    EXPECT_NE(screen.find("\n7\n[15/12/2026]\nstatus=0"), std::string::npos) << screen;
}

TEST_F(RslTerminal, ValuesOnTheCommandLineAreNotAsked)
{
    run_report(kProgram, "start=5 d=1/2/2025");
    ASSERT_TRUE(shows("status=0")) << pane();
    const std::string screen = pane();
    EXPECT_EQ(screen.find("Start ("), std::string::npos) << screen;
    EXPECT_NE(screen.find("5\n[01/02/2025]\nstatus=0"), std::string::npos) << screen;
}

TEST_F(RslTerminal, AChoiceOutsideItsFieldsStopsTheRunBeforeItStarts)
{
    run_report("define r record a integer, b char(3) end record\n"
               "parameter f := prompt(\"Field\", \"a\") field of r\n"
               "program r.b := \"bee\" print r.f end program\n",
               "");
    ASSERT_TRUE(shows("Field (a)")) << pane();
    type("c Enter");
    ASSERT_TRUE(shows("status=1")) << pane();
    EXPECT_NE(pane().find("`c' is not a valid value for parameter `f'"), std::string::npos) << pane();
}

// The progress line is drawn on the terminal and rewritten in place: "done"
// takes the place of "start", and the letter left over is blanked.
TEST_F(RslTerminal, TheProgressLineIsRewrittenInPlace)
{
    run_report("program end program\n", "", "-p");
    ASSERT_TRUE(shows("status=0")) << pane();
    const std::string screen = pane();
    EXPECT_NE(screen.find("Execution: donestatus=0"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("start"), std::string::npos) << screen;
}


// With -s the parameters are asked on the entry form: a time of 24:00 is
// refused with its reason where it was typed, F9 runs the report with the
// values entered, and the terminal is given back for what it prints.
TEST_F(RslTerminal, TheParameterScreenChecksEachValueBeforeTheRun)
{
    run_report("parameter start := prompt(\"Start time\", \"08:00\") time, n := prompt(\"Count\", 3) integer\n"
               "program print start print n end program\n",
               "", "-s");
    ASSERT_TRUE(shows("Report Parameters")) << pane();
    ASSERT_TRUE(shows("F9 Run report")) << pane();
    type("24:00 Enter");
    ASSERT_TRUE(shows("Hours must be from 0 to 23.")) << pane();
    type("Enter");
    type("C-u");
    type("12:30 Enter");
    type("7 Enter");
    type("F9");
    ASSERT_TRUE(shows("status=0")) << pane();
    const std::string screen = pane();
    EXPECT_NE(screen.find("[12:30:00]\n7\nstatus=0"), std::string::npos) << screen;
}

} // namespace

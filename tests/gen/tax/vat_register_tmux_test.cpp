// A VAT code whose register does not suit it, at a real terminal: the
// operator sees why and may keep the choice (F9) or choose again (F1).
#include <filesystem>
#include <fstream>
#include <string>

#include "ddict.h"
#include "seeded_terminal.h"

namespace {

using tmuxs::run;

class VatRegisterTerminal : public tmuxs::SeededTerminal {
protected:
    // Path of the list of installed projects, passed to the program as an argument. It is set by
    // make_company, which must therefore run before any program is started.
    std::string projects_;

    void make_company()
    {
        make_seeded_company("vat", "[sysdir.m]\nkey_name,key_value\n\"CECHKVATRG\",\"YES\"\n"
                                   "[ceregs.m]\nreg_code,description,type,normal_reg\n\"VP1\",\"Pending\",\"P\",\"VA1\"\n"
                                   "\"VA1\",\"Normal\",\"N\",\"\"\n"
                                   "[cevat.m]\ncode,description,rate\n\"S\",\"Standard\",20\n");
        // A fatal failure in a helper only leaves that helper, so it is checked before going on.
        if (HasFatalFailure()) return;
        projects_ = dir_ + "/projects";
        std::ofstream(projects_) << "DA0370\n";
    }

    // The key is part of the file name, so the F9 run can't read the answer left by F1. The answer
    // is read before the session is killed, or the program might not have written it yet.
    std::string ask(const char *key)
    {
        const std::string out = dir_ + "/answer" + key + ".txt";
        start_program("vatreg_tmuxprog", out + " " + company_ + " " + projects_);
        EXPECT_TRUE(shows("Register VP1 is a pending register but VAT code S has no pending account")) << pane();
        EXPECT_TRUE(shows("Pending account missing")) << pane();
        keys(key);
        const std::string answer = first_line(out);
        run(tmux("kill-session -t scr") + " 2>/dev/null");
        return answer;
    }
};

TEST_F(VatRegisterTerminal, F1ChoosesAgainAndF9KeepsTheRegister)
{
    ASSERT_NO_FATAL_FAILURE(make_company());
    EXPECT_EQ(ask("F1"), "answer 0");
    EXPECT_EQ(ask("F9"), "answer 1");
}

TEST_F(VatRegisterTerminal, BrowseTakesTheRegisterUnderTheCursorWithF9)
{
    ASSERT_NO_FATAL_FAILURE(make_company());
    const std::string out = dir_ + "/browse.txt";
    start_program("vatreg_tmuxprog", out + " " + company_ + " " + projects_ + " browse");
    ASSERT_TRUE(shows("VAT registers")) << pane();
    EXPECT_TRUE(shows("Pending")) << pane();
    EXPECT_TRUE(on_screen("VA1"));
    // One step down from VA1 reaches VP1, although VP1 was seeded first: the list runs in code
    // order.
    keys("Down F9");
    EXPECT_EQ(first_line(out), "browse -1 VP1");
}

} // namespace

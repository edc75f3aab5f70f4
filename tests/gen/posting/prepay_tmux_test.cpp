// A prepayment whose VAT register gives no protocol number, at a real
// terminal: the pick list names the register, F9 writes the row without a
// number, F8 skips it, F1 stops the run; each choice is in the run log.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "company_rows.h"
#include "tmux_company.h"

namespace {

using tmuxs::run;

class PrepayTmux : public tmuxs::TmuxCompany {
protected:
    // Register R1 is defined but has no protocol counter.
    void seed()
    {
        ASSERT_NO_FATAL_FAILURE(make_company([] {
            testco::seed_rows("[sysdir.m]\nkey_name,key_value\nLOCALDEC,2\nBASECURR,GBP\n"
                              "[ceregs.m]\nreg_code,description,type,normal_reg\nR1,Sales register,N,\n");
        }));
    }
    std::string run_log() const
    {
        std::ifstream in(company_ + "/log/run.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void choose(const char *key, const char *answer, const char *logged)
    {
        ASSERT_NO_FATAL_FAILURE(seed());
        const std::string out = dir_ + "/answer.txt";
        ASSERT_NO_FATAL_FAILURE(start_program("prepay_tmuxprog", out + " " + company_, 100));
        ASSERT_TRUE(shows("no protocol number in VAT register R1")) << pane();
        EXPECT_TRUE(shows("F9 continue without a protocol number")) << pane();
        run(tmux(std::string("send-keys -t scr ") + key));
        EXPECT_EQ(first_line(out), answer);
        EXPECT_NE(run_log().find(logged), std::string::npos) << run_log();
    }
};

TEST_F(PrepayTmux, F9WritesTheRowWithoutANumber)
{
    choose("F9", "written 1 rows 1", "written without a protocol number");
}

TEST_F(PrepayTmux, F8SkipsTheRow) { choose("F8", "written 0 rows 0", "the row was skipped"); }

}  // namespace

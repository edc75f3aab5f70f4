// A system key's in-use lock at a real terminal: while the operator reads who
// holds the key, the row is free, so the holder can let it go and a retry
// takes it.
#include <filesystem>
#include <fstream>
#include <string>

#include "ddict.h"
#include "tmux_session.h"

namespace {

using tmuxs::run;
using tmuxs::Tmux;

// Sets PLPAYLOCK in the company through the dictionary's seed format, as
// another program holding or releasing the key would.
void set_lock(const std::string &company, const std::string &value)
{
    const std::string file = company + "/lock.seed";
    std::ofstream(file) << "[sysdir.m]\nkey_name,key_value\n\"PLPAYLOCK\",\"" << value << "\"\n";
    char err[256] = "";
    ASSERT_EQ(dd_seed_company(company.c_str(), file.c_str(), nullptr, err, sizeof err), 0) << err;
}

TEST_F(Tmux, InUseLockNamesItsHolderAndARetryTakesItOnceFree)
{
    const std::string company = dir_ + "/company";
    char err[256] = "";
    ASSERT_EQ(dd_create_company(dir_.c_str(), company.c_str(), err, sizeof err), 0) << err;
    ASSERT_NO_FATAL_FAILURE(set_lock(company, "someone  tty9"));

    std::string out = dir_ + "/answers.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("counters_tmuxprog", out + " " + company, 100));
    ASSERT_TRUE(shows("System key PLPAYLOCK is held by someone (tty9)")) << pane();

    // The holder lets go while the question is on the screen: nothing of the
    // operator's process stands in its way.
    ASSERT_NO_FATAL_FAILURE(set_lock(company, ""));
    run(tmux("send-keys -t scr F9"));
    const std::string answer = first_line(out);
    EXPECT_EQ(answer.rfind("claim 1 ", 0), 0u) << answer;
    EXPECT_EQ(answer.find("someone"), std::string::npos) << answer;
}

} // namespace

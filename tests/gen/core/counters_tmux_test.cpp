// A system key's in-use lock at a real terminal: while the operator reads who
// holds the key, the row is free, so the holder can let it go and a retry
// takes it.
#include <filesystem>
#include <fstream>
#include <string>

#include "ddict.h"
#include "tmux_session.h"

namespace {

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

    ASSERT_NO_FATAL_FAILURE(
        start_answering("counters_tmuxprog", "System key PLPAYLOCK is held by someone (tty9)", " " + company, 100));

    // The holder lets go while the question is on the screen: nothing of the
    // operator's process stands in its way.
    ASSERT_NO_FATAL_FAILURE(set_lock(company, ""));
    keys("F9");
    const std::string said = answer();
    EXPECT_EQ(said.rfind("claim 1 ", 0), 0u) << said;
    EXPECT_EQ(said.find("someone"), std::string::npos) << said;
}

} // namespace

// A resource-ledger code's deletion check at a real terminal: the use found
// stays on the screen until the operator has read it, and the code is kept.
#include <fstream>
#include <string>

#include "ddict.h"
#include "tmux_session.h"

namespace {

using tmuxs::Tmux;

void seed(const std::string &company, const std::string &rows)
{
    const std::string file = company + "/rl.seed";
    std::ofstream(file) << rows;
    char err[256] = "";
    ASSERT_EQ(dd_seed_company(company.c_str(), file.c_str(), nullptr, err, sizeof err), 0) << err;
}

TEST_F(Tmux, AUseInTheIntegrationDetailsIsShownUntilReadAndTheCodeKept)
{
    const std::string company = dir_ + "/company";
    char err[256] = "";
    ASSERT_EQ(dd_create_company(dir_.c_str(), company.c_str(), err, sizeof err), 0) << err;
    ASSERT_NO_FATAL_FAILURE(seed(company, "[sysdir.m]\nkey_name,key_value\n\"RLCHECKDEL\",\"YES\"\n"
                                          "[rlig.m]\ngroup_code,level_1,level_2\nG7,1,2\n"
                                          "[rlid.m]\nrlidkey_string,nl_code\n\"G7  2FITTER\",4000\n"));

    const std::string out = dir_ + "/answer.txt";
    ASSERT_NO_FATAL_FAILURE(start_program("rlcheck_tmuxprog", out + " " + company + " FITTER 2", 100));
    ASSERT_TRUE(shows("The code is used in the integration details (key G7)")) << pane();
    EXPECT_FALSE(std::ifstream(out).good()) << "answered before the operator read the message";
    keys("Enter");
    EXPECT_EQ(first_line(out), "deletable 0");
}

} // namespace

// The analysis codes of a document's lines edited at a real terminal: a
// wrong code is refused on F9 and input stays on it; once put right, F9
// keeps the codes.
#include <cstdio>
#include <fstream>
#include <string>

#include "ddict.h"
#include "tmux_session.h"

namespace {

using tmuxs::Tmux;

TEST_F(Tmux, AnalysisCodesEditedRefusedAndKept)
{
    const std::string company = dir_ + "/company";
    char err[256] = "";
    ASSERT_EQ(dd_create_company(dir_.c_str(), company.c_str(), err, sizeof err), 0) << err;
    const std::string seed = company + "/analysis.seed";
    std::ofstream(seed) << "[cenatype.m]\nnarrative_type,validate\n011,Y\n012,Y\n013,Y\n"
                           "[cenacode.m]\nnarrative_type,narrative_code,description\n011,NORTH,North\n"
                           "012,RETAIL,Retail\n013,PROMO,Promotion\n";
    ASSERT_EQ(dd_seed_company(company.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;

    ASSERT_NO_FATAL_FAILURE(start_answering("analysis_tmuxprog", "Analysis codes", " " + company, 100));
    keys("north Enter wrong Enter F9");
    ASSERT_TRUE(shows("Sales analysis code 2 WRONG is not on file")) << pane();
    keys("Enter");
    keys("BSpace BSpace BSpace BSpace BSpace retail Enter F9");
    EXPECT_EQ(answer(), "accepted 1 line1 NORTH/RETAIL/ line2 none") << pane();
}

}  // namespace

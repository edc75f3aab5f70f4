// The reversal menu at a real terminal: the second option creates the
// reversing journal and posts it, taking the journal's balances back.
#include <cstdio>
#include <fstream>
#include <string>

#include "ddict.h"
#include "tmux_session.h"

namespace {

using tmuxs::run;
using tmuxs::Tmux;

// The screen is driven from here, but the result comes from a file. The started program posts
// TM00000001, opens the menu and writes one line once the menu has returned.
TEST_F(Tmux, ReversalMenuCreatesAndPostsTheReversingJournal)
{
    const std::string company = dir_ + "/company";
    char err[256] = "";
    ASSERT_EQ(dd_create_company(dir_.c_str(), company.c_str(), err, sizeof err), 0) << err;
    const std::string seed = company + "/journal.seed";
    // Codes as the ledger keeps them: blank-padded to their sixteen characters.
    std::string masters = "\n[nlmast.m]\npost_code,post_type\n", accounts = "\n[nlacc.m]\naccount,name\n";
    for (const char *code : {"1000", "1000-100", "2000", "2000-100", "9999", "9999-999"}) {
        // The quotes and sixteen characters need 19 bytes with the terminator, so 32 leaves room;
        // "1000" becomes four digits and twelve blanks.
        char padded[32];
        std::snprintf(padded, sizeof padded, "\"%-16.16s\"", code);
        masters += std::string(padded) + ",Y\n";
        accounts += std::string(padded) + ",a\n";
    }
    // The stream is a temporary that closes at the end of this statement, so the whole seed is on
    // disk before dd_seed_company reads it.
    std::ofstream(seed) << "[sysdir.m]\nkey_name,key_value\n"
                           "NLBASECURR,GBP\nNLCURRTYPE,01\nNLCODESTR,4-3\nLOCALDEC,2\nNLPERIOD,05\nNLYEAR,26\n"
                           "NLLASTJRN,000000100\nNLSEQJRN,YES\nNLSEQUENCE,0000000099\nNLSEQGROUP,0000000500\n"
                           "NLROUNDTOL,0.01\nNLROUNDACC,9999-999\n"
                           "\n[cencur.m]\nfirst_currency,rate_year,second_currency,currency_type,description,"
                           "currconv,type_description,frequency,decimals\n,,GBP,,Pound sterling,,,,2\n"
                           ",,,01,,,Period rates,P,0\n"
                        << masters << accounts;
    ASSERT_EQ(dd_seed_company(company.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;

    const std::string out = dir_ + "/answers.txt";
    // The order matters: the program takes the answer file first and the company second.
    ASSERT_NO_FATAL_FAILURE(start_program("reversal_tmuxprog", out + " " + company, 100));
    ASSERT_TRUE(shows("Create the reversing journal")) << pane() << run("tail -5 " + company + "/log/run.log");
    keys("Down");
    ASSERT_TRUE(shows("Create and post it at once")) << pane();
    keys("F9");
    ASSERT_TRUE(shows("it reverses journal TM00000001")) << pane();
    keys("Enter");
    // The posting puts 6.50 on 1000-100 and the reversal takes it off, leaving 0.00. A master that
    // could not be read would give -1.00, so a failed read cannot pass for a zero balance.
    EXPECT_EQ(first_line(out), "status R times 1 balance 0.00");
}

}  // namespace

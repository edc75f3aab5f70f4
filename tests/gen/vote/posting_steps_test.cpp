// The vote ledger's own steps of its posting, on both backends: a ledger
// line rebased into the nominal base currency, the rounding account of a
// line's cost centre, the inter-company pair of a rounding account and the
// file split by company from its first line's company.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "defs.h"
#include "fieldtext.h"
#include "file_text.h"
#include "korprint.h"
#include "runstate.h"
#include "scopes.h"
#include "tables.h"
#include "vlpoststeps.h"
#include "vote_company.h"

namespace {

using namespace vote_test;

class PostingSteps : public VoteCompany {
protected:
    void SetUp() override
    {
        VoteCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nNLCCSTR,4\nNLACSTR,3\n"
                          "[nlcost.m]\ncost_centre,name,rounding_account\n4000,Votes,4000-999\n5000,Other,\n"
                          "[nlintco.m]\nfirst_company,second_company,first_account,second_account\n"
                          "5000,4000,5000-900,4000-900\n"
                          // Period rates of year 26 for period 01: one
                          // divided by, one multiplied by.
                          "[cencur.m]\nfirst_currency,rate_year,second_currency,currency_type,description,currconv,"
                          "type_description,frequency,decimals\n"
                          ",,CHF,,Swiss franc,,,,2\nGBP,26,EUR,01,Euro,/,Period rates,P,2\n"
                          "GBP,26,CHF,01,Swiss franc,*,Period rates,P,2\n"
                          "[cerate.m]\nrate_key,rate\n\"GBP26EUR01        01\",1.25\n\"GBP26CHF01        01\",0.9\n");
        for (const char *code : {"4000-900", "4000-999", "5000-900", "6000-100"}) put_master(code);
        ResetRunState();
        gettime();   // the system date a run starts with: the rate is asked at it
    }

    // The posting routine's surroundings: its messages and the system print
    // form its warnings go to.
    struct InTheRoutine {
        AppContextScope context{"nl", "posting_routine"};
        InTheRoutine()
        {
            sysopen();
            useprint("sys_form", 0);
        }
        ~InTheRoutine()
        {
            endprint("sys_form");
            sysclose();
        }
    };

    static NltranRec row_in(const char *currency)
    {
        NltranRec row;
        std::memset(&row, ' ', sizeof row);
        fieldtext::fill(row.currency_code, currency);
        fieldtext::fill(row.currency_type, "01");
        row.exchange_rate = 2.5;   // what the file said
        row.rate_operator[0] = '/';
        return row;
    }
};

TEST_P(PostingSteps, ALedgerLineIsRebasedIntoTheNominalBaseCurrency)
{
    // Pounds are the nominal base currency. 100.00 of the line's currency;
    // the file's base amount 77.00 at 2.5 "/".
    struct Case {
        const char *currency, *company_base;
        double base, rate;
        char op;
        const char *warning;   // "" none
    } cases[] = {
        {"GBP", "EUR", 100.0, 1.0, '*', ""},   // the nominal base currency itself
        {"EUR", "GBP", 77.0, 2.5, '/', ""},    // the company keeps pounds too: as the file said
        {"USD", "EUR", 100.0, 1.0, '*', "No exchange rate for year 26, currency USD, type 01"},   // at 1
        // A company keeping another base: the period's rate of the line's
        // currency, 100 / 1.25 and 100 x 0.9.
        {"EUR", "EUR", 80.0, 1.25, '/', ""},
        {"CHF", "EUR", 90.0, 0.9, '*', ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.currency) + " in a company of " + c.company_base);
        NltranRec row = row_in(c.currency);
        double base = 77.0;
        const size_t logged = testco::system_log().size();
        {
            InTheRoutine routine;
            VlRebaseLedgerAmount(&row, "GBP", c.company_base, 100.0, &base, "01", "26");
        }
        EXPECT_DOUBLE_EQ(base, c.base);
        EXPECT_DOUBLE_EQ(row.exchange_rate, c.rate);
        EXPECT_EQ(row.rate_operator[0], c.op);
        const std::string printed = testco::system_log().substr(logged);
        if (*c.warning) EXPECT_NE(printed.find(c.warning), std::string::npos) << printed;
        else EXPECT_EQ(printed.find("No exchange rate"), std::string::npos) << printed;
    }
}

TEST_P(PostingSteps, TheRoundingAccountIsTheCostCentresOrTheDefault)
{
    const int costs = dbi_open(path(TABLE_NLCOST).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    ASSERT_GE(costs, 0);
    struct Case {
        const char *line, *account;
    } cases[] = {
        {"4000-100        REF1", "4000-999"},   // its cost centre's rounding account
        {"5000-100", "9999-999"},               // a cost centre without one
        {"7000-100", "9999-999"},               // a cost centre not on file
        {"4000", "4000-999"},                   // a code without a '-' is all cost centre
    };
    for (const Case &c : cases) EXPECT_STREQ(VlRoundingAccount(c.line, costs, "9999-999"), c.account) << c.line;
    dbi_close(costs, 0);
    EXPECT_STREQ(VlRoundingAccount("4000-100", -1, "9999-999"), "9999-999") << "no cost-centre table";
}

TEST_P(PostingSteps, ARoundingAccountOutsideTheHomeCompanyTakesItsPair)
{
    struct Case {
        const char *account, *home;
        int multi, result;
        const char *first, *second;
    } cases[] = {
        {"5000-999", "4000", 0, -1, "", ""},                 // one company: nothing to pair
        {"4000-999", "4000", 1, -1, "", ""},                 // the home company's own account
        {"5000-999", "4000", 1, -1, "4000-900", "5000-900"},   // kept the other way round: home's account first
        {"6000-100", "4000", 1, 0, "", ""},                  // no accounts link 4000 and 6000
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.account) + " from " + c.home);
        NlintcoRec pair;
        std::memset(&pair, 'x', sizeof pair);
        EXPECT_EQ(VlIntercoRoundingPair(&pair, c.account, NlIntercoHandles{}, c.home, c.multi), c.result);
        EXPECT_EQ(fieldtext::trimmed(pair.first_account, 16), c.first);
        EXPECT_EQ(fieldtext::trimmed(pair.second_account, 16), c.second);
    }
}

TEST_P(PostingSteps, TheFileIsSplitByCompanyFromItsFirstLinesCompany)
{
    const std::string name = root_.path() + "/split.t", out_name = root_.path() + "/split.e";
    auto split = [&](const std::vector<std::pair<const char *, double>> &lines, char *error, char *home) {
        {
            std::ofstream file(name);
            for (const auto &[vote, amount] : lines) file << VlDetailLine(vote_line(vote, amount, "CB", "05"));
        }
        InTheRoutine routine;
        FILE *in = std::fopen(name.c_str(), "r");
        FILE *out = std::fopen(out_name.c_str(), "w");
        const int result = VlIntercoSplitFile(in, out, error, NlIntercoHandles{}, home);
        std::fclose(in);
        std::fclose(out);
        return result;
    };
    char error[256] = "", home[17] = "x";
    ASSERT_EQ(split({{"4000-100", 30}, {"5000-100", -30}}, error, home), -1) << error;
    EXPECT_STREQ(home, "4000");
    // The 5000 line is balanced in both companies: 4000's account takes its
    // amount, 5000's the opposite.
    std::vector<std::pair<std::string, double>> written;
    std::ifstream expanded(out_name);
    for (std::string line; std::getline(expanded, line);)
        written.push_back({fieldtext::trimmed(line.substr(0, 16).c_str()), std::atof(line.substr(54, 20).c_str())});
    EXPECT_EQ(written, (std::vector<std::pair<std::string, double>>{
                           {"4000-100", 30}, {"5000-100", -30}, {"4000-900", -30}, {"5000-900", 30}}));

    ASSERT_EQ(split({{"5000-100", 30}, {"6000-100", -30}}, error, home), 0);
    EXPECT_STREQ(home, "5000");
    EXPECT_STREQ(error, "The vote postings cannot be split by company: no inter-company accounts link company 5000 "
                        "with company 6000");
}

ORDFEED_ON_BOTH_BACKENDS(PostingSteps);

}  // namespace

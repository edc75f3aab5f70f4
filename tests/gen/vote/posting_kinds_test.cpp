// The vote ledger's own posting kinds on both backends: a prior period of
// this year ('P') and last year ('L') post balances only in the vote
// ledger's run, and keep their rows in the prior-period table ('L' rows
// there only).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "runstate.h"
#include "tables.h"
#include "vltransfer.h"
#include "vote_company.h"
#include "vote_services.h"

namespace {

using namespace vote_test;

class VotePostingKinds : public VoteCompany {
protected:
    static std::string prior_path() { return std::string(FilePrefix(TABLE_NLTRAN)) + "nlprat"; }

    // A balanced file of one kind: vote 4000-100 takes amount, 5000-100 the
    // other side, both in period 03 while NLPERIOD is 05.
    int post(char kind, double amount)
    {
        VlTransferHeader header;
        header.reference = "KINDS";
        header.date = "10/03/26";
        header.text = "kinds";
        header.kind = kind;
        header.journal = 'N';
        std::string text = VlHeaderLine(header);
        for (auto [vote, value] : {std::pair<const char *, double>{"4000-100", amount}, {"5000-100", -amount}}) {
            text += VlDetailLine(vote_line(vote, value, "NJ", "03"));
        }
        const std::string name = root_.path() + "/kinds.t";
        std::ofstream(name) << text;
        char journal[11] = "";
        char source[4] = "V";
        return VlPostingRoutine(name.c_str(), journal, source);
    }

    static void put_balance_sheet(const char *code)
    {
        NlmastRec m = master(code);
        m.flag_1[0] = 'B';
        testco::put_row(path(TABLE_NLMAST), &m, sizeof m, m.post_code);
    }
};

TEST_P(VotePostingKinds, PriorPeriodPostsTheYearAndBringsItForwardInBothTables)
{
    ASSERT_EQ(post('P', 30), 0) << testco::system_log();
    for (const char *code : {"4000", "4000-100"}) {
        const NlmastRec m = master(code);
        EXPECT_DOUBLE_EQ(m.movement_2, 30) << code;
        EXPECT_DOUBLE_EQ(m.current_balance, 30) << code;
        EXPECT_DOUBLE_EQ(m.open_per_bal, 30) << code;
        EXPECT_DOUBLE_EQ(m.opening_year_bal, 0) << code;
        EXPECT_DOUBLE_EQ(m.last_move_2, 0) << code;
    }
    EXPECT_DOUBLE_EQ(master("5000-100").movement_2, -30);
    EXPECT_EQ(transactions().size(), 2u);
    const auto prior = testco::stored_rows<NlprAtRec>(prior_path());
    ASSERT_EQ(prior.size(), 2u);
    for (const NlprAtRec &r : prior) EXPECT_EQ(std::string(r.tran_period, 2), "03");
    EXPECT_EQ(key("NLYDETBAL"), "NO");
}

TEST_P(VotePostingKinds, LastYearPostsItsPeriodAndOpensBalanceSheetAccountsOnly)
{
    put_balance_sheet("4000");
    put_balance_sheet("4000-100");
    ASSERT_EQ(post('L', 40), 0) << testco::system_log();
    for (const char *code : {"4000", "4000-100"}) {
        const NlmastRec m = master(code);
        EXPECT_DOUBLE_EQ(m.last_move_2, 40) << code;
        EXPECT_DOUBLE_EQ(m.current_balance, 40) << code;
        EXPECT_DOUBLE_EQ(m.opening_year_bal, 40) << code;
        EXPECT_DOUBLE_EQ(m.open_per_bal, 40) << code;
        EXPECT_DOUBLE_EQ(m.movement_2, 0) << code;
    }
    // Not a balance-sheet account: last year's period alone.
    const NlmastRec income = master("5000-100");
    EXPECT_DOUBLE_EQ(income.last_move_2, -40);
    EXPECT_DOUBLE_EQ(income.current_balance, 0);
    EXPECT_DOUBLE_EQ(income.opening_year_bal, 0);
    EXPECT_DOUBLE_EQ(income.open_per_bal, 0);
    EXPECT_TRUE(transactions().empty()) << "a last-year posting is kept in the prior-period table only";
    EXPECT_EQ(testco::stored_rows<NlprAtRec>(prior_path()).size(), 2u);
    EXPECT_EQ(key("NLYDETBAL"), "NO");
}

ORDFEED_ON_BOTH_BACKENDS(VotePostingKinds);

}  // namespace

// The vote ledger's rounding and inter-company lines on both backends: the
// tolerance, a difference that rounds away, the rounding account inside and
// outside the batch's company, the lines of a journal never expanded, and the
// inter-company pages of the caller's journal removed after a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "../nominal/journal_company.h"
#include "fieldtext.h"
#include "filelock.h"
#include "nljrnread.h"
#include "row_holder.h"
#include "runstate.h"
#include "tables.h"
#include "vlinterco.h"
#include "vltransfer.h"
#include "vote_company.h"
#include "vote_services.h"

namespace {

using namespace vote_test;

// One detail line of a posting file. The ledger code decides its treatment under NLMULTI: "CB"
// lines go through the company splitter, "NJ" lines do not.
struct Line {
    const char *vote;
    double amount;
    const char *ledger;
};

class VoteRounding : public VoteCompany {
protected:
    void SetUp() override
    {
        VoteCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // None of these cost centres names a rounding account, so a difference falls to the
        // default vote 9999-999 until a test seeds one.
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nNLCCSTR,4\nNLACSTR,3\n"
                          "[nlcost.m]\ncost_centre,name\n4000,Votes\n5000,Other\n9999,Rounding\n"
                          "[nlacc.m]\naccount,name\n100,Vote\n200,Vote\n900,Inter-company\n999,Rounding\n");
        put_master("4000-999");
        put_master("5000-900");
        put_master("4000-900");
        // The reset comes after the keys and masters are stored, so the next posting starts from
        // them and not from state read earlier.
        ResetRunState();
    }

    // Writes a header and one detail line per entry, all in period 05, to a transfer file and runs
    // the posting routine on it. The tests expect 0 when the file posts and -1 when it is refused.
    // An empty journal means the posting belongs to no journal.
    int post(const std::vector<Line> &lines, const char *journal = "")
    {
        VlTransferHeader header;
        header.reference = "ROUND";
        header.date = "10/03/26";
        header.text = "rounding";
        header.journal = 'N';
        std::string text = VlHeaderLine(header);
        for (const Line &l : lines) text += VlDetailLine(vote_line(l.vote, l.amount, l.ledger, "05"));
        const std::string name = root_.path() + "/round.t";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the posting routine opens it.
        std::ofstream(name) << text;
        // The routine is given a writable buffer, not the caller's literal; ten characters and the
        // terminator fit, and a longer number would be cut.
        char number[11];
        std::snprintf(number, sizeof number, "%s", journal);
        char source[4] = "V";
        return VlPostingRoutine(name.c_str(), number, source);
    }

    // Sorted by code, then amount, so the expected rows don't depend on the order in which the
    // posting stored them.
    static std::vector<std::pair<std::string, double>> posted()
    {
        std::vector<std::pair<std::string, double>> out;
        for (const Tran &t : transactions()) out.push_back({t.code, t.base});
        std::sort(out.begin(), out.end());
        return out;
    }

    static void multi() { testco::set_key("NLMULTI", "YES"); ResetRunState(); }
};

// The difference is the sum of the two lines. 50 - 49.99 leaves 0.01, which the rounding vote
// takes as -0.01; 50 - 49.996 leaves 0.004, which is 0.00 to the cent, so no third row is written;
// 50 - 49.9 leaves 0.10, above the tolerance.
TEST_P(VoteRounding, ADifferenceBeyondTheToleranceFailsAndOneWithinItGoesToTheRoundingVote)
{
    struct Case {
        const char *tolerance;
        double second;
        bool posts;
        std::vector<std::pair<std::string, double>> rows;
    } cases[] = {
        {"", -49.99, false, {}},   // no tolerance: any difference fails
        {"0.01", -49.99, true, {{"4000-100", 50}, {"5000-100", -49.99}, {"9999-999", -0.01}}},
        {"0.01", -49.996, true, {{"4000-100", 50}, {"5000-100", -49.996}}},   // 0.004 rounds to nothing
        {"0.01", -49.9, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("tolerance '") + c.tolerance + "' second " + std::to_string(c.second));
        // Cases share one company, so rows posted by an earlier case would otherwise show up in
        // posted().
        testco::clear_table(path(TABLE_NLTRAN));
        testco::set_key("NLROUNDTOL", c.tolerance);
        ResetRunState();
        const long from = log_size();
        EXPECT_EQ(post({{"4000-100", 50, "CB"}, {"5000-100", c.second, "CB"}}), c.posts ? 0 : -1);
        EXPECT_EQ(posted(), c.rows) << log_since(from);
        if (!c.posts) {
            EXPECT_NE(testco::system_log().find("out of balance"), std::string::npos) << testco::system_log();
        }
    }
}

// Both lines belong to company 4000 and so does its rounding account, so the -0.01 needs no
// inter-company pair and goes to 4000-999 instead of the default vote. The test sets no tolerance
// itself: one that lets 0.01 through must already be in force.
TEST_P(VoteRounding, UnderNlmultiTheRoundingVoteOfTheBatchsCompanyTakesOneLine)
{
    multi();
    testco::seed_rows("[nlcost.m]\ncost_centre,name,rounding_account\n4000,Votes,4000-999\n");
    ResetRunState();
    ASSERT_EQ(post({{"4000-100", 50, "CB"}, {"4000-200", -49.99, "CB"}}), 0) << testco::system_log();
    EXPECT_EQ(posted(), (std::vector<std::pair<std::string, double>>{
                            {"4000-100", 50}, {"4000-200", -49.99}, {"4000-999", -0.01}}));
}

TEST_P(VoteRounding, ARoundingVoteOfAnotherCompanyTakesItsPairOrFailsNamingIt)
{
    multi();
    testco::seed_rows("[nlcost.m]\ncost_centre,name,rounding_account\n4000,Votes,5000-999\n");
    // The rounding vote has a master, so the missing link between the companies is what makes the
    // first posting fail.
    put_master("5000-999");
    ResetRunState();
    EXPECT_EQ(post({{"4000-100", 50, "CB"}, {"4000-200", -49.99, "CB"}}), -1);
    EXPECT_TRUE(posted().empty());
    EXPECT_NE(testco::system_log().find("The vote ledger rounding cannot be posted: no inter-company accounts link company 4000"),
              std::string::npos)
        << testco::system_log();

    testco::seed_rows("[nlintco.m]\nfirst_company,second_company,first_account,second_account\n"
                      "4000,5000,4000-900,5000-900\n");
    ResetRunState();
    ASSERT_EQ(post({{"4000-100", 50, "CB"}, {"4000-200", -49.99, "CB"}}), 0) << testco::system_log();
    // With the pair on file each company balances by itself: 50 - 49.99 - 0.01 is nil in 4000, and
    // 0.01 - 0.01 is nil in 5000.
    EXPECT_EQ(posted(), (std::vector<std::pair<std::string, double>>{{"4000-100", 50},
                                                                      {"4000-200", -49.99},
                                                                      {"4000-900", -0.01},
                                                                      {"5000-900", 0.01},
                                                                      {"5000-999", -0.01}}));
}

TEST_P(VoteRounding, AJournalsLinesAreNeverExpandedIntoCompanies)
{
    multi();
    const long from = log_size();
    // Two companies without a pair: a cash-book file goes through the
    // splitter and fails; the same lines of a journal ("NJ") post as they are.
    EXPECT_EQ(post({{"4000-100", 30, "CB"}, {"5000-100", -30, "CB"}}), -1);
    EXPECT_TRUE(posted().empty()) << log_since(from);
    ASSERT_EQ(post({{"4000-100", 30, "NJ"}, {"5000-100", -30, "NJ"}}), 0) << testco::system_log();
    EXPECT_EQ(posted(), (std::vector<std::pair<std::string, double>>{{"4000-100", 30}, {"5000-100", -30}}));
}

// The journal J1: its own page, then two inter-company pages ("I").
void put_journal_with_interco_pages()
{
    journal_test::put_journal("J1", {{"4000-100", 10}, {"5000-100", -10}});
    // Page 0 is the journal's own, so the inter-company pages are numbered from 1.
    for (int number : {1, 2}) {
        NlJournalPage page;
        NlJournalClearPage(&page);
        NlJournalPageKey(page.head.journal_key, "J1", number);
        std::strcpy(page.head.hold_indicator, "I");
        ASSERT_TRUE(NljrnWrite(&page, 2));
    }
    FileCloseAllSlots();
}

// The hold indicator of each page in turn, which tells the journal's own page ("H") from the
// inter-company ones ("I").
std::vector<std::string> hold_letters(const char *number)
{
    std::vector<std::string> out;
    for (const NlJournalPage &p : journal_test::journal_pages(number)) out.push_back(p.head.hold_indicator);
    return out;
}

TEST_P(VoteRounding, AFailedPostingUnderNlmultiRemovesTheJournalsInterCompanyPages)
{
    put_journal_with_interco_pages();
    ASSERT_EQ(hold_letters("J1"), (std::vector<std::string>{"H", "I", "I"}));
    // Without NLMULTI a failure leaves the journal alone; so does a posting
    // that succeeds under it.
    EXPECT_EQ(post({{"4000-100", 50, "CB"}, {"5000-100", -40, "CB"}}, "J1"), -1);
    EXPECT_EQ(hold_letters("J1").size(), 3u);
    multi();
    ASSERT_EQ(post({{"4000-100", 50, "NJ"}, {"5000-100", -50, "NJ"}}, "J1"), 0) << testco::system_log();
    EXPECT_EQ(hold_letters("J1").size(), 3u);

    // The lines are 10 apart, so this fails with NLMULTI on; only the "I" pages go and the
    // journal's own page stays.
    EXPECT_EQ(post({{"4000-100", 50, "NJ"}, {"5000-100", -40, "NJ"}}, "J1"), -1);
    EXPECT_EQ(hold_letters("J1"), (std::vector<std::string>{"H"}));
    const long from = log_size();
    // True means that no inter-company pages remain, not that some were removed, so repeating the
    // call does no harm.
    EXPECT_TRUE(VlDeleteIntercompany("J1")) << "nothing left to remove " << log_since(from);
    EXPECT_TRUE(VlDeleteIntercompany("NOSUCH")) << "a journal not on file";
    EXPECT_TRUE(VlDeleteIntercompany("")) << "no journal";
}

TEST_P(VoteRounding, AHeldJournalIsWaitedForAndGivenUpOnOnceTheWaitRunsOut)
{
    put_journal_with_interco_pages();
    // The lock is taken on page 0 alone, and that is enough to keep pages 1 and 2 from being
    // removed.
    char key[16];
    NlJournalPageKey(key, "J1", 0);
    {
        // Held past the lock-wait limit: the wait is logged and given up;
        // nothing is removed.
        testco::RowHolder holder;
        ASSERT_TRUE(holder.hold(path(TABLE_NLJRN), key, (int)sizeof(NlJournalPage)));
        const int limit = FileLockSetWaitLimit(1);
        const long from = log_size();
        EXPECT_FALSE(VlDeleteIntercompany("J1"));
        // The earlier limit is put back before the second half, which needs a wait longer than the
        // holder keeps the row.
        FileLockSetWaitLimit(limit);
        holder.release();
        EXPECT_NE(log_since(from).find("inter-company pages of journal J1 left: the journal is held"),
                  std::string::npos)
            << log_since(from);
        EXPECT_EQ(hold_letters("J1").size(), 3u);
    }
    // Let go within the limit: the pages go once the journal is free.
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(path(TABLE_NLJRN), key, (int)sizeof(NlJournalPage), 1500));
    EXPECT_TRUE(VlDeleteIntercompany("J1"));
    holder.release();
    EXPECT_EQ(hold_letters("J1"), (std::vector<std::string>{"H"}));
}

// Cases written with TEST_P run only once the suite is instantiated, so this line has to stay with
// the fixture.
ORDFEED_ON_BOTH_BACKENDS(VoteRounding);

}  // namespace

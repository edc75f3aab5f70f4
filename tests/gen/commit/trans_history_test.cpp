// The project transaction history, headless with scripted keys on both
// backends: the chain of linked nominal transactions walked back to its start
// and forward through the project sequence numbers, its pages and their
// ends, the transaction listed alone when it has no link, and the resource
// fields of a resource-ledger transaction.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "spool_text.h"
#include "commit_company.h"
#include "cwin.h"
#include "korprint.h"
#include "prtrnhst.h"

namespace {

using fieldtext::printed;
using testco::seed_rows;
using testco::seed_value;

// Each test seeds linked transactions, runs the enquiry with keys prepared in advance and then
// searches the screen log for the fields and messages written. The order of events is checked by
// searching on from an earlier find.
class TransHistory : public CommitCompany {
protected:
    void SetUp() override
    {
        CommitCompany::SetUp();
        // A skip or a fatal failure in the base set-up returns from that function alone. Without
        // this check the key would be set in a company that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("LOCALDEC", "2");
    }
    static std::string sequence(int n) { return printed("S%09d", n); }
    // The project and the sequence vary; the group, code and period are fixed and must equal the
    // values that chain writes into its link rows, or the walk finds no starting link.
    static std::string key(const char *project, int n)
    {
        return printed("%-20.20s%-10.10s%-20.20s%-6.6s%-10.10s", project, "GRP", "LAB-01", "202603", sequence(n).c_str());
    }
    // count nominal transactions of project P1, each linked to the one before.
    static void chain(int count)
    {
        std::string trans = "[nltran.m]\ntran_year,posting_code,tran_period,transaction_group,sequence,transaction,"
                            "origin,base_amount,transaction_date,description\n";
        std::string links = "[nltranlk.m]\nkey_text,project_code,expense_group,expense_code,pr_period,"
                            "pr_sequence_number,prev_pr_sequence,project_status\n";
        for (int i = 1; i <= count; ++i) {
            trans += printed("26,1000,03,G1,%010d,REF%02d,PR,%d,01/03/26,Line %d\n", i, i, i, i);
            // This has to repeat the year, code, period, group and sequence of the nltran row
            // above, each padded to its key width, because the link reaches its transaction
            // through this text.
            const std::string tran_key = printed("%-2.2s%-16.16s%-2.2s%-10.10s%010d", "26", "1000", "03", "G1", i);
            // The first link names T00000001 as its predecessor. No link has that sequence, since
            // they all begin with S, and so the walk back ends there.
            links += seed_value(tran_key) + ",P1,GRP,LAB-01,202603," + sequence(i) + "," +
                     (i == 1 ? std::string("T00000001") : sequence(i - 1)) + ",OPEN\n";
        }
        seed_rows(trans + links);
    }
    // The keys are queued before the call because the enquiry reads them while it runs. Clearing
    // the log lets one test run the enquiry twice and see just the second run's output.
    static void run(const char *keys, const std::string &project_key)
    {
        scr_reset();
        scr_log_clear();
        scr_script_push(keys);
        PrTransHistoryEnquiry(project_key.c_str());
    }
    static bool logged(const std::string &text, int from = 0) { return scr_log_find(text.c_str(), from) >= 0; }
};

// Ten rows to a page make 23 links 10, 10 and 3. Two F6 reach page 3, the third brings the
// message, RETURN answers it and F1 leaves.
TEST_P(TransHistory, TwentyThreeLinksMakeThreePagesFromTheStartOfTheChain)
{
    chain(23);
    EXPECT_EQ(PrTransHistoryLinkCount(key("P1", 12).c_str()), 23) << "walked back to the first link, then on";
    run("F6,F6,F6,RETURN,F1", key("P1", 12));
    EXPECT_TRUE(logged("FIELD main.total_pages=    3"));
    EXPECT_TRUE(logged("FIELD main.trans_reference[1]=REF01")) << "page 1 starts at the chain's start";
    EXPECT_TRUE(logged("FIELD main.trans_reference[10]=REF10"));
    // REF23 is searched for from this position on, so that it is shown to stand on page 3, in row
    // 23 - 20 = 3.
    const int third = scr_log_find("FIELD main.page_number=    3", 0);
    ASSERT_GE(third, 0);
    EXPECT_TRUE(logged("FIELD main.trans_reference[3]=REF23", third));
    EXPECT_TRUE(logged("This is the last page", third)) << "F6 on the last page";
    EXPECT_TRUE(logged("FIELD main.period_year[1]=2603"));
    EXPECT_TRUE(logged("FIELD main.trans_amount[2]=2.00"));
}

// Twelve links fill one page and two rows of the next, so REF12 is row 2 of page 2. Each search
// starts at the previous find, which proves the order of the steps and not just that they
// occurred.
TEST_P(TransHistory, ThePreviousPageKeyStopsAtTheFirstAndF3GoesBack)
{
    chain(12);
    run("F7,RETURN,F6,F3,F1", key("P1", 5));
    const int first_page = scr_log_find("This is the first page", 0);
    ASSERT_GE(first_page, 0) << "F7 on page 1";
    const int second = scr_log_find("FIELD main.page_number=    2", first_page);
    ASSERT_GE(second, 0);
    EXPECT_TRUE(logged("FIELD main.trans_reference[2]=REF12", second));
    EXPECT_TRUE(logged("FIELD main.page_number=    1", second)) << "F3 back to page 1";
}

// The key differs from an existing link in its project alone. Matching on the sequence number by
// itself would answer 3.
TEST_P(TransHistory, ALinkOfAnotherProjectIsNotTheEnquiredOne)
{
    chain(3);
    EXPECT_EQ(PrTransHistoryLinkCount(key("P2", 2).c_str()), 0) << "sequence 2 belongs to P1";
}

// A link count of 0 still gives one page, filled from the project transaction itself: its third
// key is shown as the reference, its ref_name as the description.
TEST_P(TransHistory, ATransactionWithoutLinksListsItself)
{
    seed_rows("[prtr.m]\nprtrkey_string,prtrkey3_string,glcode,amount,trans_date,ref_name,source\n" +
              seed_value(key("P1", 99)) + ",DOC9,4000,12.5,02/03/26,Fitting,PR\n");
    EXPECT_EQ(PrTransHistoryLinkCount(key("P1", 99).c_str()), 0);
    run("F1", key("P1", 99));
    EXPECT_TRUE(logged("FIELD main.total_pages=    1"));
    EXPECT_TRUE(logged("FIELD main.trans_reference[1]=DOC9"));
    EXPECT_TRUE(logged("FIELD main.posting_code[1]=4000"));
    EXPECT_TRUE(logged("FIELD main.trans_amount[1]=12.50"));
    EXPECT_TRUE(logged("FIELD main.trans_description[1]=Fitting"));
}

// The unit HRS has one decimal, so 2.54 is shown as 2.5, while the rate keeps six decimals
// whatever the unit. The second row has a quantity too, but its source is ST and not RL.
TEST_P(TransHistory, AResourceTransactionShowsItsUnitsWithTheUnitsDecimals)
{
    seed_rows("[rlun.m]\nunit_code,decimals\nHRS,1\n"
              "[prtr.m]\nprtrkey_string,glcode,amount,source,resource_type,units,num_units,rate\n" +
              seed_value(key("P1", 50)) + ",4000,10,RL,FITTER,HRS,2.54,3.9375\n" + seed_value(key("P1", 51)) +
              ",4000,10,ST,,,5,0\n");
    run("F1", key("P1", 50));
    EXPECT_TRUE(logged("FIELD main.resource_no_units=2.5"));
    EXPECT_TRUE(logged("FIELD main.resource_rate=3.937500"));
    EXPECT_TRUE(logged("FIELD main.resource_unit=HRS"));
    run("F1", key("P1", 51));
    EXPECT_FALSE(logged("FIELD main.resource_no_units")) << "a stock transaction has no resource fields";
}

TEST_P(TransHistory, ThePrintHoldsTheHeaderAndEveryLinkedTransaction)
{
    chain(12);
    // The print is asked for from page 1, yet REF11 and REF12 belong to page 2, so the whole chain
    // has to be walked and not just the rows on the screen.
    run("F10,F1", key("P1", 3));
    const std::string text = testco::last_spool_titled("Project Transaction History");
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("P1"), std::string::npos) << text;
    for (const char *reference : {"REF01", "REF11", "REF12"})
        EXPECT_NE(text.find(reference), std::string::npos) << "every page's rows: " << reference;
    // Page 1 was already logged when the enquiry opened. Searching from the F10 key on finds just
    // the redisplay after the print.
    EXPECT_TRUE(logged("FIELD main.page_number=    1", scr_log_find("KEY F10", 0))) << "the page shown again";
}

ORDFEED_ON_BOTH_BACKENDS(TransHistory);

}  // namespace

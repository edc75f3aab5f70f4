// The manual apportionment while a cash batch is posted, on both backends,
// headless with scripted keys: the split is asked before the batch's
// transaction and posted as settled; Escape posts nothing; two payments of
// one invoice in a batch are each asked against what the first posted; a
// split that changed after it was asked is not posted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cwin.h"
#include "fieldtext.h"
#include "ledger_sources.h"
#include "numbered.h"
#include "plrecs.h"
#include "runstate.h"
#include "tables.h"
#include "vlledger.h"
#include "vlledgersrc.h"
#include "vlrecs.h"
#include "vote_company.h"

namespace {

using namespace vote_test;

class ManualBatch : public LedgerSources {
protected:
    void SetUp() override
    {
        LedgerSources::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        scr_reset();
        scr_log_clear();
        // An invoice of 60 and 40; a batch paying 50 of it (30 and 20 by the
        // system, each line only partly covered).
        put_invoice("IB1", "S1", "INV1", {{"1000-100", 60}, {"2000-100", 40}});
    }
    void TearDown() override
    {
        scr_reset();
        LedgerSources::TearDown();
    }

    void pay(const char *batch, std::vector<std::pair<const char *, double>> payments)
    {
        std::vector<std::string> keys;
        for (auto [reference, amount] : payments) {
            put_purchase_cash(cash_view(batch, "S1", reference, amount, {{"INV1", amount}}));
            keys.push_back(cash_key(batch, "S1", reference));
        }
        put_allocation_list(batch, keys);
    }

    static PlVlexRec extension()
    {
        PlVlexRec ext{};
        testco::row_exists(testco::table_path(TABLE_PLVLEX), cash_key("IB1", "S1", "INV1").c_str(), &ext,
                           sizeof ext);
        return ext;
    }
    static double posted_on_line(int line) { return numbered::number(extension(), &PlVlexRec::posted_0, line); }
};

TEST_P(ManualBatch, TheSplitSettledAtTheScreenIsPosted)
{
    struct Case {
        const char *batch, *keys;
        double first, second;
    } cases[] = {
        {"B1", "F9", 30, 20},                        // the system's split kept
        {"B2", "F4,=25,F8,=25,F1,F9", 25, 25},       // changed and kept
        {"B3", "F4,=25,F8,=25,F1,F1", 30, 20},       // changed and dropped
    };
    double first_total = 0, second_total = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        testco::clear_table(testco::table_path(TABLE_NLTRAN));
        testco::clear_table(testco::table_path(TABLE_PLVLEX));
        pay(c.batch, {{"PAY1", 50}});
        scr_script_push(c.keys);
        VlPostFromLedger("PP", c.batch, "05");
        EXPECT_EQ(scr_script_left(), 0) << "every key read";
        EXPECT_EQ(posted(), (Postings{{"4000-100", c.first}, {"4000-200", c.second}, {"8000-100", -50}}))
            << testco::system_log();
        EXPECT_DOUBLE_EQ(extension().posted_total, 50);
        EXPECT_DOUBLE_EQ(posted_on_line(0), c.first);
        EXPECT_DOUBLE_EQ(posted_on_line(1), c.second);
        first_total += c.first;
        second_total += c.second;
    }
    EXPECT_DOUBLE_EQ(master("4000-100").current_balance, first_total);
    EXPECT_DOUBLE_EQ(master("4000-200").current_balance, second_total);
    EXPECT_EQ(invoice_status("IB1", "S1", "INV1"), 'Y') << "still open";
}

TEST_P(ManualBatch, EscapeAtTheScreenPostsNothing)
{
    pay("B1", {{"PAY1", 50}});
    for (const char *keys : {"ESC", "F4,=25,ESC", "F4,=25,F8,=25,F1,ESC"}) {
        SCOPED_TRACE(keys);
        scr_script_push(keys);
        const long from = log_size();
        VlPostFromLedger("PP", "B1", "05");
        EXPECT_TRUE(transactions().empty());
        EXPECT_FALSE(testco::row_exists(testco::table_path(TABLE_PLVLEX), cash_key("IB1", "S1", "INV1").c_str(),
                                        nullptr, 0))
            << "no vote extension made";
        EXPECT_NE(log_since(from).find("stopped at the manual apportionment"), std::string::npos) << log_since(from);
    }
    // Unattended the system's split is posted without asking.
    scr_script_push("");
    VlPostFromLedger("PP", "B1", "05");
    EXPECT_EQ(posted(), (Postings{{"4000-100", 30}, {"4000-200", 20}, {"8000-100", -50}})) << testco::system_log();
}

// Two payments of 30 in one batch: the first split 18 and 12 is changed to
// 20 and 10; the second is asked against what the first posted (40 and 30
// left of 70 open): 30 x 40 / 70 = 17.14 and 30 x 30 / 70 = 12.86, kept.
TEST_P(ManualBatch, ALaterPaymentIsAskedAgainstWhatTheFirstPosted)
{
    pay("B1", {{"PAY1", 30}, {"PAY2", 30}});
    scr_script_push("F4,=20,F8,=10,F1,F9,F9");
    VlPostFromLedger("PP", "B1", "05");
    EXPECT_EQ(scr_script_left(), 0);
    EXPECT_EQ(posted(),
              (Postings{{"4000-100", 17.14}, {"4000-100", 20}, {"4000-200", 10}, {"4000-200", 12.86}, {"8000-100", -60}}))
        << testco::system_log();
    EXPECT_DOUBLE_EQ(extension().posted_total, 60);
    EXPECT_DOUBLE_EQ(posted_on_line(0), 37.14);
    EXPECT_DOUBLE_EQ(posted_on_line(1), 22.86);
}

TEST_P(ManualBatch, ASplitThatChangedAfterItWasAskedIsNotTaken)
{
    VlLedgerRun run;
    ASSERT_TRUE(VlOpenLedgerFiles(run, "PP", "05"));
    VlManualSplits manual;
    manual.splits.push_back({"KEY1", {30, 20}, {25, 25}});
    run.manual = &manual;
    std::vector<VlWorkRow> rows(2);
    rows[0].amount = 30;
    rows[1].amount = 20;
    EXPECT_TRUE(VlManualSplit(run, "KEY1", rows));
    EXPECT_EQ(+rows[0].amount, 25);
    EXPECT_EQ(+rows[1].amount, 25);
    EXPECT_FALSE(manual.stale);
    // The next place has no split asked; one offered otherwise is stale too.
    EXPECT_FALSE(VlManualSplit(run, "KEY1", rows));
    EXPECT_TRUE(manual.stale);
    manual.next = 0;
    manual.stale = false;
    rows[0].amount = 31;
    rows[1].amount = 19;
    EXPECT_FALSE(VlManualSplit(run, "KEY1", rows));
    EXPECT_TRUE(manual.stale);
    EXPECT_EQ(+rows[0].amount, 31) << "the rows as the system split them";
}

ORDFEED_ON_BOTH_BACKENDS(ManualBatch);

}  // namespace

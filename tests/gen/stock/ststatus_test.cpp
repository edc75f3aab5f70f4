// Stock status codes and held stock: the item's totals per code, the audit
// row of each change, the held quantity, the texts of layer browses, a kill
// in the middle of a change and two processes changing one total at once;
// on both backends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "child_process.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "filea.h"
#include "lock_sleeps.h"
#include "stock_company.h"
#include "stock_layers.h"
#include "stock_rows.h"
#include "ststatus.h"
#include "tables.h"

namespace {

// The item key is 22 characters and the layer key adds a six-digit layer number, 28 in all. kLayer
// is built from kItem, so the two definitions must keep this order.
const std::string kItem = stocklayers::stock_key("01", "WIDGET");
const std::string kLayer = kItem + "000001";

// Fixture for the status tests. Type 062 rows total an item's quantity per status code, type 063
// rows its held quantity per hold reason.
class StatusCodes : public StockCompany {
protected:
    void SetUp() override
    {
        StockCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be checked here before the settings block is touched.
        if (IsSkipped() || HasFatalFailure()) return;
        // The run's own settings say whole units, both as character and as number;
        // TotalsKeepTheItemsDecimals relies on this to show that the item's decimals win.
        StockSettingsBlock()->qty_decimals_char = '0';
        StockSettingsBlock()->qty_decimals = 0;
    }
    static double total(const char *type, const char *code) { return StStatusCodeTotal(kItem.c_str(), type, code); }
    // Looks for the row itself, so that a total that was removed can be told from one that is kept
    // at 0.
    static bool total_row(const char *type, const char *code)
    {
        char key[STSTCODE_M_KEY1_LEN + 1];
        return testco::row_exists(stockrows::path(TABLE_STSTCODE), StstcodeRecKey1(key, "01", "WIDGET", type, code));
    }
};

TEST_P(StatusCodes, ANewLayerThenAChangeOfCodeMovesItsQuantity)
{
    ASSERT_EQ(StStatusCodeUpdate(kItem.c_str(), 'n', 5, kLayer.c_str(), "L1", "X", "", nullptr, 0, 1, 0), 1);
    EXPECT_EQ(total("062", "X"), 5);
    EXPECT_EQ(stockrows::row_count(TABLE_STSTATAUD), 0) << "a new layer without the audit flag: no audit row";
    const StStatusOld before = {'n', "X", "", 5};
    // The old state takes 5 off X (5 - 5 = 0) and the new one adds 5 to Y.
    ASSERT_EQ(StStatusCodeChange(kItem.c_str(), 'n', 5, kLayer.c_str(), "L1", "Y", "", &before), 1);
    EXPECT_FALSE(total_row("062", "X")) << "the total that reaches 0 goes";
    EXPECT_EQ(total("062", "Y"), 5);
    EXPECT_EQ(stockrows::row_count(TABLE_STSTATAUD), 1);
    StstataudRec audit;
    char key[FILE_KEY_LEN + 1] = "";
    const int h = dbi_open(stockrows::path(TABLE_STSTATAUD).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    // The table holds exactly one row here, so the first row read is the one the change wrote.
    ASSERT_GE(dbi_read(h, DBI_READ_F, key, 1, 0, &audit, sizeof audit), 0);
    dbi_close(h, 0);
    // Only the leading 28 characters, the layer key, are compared.
    EXPECT_EQ(std::string(audit.audit_key, 28), kLayer);
    EXPECT_STREQ(audit.status_code, "Y");
    EXPECT_STREQ(audit.lotno, "L1");
    // The quantity of a layer changes under its code: the total follows.
    const StStatusOld issued = {'n', "Y", "", 5};
    // Same code, quantity 5 before and 2 now: the total moves by the difference, 5 - 3 = 2.
    ASSERT_EQ(StStatusCodeChange(kItem.c_str(), 'n', 2, kLayer.c_str(), "L1", "Y", "", &issued), 1);
    EXPECT_EQ(total("062", "Y"), 2);
    EXPECT_EQ(stockrows::row_count(TABLE_STSTATAUD), 1) << "the code did not change: no audit row";
}

TEST_P(StatusCodes, HeldStockCountsTowardsTheHeldQuantity)
{
    StockRec stock = stocklayers::stock_item("01", "WIDGET", 'Y');
    EXPECT_EQ(StStatusCodeQty(&stock), 0) << "nothing held";
    // The companion row is seeded by hand for the layer texts below; the held totals come from the
    // update calls.
    testco::seed_rows("[stquea.m]\nkey_text,stock_held_flag\n" + kLayer + ",y\n");
    ASSERT_EQ(StStatusCodeUpdate(kItem.c_str(), 'y', 3, kLayer.c_str(), "", "", "", nullptr, 0, 1, 1), 1);
    EXPECT_TRUE(total_row("063", "")) << "a blank reason: the 25-character key";
    EXPECT_EQ(total("063", ""), 3);
    EXPECT_EQ(stockrows::row_count(TABLE_STHELDAUD), 1) << "the audit flag asks for it";
    const std::string other = kItem + "000002";
    // A second reason gets its own total, and the held quantity adds up both: 3 + 4 = 7. With the
    // audit flag off, the held audit stays at one row.
    ASSERT_EQ(StStatusCodeUpdate(kItem.c_str(), 'y', 4, other.c_str(), "", "", "QC", nullptr, 0, 1, 0), 1);
    EXPECT_EQ(StStatusCodeQty(&stock), 7);
    // Asked straight after StStatusCodeQty, whose result it is expected to repeat.
    EXPECT_EQ(StStatusCodeLastQty(), 7);
    char text[12];
    StLayerHeldCodeText(text, kLayer.c_str());
    EXPECT_STREQ(text, "HELD");
    StLayerHeldFlagText(text, kLayer.c_str());
    EXPECT_STREQ(text, "y");
    StLayerHeldFlagText(text, (kItem + "000009").c_str());
    EXPECT_STREQ(text, "n") << "no companion row";
    // Released: the held total of the layer goes.
    const StStatusOld held = {'y', "", "", 3};
    // Going from held to not held takes off the 3 under the blank reason, leaving the 4 under QC,
    // and writes the second held audit row.
    ASSERT_EQ(StStatusCodeChange(kItem.c_str(), 'n', 3, kLayer.c_str(), "", "", "", &held), 1);
    EXPECT_FALSE(total_row("063", ""));
    EXPECT_EQ(StStatusCodeQty(&stock), 4);
    EXPECT_EQ(stockrows::row_count(TABLE_STHELDAUD), 2);
}

TEST_P(StatusCodes, TotalsKeepTheItemsDecimals)
{
    // The item carries two decimals while the settings block still says 0.
    testco::seed_rows("[stock.m]\nwarehouse,product,qty_decimals\n01,WIDGET,2\n");
    ASSERT_EQ(StStatusCodeUpdate(kItem.c_str(), 'n', 2.25, kLayer.c_str(), "", "X", "", nullptr, 0, 1, 0), 1);
    EXPECT_DOUBLE_EQ(total("062", "X"), 2.25) << "not rounded to whole units";
    const std::string other = kItem + "000002";
    ASSERT_EQ(StStatusCodeUpdate(kItem.c_str(), 'n', 0.5, other.c_str(), "", "X", "", nullptr, 0, 1, 0), 1);
    EXPECT_DOUBLE_EQ(total("062", "X"), 2.75);
}

// Killed with the totals moved and the audit row written, before they are
// kept: nothing of the change stays, and the change made again is whole.
TEST_P(StatusCodes, AKillInTheChangeLeavesTheTotalsAsTheyWere)
{
    ASSERT_EQ(StStatusCodeUpdate(kItem.c_str(), 'n', 5, kLayer.c_str(), "", "X", "", nullptr, 0, 1, 0), 1);
    const StStatusOld before = {'n', "X", "", 5};
    // One lambda serves the killed run and the repeat, so both make the identical change.
    auto change = [&] { return StStatusCodeChange(kItem.c_str(), 'n', 5, kLayer.c_str(), "", "Y", "", &before); };
    // Files and connection are closed first, so that the process to be killed shares neither with
    // this one.
    FileCloseAllSlots();
    dbi_disconnect();
    ASSERT_TRUE(testco::killed_at_hook("ORDFEED_TEST_KILL_IN_STATUS", [&] { change(); }));
    EXPECT_EQ(total("062", "X"), 5);
    EXPECT_FALSE(total_row("062", "Y"));
    EXPECT_EQ(stockrows::row_count(TABLE_STSTATAUD), 0);
    // The old state in before still holds, because X is back at 5.
    ASSERT_EQ(change(), 1);
    EXPECT_FALSE(total_row("062", "X"));
    EXPECT_EQ(total("062", "Y"), 5);
    EXPECT_EQ(stockrows::row_count(TABLE_STSTATAUD), 1);
}

TEST_P(StatusCodes, TwoProcessesAddingToOneTotalLoseNothing)
{
    FileCloseAllSlots();
    dbi_disconnect();
    constexpr int kEach = 10;
    std::vector<testco::LineWriter> writers;
    for (int p = 0; p < 2; ++p)
        writers.push_back(testco::spawn_line_writer([&](int fd) {
            testco::ShortLockWaits waits;  // retries spread over time, as a run has them
            for (int i = 0; i < kEach; ++i) {
                // Layer numbers run 100000 to 100009 in one process and 100100 to 100109 in the
                // other: six digits each, with no overlap, so only the total is contended.
                const std::string layer = kItem + std::to_string(100000 + p * 100 + i);
                if (!StStatusCodeUpdate(kItem.c_str(), 'n', 1, layer.c_str(), "", "X", "", nullptr, 0, 1, 1))
                    return 1;
                // Written only after the update succeeded, so the lines drained count the updates
                // that were booked.
                testco::write_text(fd, layer + "\n");
            }
            return 0;
        }));
    const std::vector<std::string> done = testco::drain_all(writers);
    EXPECT_EQ(done.size(), 2u * kEach);
    // Twenty updates of 1 each; an addition overwritten by the other process would leave less than
    // 20.
    EXPECT_EQ(total("062", "X"), 2 * kEach);
    EXPECT_EQ(stockrows::row_count(TABLE_STSTATAUD), 2 * kEach);
}

// TEST_P bodies run only once instantiated; this does it for each backend.
ORDFEED_ON_BOTH_BACKENDS(StatusCodes);

}  // namespace

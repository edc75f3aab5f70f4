// Lots: the round-up of sampling, the item's lot group, the copy of a lot to
// another item, the clean-up that keeps the lots layers use (all or nothing,
// even when killed), and the choose-lot screen; on both backends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "child_process.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "filea.h"
#include "stlot.h"
#include "stock_layers.h"
#include "stock_rows.h"
#include "tables.h"

namespace {

// Any remainder beyond the kept decimals rounds up: 2.341 becomes 2.35 and 0.4 becomes 1. A value
// that already fits, such as 2.340 or 5, must stay, and a carry may add a digit, as 99.995 becomes
// 100.00.
TEST(RoundUp, ByTheNextDigit)
{
    const struct {
        double value;
        int decimals;
        double result;
    } cases[] = {
        {2.341, 2, 2.35}, {2.340, 2, 2.34}, {99.995, 2, 100.00}, {0.01, 1, 0.1},
        {9.99, 1, 10.0},  {5, 0, 5},        {0.4, 0, 1},         {0, 2, 0},
    };
    for (const auto &c : cases) EXPECT_DOUBLE_EQ(StRoundUp(c.value, c.decimals), c.result) << c.value;
}

class Lots : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        stocklayers::use_settings('F');
        testco::set_key("STLOTGROUP", "A");
        // Warehouses 01 and 02 share a group and 03 has another, which gives the copy tests an
        // allowed and a refused target.
        testco::seed_rows("[stock.m]\nwarehouse,product,anal_a\n01,WIDGET,GRP1\n02,WIDGET,GRP1\n03,WIDGET,GRP2\n");
    }
    void TearDown() override
    {
        StLotWorkTable(0);
        BackendCompany::TearDown();
    }
    // Looks in the table itself, so a test does not depend on the lot functions it is checking.
    static bool lot(const char *warehouse, const char *product, const char *number)
    {
        char key[STLOT_M_KEY1_LEN + 1];
        return testco::row_exists(stockrows::path(TABLE_STLOT), StlotRecKey1(key, warehouse, product, number));
    }
    // Builds the item in memory with the group passed in. The seeded row is not read, so a caller
    // has to give the matching group.
    static StockRec item(const char *warehouse, const char *group)
    {
        StockRec stock = stocklayers::stock_item(warehouse, "WIDGET");
        fieldtext::copy(stock.anal_a, group);
        return stock;
    }
};

TEST_P(Lots, TheGroupOfAnItemAndAnInvalidSetting)
{
    char group[11];
    StockRec stock = item("01", "GRP1");
    EXPECT_EQ(StLotGroup(&stock, group), -1);
    EXPECT_STREQ(group, "GRP1");
    testco::set_key("STLOTGROUP", "G");
    // Settings are kept during a run, so the invalid value would not be noticed without this
    // reset.
    ResetRunState();
    EXPECT_EQ(StLotGroup(&stock, group), 0);
    scr_log_clear();
    EXPECT_EQ(StLotMaintain(&stock, "1", ""), 0);
    EXPECT_GE(scr_log_find("STLOTGROUP must start", 0), 0);
}

// The group is compared before anything is written: L1 of GRP1 reaches warehouse 02, while
// warehouse 03 in GRP2 gets a message and no row.
TEST_P(Lots, ALotIsCopiedOnlyWithinItsGroup)
{
    testco::seed_rows("[stlot.m]\nwarehouse,product,lot_number,product_group,description\n01,WIDGET,L1,GRP1,First\n");
    StockRec same = item("02", "GRP1");
    EXPECT_EQ(StLotTransfer(stocklayers::stock_key("01", "WIDGET").c_str(), &same, "L1"), -1);
    EXPECT_TRUE(lot("02", "WIDGET", "L1"));
    StockRec other = item("03", "GRP2");
    scr_log_clear();
    EXPECT_EQ(StLotTransfer(stocklayers::stock_key("01", "WIDGET").c_str(), &other, "L1"), 0);
    EXPECT_FALSE(lot("03", "WIDGET", "L1"));
    EXPECT_GE(scr_log_find("another product group", 0), 0);
}

// Works in two steps that must run in this order: the first collects the lots named by layers, the
// second refills the lot table from that collection. L3 is named by two layers but comes back
// once, so two rows remain.
TEST_P(Lots, TheCleanUpKeepsTheLotsLayersUse)
{
    testco::seed_rows("[stlot.m]\nwarehouse,product,lot_number\n01,WIDGET,L1\n01,WIDGET,L2\n01,WIDGET,L3\n");
    testco::seed_rows("[stque.m]\nwarehouse,product,sequence_number,lotno,total_quantity,quantity_free\n"
                      "01,WIDGET,000001,L1,5,5\n01,WIDGET,000002,L3,5,5\n01,WIDGET,000003,L3,5,0\n");
    const int layers = FileHandle(TABLE_STQUE, 3);
    ASSERT_EQ(StLotCollectUsed(layers), -1);
    ASSERT_EQ(StLotReloadUsed(), -1);
    EXPECT_TRUE(lot("01", "WIDGET", "L1"));
    EXPECT_FALSE(lot("01", "WIDGET", "L2")) << "no layer uses it";
    EXPECT_TRUE(lot("01", "WIDGET", "L3"));
    EXPECT_EQ(stockrows::row_count(TABLE_STLOT), 2);
}

// Killed with the table emptied and refilled, before it is kept: every lot
// is still there; the clean-up made again finishes.
TEST_P(Lots, AKillInTheCleanUpLosesNoLot)
{
    testco::seed_rows("[stlot.m]\nwarehouse,product,lot_number\n01,WIDGET,L1\n01,WIDGET,L2\n");
    testco::seed_rows("[stque.m]\nwarehouse,product,sequence_number,lotno,total_quantity,quantity_free\n"
                      "01,WIDGET,000001,L1,5,5\n");
    auto clean_up = [] {
        // Stops when collecting fails, because a refill from an incomplete collection would drop
        // lots still in use.
        if (StLotCollectUsed(FileHandle(TABLE_STQUE, 3)) != -1) return 0;
        return StLotReloadUsed();
    };
    FileCloseAllSlots();
    // Slots and connection are given up first, so the process that gets killed opens its own and
    // the checks here do not run on a connection it shared.
    dbi_disconnect();
    ASSERT_TRUE(testco::killed_at_hook("ORDFEED_TEST_KILL_IN_LOTS", [&] { clean_up(); }));
    EXPECT_EQ(stockrows::row_count(TABLE_STLOT), 2) << "the old lots, all of them";
    EXPECT_EQ(clean_up(), -1);
    EXPECT_EQ(stockrows::row_count(TABLE_STLOT), 1);
    EXPECT_TRUE(lot("01", "WIDGET", "L1"));
}

// Covers three ways out: a typed number accepted with F9, the next number by F6, and F1, which
// returns 0. The last number L0041 becomes L0042 and is stored back at once, so the same number is
// not offered twice.
TEST_P(Lots, TheChooseLotScreenTakesATypedOrTheNextNumber)
{
    const std::string key = stocklayers::stock_key("01", "WIDGET");
    char chosen[11] = "";
    scr_script_push("=LOT7,F9");
    ASSERT_EQ(StChooseLot(key.c_str(), "", chosen), -1);
    EXPECT_EQ(fieldtext::trimmed(chosen), "LOT7");
    testco::set_key("STFORMLOT", "L####");
    testco::set_key("STCHARLOT", "@#");
    testco::set_key("STLASTLOT", "L0041");
    scr_script_push("F6");
    ASSERT_EQ(StChooseLot(key.c_str(), "", chosen), -1) << "F6 returns the next number at once";
    EXPECT_EQ(fieldtext::trimmed(chosen), "L0042");
    EXPECT_EQ(fieldtext::trimmed(testco::key_value("STLASTLOT").c_str()), "L0042");
    // F9 on the blank field does not close the screen, so a second key is needed to end the call.
    scr_script_push("F9,F1");
    scr_log_clear();
    EXPECT_EQ(StChooseLot(key.c_str(), "", chosen), 0) << "a blank lot is refused, then abandoned";
    EXPECT_GE(scr_log_find("Enter a lot number", 0), 0);
}

// Runs the tests of this fixture on both database backends, which matters most for the kill test,
// as it relies on the backend undoing unfinished work.
ORDFEED_ON_BOTH_BACKENDS(Lots);

}  // namespace

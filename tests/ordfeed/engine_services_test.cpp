// Services the engine reaches on every order: commitment mode, the
// other-company transfer-cost check, the rebate tables, stock costs, open
// line counts and the goods-received default.
#include <gtest/gtest.h>

#include <cstring>

#include "engine_fixture.h"
#include "hiergen.h"
#include "pcpocreate.h"
#include "ponlcom.h"
#include "sorders.h"
#include "stkaudit.h"
#include "tables.h"

namespace {

class EngineServices : public engine::Company {};

struct ModeCase {
    const char *start;
    const char *nl_installed;
    int mode;
    int status_mode;
};

// PoCommitmentMode gives 0 unless NL_INSTAL is "YES". PoCommitmentStatusMode does not depend on
// it: NLCODE gives 4 with "NO" as well. PORDER is mode 6 for the first function and 0 for the
// second.
TEST_F(EngineServices, CommitmentModeNeedsTheNominalLedgerForEveryMode)
{
    const ModeCase cases[] = {
        {"NLCODE", "YES", 4, 4}, {"FINAL", "YES", 5, 5}, {"PORDER", "YES", 6, 0},
        {"PORDER", "NO", 0, 0},  {"NLCODE", "NO", 0, 4}, {"", "YES", 0, 0},
        {"OTHER", "YES", 0, 0},
    };
    for (const ModeCase &c : cases) {
        pofix::set_key("POCOMMST", c.start);
        pofix::set_key("NL_INSTAL", c.nl_installed);
        EXPECT_EQ(PoCommitmentMode(), c.mode) << c.start << "/" << c.nl_installed;
        EXPECT_EQ(PoCommitmentStatusMode(), c.status_mode) << c.start;
    }
    pofix::drop_key("POCOMMST");
    // A missing POCOMMST counts the same as an empty one.
    EXPECT_EQ(PoCommitmentMode(), 0);
    pofix::drop_key("NL_INSTAL");
}

TEST_F(EngineServices, StatusCrossingIsSymmetricAndFollowsTheThreshold)
{
    pofix::set_key("POCOMMST", "NLCODE");
    // Each change of POCOMMST in this test is followed by a reset, so that the crossing check
    // works from the new value and not from one kept earlier.
    ResetCommitmentModeCache();
    EXPECT_EQ(PoStatusCrossesCommitment('3', '4'), 1);
    EXPECT_EQ(PoStatusCrossesCommitment('4', '3'), 1);
    // Under NLCODE the threshold is status 4, so 3 to 4 crosses it in either direction, while 4 to
    // 5 lies wholly above it. FINAL moves the threshold to 5, and the same step then crosses.
    EXPECT_EQ(PoStatusCrossesCommitment('4', '5'), 0);
    pofix::set_key("POCOMMST", "FINAL");
    ResetCommitmentModeCache();
    EXPECT_EQ(PoStatusCrossesCommitment('4', '5'), 1);
    pofix::drop_key("POCOMMST");
    ResetCommitmentModeCache();
    // Without a commitment mode there is no threshold, so even the widest step crosses nothing.
    EXPECT_EQ(PoStatusCrossesCommitment('1', '9'), 0);
}

TEST_F(EngineServices, DateDifferenceIsSignedDays)
{
    // First date minus second, read as day/month/year: 5 March less 1 March is 4.
    EXPECT_EQ(PrDateDiff("05/03/24", "01/03/24"), 4);
    EXPECT_EQ(PrDateDiff("01/03/24", "05/03/24"), -4);
}

TEST_F(EngineServices, TransferCostingNeedsBothSwitchesAndNoAmendment)
{
    pofix::set_key("STMULTCOMP", "YES");
    pofix::set_key("OPTRCOST", "YES");
    pofix::set_key("OPAMENDCST", "NO");
    EXPECT_EQ(IsMultiCompanyTransferCost(0), 1);
    // Only this key changes between the two calls, and no reset is needed for the answer to
    // change.
    pofix::set_key("OPAMENDCST", "YES");
    EXPECT_EQ(IsMultiCompanyTransferCost(0), 0);
    for (const char *k : {"STMULTCOMP", "OPTRCOST", "OPAMENDCST"}) pofix::drop_key(k);
}

TEST_F(EngineServices, RebateTablesAreMadeOncePerRun)
{
    // The made-already flag lasts for the whole run, so it is cleared in case something earlier
    // has set it.
    ResetRebateTableFlags();
    // Relative to the company, as the company set-up names module directories:
    // a key holds 31 characters, less than a path under a long $TMPDIR.
    std::string path = pofix::root() + "/company/rbx/rbivate.m";
    pofix::set_key("RBFILESDD", "rbx/");
    RbEnsureInvVatTable();
    EXPECT_GE(*Geterrcode(), 0);
    int h = dbi_open(path.c_str(), DBI_MODE_ENQUIRY, 0, 1);
    ASSERT_GE(h, 0) << "the table was created";
    dbi_close(h, 0);
    // Removing the table makes the second call observable: the open below could succeed only if
    // the table had been made again.
    dbi_drop(path.c_str(), 0, 0);
    RbEnsureInvVatTable();   // done already this run: nothing is made again
    EXPECT_LT(dbi_open(path.c_str(), DBI_MODE_ENQUIRY, 0, 1), 0);
    pofix::drop_key("RBFILESDD");
}

StockRec costed_stock(double standard, double current, double average)
{
    StockRec s;
    std::memset(&s, 0, sizeof s);
    char *b = reinterpret_cast<char *>(&s);
    // The three costs lie back to back, eight bytes each. Offset 674 is not a multiple of eight,
    // so they are copied bytewise instead of being stored through a double pointer.
    std::memcpy(b + 674, &standard, 8);
    std::memcpy(b + 682, &current, 8);
    std::memcpy(b + 690, &average, 8);
    return s;
}

// The last argument picks the cost: S standard, C or L current, A average. E takes the average
// too, but when that is zero it falls back on the type in the middle argument.
TEST_F(EngineServices, StockCostByType)
{
    StockRec s = costed_stock(1.0, 2.0, 3.0);
    EXPECT_DOUBLE_EQ(PoStockCostByType(&s, 'S', 'C'), 2.0);
    EXPECT_DOUBLE_EQ(PoStockCostByType(&s, 'S', 'L'), 2.0);
    EXPECT_DOUBLE_EQ(PoStockCostByType(&s, 'C', 'S'), 1.0);
    EXPECT_DOUBLE_EQ(PoStockCostByType(&s, 'S', 'A'), 3.0);
    EXPECT_DOUBLE_EQ(PoStockCostByType(&s, 'S', 'E'), 3.0);
    StockRec no_average = costed_stock(1.0, 2.0, 0.0);
    // The average is zero, so the middle argument S decides and the standard cost 1.0 comes back.
    // With E in both places there is nothing left to fall back on, and the result is 0.
    EXPECT_DOUBLE_EQ(PoStockCostByType(&no_average, 'S', 'E'), 1.0);
    EXPECT_DOUBLE_EQ(PoStockCostByType(&no_average, 'E', 'E'), 0.0);
}

TEST_F(EngineServices, UnitPricesCopyAtFactorOneAndConvertOtherwise)
{
    PodetRec l;
    std::memset(&l, 0, sizeof l);
    l.base_price = 1.23456;
    l.order_price = 2.34567;
    l.unit_factor = 1.0;
    std::strcpy(l.unit_operator, "*");
    PoLineUnitPrices(&l, 2);
    EXPECT_DOUBLE_EQ(l.base_price_ou, 1.23456) << "no rounding at factor 1";
    l.unit_factor = 12.0;
    PoLineUnitPrices(&l, 2);
    // 2.34567 * 12 = 28.14804, rounded to the two decimals passed in.
    EXPECT_DOUBLE_EQ(l.order_price_ou, 28.15);
}

TEST_F(EngineServices, OpenLinesCountStockLinesStillOpen)
{
    pofix::clear_table(pofix::table_path(TABLE_PODET));
    // Stores one line of order 000500 under its fourteen-character key, ten for the order and four
    // for the line number; the same characters begin the record.
    auto put = [](int n, const char *type, double outstanding, const char *status) {
        PodetRec l;
        std::memset(&l, 0, sizeof l);
        char key[16];
        std::snprintf(key, sizeof key, "%-10s%4d", "000500", n);
        std::memcpy(l.order_no, key, 14);
        std::strcpy(l.line_type, type);
        l.qty_outstanding = outstanding;
        std::strcpy(l.line_status, status);
        pofix::put_row(pofix::table_path(TABLE_PODET), &l, sizeof l, key);
    };
    put(1, "P", 0, "C");
    put(2, "C", 0, " ");
    // A P line with nothing outstanding and status C adds nothing, and neither does a comment
    // line. The three rows that follow raise the count by two.
    EXPECT_EQ(PoCountOpenLines("000500"), 0);
    put(3, "B", 4, "C");
    put(4, "P", 0, " ");
    put(5, "S", 3, " ");
    EXPECT_EQ(PoCountOpenLines("000500"), 2);
}

// The test sets no key of its own, so it checks only the form of the answer: a single letter, in
// either case.
TEST_F(EngineServices, GoodsReceivedDefaultIsYesOrNo)
{
    const char *value = PoGrnRequiredDefault();
    EXPECT_TRUE(std::strcmp(value, "N") == 0 || std::strcmp(value, "Y") == 0 ||
                std::strcmp(value, "n") == 0 || std::strcmp(value, "y") == 0)
        << value;
}

TEST_F(EngineServices, StockAuditLayoutIsAskedOncePerRun)
{
    pofix::set_key("STAUDITNT", "CONVERTED");
    ResetStAuditConverted();
    EXPECT_EQ(IsStAuditConverted(), 1);
    pofix::set_key("STAUDITNT", "NO");
    // The key now says "NO", but the first answer stands until the reset.
    EXPECT_EQ(IsStAuditConverted(), 1) << "kept for the run";
    ResetStAuditConverted();
    EXPECT_EQ(IsStAuditConverted(), 0);
    pofix::drop_key("STAUDITNT");
    // Drops the kept answer along with the key, so later tests ask afresh.
    ResetStAuditConverted();
}

}  // namespace

// Stock options and the allocation fields of a stock record: where an
// allocation goes with works-order allocations kept apart or not, the blank
// works-order field, and the switches behind them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "korel.h"
#include "stkopts.h"
#include "strecs.h"

namespace {

using testco::drop_key;
using testco::set_key;

// Builds a zeroed record with the two allocation amounts. When worder_bytes is given, its 8 bytes
// replace the works-order amount as they are, which allows contents that were never written as a
// number.
StockRec stock_with(double allocated, const char *worder_bytes = nullptr, double worder = 0)
{
    StockRec r;
    std::memset(&r, 0, sizeof r);
    r.allocated_qty = allocated;
    if (worder_bytes) std::memcpy(reinterpret_cast<char *>(&r) + offsetof(StockRec, worder_allocations),
                                  worder_bytes, sizeof(double));
    else r.worder_allocations = worder;
    return r;
}

// Copies the bytes out because the field may not be aligned for a double inside the record.
double held_at(const void *field)
{
    double v;
    std::memcpy(&v, field, sizeof v);
    return v;
}

// Eight blanks, the size of a double: the mark of a works-order field that was never filled in.
const char *const kBlanks = "        ";

class StockOptions : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or a fatal failure in the base set-up returns from that function alone, so it is
        // tested here before keys of a company that may not exist are touched.
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char *k : {"BMSPALLOCS", "OPBACKORD", "STLIFOFIFO", "BMWOBOMODE"}) drop_key(k);
        ResetStockOptions();
    }
    // Sets the switch and then drops the remembered options, since without the reset the earlier
    // answer would stay in force.
    void keep_apart(bool apart)
    {
        if (apart) set_key("BMSPALLOCS", "YES");
        else set_key("BMSPALLOCS", "NO");
        ResetStockOptions();
    }
};

// Not kept apart, 3 and 2 are added into the order field and the works-order field is set to 0,
// wiping the old 9. Comparison is by sum: 1 + 4 matches the stored 5, while 1 + 3 does not.
TEST_P(StockOptions, TogetherEverythingGoesToTheOrderField)
{
    keep_apart(false);
    StockRec r = stock_with(7, nullptr, 9);
    StSetAllocFields(3, 2, &r, 0);
    // The unary plus hands the macro a copy of the value, so no reference to a field inside the
    // record is taken.
    EXPECT_EQ(+r.allocated_qty, 5);
    EXPECT_EQ(+r.worder_allocations, 0);
    EXPECT_EQ(StAllocFieldsDiffer(1, 4, &r, 0), 0);   // the sum is what counts
    EXPECT_EQ(StAllocFieldsDiffer(1, 3, &r, 0), 1);
    EXPECT_EQ(StTotalAllocated(&r), 5);
    EXPECT_EQ(StBackOrderAllocated(&r), 0);
    r.worder_allocations = 4;   // not kept apart: never counted
    EXPECT_EQ(StTotalAllocated(&r), 5);
    void *field = StAllocQtyField(&r);
    EXPECT_EQ(field, static_cast<void *>(reinterpret_cast<char *>(&r) + offsetof(StockRec, allocated_qty)));
    // 5 + 1.5 is 6.5, which rounds up to 7. The new amount is both stored and returned, and the
    // works-order field keeps its 4.
    EXPECT_EQ(StAllocQtyAdd(&r, 1.5, 0), 7);   // 6.5 rounded at 0 decimals
    EXPECT_EQ(+r.allocated_qty, 7);
    EXPECT_EQ(+r.worder_allocations, 4);
}

// Kept apart, the amounts are compared one by one, so 1 and 4 differ from 3 and 2 although both
// pairs make 5.
TEST_P(StockOptions, KeptApartEachAmountHasItsField)
{
    keep_apart(true);
    StockRec r = stock_with(0);
    StSetAllocFields(3, 2, &r, 0);
    EXPECT_EQ(+r.allocated_qty, 3);
    EXPECT_EQ(+r.worder_allocations, 2);
    EXPECT_EQ(StTotalAllocated(&r), 5);
    EXPECT_EQ(StAllocFieldsDiffer(3, 2, &r, 0), 0);
    EXPECT_EQ(StAllocFieldsDiffer(1, 4, &r, 0), 1);   // same sum, other split
    EXPECT_EQ(StAllocFieldsDiffer(5, 0, &r, 0), 1);
    // Each amount rounded to the decimals on both sides of the comparison.
    StSetAllocFields(1.2349, 2.3451, &r, 2);
    EXPECT_DOUBLE_EQ(r.allocated_qty, 1.23);
    EXPECT_DOUBLE_EQ(r.worder_allocations, 2.35);
    // 1.231 and 2.349 round to the stored 1.23 and 2.35 and count as equal, whereas 1.236 rounds
    // to 1.24 and differs.
    EXPECT_EQ(StAllocFieldsDiffer(1.231, 2.349, &r, 2), 0);
    EXPECT_EQ(StAllocFieldsDiffer(1.236, 2.349, &r, 2), 1);
}

// Reading functions take the blank field as 0 and need no conversion first. StAllocQtyField goes
// further and writes a real 0 into the record, because its caller gets a pointer and may use the
// field as a double.
TEST_P(StockOptions, BlankWorksOrderFieldReadsAsZero)
{
    keep_apart(true);
    StockRec r = stock_with(4, kBlanks);
    EXPECT_EQ(StReadBlankableQty(kBlanks), 0);
    EXPECT_EQ(StWorderAllocations(&r), 0);
    EXPECT_EQ(StTotalAllocated(&r), 4);
    EXPECT_EQ(StAllocFieldsDiffer(4, 0, &r, 0), 0);
    void *field = StAllocQtyField(&r);
    EXPECT_EQ(field, static_cast<void *>(reinterpret_cast<char *>(&r) + offsetof(StockRec, worder_allocations)));
    EXPECT_EQ(held_at(field), 0.0);   // made a number in place
    EXPECT_EQ(StAllocQtyAdd(&r, 2, 0), 2);
    EXPECT_EQ(+r.worder_allocations, 2);
    EXPECT_EQ(+r.allocated_qty, 4);
    // Seven blanks and a digit are a stored double, not the blank mark.
    const char almost[] = "       1";
    EXPECT_NE(StReadBlankableQty(almost), 0);
}

// The order field, 6 here, counts as back-order allocation when both switches are on. The
// works-order amount of 1 is not part of it, and a missing OPBACKORD acts like NO.
TEST_P(StockOptions, BackOrderAllocationOnlyWhenKeptApartAndBackOrdering)
{
    const struct {
        bool apart;
        const char *backord;   // null: no such key
        double expected;
    } cases[] = {
        {true, "YES", 6}, {true, nullptr, 0}, {true, "NO", 0}, {false, "YES", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.apart ? "apart " : "together ") + (c.backord ? c.backord : "<missing>"));
        if (c.backord) set_key("OPBACKORD", c.backord);
        else drop_key("OPBACKORD");
        // Comes after OPBACKORD is set, because its reset makes both keys be read again.
        keep_apart(c.apart);
        const StockRec r = stock_with(6, nullptr, 1);
        EXPECT_EQ(StBackOrderAllocated(&r), c.expected);
    }
}

// Back-ordering is off when its key is missing or NO. Negative works-order stock needs the mode
// NEGATIVE and is refused under FIFO or when back-ordering is YES. SOMETIMES shows that the two
// tests differ: it is not off, yet it does not refuse negative stock.
TEST_P(StockOptions, SwitchesFromTheSystemKeys)
{
    const struct {
        const char *lifofifo, *backord, *mode;   // null: no such key
        int back_order_off, wo_negative;
    } cases[] = {
        {nullptr, nullptr, "NEGATIVE", 1, 1},
        {"", "NO", "NEGATIVE", 1, 1},
        {"FIFO", nullptr, "NEGATIVE", 1, 0},
        {nullptr, "YES", "NEGATIVE", 0, 0},
        {nullptr, "SOMETIMES", "NEGATIVE", 0, 1},
        {nullptr, nullptr, "POSITIVE", 1, 0},
        {nullptr, nullptr, nullptr, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.lifofifo ? c.lifofifo : "-") + "/" + (c.backord ? c.backord : "-") + "/" +
                     (c.mode ? c.mode : "-"));
        const std::pair<const char *, const char *> keys[] = {
            {"STLIFOFIFO", c.lifofifo}, {"OPBACKORD", c.backord}, {"BMWOBOMODE", c.mode}};
        for (const auto &[name, value] : keys) {
            if (value) set_key(name, value);
            else drop_key(name);
        }
        ResetRunState();
        EXPECT_EQ(IsBackOrderingOff(), c.back_order_off);
        EXPECT_EQ(IsWoNegativeStockAllowed(), c.wo_negative);
    }
}

// A changed key has no effect until the options are reset, so code that changes one during a run
// must reset them too. A missing key answers 0.
TEST_P(StockOptions, AnswersAreKeptForTheRun)
{
    keep_apart(true);
    EXPECT_EQ(IsSpecialAllocInUse(), 1);
    set_key("BMSPALLOCS", "NO");
    EXPECT_EQ(IsSpecialAllocInUse(), 1);
    ResetStockOptions();
    EXPECT_EQ(IsSpecialAllocInUse(), 0);
    drop_key("BMSPALLOCS");
    ResetStockOptions();
    EXPECT_EQ(IsSpecialAllocInUse(), 0);
}

// The total for 01ITEM is 2.5 + 4 - 1 + 0.25 = 5.75, so negative rows and the row with a blank
// row_key count. ITEMX and the shortened ITE show that the whole product must match, not its
// beginning.
TEST_P(StockOptions, BackOrderQuantityTotalsTheItemsRowsOnly)
{
    ASSERT_NO_FATAL_FAILURE(testco::seed_rows(R"(
[bmwobo.m]
row_key,warehouse,product,quantity
A,01,ITEM,2.5
B,01,ITEM,4
C,01,ITEMX,100
D,02,ITEM,50
E,01,ITEM,-1
,01,ITEM,0.25
)"));
    const struct {
        const char *stock_key;
        double total;
    } cases[] = {
        {"01ITEM", 5.75}, {"01ITEMX", 100}, {"02ITEM", 50}, {"03ITEM", 0}, {"01ITE", 0},
    };
    for (const auto &c : cases) {
        char key[STOCK_M_KEY1_LEN + 1];
        const std::string k = c.stock_key;
        // The first two characters are the warehouse and the rest is the product, from which the
        // real key is built.
        StockRecKey1(key, k.substr(0, 2).c_str(), k.substr(2).c_str());
        EXPECT_DOUBLE_EQ(StBmwoboQtyTotal(key), c.total) << c.stock_key;
    }
}

ORDFEED_ON_BOTH_BACKENDS(StockOptions);

}  // namespace

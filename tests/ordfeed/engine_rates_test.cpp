// Exchange rate of a new order and the valuation rate of its history row.
#include <gtest/gtest.h>

#include <cstring>

#include "engine_fixture.h"
#include "korel.h"
#include "pcpocreate.h"
#include "poexrate.h"
#include "ponlvar.h"

namespace {

using engine::header_in;

class OrderRate : public engine::Company {};

// One header currency under one EXCHROUND setting, with the rate the header should hold
// afterwards.
struct RateCase {
    const char *currency;
    const char *exchround;
    double expected;
};

TEST_F(OrderRate, HeaderRateFollowsTheOperatorAndRounding)
{
    // An empty EXCHROUND rounds just as "YES" does: 1/3 becomes 0.333333, six places. The exact
    // comparison tells that apart from the unrounded third.
    const RateCase cases[] = {
        {"USD", "YES", 2.0},          // "/" 2: the rate itself
        {"EUR", "YES", 0.5},          // "*" 2: its reciprocal
        {"JPY", "NO", 1.0 / 3.0},     // unrounded when EXCHROUND is "NO"
        {"JPY", "YES", 0.333333},
        {"JPY", "", 0.333333},
        {"", "YES", 1.0},             // base currency: no rate looked up
        {"ZAR", "YES", 1.0},          // no rate for the period
    };
    for (const RateCase &c : cases) {
        pofix::set_key("EXCHROUND", c.exchround);
        PoheadRec h = header_in("000100", c.currency);
        // No case expects 42, so a header whose rate was never set shows up, above all in the two
        // cases that fall back to 1.0.
        h.exch_rate = 42.0;
        char x[167];
        std::memset(x, 0, sizeof x);
        PoSetOrderDates(&h, x);
        EXPECT_DOUBLE_EQ(h.exch_rate, c.expected) << c.currency << " " << c.exchround;
        EXPECT_STREQ(h.order_date, "15/03/24") << "the rate setter sets no dates";
    }
    // Later tests would otherwise inherit the last rounding setting.
    pofix::drop_key("EXCHROUND");
}

TEST_F(OrderRate, CompanyRateIsADivisor)
{
    double rate = 0;
    ASSERT_EQ(PoCompanyRate("", "CHF", &rate), 1);
    EXPECT_DOUBLE_EQ(rate, 0.8);
    ASSERT_EQ(PoCompanyRate("", "USD", &rate), 1);
    EXPECT_DOUBLE_EQ(rate, 2.0);
    // A failed lookup returns 0 and must leave the caller's variable alone; 7.0 is a value that no
    // lookup here yields.
    rate = 7.0;
    EXPECT_EQ(PoCompanyRate("", "ZAR", &rate), 0);
    EXPECT_DOUBLE_EQ(rate, 7.0);
}

// Builds a zeroed order line holding just what the history tests need: key, type, warehouse,
// product, unit, decimals and a price of 18.0.
PodetRec line_of(const char *order, int number, const char *type)
{
    PodetRec l;
    std::memset(&l, 0, sizeof l);
    char key[16];
    std::snprintf(key, sizeof key, "%-10s%4d", order, number);
    // Order and line number go in as one run without a terminator; the bytes after it are already
    // zero from the memset.
    std::memcpy(l.order_no, key, 14);
    std::snprintf(l.line_type, sizeof l.line_type, "%s", type);
    std::snprintf(l.warehouse, sizeof l.warehouse, "01");
    std::snprintf(l.product, sizeof l.product, "WIDGET");
    std::snprintf(l.order_unit, sizeof l.order_unit, "BOX");
    std::snprintf(l.unit_qty_decimals, sizeof l.unit_qty_decimals, "2");
    l.order_price_ou = 18.0;
    return l;
}

PovhstRec read_history(const char *order, const char *line, int sequence)
{
    PovhstRec row;
    std::memset(&row, 0, sizeof row);
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void. A
    // missing row is reported as a failure and the caller still gets a record to compare.
    EXPECT_TRUE(pofix::row_exists(pofix::table_path(POVHST_FILE),
                                  PoVarianceKey(order, line, sequence), &row, sizeof row));
    return row;
}

TEST_F(OrderRate, HistoryOfAForeignOrderStoresTheCompanyRateAsDivisor)
{
    // With the table empty, the row written below gets sequence 1, the number it is read back
    // under.
    pofix::clear_table(pofix::table_path(POVHST_FILE));
    PoheadRec h = header_in("000200", "CHF");
    // Deliberately not the company's 0.8 for CHF, so the row shows which rate went where: the
    // company's into valuation_rate, the header's into own_rate.
    h.exch_rate = 0.79;
    PodetRec l = line_of("000200", 1, "P");
    ASSERT_EQ(PoWriteOrderHistory(&l, &h, 2, 12.5, nullptr), 0);
    PovhstRec row = read_history("000200", "   1", 1);
    EXPECT_STREQ(row.row_type, "ORD");
    EXPECT_DOUBLE_EQ(row.valuation_rate, 0.8);
    EXPECT_DOUBLE_EQ(row.own_rate, 0.79);
    EXPECT_STREQ(row.rate_operator, "/");
    EXPECT_STREQ(row.currency, "CHF");
    EXPECT_STREQ(row.supplier, "SUP1");
    EXPECT_DOUBLE_EQ(row.order_cost, 12.5);
    EXPECT_DOUBLE_EQ(row.order_price, 18.0);
    EXPECT_STREQ(row.unit, "BOX");
    EXPECT_STREQ(row.value_decimals, "2");
    // The row keeps its date in the form datchk returns, so the header's text date is converted
    // before the comparison.
    EXPECT_EQ(row.row_date, datchk("15/03/24"));
}

TEST_F(OrderRate, HistoryInTheBaseCurrencyKeepsTheHeaderRate)
{
    pofix::clear_table(pofix::table_path(POVHST_FILE));
    // An empty currency means the base currency: both rates in the row come out as the header's
    // 1.0, and the operator is still "/".
    PoheadRec h = header_in("000201", "");
    h.exch_rate = 1.0;
    PodetRec l = line_of("000201", 2, "P");
    ASSERT_EQ(PoWriteOrderHistory(&l, &h, 2, 1.0, nullptr), 0);
    PovhstRec row = read_history("000201", "   2", 1);
    EXPECT_DOUBLE_EQ(row.valuation_rate, 1.0);
    EXPECT_DOUBLE_EQ(row.own_rate, 1.0);
    EXPECT_STREQ(row.rate_operator, "/");
}

TEST_F(OrderRate, CommentLinesHaveNoHistoryAndLoseTheirChainOnUpdate)
{
    pofix::clear_table(pofix::table_path(POVHST_FILE));
    PoheadRec h = header_in("000202", "");
    PodetRec comment = line_of("000202", 1, "C");
    // Success here means there was nothing to do: the call returns 0 and leaves no row behind.
    EXPECT_EQ(PoWriteOrderHistory(&comment, &h, 2, 0, nullptr), 0);
    PovhstRec row;
    EXPECT_FALSE(pofix::row_exists(pofix::table_path(POVHST_FILE),
                                   PoVarianceKey("000202", "   1", 1), &row, sizeof row));

    PodetRec stock = line_of("000202", 1, "P");
    ASSERT_EQ(PoWriteOrderHistory(&stock, &h, 2, 0, nullptr), 0);
    // A next sequence of 2 proves that the stock line did write row 1, so its absence after the
    // update is a real removal.
    EXPECT_EQ(PoVarNextSequence("000202       1"), 2);
    // Same order and line number, now of type C: the update takes away the rows that the line had
    // as stock.
    EXPECT_EQ(PoUpdateOrderHistory(&comment, &h, 2, 0, nullptr), 0);
    EXPECT_FALSE(pofix::row_exists(pofix::table_path(POVHST_FILE),
                                   PoVarianceKey("000202", "   1", 1), &row, sizeof row));
}

TEST_F(OrderRate, ChainWalkStaysOnItsLineAndStartsAgainAfterTheEnd)
{
    pofix::clear_table(pofix::table_path(POVHST_FILE));
    PoheadRec h = header_in("000203", "");
    for (int n : {1, 2}) {
        PodetRec l = line_of("000203", n, "P");
        ASSERT_EQ(PoWriteOrderHistory(&l, &h, 2, 0, nullptr), 0);
    }
    // 1 asks for a walk from the first row of the line. The flag is 1 again when the walk ends, so
    // the same variables can start another one, as the last check does.
    int restart = 1;
    PovhstRec row;
    int rows = 0;
    while (PoVarNextOfLine(1, "000203", "   1", &row, &restart)) {
        EXPECT_STREQ(PoVarKeyLine(&row), "   1");
        ++rows;
    }
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(restart, 1);
    EXPECT_EQ(PoVarNextOfLine(1, "000203", "   1", &row, &restart), 1);
}

TEST_F(OrderRate, UpdateIgnoresChangesBeyondTheNinthPlace)
{
    pofix::clear_table(pofix::table_path(POVHST_FILE));
    PoheadRec h = header_in("000204", "");
    PodetRec l = line_of("000204", 1, "P");
    ASSERT_EQ(PoWriteOrderHistory(&l, &h, 2, 5.0, nullptr), 0);
    PovhstRec row = read_history("000204", "   1", 1);
    PovhstExt ext;
    std::memset(&ext, 0, sizeof ext);
    PodetRec tiny = l;
    // 18.0 + 1e-11 is a different double, but the difference lies beyond the ninth decimal place,
    // so the row counts as unchanged.
    tiny.order_price_ou += 1e-11;
    EXPECT_EQ(PoOrderHistoryChanged(&row, &ext, &h, &tiny, 5.0), 0);
    PodetRec dearer = l;
    dearer.order_price_ou = 19.0;
    // A real change is both reported and copied into the row passed in, which then holds 19.0. The
    // tiny change has to be tried first, while the row still has 18.0.
    EXPECT_EQ(PoOrderHistoryChanged(&row, &ext, &h, &dearer, 5.0), 1);
    EXPECT_DOUBLE_EQ(row.order_price, 19.0);
}

}  // namespace

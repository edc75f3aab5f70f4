// Exchange rate of a new order and the valuation rate of its history row.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine_fixture.h"
#include "filex.h"
#include "korel.h"
#include "pcpocreate.h"
#include "poexrate.h"
#include "ponlvar.h"
#include "tables.h"

namespace {

using engine::header_in;

// These tests check how a currency's stored rate, given with a "*" or "/" operator, ends up as a
// divisor: in the order header, in the company rate and in the variance history. The history tests
// take a header from header_in and a line from line_of, let PoWriteOrderHistory write the row, and
// fetch it back by the order, line and sequence key of PoVarianceKey. They share TABLE_POVHST, so
// each of them clears it first; otherwise an earlier row could answer for the one expected.
class OrderRate : public engine::Company {};

struct RateCase {
    const char *currency;
    const char *exchround;
    double expected;
};

TEST_F(OrderRate, HeaderRateFollowsTheOperatorAndRounding)
{
    // JPY tells the rounding apart: 1/3 stays whole only under "NO", while "YES" and an empty
    // setting both give six places. EXPECT_DOUBLE_EQ allows just a few units in the last bit, so
    // 0.333333 never passes for 1/3.
    const RateCase cases[] = {
        {"USD", "YES", 2.0},          // "/" 2: the rate itself
        {"EUR", "YES", 0.5},          // "*" 2: its reciprocal
        {"JPY", "NO", 1.0 / 3.0},     // unrounded when EXCHROUND is "NO"
        {"JPY", "YES", 0.333333},
        {"JPY", "", 0.333333},
        {"", "YES", 1.0},             // base currency: no rate looked up
        {"ZAR", "YES", 1.0},          // no rate for the period
        {"SEK", "YES", 1.0},          // a stored 0 is one to one
    };
    for (const RateCase &c : cases) {
        pofix::set_key("EXCHROUND", c.exchround);
        PoheadRec h = header_in("000100", c.currency);
        // No case expects 42, so a result of 1.0 shows that the setter stored one to one and did
        // not just leave the field alone.
        h.exch_rate = 42.0;
        PoheadX x{};
        PoSetOrderDates(&h, &x);
        EXPECT_DOUBLE_EQ(h.exch_rate, c.expected) << c.currency << " " << c.exchround;
        EXPECT_STREQ(h.order_date, "15/03/24") << "the rate setter sets no dates";
    }
    // The setting would outlive the loop and reach later tests. The checks above are EXPECT, not
    // ASSERT, so a failed case still gets here.
    pofix::drop_key("EXCHROUND");
}

TEST_F(OrderRate, CompanyRateIsADivisor)
{
    double rate = 0;
    // CHF is held as "*" 1.25, so its divisor is 1 / 1.25 = 0.8; USD is held as "/" 2 and comes
    // back unchanged.
    ASSERT_EQ(PoCompanyRate("", "CHF", &rate), 1);
    EXPECT_DOUBLE_EQ(rate, 0.8);
    ASSERT_EQ(PoCompanyRate("", "USD", &rate), 1);
    EXPECT_DOUBLE_EQ(rate, 2.0);
    // A missing rate returns 0, logs a popup and leaves the caller's value as it was, which the
    // 7.0 makes visible.
    rate = 7.0;
    EXPECT_EQ(PoCompanyRate("", "ZAR", &rate), 0);
    EXPECT_DOUBLE_EQ(rate, 7.0);
    EXPECT_GE(scr_log_find("POPUP rate_missing:", 0), 0);
    // Without this the popup logged for ZAR would still be found by the last check, which expects
    // none for SEK.
    scr_log_clear();
    ASSERT_EQ(PoCompanyRate("", "SEK", &rate), 1) << "a stored 0 is a rate, of one";
    EXPECT_DOUBLE_EQ(rate, 1.0);
    EXPECT_LT(scr_log_find("POPUP rate_missing:", 0), 0);
}

PodetRec line_of(const char *order, int number, const char *type)
{
    PodetRec l;
    std::memset(&l, 0, sizeof l);
    char key[16];
    std::snprintf(key, sizeof key, "%-10s%4d", order, number);
    std::memcpy(l.order_no, key, 14);
    std::snprintf(l.line_type, sizeof l.line_type, "%s", type);
    std::snprintf(l.warehouse, sizeof l.warehouse, "01");
    std::snprintf(l.product, sizeof l.product, "WIDGET");
    std::snprintf(l.order_unit, sizeof l.order_unit, "BOX");
    std::snprintf(l.unit_qty_decimals, sizeof l.unit_qty_decimals, "2");
    l.order_price_ou = 18.0;
    return l;
}

// The line is passed as its four-character key part, such as "   1". ASSERT cannot be used in a
// function that returns a value, so a missing row is reported by EXPECT and the caller goes on
// with the row zeroed beforehand.
PovhstRec read_history(const char *order, const char *line, int sequence)
{
    PovhstRec row;
    std::memset(&row, 0, sizeof row);
    EXPECT_TRUE(pofix::row_exists(pofix::table_path(TABLE_POVHST),
                                  PoVarianceKey(order, line, sequence), &row, sizeof row));
    return row;
}

TEST_F(OrderRate, HistoryOfAForeignOrderStoresTheCompanyRateAsDivisor)
{
    pofix::clear_table(pofix::table_path(TABLE_POVHST));
    PoheadRec h = header_in("000200", "CHF");
    // Deliberately not the company rate of 0.8, so that valuation_rate and own_rate cannot be
    // swapped unnoticed.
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
    EXPECT_EQ(static_cast<int>(row.row_date), datchk("15/03/24"));   // a packed field, copied out
}

TEST_F(OrderRate, HistoryInTheBaseCurrencyKeepsTheHeaderRate)
{
    pofix::clear_table(pofix::table_path(TABLE_POVHST));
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
    pofix::clear_table(pofix::table_path(TABLE_POVHST));
    PoheadRec h = header_in("000202", "");
    PodetRec comment = line_of("000202", 1, "C");
    EXPECT_EQ(PoWriteOrderHistory(&comment, &h, 2, 0, nullptr), 0);
    PovhstRec row;
    EXPECT_FALSE(pofix::row_exists(pofix::table_path(TABLE_POVHST),
                                   PoVarianceKey("000202", "   1", 1), &row, sizeof row));

    PodetRec stock = line_of("000202", 1, "P");
    ASSERT_EQ(PoWriteOrderHistory(&stock, &h, 2, 0, nullptr), 0);
    EXPECT_EQ(PoVarNextSequence("000202       1"), 2);
    // The comment line has the same order and line number as the stock line, so this is a line
    // whose type changed to "C": the update succeeds and removes the row written before.
    EXPECT_EQ(PoUpdateOrderHistory(&comment, &h, 2, 0, nullptr), 0);
    EXPECT_FALSE(pofix::row_exists(pofix::table_path(TABLE_POVHST),
                                   PoVarianceKey("000202", "   1", 1), &row, sizeof row));
}

TEST_F(OrderRate, ChainWalkStaysOnItsLineAndStartsAgainAfterTheEnd)
{
    pofix::clear_table(pofix::table_path(TABLE_POVHST));
    PoheadRec h = header_in("000203", "");
    for (int n : {1, 2}) {
        PodetRec l = line_of("000203", n, "P");
        ASSERT_EQ(PoWriteOrderHistory(&l, &h, 2, 0, nullptr), 0);
    }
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
    pofix::clear_table(pofix::table_path(TABLE_POVHST));
    PoheadRec h = header_in("000204", "");
    PodetRec l = line_of("000204", 1, "P");
    ASSERT_EQ(PoWriteOrderHistory(&l, &h, 2, 5.0, nullptr), 0);
    PovhstRec row = read_history("000204", "   1", 1);
    PovhstExt ext;
    std::memset(&ext, 0, sizeof ext);
    PodetRec tiny = l;
    // Large enough to change the double 18.0, yet below the ninth decimal place, so it must not
    // count as a change.
    tiny.order_price_ou += 1e-11;
    EXPECT_EQ(PoOrderHistoryChanged(&row, &ext, &h, &tiny, 5.0), 0);
    PodetRec dearer = l;
    dearer.order_price_ou = 19.0;
    // A real change also updates the row in memory, so this call has to come after the tiny one,
    // which needs the row as stored.
    EXPECT_EQ(PoOrderHistoryChanged(&row, &ext, &h, &dearer, 5.0), 1);
    EXPECT_DOUBLE_EQ(row.order_price, 19.0);
}


// Under dual currency the history's valuation leg must convert the order's
// currency into the base currency, as the order's own leg does: both legs of
// one rate then agree.
TEST_F(OrderRate, DualCurrencyValuationLegConvertsIntoTheBase)
{
    engine::use_projects("DA0659\n");
    double rate = 0;
    ASSERT_EQ(PoCompanyRate("", "CHF", &rate), 1);
    // PoCompanyRate leaves its conversion in this shared object, here from CHF into GBP: 100 *
    // 1.25 = 125.
    CurrConversion *c = CurrSharedConversion();
    EXPECT_EQ(std::string(c->target_currency, 3), "GBP");
    EXPECT_EQ(std::string(c->source_currency, 3), "CHF");
    EXPECT_DOUBLE_EQ(CurrConvert(100.0, c, 2), 125.0) << "100 CHF at '*' 1.25";

    pofix::clear_table(pofix::table_path(TABLE_POVHST));
    PlsuppRec supplier;
    std::memset(&supplier, 0, sizeof supplier);
    // The supplier's currency is written straight into the record at byte 642: three letters and a
    // terminator.
    std::snprintf(reinterpret_cast<char *>(&supplier) + 642, 4, "CHF");
    PoRateRecord rate_record;
    int conversion = 0;
    PoheadRec h = header_in("000205", "CHF");
    PoOrderCurrency(&rate_record, h.currency, &h.exch_rate, &supplier, &conversion,
                    CurrSharedConversion());
    ASSERT_EQ(conversion, 1);
    PodetRec l = line_of("000205", 1, "P");
    ASSERT_EQ(PoWriteOrderHistory(&l, &h, 2, 0, nullptr), 0);
    PovhstRec row;
    PovhstExt ext;
    std::memset(&row, 0, sizeof row);
    std::memset(&ext, 0, sizeof ext);
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", PoVarianceKey("000205", "   1", 1));
    SelectExtensions(TABLE_POVHST, -1);
    // The two rate legs are in the extension, which read_history does not fetch, so the record and
    // its extension are read together.
    ASSERT_TRUE(FileReadX(TABLE_POVHST, 1, -1, 'D', 1, key, 0, &row, &ext, 0, sizeof row,
                          sizeof ext));
    ASSERT_EQ(std::string(ext.order_own.op1, 1), "*") << "CHF amount * 1.25 gives the base";
    EXPECT_DOUBLE_EQ(ext.order_valuation.rate1, ext.order_own.rate1);
    EXPECT_STREQ(ext.order_valuation.op1, ext.order_own.op1);
    EXPECT_DOUBLE_EQ(row.valuation_rate, row.own_rate);
}


// The conversion flag is -1 when a rate was found and 0 when none applies, in which case the rate
// is 1. These cases pass no conversion object; the dual currency test passes one and gets 1.
struct SupplierRateCase {
    const char *currency;
    int conversion;
    double rate;
};

TEST_F(OrderRate, OrderCurrencyComesFromTheSupplier)
{
    const SupplierRateCase cases[] = {
        {"", 0, 1.0},      // base currency: no conversion
        {"USD", -1, 2.0},  // "/" 2
        {"EUR", -1, 0.5},  // "*" 2
        {"ZAR", 0, 1.0},   // no rate for the period
    };
    for (const SupplierRateCase &c : cases) {
        PlsuppRec supplier;
        std::memset(&supplier, 0, sizeof supplier);
        std::snprintf(reinterpret_cast<char *>(&supplier) + 642, 4, "%s", c.currency);
        PoRateRecord rate_record;
        // The starting values 7, "XXX" and 42 match no expected result, so an output left unset
        // fails the case.
        int conversion = 7;
        char currency[4] = "XXX";
        double rate = 42.0;
        PoOrderCurrency(&rate_record, currency, &rate, &supplier, &conversion, nullptr);
        EXPECT_EQ(conversion, c.conversion) << c.currency;
        EXPECT_DOUBLE_EQ(rate, c.rate) << c.currency;
        EXPECT_STREQ(currency, c.currency);
    }
}


TEST_F(OrderRate, DeletingALineHistoryErasesItsWholeChainOnly)
{
    pofix::clear_table(pofix::table_path(TABLE_POVHST));
    PoheadRec h = header_in("000206", "");
    PodetRec first = line_of("000206", 1, "P");
    PodetRec second = line_of("000206", 2, "P");
    ASSERT_EQ(PoWriteOrderHistory(&first, &h, 2, 0, nullptr), 0);
    ASSERT_EQ(PoWriteOrderHistory(&second, &h, 2, 0, nullptr), 0);
    PovhstRec row = read_history("000206", "   1", 1);
    PovhstExt ext;
    std::memset(&ext, 0, sizeof ext);
    for (int sequence : {2, 3}) {
        const char *key = PoVarianceKey("000206", "   1", sequence);
        // The key lies at the start of the record, so overwriting it turns the row read for
        // sequence 1 into a further row of the same line.
        std::memcpy(&row, key, std::strlen(key) + 1);
        std::strcpy(row.row_type, "REC");
        SelectExtensions(TABLE_POVHST, -1);
        ASSERT_TRUE(FileWriteX(TABLE_POVHST, 2, -1, &row, &ext, 0, sizeof row, sizeof ext));
    }
    // The sequence after 1, 2 and 3 is 4, which confirms that the chain is complete before it is
    // deleted.
    EXPECT_EQ(PoVarNextSequence("000206       1"), 4);

    EXPECT_EQ(PoDeleteLineHistory(&first), 0);
    PovhstRec left;
    for (int sequence : {1, 2, 3})
        EXPECT_FALSE(pofix::row_exists(pofix::table_path(TABLE_POVHST),
                                       PoVarianceKey("000206", "   1", sequence), &left,
                                       sizeof left))
            << sequence;
    EXPECT_TRUE(pofix::row_exists(pofix::table_path(TABLE_POVHST),
                                  PoVarianceKey("000206", "   2", 1), &left, sizeof left));
}

}  // namespace

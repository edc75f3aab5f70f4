// The prices typed on an order line and restated between its units, on the
// packed line records themselves: their amounts lie at odd places, so the
// sanitizer build sees any of them read or written through a double pointer.
#include <gtest/gtest.h>

#include <cstring>

#include "line_prices.h"
#include "oprecs.h"
#include "porecs.h"
#include "priceentry.h"
#include "prices.h"
#include "syskeys_fake.h"
#include "vatrecs.h"

namespace {

// Checks that a typed list price and discount reach the prices held on purchase, sales and
// requisition lines, and that prices per box are restated correctly per stock unit. The validators
// take both entries as text, return 1 or 0, and report the field at fault through their last
// argument. The amounts are then read back either as plain values per unit or straight from the
// record. System keys are faked and put back around a test so that no setting carries over.
class LinePrices : public ::testing::Test {
protected:
    void SetUp() override { fakekeys::reset_all(); }
    void TearDown() override { fakekeys::restore_all(); }
};

// disc is the percentage stored on the line, negative for a reduction; an amount typed as a
// discount leaves it at 0.
struct Typed {
    const char *typed;
    double list, net, disc;
};

// The three units are expected to agree because the lines are entered per EACH on records whose
// unit fields are all zero.
void expect_in_every_unit(const PriceLineValues &v, const Typed &c)
{
    for (const PriceLineAmounts &a : {v.price_unit, v.line_unit, v.stock_unit}) {
        EXPECT_DOUBLE_EQ(a.list, c.list);
        EXPECT_DOUBLE_EQ(a.net, c.net);
        EXPECT_DOUBLE_EQ(a.disc, c.disc);
    }
}

TEST_F(LinePrices, TypedEntryReachesEveryPriceOfEachLine)
{
    // For a list price of 20, "10%" takes off 2 and leaves 18, while "2.5" is taken off as it
    // stands and leaves 17.5.
    const Typed cases[] = {
        {"10%", 20.0, 18.0, -10.0},
        {"2.5", 20.0, 17.5, 0.0},   // an amount lives on only in the net prices
        {"", 20.0, 20.0, 0.0},
    };
    for (const Typed &c : cases) {
        SCOPED_TRACE(c.typed);
        char list[32] = "20", disc[32];
        double percent = 0;
        int field = 0;
        PodetRec po;
        std::memset(&po, 0, sizeof po);
        std::strcpy(disc, c.typed);
        ASSERT_EQ(ValidatePoPriceEntry(&po, disc, list, &percent, "EACH", 0, 0, 2, &field), 1);
        expect_in_every_unit(PoLinePriceValues(&po), c);
        EXPECT_DOUBLE_EQ(po.order_price, c.net);

        OpdetRec sales;
        std::memset(&sales, 0, sizeof sales);
        // The validators take a writable buffer, so the typed text is copied in afresh before the
        // next one runs.
        std::strcpy(disc, c.typed);
        ASSERT_EQ(ValidateSalesPriceEntry(&sales, disc, list, &percent, "EACH", 0, 0, 2, &field), 1);
        expect_in_every_unit(SalesLinePriceValues(&sales), c);
        EXPECT_DOUBLE_EQ(sales.net_price_pu, c.net);

        PoreqdRec req;
        std::memset(&req, 0, sizeof req);
        std::strcpy(disc, c.typed);
        ASSERT_EQ(ValidatePriceEntryC(&req, disc, list, "EACH", 0, 0, 2, &field), 1);
        EXPECT_DOUBLE_EQ(req.list_price, c.list);
        EXPECT_DOUBLE_EQ(req.list_price_ou, c.list);
        EXPECT_DOUBLE_EQ(req.price_su, c.net);
        EXPECT_DOUBLE_EQ(req.price_ou, c.net);
        EXPECT_DOUBLE_EQ(req.discount_pct, c.disc);
    }
}

TEST_F(LinePrices, FreeLineLosesItsValueAndTaxes)
{
    OpdetRec sales;
    std::memset(&sales, 0, sizeof sales);
    // The amounts start above 0 so that the zeros checked below prove they were cleared.
    sales.net_value = 99;
    sales.vat_amount = 17;
    sales.second_tax_amount = 3;
    char list[32] = "8", disc[32];
    // The word is asked for, not spelled out, so the test follows whatever the validator accepts.
    std::snprintf(disc, sizeof disc, "%s", FreeOfChargeWord());
    double percent = 0;
    int field = 0;
    ASSERT_EQ(ValidateSalesPriceEntry(&sales, disc, list, &percent, "EACH", 0, 0, 2, &field), 1);
    EXPECT_DOUBLE_EQ(sales.net_value, 0.0);
    EXPECT_DOUBLE_EQ(sales.vat_amount, 0.0);
    EXPECT_DOUBLE_EQ(sales.second_tax_amount, 0.0);
    EXPECT_DOUBLE_EQ(sales.net_price, 0.0);
    // The net price falls to 0 but the list price typed stays on the line.
    EXPECT_DOUBLE_EQ(sales.list_price, 8.0);
}

TEST_F(LinePrices, RefusedDiscountKeepsTheListPriceTaken)
{
    PodetRec po;
    std::memset(&po, 0, sizeof po);
    po.order_price = 4;
    // Taking 9 off 5 would leave a price below 0, so the entry is refused. By then the list price
    // of 5 is already on the line, while the order price keeps its earlier 4.
    char list[32] = "5", disc[32] = "9";   // an amount above the price
    double percent = 0;
    int field = 0;
    EXPECT_EQ(ValidatePoPriceEntry(&po, disc, list, &percent, "EACH", 0, 0, 2, &field), 0);
    EXPECT_EQ(field, PRICE_ENTRY_DISCOUNT_FIELD);
    EXPECT_DOUBLE_EQ(po.price_su_copy, 5.0);
    EXPECT_DOUBLE_EQ(po.order_price, 4.0);
}

TEST_F(LinePrices, RestatedFromAPriceUnitOfTwelve)
{
    PodetRec po = lineprices::po_line_in_boxes();
    RestatePoLinePrices(&po, "EACH", 2);
    OpdetRec sales = lineprices::sales_line_in_boxes();
    // Through the pointers a price request holds into the line.
    RestateLinePrices("EACH", SalesLineUnits(&sales, nullptr), SalesLinePrices(&sales), sales.disc_kind, 2);
    for (const PriceLineValues &v : {PoLinePriceValues(&po), SalesLinePriceValues(&sales)}) {
        // A list price of 120 a box less 10% is 108; divided by 12 that gives 10 and 9 per stock
        // unit.
        EXPECT_DOUBLE_EQ(v.line_unit.list, 120.0);
        EXPECT_DOUBLE_EQ(v.line_unit.net, 108.0);
        EXPECT_DOUBLE_EQ(v.stock_unit.list, 10.0);
        EXPECT_DOUBLE_EQ(v.stock_unit.net, 9.0);
        EXPECT_DOUBLE_EQ(v.stock_unit.disc, -10.0) << "a percentage does not change with the unit";
    }
}

}  // namespace

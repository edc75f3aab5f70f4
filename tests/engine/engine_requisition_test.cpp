// Pricing a requisition line against its requisition header, and a price
// enquiry of one supplier's price of a product.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "currency.h"
#include "engine_fixture.h"
#include "filea.h"
#include "korel.h"
#include "pcpocreate.h"
#include "porecs.h"
#include "tables.h"
#include "vatrecs.h"

namespace {

// Prices requisition lines and supplier enquiries for one product and checks the amounts left in
// the records. A test builds a stock record, a header and a line from the static helpers, writes a
// supplier price row if it needs one, and calls price_line, which fixes the arguments the tests do
// not vary. The price table and run state are reset before a test, so a supplier price is found
// only where the test wrote it. The sales conversion and the project list are shared with the
// engine and have to be put back afterwards.
class RequisitionPricing : public engine::Company {
protected:
    // The company is set up first and its supplier prices are emptied after it, which the tests
    // that fall back to the stock cost depend on.
    void SetUp() override
    {
        engine::Company::SetUp();
        pofix::clear_table(pofix::table_path(TABLE_POSINF));
        pofix::set_key("POCOPYSI", "NO");
        ResetRunState();
    }
    void TearDown() override
    {
        // A test may have handed over the address of a conversion on its own stack, so it is
        // withdrawn before anything else can use it.
        PoSetSalesConversion(nullptr);
        engine::use_projects("");
        engine::Company::TearDown();
    }
    static StockRec stock_item()
    {
        StockRec s;
        // Zeroing first terminates the text fields and leaves the amounts not set below at 0.
        std::memset(&s, 0, sizeof s);
        std::memcpy(s.warehouse, "01", 2);
        std::strcpy(s.product, "WIDGET");
        std::strcpy(s.stock_unit, "EACH");
        // The two costs differ so that an expected 4 can come only from the standard cost and not
        // from the average.
        s.standard_cost = 4;
        s.average_cost = 5;
        return s;
    }
    // Writes one price row for WIDGET. The function returns void because ASSERT_TRUE needs it; a
    // failed write ends this helper but not the calling test.
    static void supplier_price(const char *supplier, double price, const char *desc_1 = "")
    {
        PosinfRec r;
        std::memset(&r, 0, sizeof r);
        char key[FILE_KEY_LEN + 1];
        PosinfKey(key, supplier, "01", "WIDGET");
        // The key is built in its own buffer, which has room for a terminator, and then copied to
        // the start of the record without it, so the terminator does not run into the field that
        // follows.
        std::memcpy(&r, key, std::strlen(key));
        std::snprintf(r.desc_1, sizeof r.desc_1, "%s", desc_1);
        r.price = price;
        ASSERT_TRUE(FileWrite(TABLE_POSINF, 2, &r, 0));
    }
    // A currency and its rate describe a foreign requisition; an empty currency with a rate of 0
    // describes one in the home currency.
    static PoreqRec header_in(const char *currency, double rate)
    {
        PoreqRec h;
        std::memset(&h, 0, sizeof h);
        std::memcpy(h.req_no, "R00001    ", 10);
        std::snprintf(h.supplier, sizeof h.supplier, "SUP1");
        std::snprintf(h.currency, sizeof h.currency, "%s", currency);
        h.exch_rate = rate;
        return h;
    }
    // The defaults describe a BOX of 12 stock units, so 1.5 a unit becomes 18 a box. Tests that
    // look at the currency or at the choice of price pass a factor of 1, which makes the unit and
    // box prices equal.
    static PoreqdRec line_in(double factor = 12, const char *oper = "*")
    {
        PoreqdRec l;
        std::memset(&l, 0, sizeof l);
        std::snprintf(l.product, sizeof l.product, "WIDGET");
        std::snprintf(l.order_unit, sizeof l.order_unit, "BOX");
        std::snprintf(l.unit_operator, sizeof l.unit_operator, "%s", oper);
        std::snprintf(l.desc_1, sizeof l.desc_1, "Own text");
        l.unit_factor = factor;
        return l;
    }
    // In mode 'M' the line takes price and base_price as given. In mode 'S' a looked-up price
    // replaces the line's own only when supplier_price_switch and take_prices are both 1; with
    // either at 0 the line keeps what it had.
    static int price_line(PoreqdRec &line, const PoreqRec &header, StockRec &stock, char mode, double price,
                          double base_price, int supplier_price_switch = 0, int take_prices = 1, int pricing = 0)
    {
        return PoReqLinePricing(&line, &header, &stock, 2, 2, 0, pricing, 0, 'S', 'S', 0, 0, "BOX", "", take_prices,
                                supplier_price_switch, mode, price, base_price, 0, "");
    }
};

// Lines of the load's mode take the prices given, per order unit by the
// line's factor, and in the requisition's currency by its rate.
TEST_F(RequisitionPricing, GivenPricesGoToTheOrderUnitAndCurrency)
{
    StockRec stock = stock_item();
    PoreqRec header = header_in("USD", 2.0);
    PoreqdRec line = line_in();
    // The price in the currency comes before the base price in the argument list: 3.0 is 1.5 at
    // the rate of 2.
    EXPECT_EQ(price_line(line, header, stock, 'M', 3.0, 1.5), 1) << "no price lists: priced";
    EXPECT_DOUBLE_EQ(line.base_price_su, 1.5);
    EXPECT_DOUBLE_EQ(line.price_su, 3.0);
    EXPECT_DOUBLE_EQ(line.base_price_conv, 18.0) << "12 stock units to the box";
    // 1.5 times 12 units times the rate of 2 gives 36.
    EXPECT_DOUBLE_EQ(line.price_conv, 36.0) << "the base price per box at the rate";
    EXPECT_DOUBLE_EQ(line.base_price_ou, 18.0);
    EXPECT_DOUBLE_EQ(line.price_ou, 36.0);
    // These two stay per stock unit, unlike the order unit amounts above.
    EXPECT_DOUBLE_EQ(line.base_price, 1.5);
    EXPECT_DOUBLE_EQ(line.list_price, 3.0);

    // The rate of 0 must have no effect here: both converted prices are 3 times 12.
    PoreqRec home = header_in("", 0);
    PoreqdRec plain = line_in();
    price_line(plain, home, stock, 'M', 3.0, 3.0);
    EXPECT_DOUBLE_EQ(plain.base_price_conv, 36.0);
    EXPECT_DOUBLE_EQ(plain.price_conv, 36.0) << "no currency: no conversion";
}

TEST_F(RequisitionPricing, SuppliersPriceInTheRequisitionsCurrency)
{
    // The stored 5 counts as an amount in the requisition's currency, so it becomes the price as
    // it stands and the base price is worked back from it, 5 / 2.
    supplier_price("SUP1", 5.0);
    StockRec stock = stock_item();
    PoreqRec header = header_in("USD", 2.0);
    PoreqdRec line = line_in(1, "*");
    // The line starts with a type that has to be worked out again: with no discount, and price and
    // list price both ending at 5, it turns blank.
    std::snprintf(line.price_type, sizeof line.price_type, "Y");
    price_line(line, header, stock, 'S', 0, 0, 1);
    EXPECT_DOUBLE_EQ(line.price_su, 5.0);
    EXPECT_DOUBLE_EQ(line.base_price_su, 2.5) << "divided by the requisition's rate";
    EXPECT_DOUBLE_EQ(line.base_price_conv, 2.5);
    EXPECT_DOUBLE_EQ(line.price_conv, 5.0);
    EXPECT_STREQ(line.price_type, " ");
    EXPECT_DOUBLE_EQ(line.list_price, 5.0);
    EXPECT_DOUBLE_EQ(line.base_price, 2.5);
}

TEST_F(RequisitionPricing, WithoutASupplierPriceTheStockCost)
{
    // No price row is written. The cost is a home amount, so the rate works the other way round
    // from a supplier price: 4 is multiplied by 2.
    StockRec stock = stock_item();
    PoreqRec header = header_in("USD", 2.0);
    PoreqdRec line = line_in(1, "*");
    price_line(line, header, stock, 'S', 0, 0, 1);
    EXPECT_DOUBLE_EQ(line.base_price_su, 4.0) << "the standard cost";
    EXPECT_DOUBLE_EQ(line.price_su, 8.0) << "at the requisition's rate";
}

TEST_F(RequisitionPricing, LookedUpPricesReplaceTheLinesOnlyWhenAsked)
{
    supplier_price("SUP1", 5.0);
    StockRec stock = stock_item();
    PoreqRec header = header_in("", 0);
    PoreqdRec line = line_in(1, "*");
    line.base_price_su = 7;
    line.price_su = 7;
    // The supplier price of 5 is there to be found but take_prices is 0, so the 7 stays. The
    // converted price is still worked out, from the price that was kept.
    price_line(line, header, stock, 'S', 0, 0, 1, 0);
    EXPECT_DOUBLE_EQ(line.price_su, 7.0);
    EXPECT_DOUBLE_EQ(line.price_conv, 7.0);
    PoreqdRec untouched = line_in(1, "*");
    untouched.price_su = 9;
    price_line(untouched, header, stock, 'S', 0, 0, 0, 1);
    EXPECT_DOUBLE_EQ(untouched.price_su, 9.0) << "no supplier price asked for: the line keeps its own";
}

// With the price lists the base prices follow the prices at the rate, the
// discount keeps its sign and the price type says a discount applies.
TEST_F(RequisitionPricing, PriceListsKeepTheDiscountAndTheRate)
{
    StockRec stock = stock_item();
    PoreqRec header = header_in("USD", 2.0);
    PoreqdRec line = line_in(1, "*");
    line.discount_pct = 5;
    // The last argument turns the price lists on; the other tests leave it at 0.
    EXPECT_EQ(price_line(line, header, stock, 'M', 3.0, 1.5, 0, 1, 1), 1);
    EXPECT_DOUBLE_EQ(line.discount_pct, 5);
    EXPECT_STREQ(line.price_type, "%");
    EXPECT_GT(static_cast<double>(line.price_su), 0);   // a packed field, copied out
    // The expected base price is derived from the price the run produced, so the check is on the
    // relation between the two and not on a fixed figure.
    EXPECT_DOUBLE_EQ(line.base_price_su, voskround(line.price_su / 2.0, 2));
    EXPECT_DOUBLE_EQ(line.base_price_ou, voskround(line.price_ou / 2.0, 2));
}

// Under dual currency the requisition converts with the conversion a caller
// set, else with the shared one (never with a record nobody filled).
TEST_F(RequisitionPricing, DualCurrencyConvertsWithTheConversionInForce)
{
    engine::use_projects("DA0659\n");
    ASSERT_NE(IsDa0659Installed(), 0);
    // This fills the shared conversion at the rate of 2 that the first pricing uses. The test
    // stops here if it fails, since the amounts below would mean nothing.
    ASSERT_EQ(CurrPrepare("GBP", "USD", "01", "24", "03", "01/03/24", "", 0, 0), 0);
    StockRec stock = stock_item();
    PoreqRec header = header_in("USD", 2.0);
    PoreqdRec line = line_in(1, "*");
    price_line(line, header, stock, 'M', 3.0, 1.5);
    EXPECT_DOUBLE_EQ(line.price_conv, 3.0) << "the shared conversion at 2";

    // Working on a copy leaves the shared conversion at 2. The header's rate is 2 as well, so the
    // 6.0 below, 1.5 times 4, shows that the caller's conversion was the one used.
    CurrConversion own = *CurrSharedConversion();
    own.exchange_rate1 = 4.0;
    PoSetSalesConversion(&own);
    price_line(line, header, stock, 'M', 3.0, 1.5);
    EXPECT_DOUBLE_EQ(line.price_conv, 6.0) << "the caller's conversion at 4";
}

TEST_F(RequisitionPricing, PriceType)
{
    // The cases also fix which rule wins. A discount decides the type even when the price equals
    // the list price, giving "V" for a line that was "Y" and "%" for a blank one. A price of 0
    // gives "0" although it is also below the list price, which otherwise gives "S".
    struct Case {
        const char *before;
        double discount, price, list;
        const char *expected;
    } cases[] = {
        {"Y", 5, 10, 10, "V"},
        {" ", 5, 10, 10, "%"},
        {" ", 0, 0, 10, "0"},
        {" ", 0, 9, 10, "S"},
        {" ", 0, 10, 10, " "},
    };
    for (const Case &c : cases) {
        PoreqdRec line = line_in();
        std::snprintf(line.price_type, sizeof line.price_type, "%s", c.before);
        line.discount_pct = c.discount;
        line.price_su = c.price;
        line.list_price = c.list;
        PoReqPriceType(&line);
        EXPECT_STREQ(line.price_type, c.expected) << c.before << " " << c.discount << " " << c.price;
    }
}

// An enquiry record: supplier at 36, prices at 116 and 124, currency at 132
// and its decimals at 136, copies of the prices at 158 and 166.
struct Enquiry {
    // Zero filled, so text copied in without a terminator still reads as ended.
    char bytes[200] = {};
    explicit Enquiry(const char *supplier) { std::memcpy(bytes + 36, supplier, std::strlen(supplier)); }
    // The offsets are not multiples of 8, so the amount is copied out byte by byte instead of
    // being read through a double pointer.
    double at(int offset) const
    {
        double v;
        std::memcpy(&v, bytes + offset, sizeof v);
        return v;
    }
};

TEST_F(RequisitionPricing, EnquiryOfASupplierInACurrency)
{
    supplier_price("SUP1", 5.0);
    StockRec stock = stock_item();
    PlsuppRec supplier;
    std::memset(&supplier, 0, sizeof supplier);
    std::snprintf(supplier.supplier, sizeof supplier.supplier, "SUP1");
    std::snprintf(supplier.currency, sizeof supplier.currency, "USD");
    Enquiry e("SUP1");
    // The last price takes bytes 166 to 173, so byte 174 is the first one that must stay as it
    // was.
    std::memset(e.bytes + 174, 'x', 10);
    PoEnquiryPricing(e.bytes, &supplier, &stock, 2, 2, 2, 0, 0, 'S', 'S', 0);
    EXPECT_STREQ(e.bytes + 132, "USD");
    // The decimals are kept as a digit character, not as a number.
    EXPECT_EQ(e.bytes[136], '2');
    EXPECT_DOUBLE_EQ(e.at(124), 5.0);
    EXPECT_DOUBLE_EQ(e.at(116), 2.5) << "USD is divided by its rate of 2";
    EXPECT_DOUBLE_EQ(e.at(158), 2.5);
    EXPECT_DOUBLE_EQ(e.at(166), 5.0);
    EXPECT_EQ(std::string(e.bytes + 174, 10), std::string(10, 'x')) << "nothing written past the record's fields";
}

TEST_F(RequisitionPricing, EnquiryOfAHomeSupplier)
{
    StockRec stock = stock_item();
    PlsuppRec supplier;
    std::memset(&supplier, 0, sizeof supplier);
    std::snprintf(supplier.supplier, sizeof supplier.supplier, "SUP2");
    Enquiry e("SUP2");
    // A currency left from before has to be cleared for a home supplier, not kept.
    std::memcpy(e.bytes + 132, "EUR", 3);
    PoEnquiryPricing(e.bytes, &supplier, &stock, 2, 2, 2, 0, 0, 'S', 'S', 0);
    EXPECT_STREQ(e.bytes + 132, "") << "no currency";
    // Blank means no currency, which differs from the '0' of a currency without decimals.
    EXPECT_EQ(e.bytes[136], ' ');
    EXPECT_DOUBLE_EQ(e.at(116), 4.0) << "no supplier price: the standard cost";
    EXPECT_DOUBLE_EQ(e.at(124), 4.0);
    EXPECT_DOUBLE_EQ(e.at(166), 4.0);
}

// Under dual currency the enquiry converts with the shared conversion the
// supplier's currency prepared, and keeps that currency's decimals.
TEST_F(RequisitionPricing, EnquiryUnderDualCurrency)
{
    // No conversion is prepared in the test itself; the enquiry has to do that from the supplier's
    // currency.
    engine::use_projects("DA0659\n");
    supplier_price("SUP1", 5.0);
    StockRec stock = stock_item();
    PlsuppRec supplier;
    std::memset(&supplier, 0, sizeof supplier);
    std::snprintf(supplier.supplier, sizeof supplier.supplier, "SUP1");
    std::snprintf(supplier.currency, sizeof supplier.currency, "JPY");
    Enquiry e("SUP1");
    PoEnquiryPricing(e.bytes, &supplier, &stock, 2, 2, 2, 0, 0, 'S', 'S', 0);
    EXPECT_STREQ(e.bytes + 132, "JPY");
    EXPECT_EQ(e.bytes[136], '0') << "yen: no decimals";
    EXPECT_DOUBLE_EQ(e.at(124), 5.0);
    // 5 times 3, where the dollar enquiry divides 5 by 2: the direction depends on the currency.
    EXPECT_DOUBLE_EQ(e.at(116), 15.0) << "a yen rate of 3 multiplies";
    EXPECT_DOUBLE_EQ(e.at(158), 15.0);
}

}  // namespace

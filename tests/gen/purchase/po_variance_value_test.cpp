// Valuing the variances of a line's history row, and the basis of the
// prices a receipt records.
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "currency.h"
#include "currency_rows.h"
#include "plrecs.h"
#include "po_fixture.h"
#include "ponlvar.h"
#include "porecs.h"
#include "pricesrecs.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

// The row starts from zeros, so a price, cost, quantity or variance that a test does not set
// counts as 0. An empty currency stands for a receipt in the base currency.
PovhstRec history_row(const char *currency, double valuation_rate, double receipt_rate, const char *oper)
{
    PovhstRec r;
    std::memset(&r, 0, sizeof r);
    // Order and line number are blank padded to ten and four characters and copied without a
    // terminator.
    std::memcpy(r.order_no, "000900    ", 10);
    std::memcpy(r.line_no, "   1", 4);
    std::snprintf(r.currency, sizeof r.currency, "%s", currency);
    std::snprintf(r.rate_operator, sizeof r.rate_operator, "%s", oper);
    std::snprintf(r.value_decimals, sizeof r.value_decimals, "2");
    r.valuation_rate = valuation_rate;
    r.receipt_rate = receipt_rate;
    return r;
}

class VarianceValue : public pofix::Company {
protected:
    // Puts the decimals back to two before each test, since one of the tests below stores 3 under
    // the same key.
    void SetUp() override { pofix::set_key("LOCALDEC", "2"); }
};

// Without a currency the rates of 0 play no part: (10 - 8) x 5 = 10.00. The same base amount comes
// back as the answer, through the pointer and in the row's receipt_price_var.
TEST_F(VarianceValue, BaseCurrencyReceipt)
{
    PovhstRec r = history_row("", 0, 0, "/");
    r.order_cost = 8;
    r.order_price = 10;
    r.received_qty = 5;
    // Starts at a value the call cannot produce here, so an amount left unwritten fails the check.
    double amount = -1;
    EXPECT_DOUBLE_EQ(PoPriceVariance(PO_VARIANCE_PRICE, 0, 1, &r, &amount), 10.00);
    EXPECT_DOUBLE_EQ(amount, 10.00);
    EXPECT_DOUBLE_EQ(r.receipt_price_var, 10.00);
    // The cost kind is not a difference but the receipt at order cost, 8 x 5 = 40.00. The amount
    // pointer may be null when only the answer is wanted.
    EXPECT_DOUBLE_EQ(PoPriceVariance(PO_VARIANCE_COST, 0, 1, &r, nullptr), 40.00);
}

// One row in a currency: order price 100, cost 45, valuation rate 2.0 and
// rate at receipt 2.5, 2 received; the operator says how the rates apply.
TEST_F(VarianceValue, CurrencyReceiptByOperator)
{
    struct Case {
        const char *oper;
        int kind;
        // 1 asks for the answer in base, 0 for the answer in the row's currency at the receipt
        // rate. The stored amount stays in base either way, which is why expected and stored
        // differ in two cases.
        int base_only;
        double expected;
        double stored;
    } cases[] = {
        {"/", PO_VARIANCE_PRICE, 1, 10.00, 10.00},      // (100 / 2 - 45) x 2
        {"/", PO_VARIANCE_EXCHANGE, 1, -20.00, -20.00}, // (100 / 2.5 - 100 / 2) x 2
        {"/", PO_VARIANCE_EXCHANGE, 0, -50.00, -20.00}, // -20 in base is -50 at 2.5
        {"*", PO_VARIANCE_PRICE, 1, 310.00, 310.00},    // rates act as 0.5 and 0.4
        {"*", PO_VARIANCE_EXCHANGE, 1, 100.00, 100.00},
        {"*", PO_VARIANCE_EXCHANGE, 0, 40.00, 100.00},
    };
    for (const Case &c : cases) {
        // The variances are written into the row itself, so each case takes a new one and cannot
        // pass on a figure left by the case before.
        PovhstRec r = history_row("USD", 2.0, 2.5, c.oper);
        r.order_price = 100;
        r.order_cost = 45;
        r.received_qty = 2;
        double amount = 0;
        // With "*" the rate multiplies the price: (100 x 2 - 45) x 2 = 310 for the price kind and
        // (100 x 2.5 - 100 x 2) x 2 = 100 for the exchange kind, which is 100 / 2.5 = 40 in the
        // currency.
        EXPECT_DOUBLE_EQ(PoPriceVariance(c.kind, 0, c.base_only, &r, &amount), c.expected)
            << c.oper << " kind " << c.kind << " base_only " << c.base_only;
        EXPECT_DOUBLE_EQ(amount, c.stored);
        EXPECT_DOUBLE_EQ(c.kind == PO_VARIANCE_PRICE ? r.receipt_price_var : r.receipt_exch_var, c.stored);
        EXPECT_DOUBLE_EQ(r.invoice_price_var + r.invoice_exch_var + r.invoice_qty_var, 0)
            << "a receipt leaves the invoice fields";
    }
}

// The second argument, 1, values the invoice instead of the receipt: one unit more invoiced than
// received, (3 - 2) x 100 / 2.0 = 50.00, kept in invoice_qty_var.
TEST_F(VarianceValue, InvoiceQuantityVariance)
{
    PovhstRec r = history_row("USD", 2.0, 0, "/");
    r.invoice_rate = 2.0;
    r.invoice_price = 100;
    r.invoiced_qty = 3;
    r.received_qty = 2;
    EXPECT_DOUBLE_EQ(PoPriceVariance(PO_VARIANCE_QUANTITY, 1, 1, &r, nullptr), 50.00);
    EXPECT_DOUBLE_EQ(r.invoice_qty_var, 50.00);
}

// With no cost set the variance is the whole converted price, 10 / 3 = 3.3333..., kept as 3.333.
// The row's own value_decimals still says 2, so it is LOCALDEC that sets the rounding.
TEST_F(VarianceValue, RoundedToTheCompanyDecimals)
{
    pofix::set_key("LOCALDEC", "3");
    PovhstRec r = history_row("USD", 3.0, 3.0, "/");
    r.order_price = 10;
    r.received_qty = 1;
    double amount = 0;
    PoPriceVariance(PO_VARIANCE_PRICE, 0, 1, &r, &amount);
    EXPECT_DOUBLE_EQ(amount, 3.333);
}

// A rate never recorded (0) converts nothing instead of dividing by zero.
TEST_F(VarianceValue, RateNeverSetConvertsNothing)
{
    // Both operators must agree, because an unset rate leaves the price at 100: (100 - 45) x 2 =
    // 110. Asking for the currency amount (base_only 0) also brings the receipt rate of 0 into the
    // answer.
    for (const char *oper : {"/", "*"}) {
        PovhstRec r = history_row("USD", 0, 0, oper);
        r.order_price = 100;
        r.order_cost = 45;
        r.received_qty = 2;
        double amount = 0;
        double answer = PoPriceVariance(PO_VARIANCE_PRICE, 0, 0, &r, &amount);
        EXPECT_DOUBLE_EQ(amount, 110.00) << oper;
        EXPECT_DOUBLE_EQ(answer, 110.00) << oper;
        // Both rates are 0, so the price is the same at either one and no exchange difference is
        // left.
        EXPECT_DOUBLE_EQ(PoPriceVariance(PO_VARIANCE_EXCHANGE, 0, 0, &r, nullptr), 0.00) << oper;
    }
}

// ---- the basis of receipt prices, read from the supplier's rows ----

class PriceBasis : public BackendCompany {
protected:
    PoheadRec header;
    PodetRec line;
    // Blanks mean that the receipt makes no choice of its own about the basis; one test puts an
    // 'N' in it.
    char control[64];

    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        std::memset(&header, 0, sizeof header);
        std::snprintf(header.supplier, sizeof header.supplier, "SUPP0001");
        std::snprintf(header.supp_code_3ch, sizeof header.supp_code_3ch, "P01");
        std::memset(&line, 0, sizeof line);
        std::snprintf(line.warehouse, sizeof line.warehouse, "01");
        std::snprintf(line.product, sizeof line.product, "WIDGET");
        // The two prices must be equal for the supplier's rows to be consulted: a difference
        // between them counts as a price changed after ordering.
        line.order_price_ou = 12.5;
        line.price_ou_copy_1 = 12.5;
        std::memset(control, ' ', sizeof control);
        control[sizeof control - 1] = '\0';
    }
    static void price_info(char basis)
    {
        PosinfRec r;
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.supplier, "SUPP0001", 8);
        std::memcpy(r.warehouse, "01", 2);
        std::snprintf(r.product, sizeof r.product, "WIDGET");
        r.price_basis[0] = basis;
        // ASSERT_TRUE leaves only this helper, not the test that called it; the failure is still
        // recorded.
        ASSERT_TRUE(FileWrite(TABLE_POSINF, 2, &r, 0));
    }
    static void price_list(char basis)
    {
        PolistRow r;
        std::memset(&r, 0, sizeof r);
        std::memcpy(r.supplier, "SUPP0001", 8);
        std::memcpy(r.price_list, "P01", 3);
        r.price_basis[0] = basis;
        ASSERT_TRUE(FileWrite(TABLE_POLIST, 2, &r, 0));
    }
    static void supplier(char basis)
    {
        PlsuppRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.supplier, sizeof r.supplier, "SUPP0001");
        r.price_basis[0] = basis;
        ASSERT_TRUE(FileWrite(TABLE_PLSUPP, 2, &r, 0));
    }
};

// The header and line name a supplier, price list and product, but none of them has a row, so the
// answer falls back to 'O'.
TEST_P(PriceBasis, NothingOnFileKeepsTheOrderPrices)
{
    EXPECT_EQ(PoPriceBasis(&header, control, &line), 'O');
}

// The rows are added in the reverse of the order they are looked up in (price information, price
// list, supplier), so each new row can overrule the ones already there.
TEST_P(PriceBasis, FirstRowWithABasisDecides)
{
    supplier('R');
    EXPECT_EQ(PoPriceBasis(&header, control, &line), 'R') << "the supplier's own";
    price_list('O');
    EXPECT_EQ(PoPriceBasis(&header, control, &line), 'O') << "the price list before the supplier";
    price_info('X');
    EXPECT_EQ(PoPriceBasis(&header, control, &line), 'O') << "neither O nor R goes on to the price list";
    // The row with 'X' has the same supplier, warehouse and product as the next one, so it has to
    // go first.
    testco::clear_table(testco::table_path(TABLE_POSINF));
    price_info('R');
    EXPECT_EQ(PoPriceBasis(&header, control, &line), 'R') << "the price information first";
}

// The price information says 'R' throughout, so each 'O' here comes from the line or the control
// text overruling it.
TEST_P(PriceBasis, ChangedPriceOrControlKeepsTheOrderPrices)
{
    price_info('R');
    line.order_price_ou = 12.6;
    EXPECT_EQ(PoPriceBasis(&header, control, &line), 'O') << "price changed after ordering";
    // Off by 0.0000001, which is lost at six decimals, so the line still counts as unchanged.
    line.order_price_ou = 12.5000001;
    EXPECT_EQ(PoPriceBasis(&header, control, &line), 'R') << "the same to six decimals";
    // The price matches again at this point, so the 'N' alone turns the answer to 'O'.
    control[PO_RECEIPT_CONTROL_BASIS_AT] = 'N';
    EXPECT_EQ(PoPriceBasis(&header, control, &line), 'O');
}

TEST(ReceiptPricing, CopiesTheLinePrices)
{
    PodetRec line;
    std::memset(&line, 0, sizeof line);
    line.price_ou_copy_1 = 1.5;
    line.order_price_ou = 2.5;
    line.base_price_ou = 3.5;
    line.discount_pct = 4.5;
    line.flag_6[0] = 'A';
    line.flag_3[0] = 'B';
    PovhstRec row;
    std::memset(&row, 0, sizeof row);
    // Set beforehand to show that the copy clears this field rather than leaving it as it was.
    row.receipt_value_3 = 9;
    PoCopyLinePricing(&row, &line);
    EXPECT_DOUBLE_EQ(row.receipt_price_1, 1.5);
    EXPECT_DOUBLE_EQ(row.receipt_price_2, 2.5);
    EXPECT_DOUBLE_EQ(row.receipt_price_3, 3.5);
    EXPECT_DOUBLE_EQ(row.receipt_value_2, 4.5);
    EXPECT_STREQ(row.receipt_flag_1, "A");
    EXPECT_STREQ(row.receipt_flag_2, "B");
    EXPECT_DOUBLE_EQ(row.receipt_value_3, 0);
}

ORDFEED_ON_BOTH_BACKENDS(PriceBasis);

// ---- the prices a receipt records, worked out again from the supplier's rows ----

class ReceiptPrices : public BackendCompany {
protected:
    fakekeys::Projects projects;
    PoheadRec header;
    PodetRec line;
    PovhstRec row;
    char control[64];

    // Sets up a supplier and product with costs but no price information; a test that needs a
    // supplier price adds it with price_info.
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Settings and installed projects are kept for the run, so the list is emptied first and
        // the reset then makes the next use read it afresh.
        projects.install({});
        ResetRunState();
        // POCOSTTYPE and STCOSTTYPE have no heading of their own: they carry on the last section
        // of the text before them. The standard cost of 8 and current cost of 7 differ so that a
        // result shows which one was used.
        testco::seed_rows(std::string(testco::kSterlingTwoDecimals) + R"(POCOSTTYPE,S
STCOSTTYPE,S

[cencur.m]
first_currency,rate_year,second_currency,currency_type,description,currconv,type_description,frequency,decimals
,,GBP,,Pound sterling,,,,2
,,USD,,Dollar,,,,2
,,JPY,,Yen,,,,0

[plsupp.m]
supplier,name
SUPP0001,Supplier One

[stock.m]
warehouse,product,stock_unit,standard_cost,current_cost
01,WIDGET,EA,8,7

[poserv.m]
service_code,unit,cost
FITTING,HR,30
)");
        std::memset(&header, 0, sizeof header);
        std::snprintf(header.supplier, sizeof header.supplier, "SUPP0001");
        std::memset(&line, 0, sizeof line);
        std::snprintf(line.line_type, sizeof line.line_type, "P");
        std::snprintf(line.warehouse, sizeof line.warehouse, "01");
        std::snprintf(line.product, sizeof line.product, "WIDGET");
        std::snprintf(line.order_unit, sizeof line.order_unit, "EA");
        std::snprintf(line.unit_operator, sizeof line.unit_operator, "*");
        line.unit_factor = 1;
        // 9.99 matches no price or cost on file, so a line price recorded by mistake stands out.
        // Both fields get it, so that the line counts as unchanged.
        line.order_price_ou = line.price_ou_copy_1 = 9.99;
        line.base_price_ou = 9.99;
        line.discount_pct = 5;
        std::memset(&row, 0, sizeof row);
        std::memset(control, ' ', sizeof control);
        control[sizeof control - 1] = '\0';
    }
    // A project installed by a test must not stay in force for the next one, so the list is
    // emptied and the run state dropped before the company goes.
    void TearDown() override
    {
        projects.install({});
        ResetRunState();
        BackendCompany::TearDown();
    }
    void in_currency(const char *currency, double rate)
    {
        std::snprintf(header.currency, sizeof header.currency, "%s", currency);
        header.exch_rate = rate;
    }
    // The basis defaults to 'R' because PoSetReceiptPricing prices again only on that basis;
    // otherwise it copies the line's own prices.
    static void price_info(double price, char basis = 'R')
    {
        char text[256];
        std::snprintf(text, sizeof text,
                      "[posinf.m]\nsupplier,warehouse,product,price,price_basis\nSUPP0001,01,WIDGET,%g,%c\n", price,
                      basis);
        testco::seed_rows(text);
    }
    // The order's conversion: its currency into the base currency.
    static CurrConversion usd_into_gbp(double rate)
    {
        CurrConversion c;
        std::memset(&c, 0, sizeof c);
        std::snprintf(c.target_currency, sizeof c.target_currency, "GBP");
        std::snprintf(c.source_currency, sizeof c.source_currency, "USD");
        c.target_decimals = c.source_decimals = 2;
        c.exchange_rate1 = rate;
        std::strcpy(c.operator1, "/");
        return c;
    }
    // Storing the key is not enough, because settings already read are kept until the run state is
    // reset.
    static void key(const char *name, const char *value)
    {
        testco::set_key(name, value);
        ResetRunState();
    }
    // Prices 1 and 2 are both in the order's currency, price 3 in base. The line's discount of 5
    // must not be carried into a price worked out afresh.
    void expect_recorded(double price_ou, double base_ou, const char *what)
    {
        EXPECT_DOUBLE_EQ(row.receipt_price_1, price_ou) << what;
        EXPECT_DOUBLE_EQ(row.receipt_price_2, price_ou) << what;
        EXPECT_DOUBLE_EQ(row.receipt_price_3, base_ou) << what;
        EXPECT_DOUBLE_EQ(row.receipt_value_2, 0) << what << ": no discount at receipt";
    }
};

// No row gives a basis, so the line's prices are copied, its discount of 5 included.
TEST_P(ReceiptPrices, OrderBasisRecordsTheLinesOwnPrices)
{
    PoSetReceiptPricing(&row, &header, control, &line, nullptr);
    EXPECT_STREQ(row.price_basis, "O");
    EXPECT_DOUBLE_EQ(row.receipt_price_2, 9.99);
    EXPECT_DOUBLE_EQ(row.receipt_value_2, 5);
}

TEST_P(ReceiptPrices, SupplierPriceInformationAtReceipt)
{
    price_info(12);
    PoSetReceiptPricing(&row, &header, control, &line, nullptr);
    EXPECT_STREQ(row.price_basis, "R");
    expect_recorded(12, 12, "no currency");

    in_currency("USD", 2.0);
    PoSetReceiptPricing(&row, &header, control, &line, nullptr);
    expect_recorded(12, 6, "USD at 2.0: the base is the price over the rate");
    EXPECT_DOUBLE_EQ(line.order_price_ou, 9.99) << "the caller's line is left alone";
    EXPECT_DOUBLE_EQ(line.discount_pct, 5);
}

// Costs are held in base, so the rate works the other way round here: 8 in base becomes 8 x 2.0 =
// 16 in USD.
TEST_P(ReceiptPrices, CostWithoutPriceInformation)
{
    in_currency("USD", 2.0);
    PoRepriceAtReceipt(&row, &header, &line, nullptr);
    expect_recorded(16, 8, "standard cost 8 at 2.0");

    key("POCOSTTYPE", "C");
    PoRepriceAtReceipt(&row, &header, &line, nullptr);
    expect_recorded(14, 7, "the current cost");

    // The cost is per stock unit and the line's factor brings it to the order unit: 14 x 12 = 168
    // and 7 x 12 = 84.
    line.unit_factor = 12;
    PoRepriceAtReceipt(&row, &header, &line, nullptr);
    expect_recorded(168, 84, "a box of twelve");

    line.unit_factor = 1;
    // For line type S the product field holds a service code, and the cost comes from the
    // service's row.
    std::snprintf(line.line_type, sizeof line.line_type, "S");
    std::snprintf(line.product, sizeof line.product, "FITTING");
    in_currency("", 0);
    PoRepriceAtReceipt(&row, &header, &line, nullptr);
    expect_recorded(30, 30, "a service at its cost");
}

// List pricing works from the cost, even where price information exists.
TEST_P(ReceiptPrices, ListPricingStartsFromTheCost)
{
    price_info(12);
    key("POPRICING", "PRICELIST");
    PoRepriceAtReceipt(&row, &header, &line, nullptr);
    expect_recorded(8, 8, "no list prices this supplier: the cost stands");
}

TEST_P(ReceiptPrices, BuyingUnitFactorScalesTheSupplierPrice)
{
    price_info(12);
    // The line's own unit_factor stays 1, so the ten in the expected 120 can come only from
    // purchase_factor in this stock row.
    testco::seed_rows("[stock.m]\nwarehouse,product,stock_unit,supplier_unit,purchase_factor,standard_cost\n"
                      "01,WIDGET,EA,BOX,10,8\n");
    key("POMULTUNIT", "BUY");
    PoRepriceAtReceipt(&row, &header, &line, nullptr);
    expect_recorded(120, 120, "a box of ten at 12 each");
    key("POMULTUNIT", "MULTIPLE");
    PoRepriceAtReceipt(&row, &header, &line, nullptr);
    expect_recorded(12, 12, "only the buying unit mode applies the factor");
}

// The recorded prices keep the currency's decimals, or the stock value
// decimals when the company says so.
TEST_P(ReceiptPrices, PricesKeepTheCurrencyDecimals)
{
    // At no decimals 12.4 is recorded as 12 and the base as 6, not 6.2. With POSTVALDEC on, both
    // keep their fraction.
    price_info(12.4);
    in_currency("JPY", 2.0);
    PoRepriceAtReceipt(&row, &header, &line, nullptr);
    expect_recorded(12, 6, "yen: no decimals");
    key("POSTVALDEC", "YES");
    PoRepriceAtReceipt(&row, &header, &line, nullptr);
    expect_recorded(12.4, 6.2, "the stock value decimals");
}

// Under dual currency the order's conversion takes the supplier's price into
// the base currency, as the rate does without it.
TEST_P(ReceiptPrices, DualCurrencyConvertsIntoTheBase)
{
    price_info(25);
    in_currency("USD", 2.0);
    PoRepriceAtReceipt(&row, &header, &line, nullptr);
    expect_recorded(25, 12.5, "single currency");

    projects.install({"DA0659"});
    ResetRunState();
    ASSERT_NE(IsDa0659Installed(), 0);
    CurrConversion conversion = usd_into_gbp(2.0);
    // The single currency call left the same 25 and 12.5 in the row; without clearing it, a call
    // that wrote nothing would pass.
    std::memset(&row, 0, sizeof row);
    PoRepriceAtReceipt(&row, &header, &line, &conversion);
    expect_recorded(25, 12.5, "dual currency");

    // A first rate below 0 means none given: the shared conversion applies.
    *CurrSharedConversion() = usd_into_gbp(4.0);
    CurrConversion none = conversion;
    none.exchange_rate1 = -1;
    // The price stays 25 and only the base moves, 25 / 4.0 = 6.25, which tells the shared
    // conversion from the one at 2.0.
    PoRepriceAtReceipt(&row, &header, &line, &none);
    expect_recorded(25, 6.25, "the shared conversion at 4.0");

    testco::clear_table(testco::table_path(TABLE_POSINF));
    // The shared conversion is still at 4.0 and would give 32, so 16 shows that the conversion
    // passed in is the one used.
    PoRepriceAtReceipt(&row, &header, &line, &conversion);
    expect_recorded(16, 8, "cost 8 into the currency and back");
}

ORDFEED_ON_BOTH_BACKENDS(ReceiptPrices);

}  // namespace

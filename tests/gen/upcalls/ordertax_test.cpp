// Taxes, margin and costs of sales-order lines, on the shared company with
// its VAT and excise codes.
#include <gtest/gtest.h>

#include "../core/backend_company.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "company_rows.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "ordertax.h"
#include "runstate.h"
#include "slrecs.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

// Builds order lines in memory, passes them to the tax, margin, cost and pack calculations and
// compares the amounts written back. The VAT and excise codes are rows written once for the suite,
// while each test starts with the listed system keys dropped, no projects installed and a fresh
// run state. A test that changes LEGALPAPER or the installed projects calls ResetRunState before
// it calculates. The order totals at the end read stored lines instead, on both storage backends.
class OrderTax : public ::testing::Test {
protected:
    fakekeys::Projects projects;

    static void SetUpTestSuite()
    {
        testco::use_shared_company();
        put_vat("T1", 17.5);
        put_vat("T2", 5);
        put_vat("T0", 0);
        put_excise("E10", 10, " ");
        put_excise("EDX", 10, "Y");
    }
    void SetUp() override
    {
        FileCloseAllSlots();
        fakekeys::reset_all();
        SetSysKeyReader(nullptr);
        // These keys are rows of the shared company and would otherwise carry over from one test
        // to the next.
        for (const char *key : {"LEGALPAPER", "LPGROSCALC", "CEMINUNIT", "STCOSTTYPE", "OPVATCODE"})
            testco::drop_key(key);
        projects.install({});
        // Comes last, so that the run state starts from the dropped keys and the empty project
        // list.
        ResetRunState();
    }
    void TearDown() override
    {
        FileCloseAllSlots();
        ResetRunState();
    }
    static void put_vat(const char *code, double rate)
    {
        CevatRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.code, sizeof r.code, "%s", code);
        r.rate = rate;
        testco::put_row(testco::table_path(TABLE_CEVAT), &r, sizeof r, code);
    }
    static void put_excise(const char *code, double rate, const char *disc_exempt)
    {
        CeexcodRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.excise_code, sizeof r.excise_code, "%s", code);
        std::snprintf(r.disc_exempt, sizeof r.disc_exempt, "%s", disc_exempt);
        r.rate = rate;
        testco::put_row(testco::table_path(TABLE_CEEXCOD), &r, sizeof r, code);
    }
    // The order number fills its ten characters with blanks and has no terminator: "SOTAX1" is
    // stored with four blanks after it. The order given must not be longer than ten characters.
    // The other texts are terminated, and amounts and quantities start at 0.
    static OpdetRec line(const char *order, const char *vat, const char *second, bool inclusive)
    {
        OpdetRec l;
        std::memset(&l, 0, sizeof l);
        std::memcpy(l.order_no, order, std::strlen(order) < 10 ? std::strlen(order) : 10);
        std::memset(l.order_no + std::strlen(order), ' ', 10 - std::strlen(order));
        std::snprintf(l.line_no, sizeof l.line_no, "0001");
        std::snprintf(l.line_kind, sizeof l.line_kind, "P");
        std::snprintf(l.vat_code, sizeof l.vat_code, "%s", vat);
        std::snprintf(l.second_tax_code, sizeof l.second_tax_code, "%s", second);
        std::snprintf(l.vat_inclusive, sizeof l.vat_inclusive, "%s", inclusive ? "Y" : "N");
        return l;
    }
    // The pack size is passed as text, as the record holds it; an empty text stands for no pack
    // size.
    static OpdetX item(const char *excise, const char *included, const char *exempt, const char *in_pack)
    {
        OpdetX x;
        std::memset(&x, 0, sizeof x);
        std::snprintf(x.excise_code, sizeof x.excise_code, "%s", excise);
        std::snprintf(x.excise_included, sizeof x.excise_included, "%s", included);
        std::snprintf(x.excise_exempt, sizeof x.excise_exempt, "%s", exempt);
        std::snprintf(x.number_in_pack, sizeof x.number_in_pack, "%s", in_pack);
        return x;
    }
};

TEST_F(OrderTax, VatAndNetValueWithPricesIncludingOrExcludingTax)
{
    // With tax included the net is the value divided by one plus the joint rate: 117.50 / 1.175 =
    // 100, and 122.50 / 1.225 = 100. Without it the value is the net already.
    const struct {
        bool inclusive;
        const char *second;
        double value, vat, net, second_amount;
    } cases[] = {
        {true, "", 117.50, 17.50, 100.00, 0},
        {false, "", 100.00, 17.50, 100.00, 0},
        // 22.5 % together: net 100 of 122.50; VAT 17.5 % and the second tax 5 % of it.
        {true, "T2", 122.50, 17.50, 100.00, 5.00},
        {false, "T2", 100.00, 17.50, 100.00, 5.00},
    };
    for (auto &c : cases) {
        OpdetRec l = line("SOTAX1", "T1", c.second, c.inclusive);
        // A value that no case expects, so the net must be written even where it equals the value
        // passed in.
        l.net_value = -1;
        LegalPaperLineTaxes(c.value, &l, 2, nullptr, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(l.vat_rate, 17.5);
        EXPECT_DOUBLE_EQ(l.vat_amount, c.vat) << c.value;
        EXPECT_DOUBLE_EQ(l.net_value, c.net) << c.value;
        EXPECT_DOUBLE_EQ(l.second_tax_amount, c.second_amount) << c.value;
        EXPECT_DOUBLE_EQ(l.second_tax_rate, *c.second ? 5.0 : 0.0);
    }
}

TEST_F(OrderTax, UnknownCodeTakesTheDefaultCodesRate)
{
    // ZZ is not among the codes on file, so the 5 % of T2 applies. The trailing blank in the key's
    // value must not stop T2 from being found.
    testco::set_key("OPVATCODE", "T2 ");
    OpdetRec l = line("SOTAX2", "ZZ", "", false);
    LegalPaperLineTaxes(200, &l, 2, nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(l.vat_rate, 5.0);
    EXPECT_DOUBLE_EQ(l.vat_amount, 10.0);
}

// The line leads to its customer through the order header, so both rows must be on file. The
// customer's record is blank apart from its account, which makes it a base currency customer.
TEST_F(OrderTax, TaxAmountsGoToTheMinimumUnitOfABaseCurrencyCustomer)
{
    SlcustRec c;
    std::memset(&c, 0, sizeof c);
    std::snprintf(c.account, sizeof c.account, "HOMECUST");
    testco::put_row(testco::table_path(TABLE_SLCUST), &c, sizeof c, "HOMECUST");
    OpheadRec h;
    std::memset(&h, 0, sizeof h);
    std::snprintf(h.order_no, sizeof h.order_no, "SOMIN1");
    std::snprintf(h.account, sizeof h.account, "HOMECUST");
    testco::put_row(testco::table_path(TABLE_OPHEAD), &h, sizeof h, "SOMIN1");
    testco::set_key("CEMINUNIT", "0.05");
    OpdetRec l = line("SOMIN1", "T1", "", false);
    LegalPaperLineTaxes(10.10, &l, 2, nullptr, nullptr, nullptr);   // 17.5 % = 1.7675 -> 1.77 -> 1.75
    EXPECT_DOUBLE_EQ(l.vat_amount, 1.75);
    // The tax of a value goes through the same two roundings as the tax of the line, so the two
    // agree.
    EXPECT_DOUBLE_EQ(OrderLineTaxOfValue(10.10, &l, 2, nullptr), 1.75);
}

TEST_F(OrderTax, TaxRuntimeInstalledLeavesTheLineAlone)
{
    projects.install({"DA0263"});
    ResetRunState();
    OpdetRec l = line("SOTAX3", "T1", "", true);
    l.vat_amount = 3;
    l.second_tax_amount = 0.25;
    LegalPaperLineTaxes(117.50, &l, 2, nullptr, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(l.vat_amount, 3);
    EXPECT_DOUBLE_EQ(l.vat_rate, 0);
    // The answer is the sum of the line's stored amounts, 3 + 0.25, whatever value is passed; 999
    // shows that it plays no part.
    EXPECT_DOUBLE_EQ(OrderLineTaxOfValue(999, &l, 2, nullptr), 3.25);
}

TEST_F(OrderTax, SecondTaxByQuantityOrOnTheVatAmount)
{
    projects.install({"DA0483"});
    ResetRunState();
    OpheadlRec head{};
    OpdetRec l = line("SOTAX4", "T1", "T2", false);
    l.quantity = 7;
    // With the first quantity of 7 the tax would be 5 % of 28, or 1.40.
    l.qty_2 = 3;   // the later quantity above 0 counts
    OpdetX x = item("", "", "", "4");
    LegalPaperLineTaxes(100, &l, 2, nullptr, &head, &x);
    EXPECT_DOUBLE_EQ(l.second_tax_amount, 0.60);   // 5 % of 3 x 4

    projects.install({"DA0691"});
    ResetRunState();
    // The line is built anew so that the quantities and amounts of the first calculation do not
    // carry over. 5 % of 17.50 is 0.875, which rounds up to 0.88.
    l = line("SOTAX4", "T1", "T2", false);
    LegalPaperLineTaxes(100, &l, 2, nullptr, &head, &x);
    EXPECT_DOUBLE_EQ(l.second_tax_amount, 0.88);   // 5 % of 17.50
}

TEST_F(OrderTax, FiscalDocumentsTaxOnlyTheTaxedSituationAndAddTheStateTax)
{
    testco::set_key("LEGALPAPER", "INVOICE");
    ResetRunState();
    OpheadlRec head{};
    head.state_tax_rate = 18;
    OpdetlRec fiscal{};
    // Situation 1 is the taxed one: VAT is 17.5 % of 100, and the header's 18 % gives the state
    // tax, which is stored in the fiscal line and not in the order line.
    fiscal.tax_situation[0] = '1';
    OpdetRec l = line("SOTAX5", "T1", "", false);
    LegalPaperLineTaxes(100, &l, 2, &fiscal, &head, nullptr);
    EXPECT_DOUBLE_EQ(l.vat_amount, 17.50);
    EXPECT_DOUBLE_EQ(fiscal.state_tax_amount, 18.00);

    fiscal.tax_situation[0] = '2';
    l = line("SOTAX5", "T1", "", false);
    // An amount from before, to show that an untaxed situation writes 0 rather than leaving the
    // field as it was.
    l.vat_amount = 9;
    LegalPaperLineTaxes(100, &l, 2, &fiscal, &head, nullptr);
    EXPECT_DOUBLE_EQ(l.vat_amount, 0);
    EXPECT_DOUBLE_EQ(fiscal.state_tax_amount, 0);
    // The stored amounts are the tax of any value.
    l.vat_amount = 1.234;
    l.second_tax_amount = 0.5;
    // 1.234 + 0.5 = 1.734, rounded to the two decimals asked for. The 500 has no effect.
    EXPECT_DOUBLE_EQ(OrderLineTaxOfValue(500, &l, 2, nullptr), 1.73);
}

TEST_F(OrderTax, GrossRecalculationTakesTheQuantityTheHeaderFlagsChoose)
{
    testco::set_key("LEGALPAPER", "INVOICE");
    testco::set_key("LPGROSCALC", "YES");
    ResetRunState();
    OpdetlRec fiscal{};
    fiscal.tax_situation[0] = '1';
    // The chosen quantity times the multiplier of 10 is what gets taxed: flag 2 takes 1 (10, VAT
    // 1.75), flag 1 takes 2 (20, VAT 3.50) and flag 4 takes 3 (30, VAT 5.25). With no flag the
    // first quantity counts, and flags 1 and 2 together also give the first.
    const struct {
        int flags;
        double expect_vat;
    } cases[] = {{2, 1.75}, {1, 3.50}, {4, 5.25}, {0, 1.75}, {3, 1.75}};
    for (auto &c : cases) {
        OpheadlRec head{};
        head.gross_flags = c.flags;
        OpdetRec l = line("SOTAX6", "T1", "", false);
        l.qty_ou = 1;
        l.qty_ou_2 = 2;
        l.qty_ou_3 = 3;
        l.price_multiplier = 10;
        l.net_value = 77;
        // The 999 must be ignored, as gross recalculation works out its own value from quantity
        // and multiplier.
        LegalPaperLineTaxes(999, &l, 2, &fiscal, &head, nullptr);
        EXPECT_DOUBLE_EQ(l.vat_amount, c.expect_vat) << c.flags;
        EXPECT_DOUBLE_EQ(l.net_value, 77) << "prices without tax keep the net value under gross recalculation";
    }
}

TEST_F(OrderTax, MarginIsHeldBetweenMinus99And100)
{
    // The margin is the value less the cost, as a percentage of the value: (200 - 150) / 200 = 25.
    // A cost of -5 would give 105 and is held at 100. A value of 0 or less gives 0, which also
    // avoids dividing by zero. 66.66667 shows rounding to five decimals.
    const struct {
        double value, cost, margin;
    } cases[] = {
        {200, 150, 25},      {100, 250, -99},   // -150 %
        {100, 0, 100},       {100, -5, 100},     {0, 10, 0}, {-3, 1, 0},
        {300, 100, 66.66667},
    };
    for (auto &c : cases) {
        OpdetRec l = line("SOMAR1", "T1", "", false);
        l.list_price = c.value;
        l.cost_value = c.cost;
        // Far outside the range, so a case that left the margin unwritten would fail.
        l.margin = 12345;
        OrderLineMargin(&l, 2, nullptr, nullptr);
        EXPECT_DOUBLE_EQ(l.margin, c.margin) << c.value << " " << c.cost;
    }
}

// 117.50 less its 17.50 of VAT is 100, and a cost of 50 leaves 50 %. With the tax left in, the
// margin would be above 57.
TEST_F(OrderTax, MarginOfTaxInclusivePricesIsTakenWithoutTheTax)
{
    OpdetRec l = line("SOMAR2", "T1", "", true);
    l.list_price = 117.50;
    l.cost_value = 50;
    OrderLineMargin(&l, 2, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(l.margin, 50);
}

TEST_F(OrderTax, IndiaModeTakesTheIncludedExciseOutOfTheMargin)
{
    testco::set_key("LEGALPAPER", "INDIA");
    ResetRunState();
    // T0 has a rate of 0, so excise is the only tax that can change the margin here.
    OpdetRec l = line("SOMAR3", "T0", "", false);
    l.list_price = 110;
    l.cost_value = 50;
    OpdetX x = item("E10", "Y", " ", "");
    OrderLineMargin(&l, 2, nullptr, &x);
    EXPECT_DOUBLE_EQ(l.margin, 50);   // 110 less its 10 of excise
}

TEST_F(OrderTax, StockUnitCostByCostTypeAndComponents)
{
    StockRec s;
    std::memset(&s, 0, sizeof s);
    s.standard_cost = 1;
    s.current_cost = 2;
    s.average_cost = 3;
    // No two sets of components add up to the same sum, so a result tells which ones were counted.
    s.std_labour = 10, s.std_material = 20, s.std_overhead = 40, s.std_subcontract = 80;
    s.current_labour = 100, s.current_material = 200, s.current_overhead = 400, s.current_subcontrac = 800;
    // Type E gives the average cost even when components are named. For S and C, empty or blank
    // components give the whole cost; otherwise the named parts are added and unknown letters
    // skipped: OSX is 40 + 80 = 120.
    const struct {
        const char *cost_type, *components;
        double expect;
    } cases[] = {
        {"E", "LM", 3}, {"C", "", 2}, {"S", "", 1}, {"", "  ", 1},
        {"S", "LM", 30}, {"C", "LM", 300}, {"S", "OSX", 120}, {"C", "LMOS", 1500},
    };
    for (auto &c : cases) {
        testco::set_key("STCOSTTYPE", c.cost_type);
        ResetRunState();
        EXPECT_DOUBLE_EQ(StockUnitCost(&s, c.components, nullptr), c.expect) << c.cost_type << c.components;
    }
    // The stock-cost choice counts an excise-inclusive item as current cost.
    projects.install({"DA0432"});
    testco::set_key("STCOSTTYPE", "S");
    ResetRunState();
    OpdetX x = item("", "Y", "", "");
    // The current labour of 100, where type S would otherwise give the standard labour of 10.
    EXPECT_DOUBLE_EQ(StockUnitCost(&s, "L", &x), 100);
    testco::set_key("STCOSTTYPE", "E");
    // The current cost of 2 again, in place of the average of 3 that type E gives without the
    // project.
    EXPECT_DOUBLE_EQ(StockUnitCost(&s, "", &x), 2);
}

TEST_F(OrderTax, PacksForAQuantity)
{
    OpdetRec l = line("SOPCK1", "T1", "", false);
    OpdetX four = item("", "", "", "4");
    // A part pack counts as a whole one: 10 / 4 = 2.5 becomes 3, while 8 fills exactly 2.
    EXPECT_DOUBLE_EQ(UnitsForQuantity(&l, &four, 10, nullptr), 3);
    EXPECT_DOUBLE_EQ(UnitsForQuantity(&l, &four, 8, nullptr), 2);
    // Without a pack size each unit is its own pack, rather than a division by zero.
    OpdetX none = item("", "", "", "");
    EXPECT_DOUBLE_EQ(UnitsForQuantity(&l, &none, 10, nullptr), 10);
    l.b2b_flag[0] = 'B';
    EXPECT_DOUBLE_EQ(UnitsForQuantity(&l, &four, 10, nullptr), 0);
    EXPECT_DOUBLE_EQ(ZeroIfBackToBackLine(&l, 5), 0);
    l.b2b_flag[0] = ' ';
    // Either mark is enough to make a line back-to-back: B in the flag, or a small b as the line
    // kind with the flag blank.
    l.line_kind[0] = 'b';
    EXPECT_DOUBLE_EQ(ZeroIfBackToBackLine(&l, 5), 0);
    l.line_kind[0] = 'P';
    EXPECT_DOUBLE_EQ(ZeroIfBackToBackLine(&l, 5), 5);
}

TEST_F(OrderTax, ExciseOfAValue)
{
    // Included excise is taken out of the value, 110 x 10 / 110 = 10; otherwise it is worked out
    // on top, 10 % of 110 = 11. An exemption gives 0 in both cases, and the flags count in either
    // letter case.
    const struct {
        const char *included, *exempt;
        double expect;
    } cases[] = {{"Y", " ", 10}, {"y", " ", 10}, {"N", " ", 11}, {"Y", "y", 0}, {"N", "Y", 0}};
    for (auto &c : cases) {
        LineExcise e{};
        std::snprintf(e.included, sizeof e.included, "%s", c.included);
        std::snprintf(e.exempt, sizeof e.exempt, "%s", c.exempt);
        e.rate = 10;
        ExciseOnValue(&e, 110, 2);
        EXPECT_DOUBLE_EQ(e.amount, c.expect) << c.included << c.exempt;
    }
}

TEST_F(OrderTax, DocumentLineOfTheSecondLayout)
{
    double quantity = 2, net = 0, vat = 0, rate = 0, p1 = 0, p2 = 0, mult = 0, second = 0, second_rate = 0;
    double state = 0, subst = 0, last_net = 0, last_qty = 0;
    char last_wh[3] = "", last_prod[21] = "";
    // The structure points at the local variables above, so the results are read from rate, vat
    // and net and not from the structure. The variables must stay in scope as long as it is used.
    DocTaxLine d = {&quantity, &net,  "Y",    &vat,   &rate,  &p1,   &p2,    &mult, "T1", "  ", &second,
                    &second_rate, "1", &state, &subst, 0,     0,     "",     "01",  "P1", 0,
                    {&last_net, last_wh, last_prod, &last_qty}};
    LegalPaperDocLineTaxes(117.50, &d, 2, nullptr);
    EXPECT_DOUBLE_EQ(rate, 17.5);
    EXPECT_DOUBLE_EQ(vat, 17.50);
    EXPECT_DOUBLE_EQ(net, 100.00);
    // Uses the rate that the call before stored: 235 holds 200 net and 35 of VAT. It must
    // therefore follow that call.
    EXPECT_DOUBLE_EQ(DocLineTaxOfValue(235, &d, 2), 35.00);

    // India: the excise of the net value is added to the value unless included.
    testco::set_key("LEGALPAPER", "INDIA");
    ResetRunState();
    LineExcise e{};
    std::snprintf(e.code, sizeof e.code, "E10");
    std::snprintf(e.included, sizeof e.included, "N");
    // The excise is worked out on the net value, so the net is set before the call and not only
    // the value passed in.
    net = 100;
    d.vat_inclusive = "N";
    // Only the excise code is given; the rate of 10 is looked up from it and filled in along with
    // the base and the amount.
    LegalPaperDocLineTaxes(100, &d, 2, &e);
    EXPECT_DOUBLE_EQ(e.rate, 10);
    EXPECT_DOUBLE_EQ(e.base_value, 100);
    EXPECT_DOUBLE_EQ(e.amount, 10);
    EXPECT_DOUBLE_EQ(vat, 19.25);   // 17.5 % of 110
    EXPECT_DOUBLE_EQ(net, 100);     // 110 less the excise
}

// The order's lines on both storage backends: comment and back-to-back
// lines are left out, and the scan stops at the next order.
class OrderTotals : public BackendCompany {};

TEST_P(OrderTotals, SumOfTheOrdersNetValues)
{
    const int w = dbi_open((std::string(FilePrefix(TABLE_OPDET)) + FileName(TABLE_OPDET)).c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(w, 0);
    const struct {
        const char *order, *number, *kind, *b2b;
        double net;
    } rows[] = {
        {"SOA", "0001", "P", " ", 10},  {"SOA", "0002", "C", " ", 100}, {"SOA", "0003", "b", " ", 1000},
        {"SOA", "0004", "P", "B", 1e4}, {"SOA", "0005", "P", " ", 2.5}, {"SOB", "0001", "P", " ", 7},
        {"SO", "0001", "P", " ", 3},
    };
    for (auto &r : rows) {
        OpdetRec l;
        std::memset(&l, 0, sizeof l);
        // Blanks fill the whole field with no terminator, so that the stored key has the padded
        // form and short order numbers sort properly.
        std::memset(l.order_no, ' ', sizeof l.order_no);
        std::memcpy(l.order_no, r.order, std::strlen(r.order));
        std::snprintf(l.line_no, sizeof l.line_no, "%s", r.number);
        std::snprintf(l.line_kind, sizeof l.line_kind, "%s", r.kind);
        std::snprintf(l.b2b_flag, sizeof l.b2b_flag, "%s", r.b2b);
        l.net_value = r.net;
        ASSERT_GE(dbi_write(w, &l, sizeof l, 0), 0);
    }
    // The writing handle is closed before the totals read the table through a handle of their own.
    dbi_close(w, 0);
    const int h = FileHandle(TABLE_OPDET, 1);
    ASSERT_GE(h, 0);
    EXPECT_DOUBLE_EQ(OrderTotalValue("SOA", h), 12.5);
    EXPECT_DOUBLE_EQ(OrderTotalValue("SOB", h), 7);
    EXPECT_DOUBLE_EQ(OrderTotalValue("SO", h), 3);
    // An order without lines totals 0 and is not an error.
    EXPECT_DOUBLE_EQ(OrderTotalValue("NONE", h), 0);
}

// Parameterised tests run only once they are given their parameters, so this line is what makes
// the totals test run.
ORDFEED_ON_BOTH_BACKENDS(OrderTotals);

} // namespace

// Pricing of order lines: break rows, stock costs, special prices, the
// discount search, restating bases, and what a failed calculation leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "prices.h"
#include "price_request.h"
#include "runstate.h"
#include "filex.h"
#include "xstructs.h"
#include "slrecs.h"
#include "prices_fixture.h"
#include "tables.h"

namespace {

// ---- breaks and costs need no tables ----

DiscountRec breaks_10_20_50()
{
    DiscountRec d;
    // Zeroing matters beyond the three rows set below: a row whose threshold and value are both
    // zero ends the rows in use, so whatever is left unset must read as empty.
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.disc_type, "1");
    const double t[] = {10, 20, 50}, v[] = {-5, -10, -15};
    for (int i = 0; i < 3; ++i) {
        d.threshold[i] = t[i];
        d.value[i] = v[i];
    }
    return d;
}

// Owns the storage that its request points into: prices are written through pointers such as
// list_pu, and stock_rec points at the member stock. Keep the object where it was built while the
// request is in use, since a copied request would still point at the first object.
struct PlainLine {
    char text[8][10];
    double prices[9] = {};
    double price_factor = 1.0;
    PriceRequest req{};
    StockRec stock{};

    // The line and stock quantities start equal, and one list price goes into three of the nine
    // price slots. The other slots stay zero until a calculation fills them.
    PlainLine(double qty, double list)
    {
        for (auto &t : text) std::strcpy(t, " ");
        req.qty = req.qty_stock = qty;
        req.value_decs = 2;
        req.qty_decs = 2;
        req.purchase = 1;
        pricereq::bind_line_texts(req, text);
        std::strcpy(text[5], "*");
        std::strcpy(text[6], "*");
        std::strcpy(text[7], "P");
        pricereq::bind_prices(req, prices, &price_factor);
        *req.list_pu = *req.net_pu = *req.list_lu = list;
        req.stock_rec = &stock;
    }
};

// The row chosen is the last one whose threshold is not above the quantity. So 49.99 stays on the
// row for 20 and gives 100 - 10% = 90, 60 is past the row for 50 and gives 85, and 9 reaches no
// row and keeps 100.
TEST(PriceBreaks, QuantityPicksTheLastBreakReached)
{
    const DiscountRec d = breaks_10_20_50();
    const struct { double qty; double discount; double net; } cases[] = {
        {9, 0, 100}, {10, -5, 95}, {20, -10, 90}, {49.99, -10, 90}, {60, -15, 85}};
    for (const auto &c : cases) {
        PlainLine line(c.qty, 100.0);
        // Starting from 99 proves that the call writes the discount even when no row applies: for
        // quantity 9 it must come back as 0.
        double discount = 99, net = 0, factor = 0;
        char oper[2] = "";
        int flags = 0;
        ASSERT_EQ(ApplyDiscountRecord(&line.req, &d, &discount, &net, &factor, oper, &flags, 0.0), 1);
        EXPECT_DOUBLE_EQ(discount, c.discount) << "qty " << c.qty;
        EXPECT_DOUBLE_EQ(net, c.net) << "qty " << c.qty;
        // Equality, not a bit test: no other flag may be set, and this one is expected for
        // quantity 9 as well, where no break is reached.
        EXPECT_EQ(flags, DISC_BY_STOCK_QTY);
    }
}

TEST(PriceBreaks, AZeroRowEndsTheRowsInUse)
{
    DiscountRec d = breaks_10_20_50();
    d.threshold[1] = d.value[1] = 0;   // rows 3 and after no longer count
    // The third row still holds 50 and -15, but the count stops at the first row with both numbers
    // zero, which leaves one row.
    EXPECT_EQ(BreakRowsInUse(d.threshold, d.value), 1);
    // The result is an index from zero. With all three rows in use 60 would reach index 2; here
    // only index 0 is left.
    EXPECT_EQ(ApplicableBreakRow(d.threshold, d.value, 60), 0);
}

// An earlier quantity on the request makes the discount passed as the last argument win over the
// break table. Quantity 60 would otherwise earn -15 and a net of 85; instead -2 is kept and the
// net is 100 - 2% = 98.
TEST(PriceBreaks, PreviousQuantityKeepsTheEntryDiscount)
{
    const DiscountRec d = breaks_10_20_50();
    PlainLine line(60, 100.0);
    line.req.orig_qty = -5;   // negative: its absolute value, no question
    line.req.orig_qty_stock = 5;
    double discount = 0, net = 0, factor = 0;
    char oper[2] = "";
    int flags = 0;
    ASSERT_EQ(ApplyDiscountRecord(&line.req, &d, &discount, &net, &factor, oper, &flags, -2.0), 1);
    EXPECT_TRUE(flags & DISC_PREVIOUS_QTY);
    EXPECT_DOUBLE_EQ(discount, -2.0);
    EXPECT_DOUBLE_EQ(net, 98.0);
}

// The fallback matters only when the average is asked for and is zero: A/S then gives the standard
// cost 4.0 and A/C the current cost 5.0, while A/A has nothing else to turn to and stays 0. With
// an average of 6.0 the fallback is ignored, and S/C takes 4.0 directly.
TEST(StockCost, CostTypeAndFallback)
{
    StockRec s{};
    s.standard_cost = 4.0;
    s.current_cost = 5.0;
    s.average_cost = 0.0;
    const struct { const char *type, *fallback; double average, expected; } cases[] = {
        {"A", "S", 0.0, 4.0}, {"A", "A", 0.0, 0.0}, {"A", "C", 0.0, 5.0},
        {"A", "S", 6.0, 6.0}, {"S", "C", 6.0, 4.0}, {"L", "S", 6.0, 5.0}};
    for (const auto &c : cases) {
        s.average_cost = c.average;
        // No case expects -1, so the zero of A/A must have been written by the call.
        double cost = -1;
        StockCostByType(c.type, c.fallback, &cost, &s);
        EXPECT_DOUBLE_EQ(cost, c.expected) << c.type << "/" << c.fallback << " avg " << c.average;
    }
}

TEST(RestateBases, PriceUnitToLineAndStockUnits)
{
    double list_su, net_su, disc_su, list_lu, net_lu, disc_lu;
    // A box of 10 as price unit, lines in packs of 5, each pack 5 stock units.
    RestatePriceBases("BOX", "EACH", &list_su, &net_su, &disc_su, 100.0, 80.0, -20.0, &list_lu,
                      &net_lu, &disc_lu, 2, 5.0, "*", 2.0, "*", " ");
    // Two lines make one price unit, so 100 / 2 = 50 for each line unit. Dividing by the 5 stock
    // units in a line unit then gives the 10 checked below, and the net runs 80, 40, 8.
    EXPECT_DOUBLE_EQ(list_lu, 50.0);
    EXPECT_DOUBLE_EQ(net_lu, 40.0);
    EXPECT_DOUBLE_EQ(disc_lu, -20.0);   // a percentage does not scale
    EXPECT_DOUBLE_EQ(list_su, 10.0);
    EXPECT_DOUBLE_EQ(net_su, 8.0);
    EXPECT_DOUBLE_EQ(disc_su, -20.0);

    // The same figures with the last argument "Y", which turns the discount from a percentage into
    // an amount. It then scales like a price: -20 / 2 = -10, and -10 / 5 = -2.
    RestatePriceBases("BOX", "EACH", &list_su, &net_su, &disc_su, 100.0, 80.0, -20.0, &list_lu,
                      &net_lu, &disc_lu, 2, 5.0, "*", 2.0, "*", "Y");
    EXPECT_DOUBLE_EQ(disc_lu, -10.0);   // an amount per unit does
    EXPECT_DOUBLE_EQ(disc_su, -2.0);
}

// ---- the calculation over a company ----

class PurchasePricing : public PricingCompany {
protected:
    // The calculation is fed from these records by fill and hands its results back in line, which
    // is why the tests read line after pricing and not the request.
    PodetRec line{};
    PoheadRec head{};
    StockRec stock{};
    PriceRequest req{};

    // Call this before fill, and make changes to the records after it, because it clears all
    // three. The request is not touched here and keeps its old contents until fill runs.
    void line_for(const char *product, double qty, double price)
    {
        std::memset(&line, 0, sizeof line);
        std::memset(&head, 0, sizeof head);
        std::memset(&stock, 0, sizeof stock);
        std::strcpy(head.supplier, "S001");
        // This is the price date that the validity ranges in the seeded rows are measured against.
        std::strcpy(head.reqd_date, "15/06/25");
        std::strcpy(line.line_type, "P");
        std::snprintf(line.product, sizeof line.product, "%s", product);
        // This text is the middle part of the discount keys seeded below, as in "CAT1/PCAT    /L2
        // ".
        std::strcpy(line.text_1, "PCAT");
        std::strcpy(line.order_unit, "EACH");
        std::strcpy(line.order_unit_2, "EACH");
        std::strcpy(line.unit_operator, "*");
        std::strcpy(line.unit_operator_2, "*");
        std::strcpy(line.flag_1, " ");
        // With factors of 1 and one unit throughout, the price for each unit is the same number,
        // so a test can expect equal figures in all the price fields.
        line.unit_factor = line.unit_factor_3 = 1.0;
        line.qty_ordered = line.qty_ordered_ou = qty;
        // Both fields start at the entered price. A discount lowers price_ou_copy_2, while a
        // special price replaces both.
        line.price_ou_copy_3 = line.price_ou_copy_2 = price;
        std::memcpy(stock.warehouse, "01", 2);
        std::snprintf(stock.product, sizeof stock.product, "%s", product);
        std::strcpy(stock.stock_unit, "EACH");
    }
    void fill(const char *price_list)
    {
        PriceRequestFromLineB(&line, &head, &req, 2, 2, 0, 0, 0, "EACH", price_list, &stock, -1);
    }
};

TEST_F(PurchasePricing, DatedSpecialPriceWinsOverTheUndatedOne)
{
    // The date 15/06/25 is the last day of the 11.00 row and the day before the 9.00 row starts,
    // so an error of one day at either end would change the result. The undated 12.00 would only
    // serve if no dated row were valid.
    seed("[polist.m]\n"
         "supplier,price_list,product,sequence,price,valid_from,valid_to\n"
         "S001,L1,WIDGET,,12.00,,\n"
         "S001,L1,WIDGET,01,11.00,01/01/25,15/06/25\n"
         "S001,L1,WIDGET,02,9.00,16/06/25,31/12/25\n");
    line_for("WIDGET", 3, 20.0);
    fill("L1");
    EXPECT_EQ(PriceFromRequest(&req), 2);
    EXPECT_DOUBLE_EQ(line.price_ou_copy_2, 11.0);   // valid to the price date itself
    EXPECT_DOUBLE_EQ(line.price_ou_copy_3, 11.0);
    EXPECT_DOUBLE_EQ(line.order_price, 11.0);       // every basis alike with one unit
    EXPECT_DOUBLE_EQ(line.order_price_ou, 11.0);
    // The unit went in as "EACH" and comes back padded to six characters, so a completed
    // calculation can be told from the text alone.
    EXPECT_STREQ(line.order_unit_2, "EACH  ");
}

TEST_F(PurchasePricing, WithoutLookupNoSpecialPriceButTheDiscountStillRuns)
{
    // The special price of 1.00 would match this line if it were looked for. The discount key is 4
    // characters, 8 and 3 with slashes between; its list part is blank, and it is still found for
    // a line on list L1.
    seed("[polist.m]\nsupplier,price_list,product,sequence,price\nS001,L1,NOLOOK,,1.00\n"
         "[podscnt.m]\ndisc_key,disc_type,break_1,value_1\n\"CAT1/NOLOOK  /   \",1,1,-10\n");
    line_for("NOLOOK", 2, 50.0);
    std::strcpy(line.text_1, "NOLOOK");
    fill("L1");
    // The field is a plain char pointer, hence the cast. A literal must not be written to, so this
    // relies on the category only being read.
    req.partner_cat = const_cast<char *>("CAT1");
    req.lookup = 0;
    EXPECT_EQ(PriceFromRequest(&req), 0);
    EXPECT_DOUBLE_EQ(line.price_ou_copy_2, 45.0);
    EXPECT_DOUBLE_EQ(line.disc_pct_copy_2, -10.0);
    EXPECT_DOUBLE_EQ(line.discount_pct, -10.0);
    EXPECT_DOUBLE_EQ(line.order_price, 45.0);
}

// List L2 holds no special price for the product. With the check on, its -10 row is passed over
// and the row with a blank list gives 100 - 5% = 95; with the check off, the L2 row is used and
// gives 90.
TEST_F(PurchasePricing, CheckedListsPassOverDiscountsOfAListWithoutSpecialPrice)
{
    seed("[podscnt.m]\ndisc_key,disc_type,break_1,value_1\n"
         "\"CAT1/PCAT    /L2 \",1,1,-10\n"
         "\"CAT1/PCAT    /   \",1,1,-5\n");
    const struct { const char *check; double net; } cases[] = {{"YES", 95.0}, {"NO", 90.0}};
    for (const auto &c : cases) {
        key("POCHECKPRC", c.check);
        // The previous pass has changed the prices in line, so it must be built again before each
        // calculation.
        line_for("GADGET", 10, 100.0);
        fill("L2");
        req.partner_cat = const_cast<char *>("CAT1");
        EXPECT_EQ(PriceFromRequest(&req), 0);
        EXPECT_DOUBLE_EQ(line.price_ou_copy_2, c.net) << "POCHECKPRC " << c.check;
    }
}

TEST_F(PurchasePricing, OrderValueDiscountCountsAsAppliedWithoutChangingThePrice)
{
    seed("[podscnt.m]\ndisc_key,disc_type,break_1,value_1\n\"CAT6/PCAT    /   \",6,1,-10\n");
    line_for("ORDERDISC", 10, 100.0);
    // An entered discount that must not survive: the type 6 record counts as found, so this -3
    // becomes 0 although the -10 of the record is not taken off the price either.
    line.disc_pct_copy_2 = -3.0;
    fill("");
    req.partner_cat = const_cast<char *>("CAT6");
    EXPECT_EQ(PriceFromRequest(&req), 0);
    EXPECT_DOUBLE_EQ(line.price_ou_copy_2, 100.0);
    EXPECT_DOUBLE_EQ(line.disc_pct_copy_2, 0.0);
}

TEST_F(PurchasePricing, LateSpecialPriceCancelsTheDiscount)
{
    // THING is priced on L9 alone, so the search of L1 fails and the discount is found first,
    // which would give 90. The alternative list then supplies 7.00, and both discount fields must
    // go back to zero or they would describe a reduction that the price does not contain.
    seed("[polist.m]\nsupplier,price_list,product,sequence,price\nS001,L9,THING,,7.00\n"
         "[podscnt.m]\ndisc_key,disc_type,break_1,value_1\n\"CAT1/PCAT    /   \",1,1,-10\n");
    line_for("THING", 10, 100.0);
    fill("L1");
    req.partner_cat = const_cast<char *>("CAT1");
    req.alt_list = const_cast<char *>("L9");
    EXPECT_EQ(PriceFromRequest(&req), 4);
    EXPECT_DOUBLE_EQ(line.price_ou_copy_2, 7.0);
    EXPECT_DOUBLE_EQ(line.disc_pct_copy_2, 0.0);
    EXPECT_DOUBLE_EQ(line.discount_pct, 0.0);
}

TEST_F(PurchasePricing, ReadFailureEndsTheCalculationAndLeavesTheLineAsItCame)
{
    line_for("BROKEN", 10, 100.0);
    fill("L1");
    // A completed calculation writes the padded unit here, so six blanks show whether a failed one
    // has written anything back.
    std::strcpy(line.order_unit_2, "      ");
    req.list_handle = 4242;   // no such table handle
    const PodetRec before = line;
    EXPECT_EQ(PriceFromRequest(&req), -1);
    EXPECT_LT(*Geterrcode(), 0);
    EXPECT_NE(*Geterrcode(), MISSING);
    EXPECT_EQ(std::memcmp(&before, &line, sizeof line), 0);
}

// ---- the location-customer rule ----

std::vector<std::string> g_customers_read;

// Stands in for the customer reader. It records who was asked for and returns -1, the result for a
// customer that was found, with a location filled in.
int located_customer(const char *customer, CustomerPricing *out)
{
    g_customers_read.emplace_back(customer);
    std::strcpy(out->location, "DEPOT");
    return -1;
}

TEST_F(PurchasePricing, LocationRuleZeroesEveryPriceOfAPurchaseLine)
{
    fakekeys::Projects projects;
    // Each test of this rule installs the project, then resets the predicate cells, then prices.
    // Keep that order.
    projects.install({"DA0432"});
    ResetPredicateCells();
    SetCustomerPricingReader(located_customer);
    g_customers_read.clear();
    line_for("LOCATED", 10, 100.0);
    fill("");
    EXPECT_EQ(PriceFromRequest(&req), 0);
    ASSERT_EQ(g_customers_read.size(), 1u);
    // Only the first four characters are compared, so padding after the supplier code makes no
    // difference.
    EXPECT_EQ(g_customers_read[0].substr(0, 4), "S001");
    EXPECT_DOUBLE_EQ(line.price_ou_copy_2, 0.0);
    EXPECT_DOUBLE_EQ(line.price_ou_copy_3, 0.0);
    EXPECT_DOUBLE_EQ(line.order_price, 0.0);
    EXPECT_DOUBLE_EQ(line.order_price_ou, 0.0);
}

// The sales ledger's own reader: the partner's customer row with its
// location extension, written through the table layer.
TEST_F(PurchasePricing, LocationRuleReadsTheCustomerFromTheSalesLedger)
{
    fakekeys::Projects projects;
    projects.install({"DA0432"});
    ResetPredicateCells();
    ResetRunState();
    FileCloseAllSlots();
    FXForgetTable(TABLE_SLCUST);
    SetCustomerPricingReader(nullptr);
    for (const char *account : {"S001", "S002"}) {
        SlcustRec base;
        SlcustX x;
        std::memset(&base, 0, sizeof base);
        std::memset(&x, 0, sizeof x);
        std::snprintf(base.account, sizeof base.account, "%s", account);
        // Only S001 gets a location. S002 has the same kind of row with the field empty, which
        // separates a customer without a location from one that does not exist.
        if (std::strcmp(account, "S001") == 0) std::strcpy(x.location, "DEPOT");
        SelectExtensions(TABLE_SLCUST, TABLE_SLCUSTLOC);
        // Slot 2 is the table layer's update handle.
        ASSERT_EQ(FileWriteX(TABLE_SLCUST, 2, -1, &base, &x, 0, sizeof base, sizeof x), 1) << account;
    }
    line_for("LOCATED", 10, 100.0);
    fill("");
    EXPECT_EQ(PriceFromRequest(&req), 0);
    EXPECT_DOUBLE_EQ(line.order_price, 0.0);

    CustomerPricing other;
    // A row without a location still counts as found and returns -1 with an empty text; an unknown
    // account returns 0.
    ASSERT_EQ(ReadCustomerPricing("S002", &other), -1);
    EXPECT_STREQ(other.location, "");
    EXPECT_EQ(ReadCustomerPricing("NOSUCH", &other), 0);
    FXForgetTable(TABLE_SLCUST);
}

TEST_F(PurchasePricing, LocationRuleZeroesEveryPriceOfASalesLine)
{
    fakekeys::Projects projects;
    projects.install({"DA0432"});
    ResetPredicateCells();
    SetCustomerPricingReader(located_customer);
    g_customers_read.clear();
    // The list price of 40 fills three slots, so the zeros expected at the end have to be written
    // by the rule. The quantity is 0, and the rule must still apply.
    PlainLine sale(0, 40.0);
    sale.req.purchase = 0;
    sale.req.lookup = 0;
    sale.req.partner = const_cast<char *>("C001");
    // PlainLine opens no tables, so a calculation that goes through CalculatePrice needs its list
    // and discount handles set here.
    sale.req.list_handle = FileHandle(TABLE_OPLIST, 1);
    sale.req.disc_handle = FileHandle(TABLE_OPDSCNT, 1);
    EXPECT_EQ(CalculatePrice(0, "", 0, 0.0, &sale.req, ""), 0);
    ASSERT_EQ(g_customers_read.size(), 1u);
    EXPECT_EQ(g_customers_read[0], "C001");
    for (double p : sale.prices) EXPECT_DOUBLE_EQ(p, 0.0);
}

}  // namespace

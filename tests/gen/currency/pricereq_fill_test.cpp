// Price requests built from requisition and sales-order lines, priced end to
// end, and the restating of a sales line's prices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "korel.h"
#include "line_prices.h"
#include "oprecs.h"
#include "prices_fixture.h"
#include "strecs.h"
#include "vatrecs.h"

namespace {

// Holds everything a request points to. The request keeps addresses of the line, the stock record
// and the four texts, so these must live as long as the request is used and cannot be locals of
// fill().
class RequisitionPricing : public PricingCompany {
protected:
    PoreqdRec line{};
    StockRec stock{};
    PriceRequest req{};
    char supplier[9] = "S001", list[4] = "L1", cat[5] = "PCAT", alt[4] = "   ";

    // Builds a requisition line whose order unit is the stock unit: factor 1, the same quantity in
    // both and one entry price for list and net. Both records are zeroed first, so nothing remains
    // from an earlier line.
    void line_for(const char *product, double qty, double price)
    {
        std::memset(&line, 0, sizeof line);
        std::memset(&stock, 0, sizeof stock);
        std::strcpy(line.line_type, "P");
        std::snprintf(line.product, sizeof line.product, "%s", product);
        std::strcpy(line.product_cat, "PCAT");
        std::strcpy(line.order_unit, "EACH");
        std::strcpy(line.unit_operator, "*");
        std::strcpy(line.disc_kind, " ");
        std::strcpy(line.price_date, "15/06/25");
        line.unit_factor = 1.0;
        line.qty_stock = line.qty_line = qty;
        line.list_price = line.price_su = price;
        // Copies just the two characters, without a terminator.
        std::memcpy(stock.warehouse, "01", 2);
        std::snprintf(stock.product, sizeof stock.product, "%s", product);
        std::strcpy(stock.stock_unit, "EACH");
    }
    // Called after the line is complete, since the quantity, the date and the price-unit prices
    // are copied into the request; a later change to the line would not reach those.
    void fill()
    {
        PriceRequestFromLineA(&line, supplier, list, cat, alt, &req, 2, 2, 0, 0, 0, &stock);
    }
};

TEST_F(RequisitionPricing, RequestDescribesTheLine)
{
    line_for("WIDGET", 3, 20.0);
    line.unit_factor = 12.0;
    line.discount_pct = -5.0;
    // Planted before the fill to show that the field is left alone and not set to 0.
    req.qty_key = 7;
    fill();
    EXPECT_EQ(req.lookup, -1);
    EXPECT_EQ(req.reprice, 0);
    EXPECT_EQ(req.spare_flag, -1);
    EXPECT_EQ(req.purchase, 1);
    EXPECT_EQ(req.qty_key, 7) << "without DA0194 the quantity key stays";
    EXPECT_DOUBLE_EQ(req.qty, 3.0);
    EXPECT_DOUBLE_EQ(req.orig_qty, 0.0);
    EXPECT_EQ(req.price_date, datchk("15/06/25"));
    EXPECT_EQ(req.partner, supplier);
    EXPECT_EQ(req.price_list, list);
    EXPECT_EQ(req.partner_cat, cat);
    EXPECT_EQ(req.alt_list, alt);
    EXPECT_STREQ(req.price_unit, "      ");
    EXPECT_STREQ(req.price_unit_op, "/") << "the line's pair, inverted";
    EXPECT_DOUBLE_EQ(*req.price_unit_factor, 12.0);
    EXPECT_STREQ(req.line_unit_op, "*") << "the line's own operator is untouched";
    EXPECT_DOUBLE_EQ(*req.list_pu, 20.0);
    EXPECT_DOUBLE_EQ(*req.disc_pu, -5.0);
    // These address checks settle where a found price ends up. Pricing writes through net_su and
    // net_lu straight into the line, but a write through net_pu lands in a copy and leaves the
    // line as it was.
    EXPECT_NE(req.net_pu, &line.price_su) << "price-unit prices are copies";
    EXPECT_EQ(req.net_su, &line.price_su);
    EXPECT_EQ(req.net_lu, &line.price_ou);
    EXPECT_EQ(req.stock_rec, &stock);
}

TEST_F(RequisitionPricing, SpecialPriceReachesTheLine)
{
    // The row matches the supplier S001 and the list L1 that the fixture puts into the request.
    // The line's factor is 1, so the 11.00 appears unchanged in both the stock-unit and the
    // order-unit price.
    seed("[polist.m]\nsupplier,price_list,product,sequence,price\nS001,L1,REQITEM,,11.00\n");
    line_for("REQITEM", 3, 20.0);
    fill();
    EXPECT_EQ(PriceFromRequest(&req), 2);
    EXPECT_DOUBLE_EQ(line.price_su, 11.0);
    EXPECT_DOUBLE_EQ(line.price_ou, 11.0);
}

TEST_F(RequisitionPricing, NoSpecialPriceKeepsTheEntryPrice)
{
    line_for("NOPRICE", 3, 20.0);
    fill();
    // A return of 0 goes with an untouched line: the price of 20 typed at entry is still there.
    EXPECT_EQ(PriceFromRequest(&req), 0);
    EXPECT_DOUBLE_EQ(line.price_su, 20.0);
}

class SalesPricing : public PricingCompany {
protected:
    OpdetRec line{};
    OpheadRec head{};
    StockRec stock{};
    PriceRequest req{};
    char alt[4] = "ALT";
    char legal[3] = "LP";
    // The customer's own lists and categories, numbered CL1 to CL4 and CC1 to CC4, so that a test
    // can see from the text which slot a request took.
    CustomerPricing customer{};

    void SetUp() override
    {
        PricingCompany::SetUp();
        std::strcpy(head.account, "CUST1");
        std::strcpy(head.price_list, "SL1");
        std::strcpy(head.discount_cat, "SCAT");
        std::strcpy(line.line_kind, "P");
        std::strcpy(line.product, "GADGET");
        std::strcpy(line.unit, "EACH");
        std::strcpy(line.stock_unit, "EACH");
        std::strcpy(line.unit_operator, "*");
        std::strcpy(line.price_unit_op, "*");
        line.unit_factor = line.price_factor = 1.0;
        // Only the first form passes this quantity on; the second one sets it to 0.
        line.orig_qty_stock = 4.0;
        std::strcpy(stock.stock_unit, "EACH");
        for (int i = 0; i < 4; ++i) {
            std::snprintf(customer.price_list[i], 4, "CL%d", i + 1);
            std::snprintf(customer.discount_cat[i], 5, "CC%d", i + 1);
        }
    }
    // Fills the shared request through one of the two forms and returns the account it chose. The
    // other fields stay in req for the test to inspect. The second form has no parameters for the
    // original quantity (1.5) and the quantity key (3) that the first one takes.
    std::string partner_of(bool second_form, char choice)
    {
        if (second_form)
            PriceRequestFromSalesB(&line, &head, &req, 2, 2, 2, 2, 0, "15/06/25", 0, 0, "EACH",
                                   alt, choice, &stock, -1, legal, &customer);
        else
            PriceRequestFromSales(&line, &head, &req, 2, 2, 2, 2, 0, "15/06/25", 0, 0, "EACH",
                                  alt, choice, 1.5, &stock, 3, -1, legal, &customer);
        return req.partner;
    }
};

TEST_F(SalesPricing, AccountChosenByLetter)
{
    struct Case {
        const char *g, *i, *s;
        char choice;
        const char *first, *second;   // PriceRequestFromSales, PriceRequestFromSalesB
    } cases[] = {
        {"GACC", "IACC", "SACC", 'G', "GACC", "GACC"},
        {"GACC", "IACC", "SACC", 'I', "IACC", "IACC"},
        {"GACC", "IACC", "SACC", 'S', "SACC", "SACC"},
        {"GACC", "IACC", "", 'S', "CUST1", "IACC"},
        {"", "", "", 'S', "CUST1", "CUST1"},
        {"", "IACC", "SACC", 'G', "CUST1", "CUST1"},
        {"GACC", "IACC", "SACC", 'X', "CUST1", "CUST1"},
        {"GACC", "IACC", "SACC", ' ', "CUST1", "CUST1"},
    };
    for (const Case &c : cases) {
        std::strcpy(head.doc_account_g, c.g);
        std::strcpy(head.doc_account_i, c.i);
        std::strcpy(head.doc_account_s, c.s);
        EXPECT_EQ(partner_of(false, c.choice), c.first) << "choice '" << c.choice << "' g=" << c.g
                                                        << " i=" << c.i << " s=" << c.s;
        EXPECT_EQ(partner_of(true, c.choice), c.second) << "second form, choice '" << c.choice
                                                        << "' s=" << c.s;
    }
}

TEST_F(SalesPricing, QuantitiesOfTheTwoForms)
{
    partner_of(false, ' ');
    EXPECT_EQ(req.purchase, 0);
    EXPECT_DOUBLE_EQ(req.orig_qty, 1.5);
    EXPECT_DOUBLE_EQ(req.orig_qty_stock, 4.0) << "from the line";
    // Compares addresses, not texts: the request points into the order header, so the header has
    // to outlive it.
    EXPECT_EQ(req.price_list, head.price_list);
    EXPECT_EQ(req.partner_cat, head.discount_cat);
    EXPECT_EQ(req.alt_list, alt) << "without DA1456 the given second list";
    EXPECT_NE(req.legal_ext, legal) << "the line's legal field only with LEGALPAPER INDIA";
    EXPECT_EQ(req.net_su, &line.net_price);
    EXPECT_EQ(req.list_pu, &line.list_price_pu);
    // The same request is filled again, so the zeros below prove that the second form overwrites
    // the 1.5 and 4.0 of the first and does not merely leave the fields out.
    partner_of(true, ' ');
    EXPECT_DOUBLE_EQ(req.orig_qty, 0.0);
    EXPECT_DOUBLE_EQ(req.orig_qty_stock, 0.0);
}

TEST_F(SalesPricing, HierarchyListsComeFromTheCustomer)
{
    fakekeys::Projects projects;
    // DA1456 replaces the second list given by the caller, "ALT", with the customer's CL2 and adds
    // the third and fourth lists and the matching categories. DA0194 governs the quantity key on
    // its own.
    projects.install({"DA1456", "DA0194"});
    partner_of(false, ' ');
    EXPECT_STREQ(req.alt_list, "CL2");
    EXPECT_STREQ(req.list3, "CL3");
    EXPECT_STREQ(req.list4, "CL4");
    EXPECT_STREQ(req.cat2, "CC2");
    EXPECT_STREQ(req.cat4, "CC4");
    EXPECT_EQ(req.qty_key, 3) << "with DA0194 the key given";
    partner_of(true, ' ');
    EXPECT_EQ(req.qty_key, 0) << "the second form always asks";
}

TEST_F(SalesPricing, SpecialPriceReachesEveryBasis)
{
    // The price row names no customer, so it applies to CUST1 through the list SL1 alone. Both
    // factors of the line are 1, which is why 8.50 is expected in the price, line and stock unit
    // alike.
    seed("[oplist.m]\nprice_list,product,sequence,customer,price\nSL1,GADGET,,,8.50\n");
    partner_of(false, ' ');
    EXPECT_EQ(PriceFromRequest(&req), 2);
    EXPECT_DOUBLE_EQ(line.net_price_pu, 8.5);
    EXPECT_DOUBLE_EQ(line.net_price_lu, 8.5);
    EXPECT_DOUBLE_EQ(line.net_price, 8.5);
}

// The line unit is worth twelve stock units: 120 / 12 = 10 for the list price and 108 / 12 = 9 for
// the net price. 108 is 120 less 10 percent and 9 is 10 less 10 percent, so the discount of -10
// fits both.
TEST(SalesLinePrices, RestatedFromAPriceUnitOfTwelve)
{
    OpdetRec line = lineprices::sales_line_in_boxes();
    RestateSalesLinePrices(&line, "EACH", 2);
    EXPECT_DOUBLE_EQ(line.list_price_lu, 120.0);
    EXPECT_DOUBLE_EQ(line.net_price_lu, 108.0);
    EXPECT_DOUBLE_EQ(line.list_price, 10.0);
    EXPECT_DOUBLE_EQ(line.net_price, 9.0);
    EXPECT_DOUBLE_EQ(line.discount, -10.0) << "a percentage does not change with the unit";
}

}  // namespace

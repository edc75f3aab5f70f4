// Hierarchy pricing: the four (price list, category) pairs searched in turn,
// current special prices, inherited lists and the customer's default discount.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "korel.h"
#include "predicates.h"
#include "prices.h"
#include "price_request.h"
#include "prices_fixture.h"
#include "tables.h"

namespace {

// Keyed by the account without padding. It outlives a single test, so SetUp has to empty it.
std::map<std::string, CustomerPricing> &customers()
{
    static std::map<std::string, CustomerPricing> c;
    return c;
}
int g_reads = 0;

// Answers from the map in the way the pricing code expects: -1 for found, 0 for not found, and
// then out is left untouched. Reads are counted in both cases, so a test can tell how many
// customers were asked for.
int customer_reader(const char *account, CustomerPricing *out)
{
    ++g_reads;
    // The account may come padded, so it is cut at the first blank to match the map's keys.
    // Without a blank, find gives npos and the whole text is kept.
    auto it = customers().find(std::string(account).substr(0, std::string(account).find(' ')));
    if (it == customers().end()) return 0;
    *out = it->second;
    return -1;
}

// The reader is a plain function without access to the fixture, so its customers and its counter
// live outside the class.
class Hierarchy : public PricingCompany {
protected:
    // The base must run first, as it selects the company and resets the keys. Its TearDown takes
    // the reader out again.
    void SetUp() override
    {
        PricingCompany::SetUp();
        customers().clear();
        g_reads = 0;
        SetCustomerPricingReader(customer_reader);
    }
    // Builds a customer from up to four lists of at most three characters, and a parent and
    // percentage of at most eight; longer text is cut. Only the first parent is set, and
    // everything else stays zero.
    static CustomerPricing account(const char *parent, const char *lists[4], const char *percent)
    {
        CustomerPricing c{};
        for (int i = 0; i < 4; ++i) std::snprintf(c.price_list[i], 4, "%s", lists[i]);
        std::snprintf(c.parent[0], 9, "%s", parent);
        std::snprintf(c.default_discount, 9, "%s", percent);
        return c;
    }
};

TEST_F(Hierarchy, SearchStopsAtTheFirstListWithADiscount)
{
    // The pair LA and CAT1 has no row, so the search moves on to LB and CAT2 and stops there. The
    // customer's own 12 is passed over because a discount was found.
    seed("[opdscnt.m]\ndisc_key,disc_type,break_1,value_1\n\"CAT2/        /LB \",1,1,-7\n");
    const char *none[4] = {"", "", "", ""};
    customers()["C1"] = account("", none, "12");
    HierDiscountRec hier;
    DiscountRec disc;
    SpecialPriceRec special;
    double price = 0, percent = -1;
    const char *lists[4] = {"LA", "LB", "", ""}, *categories[4] = {"CAT1", "CAT2", "", ""};
    FindHierarchyPriceAndDiscount("C1", "WIDGET", 0, "", lists, categories, &hier, &disc, &price,
                                  &percent, 33.0, &special, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(price, 33.0);
    EXPECT_DOUBLE_EQ(percent, 0.0);
    // The key has a fixed width of 17 characters, 4 + 1 + 8 + 1 + 3, so the comparison is by
    // length and includes the blanks.
    EXPECT_EQ(std::string(disc.key, 17), "CAT2/        /LB ");
    // The unary plus makes a temporary value, so the macro does not bind a reference to the field
    // itself.
    EXPECT_EQ(+disc.value[0], -7.0);

    // Without any discount the customer's own percentage applies.
    const char *other_lists[4] = {"LX", "", "", ""}, *other_categories[4] = {"CATX", "", "", ""};
    FindHierarchyPriceAndDiscount("C1", "WIDGET", 0, "", other_lists, other_categories, &hier, &disc,
                                  &price, &percent, 33.0, &special, nullptr, nullptr);
    EXPECT_DOUBLE_EQ(percent, 12.0);
}

TEST_F(Hierarchy, CurrentDatedPriceOfTheCustomerWins)
{
    char today[9];
    datconv(today, rt_today());
    char yesterday[9];
    datconv(yesterday, rt_today() - 1);
    // The lookup is given no date, so the rows are dated from today. HP1 is valid for today alone
    // and gives 8; the dated row of HP2 ended yesterday, so the undated 10 applies.
    seed(std::string("[oplist.m]\nprice_list,product,sequence,customer,price,valid_from,valid_to\n") +
         "A,HP1,,C1,10,,\n"
         "A,HP1,01,C1,8," + today + "," + today + "\n"
         "A,HP2,,C1,10,,\n"
         "A,HP2,01,C1,8,01/01/20," + yesterday + "\n");
    gettime();
    SpecialPriceRec rec;
    char key[40];
    // The key is list, product and customer padded to 3, 22 and 8 characters. That makes 33, which
    // fits the buffer with its terminator.
    std::snprintf(key, sizeof key, "%-3.3s%-22.22s%-8.8s", "A", "HP1", "C1");
    ASSERT_EQ(ReadCurrentSpecialPrice(key, &rec, nullptr), -1);
    EXPECT_DOUBLE_EQ(rec.price, 8.0);
    std::snprintf(key, sizeof key, "%-3.3s%-22.22s%-8.8s", "A", "HP2", "C1");
    ASSERT_EQ(ReadCurrentSpecialPrice(key, &rec, nullptr), -1);
    EXPECT_DOUBLE_EQ(rec.price, 10.0);
}

TEST_F(Hierarchy, BlankListsAreTakenFromTheParent)
{
    const char *own[4] = {"L1", "L2", "", "L4"};
    const char *parents[4] = {"P1", "P2", "P3", "P4"};
    customers()["C1"] = account("PAR", own, "");
    customers()["PAR"] = account("", parents, "");
    char l1[4], l3[4];
    // A null pointer marks a list that is not wanted. The first comes from the customer itself,
    // padded to three characters; the third is blank there and comes from PAR, which costs the
    // second read.
    CustomerHierarchyLists("C1", l1, nullptr, l3, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(l1, "L1 ");
    EXPECT_STREQ(l3, "P3 ");
    EXPECT_EQ(g_reads, 2);

    g_reads = 0;
    // The third list of C1 is still blank, but it is not asked for this time, so it gives no
    // reason to read the parent.
    CustomerHierarchyLists("C1", l1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(g_reads, 1);   // nothing left blank: no parent read
}

}  // namespace

namespace {

// A hierarchy discount table that cannot be read fails the calculation of a
// sales line instead of pricing it as if there were no discount.
TEST_F(Hierarchy, UnreadableDiscountTableFailsTheCalculation)
{
    fakekeys::Projects projects;
    projects.install({"DA1456"});
    ResetPredicateCells();
    const char *lists[4] = {"LA", "", "", ""};
    customers()["C1"] = account("", lists, "5");

    char text[10][10];
    for (auto &t : text) std::strcpy(t, " ");
    // Each group of three holds two prices of 40 and a zero, the state that has to be restored
    // before the second calculation.
    double prices[9] = {40, 40, 0, 40, 40, 0, 40, 40, 0};
    double price_factor = 1.0;
    StockRec stock{};
    PriceRequest req{};
    req.qty = req.qty_stock = 2;
    req.value_decs = req.qty_decs = 2;
    req.lookup = -1;
    std::strcpy(text[0], "C1");
    std::strcpy(text[1], "LA");
    std::strcpy(text[2], "P");
    std::strcpy(text[3], "*");
    std::strcpy(text[4], "*");
    std::strcpy(text[5], "ITEM");
    req.partner = text[0];
    req.price_list = text[1];
    req.line_type = text[2];
    req.line_unit_op = text[3];
    req.price_unit_op = text[4];
    req.product = req.check_product = text[5];
    // These eight fields share one blank buffer, so writing to it would change all of them at
    // once.
    req.alt_list = req.list3 = req.list4 = req.partner_cat = req.cat2 = req.cat3 = req.cat4 =
        req.product_cat = text[6];
    req.disc_kind = text[7];
    req.vat_inclusive = text[8];
    req.stock_unit = req.line_unit = req.price_unit = text[9];
    pricereq::bind_prices(req, prices, &price_factor);
    req.stock_rec = &stock;
    req.list_handle = FileHandle(TABLE_OPLIST, 1);
    req.disc_handle = FileHandle(TABLE_OPDSCNT, 1);

    // Readable: no discount anywhere, the customer's 5 per cent applies.
    ASSERT_EQ(PriceFromRequest(&req), 0);
    // This shows that the setup prices correctly while the tables are there: 40 + 5% = 42. The
    // failure below can then only come from the dropped table.
    EXPECT_DOUBLE_EQ(prices[0], 42.0);

    const std::string path = std::string(FilePrefix(TABLE_OPPRDDSC)) + "opprddsc.m";
    // The slots are closed before the table is dropped, which also ends the two handles in the
    // request. They are fetched again below.
    FileCloseAllSlots();
    ASSERT_GE(dbi_drop(path.c_str(), 0, 0), 0);
    // The first calculation left its results here. Back at 40, an untouched line can be told from
    // one priced at 42.
    for (double &p : prices) p = 40;
    prices[2] = prices[5] = prices[8] = 0;
    req.list_handle = FileHandle(TABLE_OPLIST, 1);
    req.disc_handle = FileHandle(TABLE_OPDSCNT, 1);
    EXPECT_EQ(PriceFromRequest(&req), -1);
    EXPECT_LT(*Geterrcode(), 0);
    EXPECT_NE(*Geterrcode(), MISSING);
    EXPECT_DOUBLE_EQ(prices[0], 40.0) << "the line as it came";

    FileCloseAllSlots();
    // The company is shared by the suite, so the dropped table has to be put back before another
    // test uses it.
    ASSERT_NO_FATAL_FAILURE(co().recreate());
    co().use();
}

}  // namespace

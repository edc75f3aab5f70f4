// Price-list windows on both backends: the lists of a price table, one
// partner's and one list's, the special prices with their filters kept from
// window to window, purchase rows read at their own positions, the
// customer's own product code; and the price net of VAT.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "fieldtext.h"
#include "korel.h"
#include "pricelists.h"
#include "syskeys_fake.h"
#include "tables.h"

namespace {

// A row without a product is the header of a list, and a row with one is a price. The counts in
// the tests rest on this: three sales headers and four sales prices, of which three are in list A,
// two belong to C1 and one has dates. Adding a row here changes those counts.
const char *kPrices = R"(
[oplist.m]
price_list,product,sequence,customer,currency,description,price,new_price,vat_inclusive,valid_from,valid_to
A,,,,EUR,List A,0,0,,,
B,,,C1,,List B of C1,0,0,,,
C,,,C2,,List C of C2,0,0,,,
A,WIDGET,,,,,10.5,11,N,,
A,WIDGET,,C1,,,9.25,0,Y,,
A,WIDGET,01,C1,,,8,0,N,01/02/26,28/02/26
B,BOLT,,C2,,,1.5,0,N,,

[polist.m]
supplier,price_list,product,sequence,currency,description,price
S1,P1,,,USD,Supplier list P1,0
S1,P1,NUT,,,,0.75
S2,P2,,,,Supplier list P2,0
S2,P2,NUT,,,,0.8

[opcustin.m]
product,customer,cust_product
WIDGET,C1,C1-WIDGET
)";

class PriceLists : public BackendCompany {
protected:
    std::string dir;
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kPrices);
        dir = testco::key_value("OPFILESDD");
        // Every window starts without the filters an earlier one left.
        const char high[2] = {HighChar(1)[0], '\0'};
        PriceBrowseList(high);
        PriceBrowseCustomer(high);
        PriceBrowseDateCheck(high);
        PriceBrowseDate(high);
        scr_log_clear();
    }
    // The rows a window showed, in order.
    static std::vector<std::string> rows()
    {
        std::vector<std::string> out;
        for (int i = 0; i < scr_log_count(); ++i) {
            const std::string line = scr_log_line(i);
            if (line.rfind("ROW ", 0) == 0) out.push_back(line.substr(4));
        }
        return out;
    }
    // Opens the window and leaves it at once with F1; the key has to be queued before the call,
    // which would otherwise have no scripted key to end on. Clearing the log first means that
    // rows() and shown() then speak of this window only. The filters it sets stay in force for the
    // next call.
    int special(const char *list, const char *customer, const char *check, const char *date, int purchase = 0)
    {
        char row[PRICE_ROW_SIZE] = {};
        scr_log_clear();
        scr_script_push("F1");
        return BrowseSpecialPrices((purchase ? testco::key_value("POFILESDD") : dir).c_str(), row, list, 2, customer,
                                   check, date, "Prices", purchase);
    }
    static bool shown(const std::string &text)
    {
        for (const std::string &r : rows())
            if (r.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_P(PriceLists, PartnerListsShowOnlyItsHeaders)
{
    // Only list B has C1 on its header. The WIDGET prices of C1 in list A are not headers and must
    // not bring that list in.
    char partner[9] = "C1", list[4] = "";
    char row[PRICE_ROW_SIZE];
    scr_script_push("F9");
    ASSERT_EQ(BrowsePartnerPriceLists(partner, list, FileHandle(TABLE_OPLIST, 1), row, 0), 1);
    const auto shown_rows = rows();
    ASSERT_EQ(shown_rows.size(), 1u);
    EXPECT_NE(shown_rows[0].find("List B of C1"), std::string::npos);
    EXPECT_EQ(fieldtext::trimmed(list), "B");
    EXPECT_EQ(fieldtext::trimmed(partner), "C1");

    // A blank partner shows every header and takes the chosen one's account.
    std::strcpy(partner, "");
    scr_log_clear();
    // The cursor starts on A, so two steps down reach C, whose account C2 then fills the blank
    // partner.
    scr_script_push("DOWN,DOWN,F9");
    ASSERT_EQ(BrowsePartnerPriceLists(partner, list, FileHandle(TABLE_OPLIST, 1), row, 0), 1);
    EXPECT_EQ(rows().size(), 3u);
    EXPECT_EQ(fieldtext::trimmed(list), "C");
    EXPECT_EQ(fieldtext::trimmed(partner), "C2");

    // Leaving with F1 changes neither.
    scr_script_push("F1");
    EXPECT_EQ(BrowsePartnerPriceLists(partner, list, FileHandle(TABLE_OPLIST, 1), row, 0), 0);
    EXPECT_EQ(fieldtext::trimmed(list), "C");
}

TEST_P(PriceLists, SalesListChoiceAndListPartners)
{
    char list[4] = "";
    scr_script_push("F9");
    ASSERT_EQ(SelectSalesPriceList(list), 1);
    EXPECT_EQ(fieldtext::trimmed(list), "A");
    EXPECT_TRUE(shown("EUR"));
    EXPECT_FALSE(shown("WIDGET"));   // only header rows

    // The supplier is given and its list comes back. The call further down goes the other way:
    // list P1 is given and its supplier S1 is filled in.
    char supplier[9] = "S2", plist[4] = "";
    scr_log_clear();
    scr_script_push("F9");
    ASSERT_EQ(BrowseSupplierPriceLists(supplier, plist), 1);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(fieldtext::trimmed(plist), "P2");
    EXPECT_EQ(fieldtext::trimmed(supplier), "S2");

    char partner[9] = "", wanted[4] = "P1";
    char row[PRICE_ROW_SIZE];
    scr_log_clear();
    scr_script_push("F9");
    ASSERT_EQ(BrowsePriceListPartners(partner, wanted, FileHandle(TABLE_POLIST, 1), row, 1), 1);
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(fieldtext::trimmed(partner), "S1");
    EXPECT_EQ(fieldtext::trimmed(wanted), "P1");
}

// The calls build on each other and their order matters: each one starts from the filters the one
// before it left.
TEST_P(PriceLists, SpecialPriceFiltersAreKeptUntilCleared)
{
    special("", "C1", "", "");
    EXPECT_EQ(rows().size(), 2u);   // the undated and the dated price of C1
    EXPECT_FALSE(shown("BOLT"));
    special("", "", "", "");        // blank: the customer filter stays
    EXPECT_EQ(rows().size(), 2u);
    const char high[2] = {HighChar(1)[0], '\0'};
    special("", high, "", "");
    EXPECT_EQ(rows().size(), 4u);   // every price row, no header
    EXPECT_STREQ(PriceBrowseCustomer(""), "");
    special("B", "", "", "");
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_TRUE(shown("BOLT"));
    // A null argument reads the kept filter without changing it; "B" was left by the window just
    // before.
    EXPECT_STREQ(PriceBrowseList(nullptr), "B");
}

TEST_P(PriceLists, DateCheckShowsDatedRowsOnlyWithinTheirValidity)
{
    // Both ends of the validity count as inside it: the price dated 01/02/26 to 28/02/26 shows on
    // those two days and is gone the day before and the day after. The two undated prices of list
    // A show on every date, hence 3 or 2 rows.
    const struct {
        const char *date;
        size_t rows;
    } cases[] = {{"01/02/26", 3}, {"28/02/26", 3}, {"31/01/26", 2}, {"01/03/26", 2}};
    for (const auto &c : cases) {
        special("A", "", "Y", c.date);
        EXPECT_EQ(rows().size(), c.rows) << c.date;
    }
    // With the check off, the dated price shows whatever the date.
    special("A", "", "N", "");
    EXPECT_EQ(rows().size(), 3u);
}

TEST_P(PriceLists, WindowShowsTheCustomersOwnCodeAndPrices)
{
    special("A", "C1", "", "");
    EXPECT_TRUE(shown("C1-WIDGET"));
    EXPECT_TRUE(shown("9.25"));
    // The high character drops the customer filter C1, which brings in the price that has no
    // customer. Its price is 10.5 and its new price 11, and the window shows the new one.
    special("A", "\xff", "", "");
    EXPECT_TRUE(shown("11.00"));   // the new price
    char row[PRICE_ROW_SIZE] = {};
    scr_script_push("F9");
    // Choosing with F9 returns -1 and fills the row buffer, where the product starts at byte 3.
    EXPECT_EQ(BrowseSpecialPrices(dir.c_str(), row, "A", 2, "", "", "", "Prices", 0), -1);
    EXPECT_EQ(std::string(row + 3, 6), "WIDGET");
}

TEST_P(PriceLists, PurchaseWindowReadsPurchaseRowsAtTheirOwnPositions)
{
    special("P2", "", "", "", 1);
    const auto r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].rfind("NUT", 0), 0u) << r[0];   // the product first
    EXPECT_NE(r[0].find("S2"), std::string::npos);  // the supplier as the account
    EXPECT_NE(r[0].find("0.80"), std::string::npos);
    const char high[2] = {HighChar(1)[0], '\0'};
    // The list filter P2 from the first window has to be cleared here. S1 has no prices in P2, so
    // the window would be empty if it stayed.
    special(high, "S1", "", "", 1);
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_NE(rows()[0].find("0.75"), std::string::npos);
}

TEST_P(PriceLists, TableThatDoesNotOpenShowsNothing)
{
    char row[PRICE_ROW_SIZE] = {};
    // F9 is waiting, yet the call returns 0 and no row is logged, so the failed open ends it
    // before anything can be chosen.
    scr_script_push("F9");
    EXPECT_EQ(BrowseSpecialPrices("nowhere/", row, "", 2, "", "", "", "Prices", 0), 0);
    EXPECT_TRUE(rows().empty());
}

// Creates the parameterized tests above for the backends. The VAT test below needs no company, so
// it is a plain TEST and runs once.
ORDFEED_ON_BOTH_BACKENDS(PriceLists);

TEST(VatExclusive, PriceNetOfVat)
{
    // VAT is taken out by dividing: 117.5 / 1.175 = 100.00 and 10 / 1.2 = 8.333. Only the first
    // character of the flag counts, so "Yes" works like "Y", while "y", an empty flag and a null
    // one leave VAT in. The result is rounded to the given places either way, as 117.456 becoming
    // 117.46 shows.
    const struct {
        double price;
        const char *flag;
        double rate;
        int places;
        double want;
    } cases[] = {
        {117.5, "Y", 17.5, 2, 100.00},
        {117.5, "N", 17.5, 2, 117.50},
        {117.5, "", 17.5, 2, 117.50},
        {117.5, "Y", 0, 2, 117.50},
        {117.456, "y", 17.5, 2, 117.46},   // only "Y" takes VAT out
        {10, "Yes", 20, 3, 8.333},
        {117.456, nullptr, 17.5, 1, 117.5},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(VatExclusivePrice(c.price, c.flag, c.rate, c.places), c.want)
            << c.price << " " << (c.flag ? c.flag : "null") << " " << c.rate;
}

}  // namespace

// Special-price scans: the dated prices of one partner among those of others,
// and the current price of a customer on a list that other customers share.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "korel.h"
#include "prices.h"
#include "prices_fixture.h"
#include "tables.h"

namespace {

class SpecialPrices : public PricingCompany {
protected:
    // The buffer takes eight characters of date and the terminator; the returned string is a copy
    // that outlives it.
    static std::string day_text(int day)
    {
        char text[9];
        datconv(text, day);
        return text;
    }
};

TEST_F(SpecialPrices, SaleScanSkipsOtherCustomersAndGoesOn)
{
    // The row of CUST1 lies between two rows of others that are valid all year. The scan has to
    // step over AAA to reach it, and after 15/06/25 it must not settle for the 7.00 of ZZZ.
    seed("[oplist.m]\nprice_list,product,sequence,customer,price,valid_from,valid_to\n"
         "SL1,SCAN,01,AAA,5.00,01/01/25,31/12/25\n"
         "SL1,SCAN,02,CUST1,6.00,01/01/25,15/06/25\n"
         "SL1,SCAN,03,ZZZ,7.00,01/01/25,31/12/25\n");
    SpecialPriceRec rec{};
    const int handle = FileHandle(TABLE_OPLIST, 1);
    EXPECT_EQ(FindDatedSpecialPrice(0, "SL1", "SCAN", "CUST1", &rec, handle, datchk("15/06/25"),
                                    nullptr),
              -1);
    EXPECT_DOUBLE_EQ(rec.price, 6.0) << "valid to the price date itself";
    EXPECT_EQ(FindDatedSpecialPrice(0, "SL1", "SCAN", "CUST1", &rec, handle, datchk("16/06/25"),
                                    nullptr),
              0);
    // Both AAA and ZZZ have valid rows on this date, but a customer with no row gets 0, not
    // somebody else's price.
    EXPECT_EQ(FindDatedSpecialPrice(0, "SL1", "SCAN", "NOBODY", &rec, handle, datchk("15/06/25"),
                                    nullptr),
              0);
}

TEST_F(SpecialPrices, PurchaseScanEndsAtTheNextSupplier)
{
    // Here the supplier leads the row. S1 has only an undated row, which this scan does not count,
    // and the next row is a valid one of S2 for the same list and product. Running on would give
    // S1 the 4.00 of S2.
    seed("[polist.m]\nsupplier,price_list,product,sequence,price,valid_from,valid_to\n"
         "S1,L1,PSCAN,,3.00,,\n"
         "S2,L1,PSCAN,01,4.00,01/01/25,31/12/25\n");
    SpecialPriceRec rec{};
    const int handle = FileHandle(TABLE_POLIST, 1);
    EXPECT_EQ(FindDatedSpecialPrice(1, "L1", "PSCAN", "S1", &rec, handle, datchk("15/06/25"),
                                    nullptr),
              0);
    EXPECT_EQ(FindDatedSpecialPrice(1, "L1", "PSCAN", "S2", &rec, handle, datchk("15/06/25"),
                                    nullptr),
              -1);
    EXPECT_DOUBLE_EQ(rec.price, 4.0);
}

// Rows of other customers lie between a customer's undated row and its dated
// rows in key order; they must not hide the dated rows.
TEST_F(SpecialPrices, CurrentPriceOfACustomerAmongOthers)
{
    gettime();
    const std::string today = day_text(rt_today());
    // C1 must get its dated 8, not its undated 10. The dated row of C2 ended in 2021, so C2 falls
    // back to 11. The two rows without a customer form a set of their own, in which the dated 18
    // wins over 20.
    seed("[oplist.m]\nprice_list,product,sequence,customer,price,valid_from,valid_to\n"
         "A,SHARED,,,20,,\n"
         "A,SHARED,,C1,10,,\n"
         "A,SHARED,,C2,11,,\n"
         "A,SHARED,01,,18," + today + "," + today + "\n" +
         "A,SHARED,01,C1,8," + today + "," + today + "\n" +
         "A,SHARED,02,C2,9,01/01/20,01/01/21\n");
    const struct { const char *customer; double price; } cases[] = {
        {"C1", 8.0}, {"C2", 11.0}, {"", 18.0}};
    for (const auto &c : cases) {
        char key[40];
        // An empty customer becomes eight blanks, so the key keeps its width and asks for the rows
        // that name no customer.
        std::snprintf(key, sizeof key, "%-3.3s%-22.22s%-8.8s", "A", "SHARED", c.customer);
        SpecialPriceRec rec{};
        ASSERT_EQ(ReadCurrentSpecialPrice(key, &rec, nullptr), -1) << c.customer;
        EXPECT_DOUBLE_EQ(rec.price, c.price) << "customer '" << c.customer << "'";
    }
}

}  // namespace

// VAT code from the matrix: most specific entry first, then the default.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "prices.h"
#include "prices_fixture.h"
#include "tables.h"

namespace {

class VatMatrix : public PricingCompany {
protected:
    static void SetUpTestSuite()
    {
        PricingCompany::SetUpTestSuite();
        seed_matrix();
    }
    static void seed_matrix()
    {
        co().seed("[cevatmat.m]\n"
                  "product_class,partner_class,vat_code\n"
                  "A,X,V1\n"
                  ",X,V2\n"
                  "A,,V3\n"
                  "ABCDEFGHIJ,LONGPARTNE,V4\n",
                  "vat.txt");
    }
};

// The order line builders pass the partner's class first, the product's second.
TEST_F(VatMatrix, TriesFromTheMostSpecificEntryToTheDefault)
{
    const struct { const char *partner, *product, *code; int result; } cases[] = {
        {"X", "A", "V1", 2},
        {"X", "B", "V2", 3},
        {"Y", "A", "V3", 4},
        {"Z", "C", "DEF", 5},
        {"LONGPARTNER1", "ABCDEFGHIJKLMN", "V4", 2},   // classes cut to ten characters
    };
    for (const auto &c : cases) {
        char code[4] = "???";
        EXPECT_EQ(VatMatrixLookup(code, c.partner, c.product, "DEF"), c.result) << c.partner << "/" << c.product;
        EXPECT_STREQ(code, c.code) << c.partner << "/" << c.product;
    }
}

TEST_F(VatMatrix, BlankDefaultGivesABlankCode)
{
    char code[4] = "???";
    EXPECT_EQ(VatMatrixLookup(code, "Q", "Q", ""), 5);
    EXPECT_STREQ(code, "");
}

TEST_F(VatMatrix, SingleTriesAnswerOnlyForTheirKey)
{
    char code[4] = "old";
    EXPECT_EQ(VatMatrixTry(code, "X", "B", "DEF", 1), 0);
    EXPECT_STREQ(code, "old");
    EXPECT_EQ(VatMatrixTry(code, "X", "B", "DEF", 2), -1);
    EXPECT_STREQ(code, "V2");
    EXPECT_EQ(VatMatrixTry(code, "X", "B", "DEF", 9), 0);
}

// A matrix that cannot be read must not pass the default off as the answer.
TEST_F(VatMatrix, ReadFailureIsReportedNotTakenForAMissingEntry)
{
    const std::string path = std::string(FilePrefix(TABLE_CEVATMAT)) + "cevatmat.m";
    FileCloseAllSlots();
    ASSERT_GE(dbi_drop(path.c_str(), 0, 0), 0);
    char code[4] = "old";
    EXPECT_EQ(VatMatrixLookup(code, "X", "A", "DEF"), -1);
    EXPECT_STREQ(code, "old");
    EXPECT_LT(*Geterrcode(), 0);
    EXPECT_NE(*Geterrcode(), MISSING);

    FileCloseAllSlots();
    ASSERT_NO_FATAL_FAILURE(co().recreate());
    co().use();
    seed_matrix();
}

}  // namespace

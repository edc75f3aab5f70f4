// The amount of a posting in the currency of its nominal code, on both
// backends: the rate's operator, the code's own currency, a code without one,
// missing arguments and missing rates; the user id as a key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "nlpost.h"
#include "nominal_company.h"
#include "rtuser.h"

namespace {

using namespace nominal_test;

// Both rates are 1.25, so only the operator can make the results differ. A rate key runs first
// currency, year, second currency, type, blanks, period. NOK has a currency row but neither an
// operator row nor a rate.
const std::string kRates = std::string(kPoundKeys) + R"(

[cencur.m]
first_currency,rate_year,second_currency,currency_type,description,currconv,type_description,frequency,decimals
,,GBP,,Pound sterling,,,,2
,,USD,,Dollar,,,,2
,,CHF,,Franc,,,,2
,,NOK,,Krone,,,,2
,,,01,,,Period rates,P,0
GBP,26,USD,01,Dollar,/,Period rates,P,2
GBP,26,CHF,01,Franc,*,Period rates,P,2

[cerate.m]
rate_key,rate
"GBP26USD01        03",1.25
"GBP26CHF01        03",1.25
)";

class Conversion : public NominalCompany {
protected:
    void SetUp() override
    {
        NominalCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before any row is written.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kRates);
        put_master("USD-CODE", "USD");
        put_master("CHF-CODE", "CHF");
        put_master("NOK-CODE", "NOK");
        put_master("HOME", "");
    }
    int convert(const char *code, double *amount, char *currency, const char *transaction_currency = "GBP",
                const char *period = "03")
    {
        *amount = -1;
        // The transaction amount 40 and the base amount 100 differ, so the result shows which one
        // was used; the -1 set before keeps an old result from passing.
        return NlConvertPostingAmount(amount, 40.0, 100.0, transaction_currency, code, "26", "01", period,
                                      "10/03/26", currency);
    }
};

// The operator works against its look: "/" gives 100 * 1.25 = 125 and "*" gives 100 / 1.25 = 80.
TEST_P(Conversion, RateOperatorDecides)
{
    double amount;
    char currency[4] = "";
    ASSERT_EQ(convert("USD-CODE", &amount, currency), 0);
    EXPECT_DOUBLE_EQ(amount, 125.0);
    EXPECT_STREQ(currency, "USD");
    ASSERT_EQ(convert("CHF-CODE", &amount, currency), 0);
    EXPECT_DOUBLE_EQ(amount, 80.0);
    EXPECT_STREQ(currency, "CHF");
}

TEST_P(Conversion, OwnCurrencyAndNoCurrency)
{
    double amount;
    char currency[4] = "";
    ASSERT_EQ(convert("USD-CODE", &amount, currency, "USD"), 0);
    EXPECT_DOUBLE_EQ(amount, 40.0);   // the transaction amount, whatever the rate
    ASSERT_EQ(convert("HOME", &amount, currency), 0);
    EXPECT_DOUBLE_EQ(amount, 100.0);  // the base amount
    EXPECT_STREQ(currency, "");
}

// An unknown code gives -1, a blank period -2. The currency is already filled in when the period
// or the rate turns out to be missing.
TEST_P(Conversion, Failures)
{
    double amount;
    char currency[4] = "xx";
    EXPECT_EQ(convert("NO-SUCH", &amount, currency), -1);
    EXPECT_EQ(convert("USD-CODE", &amount, currency, "GBP", "  "), -2);
    EXPECT_STREQ(currency, "USD");
    EXPECT_LT(convert("NOK-CODE", &amount, currency), -1);   // no rate on file
    EXPECT_STREQ(currency, "NOK");
}

TEST(UserIdKey, FirstEightCharacters)
{
    // The previous rule is kept and put back at the end, so later tests do not inherit this one.
    const RtUserRule before = rt_set_user_override_rule([] { return 1; });
    setenv("ORDFEED_USER", "administrator", 1);
    EXPECT_STREQ(UserIdKey(), "administ");
    setenv("ORDFEED_USER", "bob", 1);
    EXPECT_STREQ(UserIdKey(), "bob     ");
    unsetenv("ORDFEED_USER");
    rt_set_user_override_rule(before);
}

ORDFEED_ON_BOTH_BACKENDS(Conversion);

}  // namespace

// Amounts converted at a period rate record and percentages applied, and a
// period rate prepared for a pair of currencies.
#include <gtest/gtest.h>

#include <cstring>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "fieldtext.h"
#include "oprates.h"

namespace {

PeriodRateRec rate_of(double rate, const char *oper, int decimals = 2)
{
    PeriodRateRec r;
    std::memset(&r, 0, sizeof r);
    r.rate = rate;
    fieldtext::copy(r.oper, oper);
    r.decimals = decimals;
    return r;
}

class Rates : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("OPCURECDEC", "NO");
    }
};

TEST_P(Rates, ConvertAtThePeriodRate)
{
    const struct {
        double rate;
        const char *oper;
        int reverse;
        double expected;
    } cases[] = {
        {2.0, "*", 0, 200}, {2.0, "*", 1, 50}, {2.0, "/", 0, 50}, {2.0, "/", 1, 200},
        {1.0, "/", 0, 100}, {1.0, "/", 1, 100},
        {0.0, "*", 0, 100},   // a stored 0 reads as 1
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << c.oper << " reverse " << c.reverse);
        const PeriodRateRec r = rate_of(c.rate, c.oper);
        EXPECT_DOUBLE_EQ(OpConvertUnitPrice(&r, 100, c.reverse, 0, 0, 2, nullptr), c.expected);
    }
}

TEST_P(Rates, RoundingToTheGivenOrTheCurrencyDecimals)
{
    const PeriodRateRec r = rate_of(3.0, "*", 0);
    EXPECT_DOUBLE_EQ(OpConvertUnitPrice(&r, 10, 1, 1, 0, 2, nullptr), 10.0 / 3.0);   // no rounding asked
    EXPECT_DOUBLE_EQ(OpConvertUnitPrice(&r, 10, 1, 1, 1, 2, nullptr), 3.33);         // OPCURECDEC off: given
    testco::set_key("OPCURECDEC", "YES");
    EXPECT_DOUBLE_EQ(OpConvertUnitPrice(&r, 10, 1, 1, 1, 2, nullptr), 3.0);          // the record's 0
    EXPECT_DOUBLE_EQ(OpConvertUnitPrice(&r, 10, 1, 0, 1, 2, nullptr), 3.33);         // not asked for
}

TEST_P(Rates, ApplyPercent)
{
    const PeriodRateRec r = rate_of(1.0, "*");
    EXPECT_DOUBLE_EQ(OpApplyPercent(&r, 200, 10, 1, 0, 1, 2), 220);
    EXPECT_DOUBLE_EQ(OpApplyPercent(&r, 200, 10, 0, 0, 1, 2), 180);
    EXPECT_DOUBLE_EQ(OpApplyPercent(&r, 200, 0, 1, 0, 1, 2), 200);
    EXPECT_DOUBLE_EQ(OpApplyPercent(&r, 200.006, 0, 1, 0, 1, 2), 200.01);   // 0 percent, still rounded
    EXPECT_DOUBLE_EQ(OpApplyPercent(&r, 10, 12.5, 1, 0, 0, 2), 11.25);
    EXPECT_DOUBLE_EQ(OpApplyPercent(&r, 10, 33.333, 1, 0, 1, 1), 13.3);
    // The cost-of-sales rate is 1 "*" before any preparation.
    EXPECT_DOUBLE_EQ(OpConvertUnitPrice(nullptr, 12.5, 0, 0, 1, 2, nullptr), 12.5);
}

// Equal currencies need no rate table: 1 "*" in LOCALDEC decimals.
TEST_P(Rates, EqualCurrenciesNeedNoRate)
{
    testco::set_key("LOCALDEC", "3");
    PeriodRateRec out;
    std::memset(&out, 0, sizeof out);
    char message[80] = "";
    EXPECT_EQ(OpPreparePeriodRate("GBP", "GBP", "", &out, "26", "1", "01", "", 0, message), 1);
    EXPECT_DOUBLE_EQ(out.rate, 1.0);
    EXPECT_STREQ(out.oper, "*");
    EXPECT_EQ(+out.decimals, 3);
    EXPECT_STREQ(message, "");
}

// A pair without a rate gives up at once unattended, naming the pair.
TEST_P(Rates, MissingRateGivesUpUnattended)
{
    PeriodRateRec before = *CurrPeriodRate();
    PeriodRateRec out;
    std::memset(&out, 0, sizeof out);
    char message[80] = "";
    EXPECT_EQ(OpPreparePeriodRate("XQZ", "GBP", "", &out, "26", "1", "01", "", 0, message), 0);
    EXPECT_NE(std::string(message).find("XQZ"), std::string::npos) << message;
    EXPECT_EQ(std::memcmp(&before, CurrPeriodRate(), sizeof before), 0);   // the shared record as it was
}

ORDFEED_ON_BOTH_BACKENDS(Rates);

}  // namespace

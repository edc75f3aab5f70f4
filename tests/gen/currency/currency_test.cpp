// Currency conversion, rate texts, preparation of the shared conversion record
// and period rates, over a fresh company with the old currency tables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "currency.h"
#include "currency_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "korel.h"
#include "suite_company.h"
#include "temp_company.h"

namespace {

// Checks currency conversion at three levels: arithmetic on a conversion record built by hand,
// formatting and checking of rate texts, and lookups that fill a record from seeded tables. One
// temporary company is created and seeded for the whole suite, while caches are cleared before
// each test and file slots closed after it. The lookup functions return a reason code and leave
// their result in a shared record reached through CurrSharedConversion or CurrPeriodRate. The next
// lookup may overwrite that record, so the tests read it straight after the call they check.
testco::TempCompany g_co;

// The gaps in this data matter as much as the rows. JPY is a currency without any GBP pair, EUR
// has a rate for period 03 alone, and USD has a stored 0 for period 05. The pair row without a
// year gives EUR the operator "/", while the rows for year 24 give "*". Adding a rate or a pair
// here can turn the expected failures below into successes.
const std::string kSeed = R"(
[sysdir.m]
key_name,key_value
LOCALDEC,2
STVALDEC,3
POCURECDEC,NO
STQTYDEC,2
STCHECKDEC,Y
STUNITDEF,EACH
BASECURR,GBP
)" + std::string(testco::kPoundEuroMaster) + R"(,,USD,,US dollar,,,,2
,,JPY,,Yen,,,,0
GBP,,EUR,,,/,,,0
GBP,24,EUR,01,Euro,*,Period rates,P,2
GBP,24,USD,01,US dollar,*,Period rates,P,2

[cerate.m]
rate_key,rate
"GBP24EUR01        03",1.17
"GBP24USD01        05",0
)";

// Builds a record with a single leg: the memset leaves exchange_rate2 at 0, which makes the
// conversion ignore the second operator. Tests that need a second leg set rate and operator
// themselves. Target comes before source, as in CurrPrepare.
CurrConversion one_leg(const char *target, const char *source, double rate, const char *op, int decimals)
{
    CurrConversion c;
    std::memset(&c, 0, sizeof c);
    std::snprintf(c.target_currency, sizeof c.target_currency, "%s", target);
    std::snprintf(c.source_currency, sizeof c.source_currency, "%s", source);
    c.target_decimals = c.source_decimals = decimals;
    c.exchange_rate1 = rate;
    std::snprintf(c.operator1, sizeof c.operator1, "%s", op);
    return c;
}

class Currency : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A fatal assertion inside a helper returns from that helper alone; the wrapper makes the
        // suite setup stop here as well, before anything is seeded into a company that was not
        // created.
        ASSERT_NO_FATAL_FAILURE(g_co.create("ordfeed-currency"));
        // The last argument 0 keeps an ORDFEED_HOME already set by the caller, whereas the 1 on
        // the projects file replaces any value, so the run does not depend on the caller's
        // projects.
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 0);
        setenv("ORDFEED_PROJECTS", g_co.write("projects-none.conf", "# none\n").c_str(), 1);
        ASSERT_NO_FATAL_FAILURE(g_co.seed(kSeed, "currency.seed"));
        scr_script_push(nullptr);   // headless: pop-ups are recorded, not waited for
    }
    static void TearDownTestSuite()
    {
        testco::drop_suite_company(g_co);
    }
    void SetUp() override
    {
        // RateTextChecks sets this variable and would leave it set if a run ended early; with it
        // set, a rate text with too few digits is accepted.
        unsetenv("ORDFEED_AUTO");
        CurrClearCaches();
    }
    void TearDown() override { FileCloseAllSlots(); }
};

// ---- conversion with a record ----

TEST_F(Currency, ZeroFirstRateConvertsAtOneAndIsStoredAsOne)
{
    // The zero rate is replaced in the caller's record, not just in the calculation. The -1 takes
    // the decimals from the record, here 2, so 12.345 becomes 12.35.
    CurrConversion c = one_leg("GBP", "EUR", 0.0, "*", 2);
    EXPECT_DOUBLE_EQ(CurrConvert(12.345, &c, -1), 12.35);
    EXPECT_DOUBLE_EQ(c.exchange_rate1, 1.0);
}

TEST_F(Currency, InvalidRecordsConvertToZero)
{
    // A zero rate alone would be read as one, as the test above shows; this record also has blank
    // currencies and a blank operator, and the result is 0 rather than the amount unchanged.
    CurrConversion zeroed;
    std::memset(&zeroed, 0, sizeof zeroed);
    EXPECT_DOUBLE_EQ(CurrConvert(100.0, &zeroed, -1), 0.0);

    CurrConversion bad_op2 = one_leg("GBP", "EUR", 2.0, "*", 2);
    bad_op2.exchange_rate2 = 3.0;
    std::strcpy(bad_op2.operator2, "x");
    EXPECT_DOUBLE_EQ(CurrConvert(100.0, &bad_op2, -1), 0.0);

    // The same bad second operator does no harm here because exchange_rate2 is 0: there is no
    // second leg, and 100 * 2 gives 200.
    CurrConversion one_leg_any_op2 = one_leg("GBP", "EUR", 2.0, "*", 2);
    std::strcpy(one_leg_any_op2.operator2, "x");
    EXPECT_DOUBLE_EQ(CurrConvert(100.0, &one_leg_any_op2, -1), 200.0);

    CurrConversion negative = one_leg("GBP", "EUR", 2.0, "*", -1);
    EXPECT_DOUBLE_EQ(CurrConvert(100.0, &negative, -1), 0.0);
}

TEST_F(Currency, TwoLegsRoundOnlyTheFinalValue)
{
    // The amount goes through EUR: 100 / 1.95583 is about 51.129, and that / 1.17 is about
    // 43.7002, stored as 43.70. With -9 the value comes back unrounded.
    CurrConversion c = one_leg("GBP", "DEM", 1.95583, "/", 2);
    std::strcpy(c.cross_currency, "EUR");
    c.exchange_rate2 = 1.17;
    std::strcpy(c.operator2, "/");
    const double expected = voskround(100.0 / 1.95583 / 1.17, 2);
    EXPECT_DOUBLE_EQ(CurrConvert(100.0, &c, -1), expected);
    EXPECT_NEAR(CurrConvert(100.0, &c, -9), 100.0 / 1.95583 / 1.17, 1e-12);
}

TEST_F(Currency, ConvertingBackUndoesTheConversion)
{
    // Both directions use -9 because rounding would lose the amount: 123.456 / 1.17 rounded to
    // 105.52 comes back as about 123.458, far outside the tolerance.
    CurrConversion one = one_leg("GBP", "EUR", 1.17, "/", 2);
    EXPECT_NEAR(CurrConvertBack(CurrConvert(123.456, &one, -9), &one, -9), 123.456, 1e-9);
    CurrConversion two = one;
    two.exchange_rate2 = 0.8;
    std::strcpy(two.operator2, "*");
    EXPECT_NEAR(CurrConvertBack(CurrConvert(123.456, &two, -9), &two, -9), 123.456, 1e-9);
    EXPECT_STREQ(two.target_currency, "GBP");   // the caller's record stays as it was
}

TEST_F(Currency, RoundingModesChooseTheDecimals)
{
    // Zero or more is taken as the number of decimals itself, and -1 takes the second argument.
    // The other negative modes read system keys, except -5, which comes back as -1.
    EXPECT_EQ(CurrRoundDecimals(4, 2), 4);
    EXPECT_EQ(CurrRoundDecimals(-1, 0), 0);
    EXPECT_EQ(CurrRoundDecimals(-2, 2), 3);    // STVALDEC
    EXPECT_EQ(CurrRoundDecimals(-4, 2), 3);    // POCURECDEC is NO
    EXPECT_EQ(CurrRoundDecimals(-5, 2), -1);
}

TEST_F(Currency, RunningTotalKeepsTheLinesAddingUpToTheTotal)
{
    // Each step is the rounded conversion of the total so far, less what was already converted.
    // The totals 0.10, 0.20 and 0.30 divided by 3 round to 0.03, 0.07 and 0.10, giving steps of
    // 0.03, 0.04 and 0.03. Rounding each line alone would give 0.09 in all.
    CurrConversion c = one_leg("GBP", "EUR", 3.0, "/", 2);
    double total = 0.0, converted = 0.0;
    const double expected_steps[] = {0.03, 0.04, 0.03};
    for (double step : expected_steps)
        EXPECT_NEAR(CurrConvertRunningTotal(0.10, &total, &converted, 3.0, '/', 2, &c, 0, -1), step, 1e-12);
    EXPECT_NEAR(converted, 0.10, 1e-12);
}

TEST_F(Currency, EffectiveRateFollowsThePairOperator)
{
    // Only (GBP, EUR) is on file, with "/": asked the other way round it reads "*".
    EXPECT_STREQ(CurrPairOperator("GBP", "EUR"), "/");
    EXPECT_STREQ(CurrPairOperator("EUR", "GBP"), "*");
    // A pair on file in neither direction gives an empty operator, not a default.
    EXPECT_STREQ(CurrPairOperator("GBP", "JPY"), "");

    // The legs combine to 2 / 4 = 0.5. For (EUR, GBP) the pair reads "*", so 0.5 is given as it
    // is; with the currencies swapped it reads "/", and the same legs give 1 / 0.5 = 2.
    CurrConversion c = one_leg("EUR", "GBP", 2.0, "*", 2);
    c.exchange_rate2 = 4.0;
    std::strcpy(c.operator2, "/");
    EXPECT_DOUBLE_EQ(CurrEffectiveRate(&c), 0.5);
    EXPECT_STREQ(CurrEffectiveOperator(&c), "*");
    std::strcpy(c.target_currency, "GBP");
    std::strcpy(c.source_currency, "EUR");
    EXPECT_DOUBLE_EQ(CurrEffectiveRate(&c), 2.0);
}

TEST_F(Currency, DisplayRateDependsOnWhichLegIsFixed)
{
    CurrConversion c = one_leg("EUR", "GBP", 2.0, "*", 2);
    c.significant_digits1 = 3;
    c.exchange_rate2 = 4.0;
    std::strcpy(c.operator2, "/");
    c.significant_digits2 = 5;
    std::strcpy(c.fixed_indicator1, "Y");
    std::strcpy(c.fixed_indicator2, "N");
    // With the first leg fixed and the second not, the second leg's rate and digits are shown.
    // Once both are fixed, the combined rate 2 / 4 is shown with 0 digits.
    EXPECT_DOUBLE_EQ(CurrDisplayRate(&c), 4.0);
    EXPECT_EQ(CurrDisplayRateDigits(&c), 5);
    std::strcpy(c.fixed_indicator2, "Y");
    EXPECT_DOUBLE_EQ(CurrDisplayRate(&c), 0.5);
    EXPECT_EQ(CurrDisplayRateDigits(&c), 0);
    std::strcpy(c.cross_currency, "USD");
    EXPECT_STREQ(CurrConversionFixedFlag(&c), "Y");
    std::strcpy(c.fixed_indicator1, "N");
    EXPECT_STREQ(CurrConversionFixedFlag(&c), "N");
}

// ---- rate texts and value formats ----

TEST_F(Currency, RateTextIsCutToItsSignificantDigits)
{
    // Digits are cut, not rounded: 1.2345678 at five digits ends in 5, not 6. Zeros ahead of the
    // first significant digit are not counted, so 0.00123456 keeps 123.
    struct Case { double rate; int digits; const char *text; } cases[] = {
        {1.2345678, 5, "1.2345"},
        {0.00123456, 3, "0.00123"},
        {0.0, 3, "0.00"},
        {12.5, 1, "1"},
    };
    for (const Case &c : cases) {
        char text[32];
        FormatRateText(text, c.rate, c.digits);
        EXPECT_STREQ(text, c.text) << c.rate << " / " << c.digits;
    }
    char whole[32];
    // Zero digits means no cutting: nine decimals, padded with blanks on the right to 20
    // characters.
    FormatRateText(whole, 1.5, 0);
    EXPECT_STREQ(whole, "1.500000000         ");
}

TEST_F(Currency, RateTextChecks)
{
    // The result is 0 for a valid text, 1 for one that is not a number, 2 for a zero and 3 for a
    // wrong digit count. Trailing zeros count, so "1.2300" has five digits against the three
    // wanted. The last argument allows a zero.
    double rate = -1.0;
    EXPECT_EQ(CheckRateText("1.2300", &rate, 3, 0, 0), 3);
    EXPECT_DOUBLE_EQ(rate, -1.0);   // only a valid text is stored
    setenv("ORDFEED_AUTO", "1", 1);
    EXPECT_EQ(CheckRateText("1.2300", &rate, 3, 0, 0), 3);
    EXPECT_EQ(CheckRateText("1.2", &rate, 3, 0, 0), 0);   // fewer digits pass unattended
    unsetenv("ORDFEED_AUTO");
    EXPECT_EQ(CheckRateText("1.2", &rate, 3, 0, 0), 3);
    EXPECT_EQ(CheckRateText("1.23", &rate, 3, 0, 0), 0);
    EXPECT_DOUBLE_EQ(rate, 1.23);
    EXPECT_EQ(CheckRateText("abc", &rate, 3, 0, 0), 1);
    EXPECT_EQ(CheckRateText("0", &rate, 3, 0, 0), 2);
    EXPECT_EQ(CheckRateText("0", &rate, 3, 0, 1), 0);

    // The status word is given a known value first, so that a change made while the message is
    // shown would be noticed.
    Seterrcode(MISSING);
    scr_log_clear();
    EXPECT_EQ(CheckRateText("1.2300", &rate, 3, 1, 0), 3);
    EXPECT_EQ(*Geterrcode(), MISSING);   // the status word is left as it was
    EXPECT_GE(scr_log_find(fmsg("wrong_rate_digits", "3", 0), 0), 0);
}

TEST_F(Currency, ValueFormatsUseTheCurrencyDecimals)
{
    EXPECT_EQ(CurrDecimals("JPY"), 0);
    EXPECT_EQ(CurrDecimals("XXX"), 2);   // LOCALDEC
    EXPECT_EQ(CurrDecimals(""), 2);
    EXPECT_STREQ(CurrValueFormat("EUR", -1), "%20.2f");
    EXPECT_STREQ(CurrValueFormat("EUR", -9), "%20.9f");
    EXPECT_STREQ(CurrValuePicture("JPY", -1), "N20.0");
    EXPECT_STREQ(CurrValuePicture("JPY", -9), "N20.");
    EXPECT_STREQ(CurrDescription("EUR"), "Euro");
}

// ---- preparation ----

TEST_F(Currency, SameCurrencyPreparesRateOneFixed)
{
    // The given rate 5.0 and operator "/" are ignored when both currencies are the same.
    ASSERT_EQ(CurrPrepareWithRates("EUR", "EUR", 5.0, "/", 0.0, "", "01/03/24", "", 0, 0), 0);
    const CurrConversion *c = CurrSharedConversion();
    EXPECT_DOUBLE_EQ(c->exchange_rate1, 1.0);
    EXPECT_STREQ(c->operator1, "*");
    EXPECT_STREQ(c->fixed_indicator1, "Y");
    // The unary plus passes the macro a plain number instead of a reference to the record's field.
    EXPECT_EQ(+c->significant_digits1, 1);
    EXPECT_STREQ(c->failure_text, "");
}

TEST_F(Currency, MissingTargetLeavesAFallbackAtRateOne)
{
    // Although the call reports reason 1, the record stays usable: at rate one and two decimals,
    // 10.004 converts to 10.00.
    EXPECT_EQ(CurrPrepare("XXX", "EUR", "01", "24", "03", "01/03/24", "", 0, 0), 1);
    CurrConversion *c = CurrSharedConversion();
    EXPECT_DOUBLE_EQ(c->exchange_rate1, 1.0);
    EXPECT_STREQ(c->operator1, "*");
    EXPECT_EQ(+c->target_decimals, 2);
    EXPECT_STREQ(c->fixed_indicator1, "N");
    EXPECT_STREQ(c->failure_text, fmsg("no_curr_target", "XXX", "", "01", "24", 0));
    EXPECT_DOUBLE_EQ(CurrConvert(10.004, c, -1), 10.0);
}

TEST_F(Currency, MissingRateHeaderBothWaysIsReasonThree)
{
    // JPY itself is on file, so the failure is about the pair and not about a missing currency.
    EXPECT_EQ(CurrPrepare("GBP", "JPY", "01", "24", "03", "01/03/24", "", 0, 0), 3);
    EXPECT_STREQ(CurrSharedConversion()->failure_text, fmsg("no_curr_source_targ", "JPY", "GBP", "01", "24", 0));
    EXPECT_EQ(CurrPrepareWithRates("GBP", "JPY", 150.0, "/", 0.0, "", "01/03/24", "", 0, 0), 3);
    EXPECT_STREQ(CurrSharedConversion()->failure_text, fmsg("no_curr_source_targ2", "JPY", "GBP", 0));
    EXPECT_DOUBLE_EQ(CurrSharedConversion()->exchange_rate1, 150.0);   // the given rate is the fallback
}

TEST_F(Currency, RateFromTheTablesAndFromAnEarlierPeriod)
{
    ASSERT_EQ(CurrPrepare("GBP", "EUR", "01", "24", "03", "01/03/24", "", 0, 0), 0);
    EXPECT_DOUBLE_EQ(CurrSharedConversion()->exchange_rate1, 1.17);
    EXPECT_STREQ(CurrSharedConversion()->operator1, "*");
    // Period 05 has no EUR rate and takes the one from period 03. The call still returns 0, so the
    // caller cannot tell from it that an earlier period was used.
    ASSERT_EQ(CurrPrepare("GBP", "EUR", "01", "24", "05", "01/05/24", "", 0, 0), 0);
    EXPECT_DOUBLE_EQ(CurrSharedConversion()->exchange_rate1, 1.17);
    // Stored for (GBP, EUR): converting GBP into EUR turns the operator round.
    ASSERT_EQ(CurrPrepare("EUR", "GBP", "01", "24", "03", "01/03/24", "", 0, 0), 0);
    EXPECT_STREQ(CurrSharedConversion()->operator1, "/");
    // The search goes back and never forward: period 02 does not take the rate stored for 03.
    EXPECT_EQ(CurrPrepare("GBP", "EUR", "01", "24", "02", "01/02/24", "", 0, 0), 4);
    EXPECT_STREQ(CurrSharedConversion()->failure_text, fmsg("no_rate_source_targ", "EUR", "GBP", 0));
}

// ---- period rates ----

TEST_F(Currency, PeriodRateLooksBackToAnEarlierPeriod)
{
    // The year is the second argument here, whereas CurrPrepare takes it fourth. The result is 0
    // for a rate in the period itself, -2 for one from an earlier period, -1 for none and -3 for a
    // blank year.
    EXPECT_EQ(CeRateForPeriod("GBP", "24", "EUR", "01", "05", "01/05/24", ""), -2);
    EXPECT_DOUBLE_EQ(CurrPeriodRate()->rate, 1.17);
    EXPECT_STREQ(CurrPeriodRate()->currency, "EUR");
    EXPECT_STREQ(CurrPeriodRate()->oper, "*");
    EXPECT_STREQ(CurrPeriodRate()->value_format, "%20.2f");
    EXPECT_EQ(CeRateForPeriod("GBP", "24", "EUR", "01", "03", "01/03/24", ""), 0);
    EXPECT_EQ(CeRateForPeriod("GBP", "24", "EUR", "01", "02", "01/02/24", ""), -1);
}

// A stored 0 is a rate found, taken as one to one; a lookup that finds no
// rate leaves the rate field as the last lookup left it.
TEST_F(Currency, PeriodRateOfZeroIsOneAndAMissingRateKeepsTheEarlierOne)
{
    // The order of the cases matters, since each starts with the rate left by the one before. The
    // second EUR 03 lookup puts 1.17 back after the USD cases, so the final miss is seen to keep
    // 1.17 and not 1.0.
    const struct {
        const char *currency, *period, *date;
        int result;
        double rate;
    } cases[] = {
        {"EUR", "03", "01/03/24", 0, 1.17},
        {"USD", "05", "01/05/24", 0, 1.0},    // stored 0
        {"USD", "06", "01/06/24", -2, 1.0},   // the look-back finds the stored 0
        {"EUR", "03", "01/03/24", 0, 1.17},
        {"EUR", "02", "01/02/24", -1, 1.17},  // none: EUR's earlier rate stays
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CeRateForPeriod("GBP", "24", c.currency, "01", c.period, c.date, ""), c.result)
            << c.currency << " " << c.period;
        EXPECT_DOUBLE_EQ(CurrPeriodRate()->rate, c.rate) << c.currency << " " << c.period;
    }
}

TEST_F(Currency, ConversionOfAStoredZeroRateIsOneToOne)
{
    // Here a stored 0 counts as a rate found: the call returns 0 and leaves no failure text,
    // unlike a missing rate, which returns 4.
    ASSERT_EQ(CurrPrepare("GBP", "USD", "01", "24", "05", "01/05/24", "", 0, 0), 0);
    EXPECT_DOUBLE_EQ(CurrSharedConversion()->exchange_rate1, 1.0);
    EXPECT_STREQ(CurrSharedConversion()->failure_text, "");
    EXPECT_DOUBLE_EQ(CurrConvert(12.5, CurrSharedConversion(), 2), 12.5);
    ASSERT_EQ(CurrPrepare("GBP", "USD", "01", "24", "06", "01/06/24", "", 0, 0), 0)
        << "an earlier stored 0 is found by the look-back too";
    EXPECT_DOUBLE_EQ(CurrSharedConversion()->exchange_rate1, 1.0);
}

TEST_F(Currency, PeriodRateEdgeArguments)
{
    // The 7.0 is a marker: it is still there after the blank year is refused, which shows that the
    // call left the rate alone. A currency against itself then sets 1.0 without a rate on file.
    CurrPeriodRate()->rate = 7.0;
    EXPECT_EQ(CeRateForPeriod("GBP", "", "EUR", "01", "03", "01/03/24", ""), -3);
    EXPECT_DOUBLE_EQ(CurrPeriodRate()->rate, 7.0);
    EXPECT_EQ(CeRateForPeriod("GBP", "24", "GBP", "01", "03", "01/03/24", ""), 0);
    EXPECT_DOUBLE_EQ(CurrPeriodRate()->rate, 1.0);
    EXPECT_STREQ(CurrPeriodRate()->description, "Pound sterling");
    EXPECT_EQ(CeRateForPeriod("GBP", "24", "JPY", "01", "03", "01/03/24", ""), -1);
}

}  // namespace

// The distribution units of documents: quantities and factors in five units,
// missing conversions and units printed once on the system log, and factors
// that are no conversion refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "fieldtext.h"
#include "../core/backend_company.h"
#include "company_rows.h"
#include "convunit.h"
#include "cwin.h"
#include "file_text.h"
#include "korel.h"

namespace {

const char *kSeed = R"(
[sysdir.m]
key_name,key_value
STQTYDEC,2
STCHECKDEC,Y

[stunitd.m]
unit_code,description,long_description,no_of_decs
EACH,Each,Single items,0
DOZ,Dozen,Twelve items,0
KG,Kilo,Kilogram,2
BOX,Box,Box,0
ZERO,Zero,Zero factor,0
REC,Recip,Reciprocal,2

[stunitc.m]
from_unit,to_unit,qualifier,factor,method
EACH,DOZ,,12,/
DOZ,EACH,,12,*
EACH,KG,,4,/
EACH,ZERO,,0,*
EACH,REC,,10,R
)";

// How many lines of the system log hold every one of the texts.
int log_lines_with(std::initializer_list<std::string> texts)
{
    const std::string log = testco::system_log();
    int n = 0;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        bool all = true;
        for (const auto &t : texts) all = all && line.find(t) != std::string::npos;
        n += all;
        at = end + 1;
    }
    return n;
}

int missing(const char *from, const char *to)
{
    char text[64];
    std::snprintf(text, sizeof text, "No conversion %-6s to %s", from, to);
    return log_lines_with({text});
}

StDistUnitSet units(std::initializer_list<const char *> codes)
{
    StDistUnitSet set;
    std::memset(&set, 0, sizeof set);
    int i = 0;
    for (const char *c : codes) std::snprintf(set.unit[i++], sizeof set.unit[0], "%s", c);
    return set;
}


class DistUnits : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(testco::seed_rows(kSeed));
        setenv("ORDFEED_AUTO", "1", 1);   // a missing conversion must not open its entry screen
    }
    void TearDown() override
    {
        unsetenv("ORDFEED_AUTO");
        BackendCompany::TearDown();
    }
};

TEST_P(DistUnits, QuantityInEachUnitAndEachMissingPairReportedOnce)
{
    StDistUnitSet set = units({"EACH", "DOZ", "KG", "", "BOX"});
    set.quantity[3] = 99;   // unused: left alone
    StDistUnitQuantities("EACH", 24, 2, "01ITEM", &set, "ORD1", 0);
    EXPECT_EQ(+set.quantity[0], 24);
    EXPECT_EQ(+set.quantity[1], 0);   // one each is no whole dozen at these places: refused
    EXPECT_EQ(+set.quantity[2], 6);
    EXPECT_EQ(+set.quantity[3], 99);
    EXPECT_EQ(+set.quantity[4], 0);   // no conversion at all
    EXPECT_EQ(missing("EACH", "DOZ"), 1);
    EXPECT_EQ(missing("EACH", "BOX"), 1);
    EXPECT_EQ(missing("EACH", "KG"), 0);
    EXPECT_EQ(log_lines_with({"ORD1", "01ITEM", "No conversion EACH"}), 2);

    // The next document of the same units reports nothing new.
    StDistUnitQuantities("EACH", 12, 2, "01ITEM", &set, "ORD2", 0);
    EXPECT_EQ(missing("EACH", "BOX"), 1);
    // Kept quantities stay and nothing is reported.
    set.quantity[4] = 7;
    StDistUnitQuantities("DOZ", 2, 2, "01ITEM", &set, "ORD3", 1);
    EXPECT_EQ(+set.quantity[0], 24);   // two dozen in each
    EXPECT_EQ(+set.quantity[1], 2);
    EXPECT_EQ(+set.quantity[4], 7);
    EXPECT_EQ(missing("DOZ", "BOX"), 0);
    // Another stocking unit since: the pair is new again.
    StDistUnitQuantities("EACH", 24, 2, "01ITEM", &set, "ORD4", 0);
    EXPECT_EQ(missing("EACH", "BOX"), 2);
}

TEST_P(DistUnits, ConversionsThatDivideWithoutTheRoundingCheck)
{
    testco::set_key("STCHECKDEC", "N");
    ResetRunState();
    StDistUnitSet set = units({"DOZ"});
    StDistUnitQuantities("EACH", 30, 2, "01ITEM", &set, "ORD1", 0);
    EXPECT_DOUBLE_EQ(set.quantity[0], 2.5);
    EXPECT_EQ(missing("EACH", "DOZ"), 0);
}

TEST_P(DistUnits, StockingUnitsInOneOfEachUnit)
{
    const char codes[ST_DIST_UNITS][7] = {"EACH", "DOZ", "KG", "", "NOPE"};
    char factors[ST_DIST_UNITS][23];
    char second[23] = "unchanged";
    ASSERT_EQ(StDistUnitFactors("EACH", "DOZ", "01ITEM", codes, factors, "ORD1", second, 3), -1);
    EXPECT_STREQ(factors[0], "1.000               ");
    EXPECT_STREQ(factors[1], "12.000              ");
    EXPECT_STREQ(factors[2], "4.000               ");
    EXPECT_STREQ(factors[3], "");
    EXPECT_STREQ(factors[4], "0.000               ");   // not on file: not reported
    EXPECT_STREQ(second, "0.083               ");      // a dozen's share of one each
    EXPECT_EQ(log_lines_with({"NOPE"}), 0);

    // Seen from the dozen, and with conversions that are no factor.
    const char others[ST_DIST_UNITS][7] = {"EACH", "ZERO", "REC", "BOX", "DOZ"};
    ASSERT_EQ(StDistUnitFactors("DOZ", "EACH", "01ITEM", others, factors, "ORD2", second, 2), -1);
    // A twelfth of a dozen, at the places of the each (0).
    EXPECT_STREQ(fieldtext::trimmed(factors[0]).c_str(), "0.00");
    EXPECT_STREQ(fieldtext::trimmed(factors[1]).c_str(), "0.00");
    EXPECT_STREQ(fieldtext::trimmed(factors[3]).c_str(), "0.00");
    EXPECT_STREQ(fieldtext::trimmed(factors[4]).c_str(), "1.00");
    EXPECT_STREQ(fieldtext::trimmed(second).c_str(), "12.00");
    EXPECT_EQ(missing("DOZ", "ZERO"), 1);
    EXPECT_EQ(missing("DOZ", "BOX"), 1);
    ASSERT_EQ(StDistUnitFactors("EACH", "", "01ITEM", others, factors, "ORD3", second, 2), -1);
    EXPECT_STREQ(fieldtext::trimmed(factors[1]).c_str(), "0.00");   // a factor of 0 is no conversion
    EXPECT_EQ(missing("EACH", "ZERO"), 1);
    EXPECT_STREQ(fieldtext::trimmed(second).c_str(), "12.00");   // no second unit: left alone

    for (const auto &refused : {std::pair<const char *, const char *>{"", "DOZ"}, {"NOPE", ""}, {"EACH", "NOPE"}})
        EXPECT_EQ(StDistUnitFactors(refused.first, refused.second, "01ITEM", codes, factors, "ORD4", second, 2), 0)
            << refused.first << "/" << refused.second;
}

TEST_P(DistUnits, UnitsCheckedAndGivenTheirDecimals)
{
    StDistUnitSet set = units({"EACH", "KG", "NOPE", "", "DOZ"});
    std::strcpy(set.decimals_text[4], "3");
    StCheckDistUnits(&set, 2, 1);
    EXPECT_STREQ(set.unit[0], "EACH");
    EXPECT_EQ(+set.decimals[0], 0);
    EXPECT_STREQ(set.decimals_text[0], "0");
    EXPECT_EQ(+set.decimals[1], 2);
    EXPECT_STREQ(set.unit[2], "");   // not on file: blanked and named on the log
    EXPECT_EQ(log_lines_with({"Distribution unit NOPE", "is not on file"}), 1);
    EXPECT_EQ(+set.decimals[4], 3);   // the set's own places first
    EXPECT_STREQ(set.unit[4], "DOZ");
}

TEST_P(DistUnits, FactorsThatAreNoConversionAreRefused)
{
    StunitcRow conv;
    double result = -1;
    const struct {
        const char *to;
        double quantity;
        int answer;
        double result;
        const char *message;
    } cases[] = {
        {"ZERO", 5, 0, -1, "le_zero_factor"},
        {"REC", 0, 0, -1, "reciprocal_of_zero"},
        {"REC", 4, -1, 2.5, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.to) + " " + std::to_string(c.quantity));
        scr_log_clear();
        result = -1;
        StunitdRec from, to;
        std::memset(&from, 0, sizeof from);
        std::memset(&to, 0, sizeof to);
        std::strcpy(from.unit_code, "EACH");
        std::strcpy(to.unit_code, c.to);
        EXPECT_EQ(StConvertUnitQty(&from, &to, "", "", " ", c.quantity, &conv, "", 'b', &result, 0), c.answer);
        EXPECT_EQ(result, c.result);
        if (c.message) {
            EXPECT_GE(scr_log_find(fmsg(c.message, 0), 0), 0);
        }
    }
}

// A derived conversion keeps the first leg's method with the factor that
// gives the chained result; its minimums move through the legs and are
// rounded to the units' places, never to 0 from a minimum that was not.
TEST_P(DistUnits, DerivedChainKeepsTheFirstMethod)
{
    const struct {
        char m1, m2;
        double a, b, leg2_from_break, leg1_to_break;
        char method;
        double factor, from_break, to_break;
    } cases[] = {
        {'/', '*', 12, 6, 0, 0, '/', 2, 0, 0},
        {'/', '/', 12, 6, 0, 0, '/', 72, 0, 0},
        {'*', '*', 12, 6, 0, 0, '*', 72, 0, 0},
        {'*', '/', 4, 2, 0, 0, '*', 2, 0, 0},
        {'/', '*', 12, 6, 1, 0.5, '/', 2, 12, 3},
        {'*', '/', 12, 3, 1, 0.001, '*', 4, 1, 0.01},   // 1/12 at 0 places, 0.0003 at 2
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(1, c.m1) + std::to_string(c.a) + " " + std::string(1, c.m2) + std::to_string(c.b));
        StunitpRow out;
        StCombineUnitConv(&out, "01ITEM", c.m1, c.m2, c.a, c.b, c.leg2_from_break, c.leg1_to_break, "EACH", "KG",
                          "1");
        EXPECT_EQ(out.method[0], c.method);
        EXPECT_DOUBLE_EQ(out.factor, c.factor);
        EXPECT_DOUBLE_EQ(out.from_to_to_break, c.from_break);
        EXPECT_DOUBLE_EQ(out.to_to_from_break, c.to_break);
    }
}

ORDFEED_ON_BOTH_BACKENDS(DistUnits);

}  // namespace

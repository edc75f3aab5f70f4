/*
 * Checks the runtime's rounding, number parsing, number formatting and decimal comparison, mainly
 * by walking tables of inputs and expected results. Rounding gets a second, independent check:
 * round_by_digits works out the answer from decimal text, and voskround must return the same
 * double for 200000 generated values. The tests share no variables, but locnfmt depends on the
 * format last given to rt_set_number_format.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "korel.h"

namespace {

struct RoundCase {
    double value;
    // Negative counts round left of the point: -1 rounds to tens, so 1235.0 becomes 1240.0.
    int decimals;
    double expected;
};

TEST(Voskround, HalvesGoAwayFromZeroOnTheDecimalValue)
{
    const RoundCase cases[] = {
        {1.005, 2, 1.01},   {2.675, 2, 2.68},     {3.048, 2, 3.05},   {-12.345, 2, -12.35},
        {1.004999, 2, 1.0}, {0.5, 0, 1.0},        {-0.5, 0, -1.0},    {1.5, 0, 2.0},
        {2.5, 0, 3.0},      {-2.5, 0, -3.0},      {9.995, 2, 10.0},   {0.005, 2, 0.01},
        {0.0049, 2, 0.0},   {1234.5, -1, 1230.0}, {1235.0, -1, 1240.0}, {0.1 + 0.2, 2, 0.3},
        {1.0000005, 6, 1.000001}, {123456789.125, 2, 123456789.13}, {0.0, 3, 0.0}, {7.0, 0, 7.0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(voskround(c.value, c.decimals), c.expected) << c.value << " at " << c.decimals;
}

TEST(Voskround, NeverGivesNegativeZeroAndKeepsNonFiniteValues)
{
    // signbit is needed because -0.0 == 0.0 holds, so EXPECT_EQ could not tell them apart.
    EXPECT_FALSE(std::signbit(voskround(-0.004, 2)));
    EXPECT_FALSE(std::signbit(voskround(-0.0, 2)));
    EXPECT_TRUE(std::isnan(voskround(NAN, 2)));
    EXPECT_EQ(voskround(INFINITY, 2), INFINITY);
}

// The rounding rule spelt out on decimal digits: the value's 15-digit form,
// its digits at the weights kept, a half going away from zero.
double round_by_digits(double value, int decimals)
{
    char text[40];
    snprintf(text, sizeof text, "%.14e", std::fabs(value));
    std::string digits;
    for (const char *p = text; *p != 'e'; p++)
        if (*p != '.') digits += *p;
    const int exponent = atoi(strchr(text, 'e') + 1);
    // Number of leading digits that survive: 9.995 at 2 decimals has exponent 0 and keeps 3. Zero
    // is still valid, because the first digit may round up into the last place, as 0.005 at 2
    // gives 0.01; below zero the value is under a tenth of that place.
    const int keep = exponent + decimals + 1;
    if (keep < 0) return 0.0;
    std::string kept = digits.substr(0, (size_t)std::min<int>(keep, 15));
    // The test of keep comes first so that digits is not read past its 15 characters.
    bool up = keep < 15 && digits[(size_t)keep] >= '5';
    // Carries leftward through nines: 999 becomes 000 with up still set, and the 1 inserted below
    // makes it 1000.
    for (int i = (int)kept.size() - 1; up && i >= 0; i--) {
        if (kept[(size_t)i] == '9') kept[(size_t)i] = '0';
        else { kept[(size_t)i]++; up = false; }
    }
    if (up) kept.insert(kept.begin(), '1');
    // A carried 1 lengthens the front, not the fraction, so it is not counted: 1000 gives 4 - 1 -
    // 0 - 1 = 2, and 1000e-2 reads back as 10.
    const int shift = (int)kept.size() - (up ? 1 : 0) - exponent - 1;   // digits after the point
    std::string rebuilt = value < 0 ? "-" : "";
    rebuilt.append(kept.empty() ? "0" : kept).append("e").append(std::to_string(-shift));
    const double r = strtod(rebuilt.c_str(), nullptr);
    return r == 0.0 ? 0.0 : r;
}

TEST(Voskround, AgreesWithTheDigitRuleAcrossMagnitudesAndAtHalves)
{
    unsigned seed = 12345;
    // The fixed seed repeats the same values on each run. The shift drops the low bits, which have
    // short cycles in a generator modulo a power of two.
    auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (int i = 0; i < 200000; i++) {
        const int decimals = (int)(next() % 19) - 3;
        const int magnitude = (int)(next() % 24) - 10;
        double value = (double)(next() % 10000019u) / 10000019.0 * std::pow(10.0, magnitude);
        if (i % 3 == 0) {
            // Exactly on a decimal half at the weights kept, and a hair off it.
            const double unit = std::pow(10.0, -decimals);
            value = (std::floor(value / unit) + 0.5) * unit;
            if (i % 2) value = std::nextafter(value, (i % 4) ? 0.0 : 1e300);
        }
        if (next() % 2) value = -value;
        const double expected = round_by_digits(value, decimals);
        const double got = voskround(value, decimals);
        ASSERT_EQ(got, expected) << std::hexfloat << value << " at " << decimals;
        ASSERT_FALSE(std::signbit(got) && got == 0.0);
    }
}

struct NumberCase {
    const char *text;
    int decimals;
    int status;
    double value;
};

TEST(Numchk, AcceptsNumbersWithinTheDecimals)
{
    const NumberCase cases[] = {
        {"12.34", 2, 0, 12.34},  {"12.345", 2, -1, 0},  {"1.500", 2, 0, 1.5}, {"  -3  ", 0, 0, -3},
        {"+.5", 1, 0, 0.5},      {"5.", 0, 0, 5},       {"", 2, 0, 0},        {"   ", 2, 0, 0},
        {"abc", 2, -1, 0},       {"1e5", 2, -1, 0},     {".", 2, -1, 0},      {"1.2.3", 2, -1, 0},
        {"1,000", 2, -1, 0},     {"- 5", 0, -1, 0},     {"0.1", 0, -1, 0},    {"3.141592653", 9, 0, 3.141592653},
        {"10.25", -1, 0, 10.25}, {"0", 0, 0, 0},
    };
    for (const auto &c : cases) {
        // Starts at 99 so that the cases expecting 0 prove numchk stored a value, even for refused
        // text.
        double value = 99;
        EXPECT_EQ(numchk(c.text, &value, c.decimals), c.status) << '"' << c.text << '"';
        EXPECT_EQ(*Geterrcode(), c.status) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(value, c.value) << '"' << c.text << '"';
    }
}

TEST(Numval, ReportsWhyATextIsNotANumber)
{
    double value = 0;
    EXPECT_EQ(numval("42.125", &value), nullptr);
    EXPECT_DOUBLE_EQ(value, 42.125);
    const char *reason = numval("4x", &value);
    ASSERT_NE(reason, nullptr);
    EXPECT_NE(std::string(reason).find("4x"), std::string::npos);
    // The 42.125 from the earlier call must not survive a failed one.
    EXPECT_EQ(value, 0);
}

TEST(Encnum, GivesTheShortestTextThatReadsBack)
{
    struct { double value; const char *text; } cases[] = {
        {12.5, "12.5"}, {3.0, "3"}, {-0.25, "-0.25"}, {0.1 + 0.2, "0.3"}, {-0.0000000001, "0"}, {1e9, "1000000000"},
    };
    char out[32];
    for (auto c : cases) {
        EXPECT_STREQ(encnum(out, c.value), c.text);
        double back = 0;
        EXPECT_EQ(numchk(out, &back, -1), 0);
        // The text carries nine decimals at most, so the value read back equals the rounded input,
        // not the input itself.
        EXPECT_EQ(back, voskround(c.value, 9));
    }
}

TEST(Locnfmt, GroupsDigitsInTheRoomOfLeadingBlanks)
{
    rt_set_number_format(',', '.');
    char text[] = "    1234567.89";
    EXPECT_STREQ(locnfmt(text), "  1.234.567,89");
    char tight[] = "1234.5";  // no room: digits stay ungrouped
    EXPECT_STREQ(locnfmt(tight), "1234,5");
    char negative[] = "   -1234";
    EXPECT_STREQ(locnfmt(negative), "  -1.234");
    char word[] = "  n/a";
    EXPECT_STREQ(locnfmt(word), "  n/a");
    // The format outlasts the call, so it is set again here; a group sign of 0 turns grouping off.
    rt_set_number_format('.', 0);
    char plain[] = "  1234.50";
    EXPECT_STREQ(locnfmt(plain), "  1234.50");
}

TEST(DCompare, ComparesAtTheGivenDecimals)
{
    EXPECT_EQ(d_compare(1.004, 1.0, 2), 0);
    EXPECT_EQ(d_compare(1.005, 1.0, 2), 1);
    EXPECT_EQ(d_compare(-1.005, -1.0, 2), -1);
    EXPECT_EQ(d_compare(0.1 + 0.2, 0.3, 6), 0);
    EXPECT_EQ(d_compare(2.0, 3.0, 0), -1);
}

}  // namespace

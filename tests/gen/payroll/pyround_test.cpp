// Rounding with a rule for halves or a direction, division refusing a zero
// divisor, and the signed display of amounts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "cwin.h"
#include "payroll.h"
#include "payroll_company.h"

namespace {

using PayrollNumbers = PayrollScreens;

// Tables of cases are run through the payroll number functions and compared with the expected
// result. A row holds the flag, the value, the decimals and the result wanted; flag 0 moves away
// from zero and a nonzero flag towards it, for halves in PyRoundHalf and for any remainder in
// PyRoundDirected. Division and signed display have tables of their own.
struct Rounding {
    int flag;
    double value;
    int decimals;
    double expected;
};

TEST_F(PayrollNumbers, HalvesGoAwayFromZeroOrTowardsIt)
{
    // Flag 7 acts like 1. The double nearest 1.005 lies slightly under the half, yet 1.01 is
    // wanted, so a plain comparison with the half would fail.
    const Rounding cases[] = {
        {0, 2.345, 2, 2.35},  {1, 2.345, 2, 2.34},   {0, -2.345, 2, -2.35}, {1, -2.345, 2, -2.34},
        {0, 2.344, 2, 2.34},  {1, 2.346, 2, 2.35},   {0, 0.5, 0, 1.0},      {1, 0.5, 0, 0.0},
        {7, 2.345, 2, 2.34},  {0, 1.005, 2, 1.01},   {0, 12.0, 2, 12.0},    {0, 2.3456, 3, 2.346},
    };
    for (const Rounding &c : cases)
        EXPECT_DOUBLE_EQ(PyRoundHalf(c.flag, c.value, c.decimals), c.expected)
            << "flag " << c.flag << " value " << c.value << " decimals " << c.decimals;
}

TEST_F(PayrollNumbers, DirectedRoundingTowardsOrAwayFromZero)
{
    // 12.340000001 stays 12.34 even away from zero: a remainder that small counts as noise, while
    // 12.341 goes up to 12.35.
    const Rounding cases[] = {
        {1, 12.349, 2, 12.34}, {0, 12.341, 2, 12.35}, {0, 12.34, 2, 12.34},  {1, 12.34, 2, 12.34},
        {1, -12.349, 2, -12.34}, {0, -12.341, 2, -12.35}, {0, 12.340000001, 2, 12.34}, {1, 7.9, 0, 7.0},
        {0, 7.1, 0, 8.0},      {1, -0.004, 2, 0.0},   {5, 12.341, 2, 12.34},
    };
    for (const Rounding &c : cases)
        EXPECT_DOUBLE_EQ(PyRoundDirected(c.flag, c.value, c.decimals), c.expected)
            << "flag " << c.flag << " value " << c.value << " decimals " << c.decimals;
}

TEST_F(PayrollNumbers, AZeroResultIsNeverMinusZero)
{
    const Rounding cases[] = {{1, -0.004, 2, 0}, {0, -1e-9, 2, 0}, {1, -0.0001, 3, 0}, {0, -0.004, 2, -0.01}};
    for (const Rounding &c : cases) {
        const double r = PyRoundDirected(c.flag, c.value, c.decimals);
        EXPECT_DOUBLE_EQ(r, c.expected) << c.value;
        // Minus zero compares equal to zero, so the check above cannot see it; the sign bit must
        // be looked at.
        if (c.expected == 0) {
            EXPECT_FALSE(std::signbit(r)) << "minus zero from " << c.value;
        }
    }
    EXPECT_FALSE(std::signbit(PyRoundHalf(0, -0.001, 2)));
}

TEST_F(PayrollNumbers, DecimalsOutsideWhatADoubleHoldsAreBounded)
{
    // Negative decimals count as none: 2.5 becomes 3, not a number rounded to thousands.
    EXPECT_DOUBLE_EQ(PyRoundHalf(0, 2.5, -3), 3.0);
    EXPECT_DOUBLE_EQ(PyRoundDirected(1, 2.7, -1), 2.0);
    EXPECT_NEAR(PyRoundHalf(0, 1.25, 40), 1.25, 1e-7) << "at most fifteen places";
}

TEST_F(PayrollNumbers, DivisionByNearlyZeroIsRefusedWithAPopUp)
{
    // The bounds are not symmetrical: 1e-8 itself is refused, -1e-8 is divided by.
    struct Case {
        double b;
        bool refused;
    } cases[] = {{1e-8, true}, {-1e-9, true}, {0, true}, {-1e-8, false}, {2, false}, {1.1e-8, false}};
    for (const Case &c : cases) {
        // Clears the pop-up of the case before, which would otherwise satisfy popped again.
        scr_log_clear();
        const double r = PyDivide(5, c.b);
        EXPECT_EQ(popped("Division by zero"), c.refused) << c.b;
        if (c.refused) EXPECT_EQ(r, 0) << c.b;
        else EXPECT_DOUBLE_EQ(r, 5 / c.b) << c.b;
    }
}

TEST_F(PayrollNumbers, SignedDisplayOfDeductionElements)
{
    // Type D turns the sign round: -12.5 shows as 12.50 in its width, 12.5 as +12.50 without
    // padding. Amounts next to zero carry no sign.
    struct Case {
        const char *type;
        double value;
        const char *format;
        const char *shown;
    } cases[] = {
        {"D", -12.5, "%10.2f", "     12.50"}, {"D", 12.5, "%10.2f", "+12.50"}, {"D", 1e-9, "%10.2f", "      0.00"},
        {"D", -1e-9, "%6.1f", "   0.0"},      {"A", -12.5, "%10.2f", "    -12.50"}, {"", 3.0, "%.0f", "3"},
    };
    for (const Case &c : cases) {
        char text[32];
        PyFormatSigned(c.type, text, sizeof text, c.value, c.format);
        EXPECT_EQ(std::string(text), c.shown) << c.type << " " << c.value;
    }
    // Four bytes hold three characters and the terminator, so +123456.00 ends up as +12.
    char small[4];
    PyFormatSigned("D", small, sizeof small, 123456.0, "%.2f");
    EXPECT_EQ(std::string(small), "+12") << "cut to the caller's buffer";
}

}  // namespace

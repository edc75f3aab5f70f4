// The amount bands of the letter runs: the range texts, and the table of
// twelve bands with its checks.
#include <gtest/gtest.h>

#include <string>

#include "company_rows.h"
#include "defs.h"
#include "filea.h"
#include "letter_company.h"
#include "letterbands.h"
#include "runstate.h"

namespace {

// Dots group thousands and need exactly three digits behind them, so "3.000" reads as 3000 while
// "3.00" and "3.0000" are refused. The bounds are compared only where 0 is expected; a refused
// text promises nothing about them.
TEST(AmountRange, TextsAndTheirBounds)
{
    const struct {
        const char *text;
        int result;
        double from, to;
    } cases[] = {
        {"0 to 3.000", 0, 0, 3000},        {"3.000 to 10.000", 0, 3000, 10000},
        {"1 to 1.000.000", 0, 1, 1000000}, {"0 to 250", 0, 0, 250},
        {"0 to 3.00", -1, 0, 0},           {"0 to 3.0000", -1, 0, 0},
        {"0 - 3.000", -1, 0, 0},           {"0to 3", -1, 0, 0},
        {"5 to 4", -1, 0, 0},              {"-1 to 4", -1, 0, 0},
        {" to 4", -1, 0, 0},               {"1 to x", ERROR, 0, 0},
    };
    for (const auto &c : cases) {
        // No accepted case has -7 as a bound, so a bound that was never written shows up.
        double from = -7, to = -7;
        EXPECT_EQ(ParseAmountRange(c.text, &from, &to), c.result) << c.text;
        if (c.result == 0) {
            EXPECT_EQ(from, c.from) << c.text;
            EXPECT_EQ(to, c.to) << c.text;
        }
    }
}

class AmountBands : public LetterCompany {
protected:
    // The twelve keys: band n from (n - 1) x 1000 to n x 1000, the first
    // bound given, and one band's text replaced.
    static void seed(const std::string &first = "0 to 1.000", int replaced = 0, const std::string &text = "")
    {
        for (int n = 1; n <= LETTER_BANDS; ++n) {
            std::string value = n == 1 ? first : std::to_string(n - 1) + ".000 to " + std::to_string(n) + ".000";
            if (n == replaced) value = text;
            const std::string key = "CMBREAK" + std::string(n < 10 ? "0" : "") + std::to_string(n);
            // An empty replacement removes the key instead of storing an empty value, which is how
            // a case reaches the "not found" message.
            if (n == replaced && text.empty()) testco::drop_key(key.c_str());
            else testco::set_key(key.c_str(), value.c_str());
        }
        // The table is kept for the run, so without this a second seed in the same case would
        // still see the old bands.
        ResetRunState();
    }
};

TEST_P(AmountBands, TheTableHoldsEachBandsUpperBound)
{
    seed("0 to 1.000", 2, "500 to 2.000");  // band 2 may overlap band 1
    const double *bands = CmBreakTable();
    EXPECT_EQ(bands[0], 1000);
    EXPECT_EQ(bands[1], 2000);
    EXPECT_EQ(bands[11], 12000);
    EXPECT_EQ(bands[12], 0);
}

TEST_P(AmountBands, AFirstBoundOfZeroIsReadAgainAtEveryUse)
{
    seed("0 to 0");
    EXPECT_EQ(CmBreakTable()[1], 2000);
    // No ResetRunState here or below: only a reread by CmBreakTable itself can bring the new 1500.
    testco::set_key("CMBREAK02", "1 to 1.500");
    EXPECT_EQ(CmBreakTable()[1], 1500) << "read again: the first bound is 0";

    seed("0 to 1.000");
    EXPECT_EQ(CmBreakTable()[1], 2000);
    testco::set_key("CMBREAK02", "1 to 1.500");
    EXPECT_EQ(CmBreakTable()[1], 2000) << "kept for the run";
}

TEST_P(AmountBands, AMissingOrOverlappingBandEndsTheRunNamingItsKey)
{
    // Band 3 would start at 1500, below band 2's upper bound of 2000. Only band 2 is let off this
    // check.
    seed("0 to 1.000", 3, "1.500 to 3.000");
    // EXPECT_EXIT runs the call in a child process, so the exit with code 3 leaves this process
    // free to seed the next band.
    EXPECT_EXIT(CmBreakTable(), ::testing::ExitedWithCode(3), "CMBREAK03 must hold an amount band");
    seed("0 to 1.000", 7, "");
    EXPECT_EXIT(CmBreakTable(), ::testing::ExitedWithCode(3), "CMBREAK07 \\(an amount band\\) not found");
    seed("0 to 1.000", 5, "4.000 to 5.00");
    EXPECT_EXIT(CmBreakTable(), ::testing::ExitedWithCode(3), "CMBREAK05 must hold");
}

ORDFEED_ON_BOTH_BACKENDS(AmountBands);

} // namespace

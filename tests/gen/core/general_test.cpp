// Function-key legends, the allowed-key table, ring formatters and years.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "general.h"
#include "korel.h"

namespace {

// Compares key legends, allowed-key marks, formatted numbers, years, split texts and dates with
// fixed results or with the message texts themselves. Tests that need messages use the fixture,
// which names the installation before it selects the application; the others need no set-up. The
// buffer ring, the key table and the saved code keep their state between calls, so the order of
// calls inside those tests matters.
class LegendTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        setapp("po", "order_load_sql", 0);
    }
};

TEST_F(LegendTest, JoinsMessageTextsSkippingBlankItems)
{
    std::string f1 = fmsg("f1", 0), f9 = fmsg("f9_retry", 0), sep = fmsg("separator", 0);
    EXPECT_EQ(f1 + sep + " " + f9, FnKeyLegend("1", " ", "f9_retry", nullptr));
    EXPECT_EQ(f9, FnKeyLegend("", "f9_retry", nullptr));
    EXPECT_EQ(std::string(fmsg("11", 0)), FnKeyLegend("11", nullptr));  // only 1..10 become "f" ids
    EXPECT_EQ(std::string(fmsg("f10", 0)), FnKeyLegend("10", nullptr));
}

TEST(FormatterTest, FixedIntAndRing)
{
    EXPECT_STREQ("    3.14", FormatFixed(3.14159, 8, 2));
    EXPECT_STREQ("   42", FormatInt(42, 5));
    EXPECT_STREQ("x", CharToString('x'));
    std::set<const char *> seen;
    const char *first = FormatInt(1, 3);
    seen.insert(first);
    // With the first call this makes twenty live buffers; call 21 hands out the first again, so a
    // caller must copy a result it keeps longer.
    for (int i = 2; i <= 20; i++) seen.insert(FormatInt(i, 3));
    EXPECT_EQ(20u, seen.size());
    EXPECT_EQ(first, FormatInt(21, 3));
}

TEST(AllowedKeysTest, MarksListedKeysOnly)
{
    // Zero ends the list. Key 128 is marked at entry 45, not at its own number, and a marked entry
    // holds -1.
    SetAllowedKeys(1, 9, 128, 0);
    int *table = AllowedKeyTable();
    for (int e = 0; e < ALLOWED_KEY_ENTRIES; e++)
        EXPECT_EQ(e == 1 || e == 9 || e == 45 ? -1 : 0, table[e]) << e;
    AddAllowedKeys(200, -3, 0);
    EXPECT_EQ(0, table[0]);
    AddAllowedKeys(44, 0);
    EXPECT_EQ(-1, table[44]);
    EXPECT_EQ(-1, table[1]);
    // Setting starts a new table, so the mark at 1 goes, whereas adding above kept it.
    SetAllowedKeys(4, 0);
    EXPECT_EQ(0, table[1]);
    EXPECT_EQ(-1, table[4]);
}

TEST(YearTest, TwoDigitYearsFollowTheWindow)
{
    // The window turns at 50: 0 to 49 fall in 2000 to 2049, 50 to 99 in 1950 to 1999.
    EXPECT_EQ(1999, FourDigitYear(99));
    EXPECT_EQ(2000, FourDigitYear(0));
    EXPECT_EQ(2049, FourDigitYear(49));
    EXPECT_EQ(1950, FourDigitYear(50));
}

} // namespace

namespace {

TEST(TextHelpers, StripAndRemove)
{
    EXPECT_STREQ(StripHyphens("12-34-5"), "12345");
    EXPECT_STREQ(RemoveSpaces(" A B  C "), "ABC");
    EXPECT_STREQ(RemoveSpaces(std::string(40, 'x').c_str()), std::string(31, 'x').c_str());
}

TEST(TextHelpers, SplitAtChar)
{
    char first[32], second[32];
    // The second part starts after the last separator, so the middle "b" is dropped. The answer -1
    // means a separator was found, even with nothing behind it.
    EXPECT_EQ(SplitAtChar("a:b:c", first, second, ':'), -1);
    EXPECT_STREQ(first, "a");
    EXPECT_STREQ(second, "c");
    EXPECT_EQ(SplitAtChar("abc", first, second, ':'), 0);
    EXPECT_STREQ(first, "abc");
    EXPECT_STREQ(second, "");
    EXPECT_EQ(SplitAtChar("ab:", first, second, ':'), -1);
    EXPECT_STREQ(first, "ab");
    EXPECT_STREQ(second, "");
}

TEST(TextHelpers, SavedCodeBecomesCurrentOnlyWhenAsked)
{
    EXPECT_STREQ(SavedCode("ABCD", 0), SavedCode("", 2));
    const std::string before = SavedCode("", 2);
    // Saving with 0 leaves the current code alone; the call with 1 takes it over, cut to three
    // characters.
    SavedCode("XYZQ", 0);
    EXPECT_EQ(before, SavedCode("", 7));
    EXPECT_STREQ(SavedCode("", 1), "XYZ");
}

TEST_F(LegendTest, DatesWithMonthNamesAndYearFirst)
{
    char out[64];
    DateWithMonthName(out, "05/03/17");
    EXPECT_EQ(std::string(out), std::string("05 ") + fmsg("mon_03", 0) + " 17");
    DateWithMonthName(out, "05/11/17");
    EXPECT_EQ(std::string(out), std::string("05 ") + fmsg("mon_11", 0) + " 17");
    DateToYearFirst(out, "05/03/17");
    EXPECT_STREQ(out, "20170305");
    DateToYearFirst(out, "31/12/99");
    EXPECT_STREQ(out, "19991231");
}

} // namespace

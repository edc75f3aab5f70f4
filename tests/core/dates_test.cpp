/*
 * Pins down the calendar and clock routines around one day number, where 1 is 01/01/1900, 0 a
 * blank date and -1 a refused one. The strict reader datchk is the yardstick: its known values are
 * fixed first, and the lenient reader valdat and the writers numdat and datconv are compared with
 * it. The time tests work the same way with seconds since midnight. The gettime test sets the
 * clock through the environment and clears it again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "korel.h"

namespace {

TEST(Dates, EpochAndKnownDays)
{
    EXPECT_EQ(datchk("01/01/1900"), 1);
    EXPECT_EQ(datchk("02/01/1900"), 2);
    EXPECT_EQ(datchk("01/03/1900"), 60);   // 1900 was not a leap year
    // 100 years of 365 days and the 24 leap days of 1904 to 1996 make 36524, and counting starts
    // at 1.
    EXPECT_EQ(datchk("01/01/2000"), 36525);
    EXPECT_EQ(datchk("01/01/00"), 36525);
}

TEST(Dates, BlankIsZeroAndInvalidIsMinusOne)
{
    EXPECT_EQ(datchk(""), 0);
    EXPECT_EQ(datchk("        "), 0);
    EXPECT_EQ(datchk(nullptr), 0);
    // The strict form is a two-digit day and month, slashes, a year of two or four digits and
    // nothing after it; 31/12/1899 falls before day 1.
    const char *invalid[] = {
        "31/02/20", "29/02/21", "29/02/1900", "00/01/20", "32/01/20", "01/00/20", "01/13/20",
        "aa/bb/cc", "1/1/20", "01/01/2", "01/01/200", "01-01-20", "01/01/20x", "31/12/1899",
        "01/01/20/", "+1/01/20",
    };
    for (const char *text : invalid) EXPECT_EQ(datchk(text), -1) << text;
    EXPECT_GT(datchk("29/02/00"), 0);    // 2000 was a leap year
    EXPECT_GT(datchk(" 15/06/24 "), 0);  // surrounding blanks allowed
}

TEST(Dates, CenturyWindowPutsZeroAfterNinetyNine)
{
    // Years 0 to 49 go to 2000 and 50 to 99 to 1900; a four-digit year passes unchanged. fixyear
    // both returns the year and writes it back.
    struct { int two_digits; int widened; } window[] = {{0, 2000}, {49, 2049}, {50, 1950}, {99, 1999}, {1999, 1999}};
    for (auto w : window) {
        int year = w.two_digits;
        EXPECT_EQ(fixyear(&year), w.widened);
        EXPECT_EQ(year, w.widened);
    }
    EXPECT_EQ(datchk("01/01/00") - datchk("31/12/99"), 1);
    EXPECT_EQ(datchk("31/12/49"), datchk("31/12/2049"));
    EXPECT_EQ(datchk("01/01/50"), datchk("01/01/1950"));
}

TEST(Dates, EveryDayRoundTripsThroughItsTexts)
{
    char two[16], four[16];
    int first = datchk("01/01/1900"), last = datchk("31/12/2100");
    int previous_dmy = 0;
    for (int day = first; day <= last; day++) {
        numdat(four, day, "/224E");
        ASSERT_EQ(datchk(four), day) << four;
        ASSERT_EQ(valdat(four), day) << four;
        int d, m, y;
        rt_day_to_dmy(day, &d, &m, &y);
        ASSERT_EQ(rt_dmy_to_day(d, m, y), day);
        ASSERT_GT(y * 10000 + m * 100 + d, previous_dmy);  // one calendar day per day number
        previous_dmy = y * 10000 + m * 100 + d;
        // A two-digit year reads back to the same day only inside the century window.
        if (y >= 1950 && y <= 2049) {
            datconv(two, day);
            ASSERT_EQ(datchk(two), day) << two;
        }
    }
}

TEST(Dates, ConversionsOfBlankDaysAreEmpty)
{
    char out[16] = "junk";
    EXPECT_STREQ(datconv(out, 0), "");
    EXPECT_STREQ(datconv(out, -1), "");
    EXPECT_STREQ(numdat(out, 0, "/224E"), "");
    // 2000 had 366 days, so 365 days after 1 January is 31 December.
    EXPECT_STREQ(datconv(out, 36525 + 365), "31/12/00");
    EXPECT_STREQ(datform(out, 1), "01/01/00");  // day 1 displays with a two-digit year
}

TEST(Dates, EnteredFormsAreLenient)
{
    int day = datchk("05/03/2024");
    for (const char *text : {"5/3/24", "05.03.2024", "050324", "05032024", "5-3-2024"})
        EXPECT_EQ(valdat(text), day) << text;
    // Separators may be left out but not mixed, and the year may not be missing.
    EXPECT_EQ(valdat("5/3-24"), -1);
    EXPECT_EQ(valdat("0503"), -1);
    EXPECT_EQ(valdat(""), 0);
    char out[16];
    EXPECT_EQ(fmtdat(out, "5/3/24"), day);
    EXPECT_STREQ(out, "05/03/24");
    EXPECT_EQ(fmtdat(out, "31/02/24"), -1);
}

TEST(Dates, PicturesChooseOrderAndWidths)
{
    char out[16];
    int day = datchk("05/03/2024");
    // A picture gives the separator, three widths in output order and a letter for the order: E
    // day-month-year, A month-day-year, J year-month-day.
    EXPECT_STREQ(numdat(out, day, "/224E"), "05/03/2024");
    EXPECT_STREQ(numdat(out, day, "-222A"), "03-05-24");
    EXPECT_STREQ(numdat(out, day, ".422J"), "2024.03.05");
}

TEST(Dates, DayOffsetGivesTheWeekdayFromSunday)
{
    // Day 1 must come out as Monday, so the offset is 5 modulo 7; then 36525 + 5 + 2 = 36532
    // leaves 6, Saturday.
    auto weekday = [](const char *date) { return (datchk(date) + getdyoffset() + 2) % 7; };
    EXPECT_EQ(weekday("01/01/1900"), 1);  // Monday
    EXPECT_EQ(weekday("01/01/2000"), 6);  // Saturday
    EXPECT_EQ(weekday("14/05/2001"), 1);  // Monday
    EXPECT_EQ(weekday("05/01/2025"), 0);  // Sunday
}

TEST(Times, TextsAndSecondsRoundTrip)
{
    char out[16];
    for (long s : {0L, 59L, 3600L, 45296L, 86399L}) {
        numtim(out, s, nullptr);
        EXPECT_EQ(systimn(out), s) << out;
    }
    EXPECT_EQ(systimn("12:34"), 12 * 3600 + 34 * 60);
    EXPECT_EQ(systimn("123456"), 12 * 3600 + 34 * 60 + 56);
    for (const char *bad : {"24:00:00", "12:60", "ab:cd", "12", "", "12:34:", "12:34x"})
        EXPECT_EQ(systimn(bad), -1) << bad;
    EXPECT_STREQ(numtim(out, 45296, ":0Y"), "12:34:56");
    // 3723 seconds is 01:02:03; this picture drops the seconds and blanks the leading zero.
    EXPECT_STREQ(numtim(out, 3723, ":9y"), " 1:02");
    EXPECT_STREQ(numtim(out, 3723, ".0Y"), "01.02.03");
}

TEST(Times, GettimeRefreshesTheSystemDateAndTime)
{
    setenv("ORDFEED_DATE", "14/05/2001", 1);
    setenv("ORDFEED_TIME", "08:30:15", 1);
    gettime();
    EXPECT_STREQ(Getsysdate(), "14/05/01");
    EXPECT_STREQ(Getsyspdate(), "14/05/2001");
    EXPECT_STREQ(Getsystime(), "08:30:15");
    EXPECT_EQ(rt_today(), datchk("14/05/2001"));
    unsetenv("ORDFEED_DATE");
    unsetenv("ORDFEED_TIME");
    gettime();
    EXPECT_EQ(datchk(Getsysdate()), rt_today());
    EXPECT_GE(systimn(Getsystime()), 0);
}

}  // namespace

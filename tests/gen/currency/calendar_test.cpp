// Financial calendar questions over a fresh company: periods of dates, start
// and end dates, the period after, and a rate of a calendar-period type.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar.h"
#include "currency.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "korel.h"
#include "calendar_company.h"
#include "suite_company.h"

namespace {

testco::TempCompany g_co;

// MAIN: 2019 has 12 monthly periods, 2020 has 13 (the last starts 31/12/20).
// OTHER follows MAIN in key order, so a read past MAIN's end lands in it.
std::string seed_text()
{
    std::string s = R"(
[sysdir.m]
key_name,key_value
FINPERCAL,MAIN
BASECURR,GBP
LOCALDEC,2

[cencur.m]
first_currency,rate_year,second_currency,currency_type,description,currconv,type_description,frequency,decimals
,,GBP,,Pound sterling,,,,2
,,EUR,,Euro,,,,2
,,,02,,,Calendar rates,S,0
GBP,20,EUR,02,Euro,*,Calendar rates,S,2

[cerate.m]
rate_key,rate
"GBP20EUR02        03",1.25
)";
    s += testco::main_calendar_rows();
    s += "OTHER,2021,01,OTHER,20210301\n";
    return s;
}

class Calendar : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(testco::create_calendar_company(g_co, "ordfeed-calendar", seed_text()));
        scr_script_push(nullptr);
    }
    static void TearDownTestSuite()
    {
        testco::drop_suite_company(g_co);
    }
    void SetUp() override
    {
        CalendarClearCaches();
        CurrClearCaches();
    }
    void TearDown() override { FileCloseAllSlots(); }
};

TEST_F(Calendar, DateTextsAndYmdRoundTrip)
{
    char ymd[9], date[9];
    DateToYmd("05/03/20", ymd);
    EXPECT_STREQ(ymd, "20200305");
    DateToYmd("05/03/2020", ymd);
    EXPECT_STREQ(ymd, "20200305");
    YmdToDate("20200305", date);
    EXPECT_STREQ(date, "05/03/20");
}

TEST_F(Calendar, PeriodOfADate)
{
    struct Case {
        const char *date;
        int found;
        const char *period, *year;
    } cases[] = {
        {"01/03/20", -1, "03", "20"},   // a start date is its own period's
        {"29/02/20", -1, "02", "20"},   // the day before belongs to the previous one
        {"15/07/19", -1, "07", "19"},
        {"31/12/19", -1, "12", "19"},   // year turn: last day of 2019
        {"01/01/20", -1, "01", "20"},
        {"30/12/20", -1, "12", "20"},
        {"31/12/18", 0, "", ""},        // before the first start date
        {"31/12/20", -1, "13", "20"},   // the last start date itself
        {"05/01/21", 0, "", ""},        // after the last start: no closing row in MAIN
        {"", 0, "", ""},
        {"99/99/99", 0, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date);
        char period[3] = "", year[3] = "";
        EXPECT_EQ(CalendarPeriodOfDate(c.date, period, year), c.found);
        EXPECT_STREQ(period, c.period);
        EXPECT_STREQ(year, c.year);
    }
}

TEST_F(Calendar, NamedCalendarIsSeparate)
{
    char period[3] = "", year[3] = "";
    EXPECT_EQ(CalendarPeriodOfDateOf("15/03/21", period, year, "OTHER"), 0);   // single row: no end
    char date[12] = "";
    EXPECT_EQ(CalendarPeriodStartDateOf("01", "21", date, "OTHER"), -1);
    EXPECT_STREQ(date, "01/03/21");
    EXPECT_EQ(CalendarPeriodStartDateOf("01", "21", date, ""), 0);   // not in MAIN
}

TEST_F(Calendar, LastPeriodOfAYear)
{
    char period[3] = "";
    EXPECT_EQ(CalendarLastPeriod("19", period), -1);
    EXPECT_STREQ(period, "12");
    EXPECT_EQ(CalendarLastPeriod("20", period), -1);
    EXPECT_STREQ(period, "13");
    std::strcpy(period, "xx");
    EXPECT_EQ(CalendarLastPeriod("21", period), 0);   // not the previous year's last period
    EXPECT_EQ(CalendarLastPeriod("18", period), 0);
    EXPECT_STREQ(period, "xx");
}

TEST_F(Calendar, StartDatesRunOnIntoLaterYears)
{
    char date[12] = "";
    EXPECT_EQ(CalendarPeriodStartDate("04", "19", date), -1);
    EXPECT_STREQ(date, "01/04/19");
    EXPECT_EQ(CalendarPeriodStartDate("14", "19", date), -1);   // 12 periods in 2019: 02 of 2020
    EXPECT_STREQ(date, "01/02/20");
    EXPECT_EQ(CalendarPeriodStartDate("13", "20", date), -1);
    EXPECT_STREQ(date, "31/12/20");
    std::strcpy(date, "kept");
    EXPECT_EQ(CalendarPeriodStartDate("14", "20", date), 0);   // 2021 is not on file
    EXPECT_EQ(CalendarPeriodStartDate("00", "20", date), 0);
    EXPECT_STREQ(date, "kept");
}

TEST_F(Calendar, EndDatesAndNextPeriods)
{
    char dir[64], cal[64];
    ASSERT_EQ(ReadCalendarKeys(dir, cal), -1);
    EXPECT_STREQ(cal, "MAIN");
    const int handle = FileHandle(296, 1);
    ASSERT_GE(handle, 0);

    char date[12] = "";
    EXPECT_EQ(CalendarPeriodEndDate("02", "20", date, "MAIN", handle), -1);
    EXPECT_STREQ(date, "29/02/20");
    EXPECT_EQ(CalendarPeriodEndDate("12", "20", date, "", handle), -1);
    EXPECT_STREQ(date, "30/12/20");
    std::strcpy(date, "kept");
    EXPECT_EQ(CalendarPeriodEndDate("13", "20", date, "MAIN", handle), 0);   // last row on file
    EXPECT_STREQ(date, "kept");

    char year[3] = "", period[3] = "";
    EXPECT_EQ(CalendarNextPeriod("12", "19", year, period), -1);   // year turn
    EXPECT_STREQ(year, "20");
    EXPECT_STREQ(period, "01");
    EXPECT_EQ(CalendarNextPeriod("05", "20", year, period), -1);
    EXPECT_STREQ(period, "06");
    EXPECT_EQ(CalendarNextPeriod("13", "20", year, period), 0);   // OTHER's row is not MAIN's next
}

TEST_F(Calendar, PeriodDatesOfAPeriod)
{
    int sys = -1;
    AOpen("sysdir.m", nullptr, 0, 0, &sys, 0, 0);
    ASSERT_GE(sys, 0);
    char start[12] = "", end[12] = "";
    int start_day = 0, end_day = 0;
    EXPECT_EQ(PeriodDates(sys, "", "12", "19", start, end, &start_day, &end_day), 0);
    EXPECT_STREQ(start, "01/12/19");
    EXPECT_STREQ(end, "31/12/19");
    EXPECT_EQ(start_day, datchk("01/12/19"));
    EXPECT_EQ(end_day, datchk("31/12/19"));
    dbi_close(sys, 0);
}

TEST_F(Calendar, BrowseStartsAtTheAskedPeriodAndAnswersItAsYearAndPeriod)
{
    scr_log_clear();
    char year_period[5] = "1905";
    scr_script_push("F9");
    EXPECT_EQ(CalendarBrowse("", year_period), 1);
    EXPECT_STREQ(year_period, "1905");
    EXPECT_GE(scr_log_find("01/05/2019", 0), 0) << "start dates shown with four-digit years";

    scr_script_push("DOWN,DOWN,F9");
    EXPECT_EQ(CalendarBrowse("MAIN", year_period), 1);
    EXPECT_STREQ(year_period, "1907");

    std::strcpy(year_period, "2013");
    scr_script_push("DOWN,F9");   // the last row of MAIN: OTHER's rows are not in the browse
    EXPECT_EQ(CalendarBrowse("", year_period), 1);
    EXPECT_STREQ(year_period, "2013");

    scr_script_push("F1");
    std::strcpy(year_period, "1905");
    EXPECT_EQ(CalendarBrowse("", year_period), 0);
    EXPECT_STREQ(year_period, "1905");
}

TEST_F(Calendar, CalendarPeriodTypeTakesTheRateYearOfTheDate)
{
    // The year text says 19, but 15/03/20 lies in period 03 of 2020.
    EXPECT_EQ(CeRateForPeriod("GBP", "19", "EUR", "02", "03", "15/03/20", ""), 0);
    EXPECT_DOUBLE_EQ(CurrPeriodRate()->rate, 1.25);
    // Outside the calendar the year text stands, and 2019 has no rates.
    EXPECT_NE(CeRateForPeriod("GBP", "19", "EUR", "02", "03", "15/03/18", ""), 0);
}

}  // namespace

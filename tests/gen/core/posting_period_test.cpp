// Posting ranges counted from a ledger's current period over a financial
// calendar (2019 with 12 periods, 2020 with 13), the warning for a period
// before the nominal ledger's, and the period and date entry checks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "calendar.h"
#include "calendar_company.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "korel.h"
#include "periods.h"
#include "suite_company.h"
#include "syskeys.h"

namespace {

// Ledgers at 07/19 (purchase) and 06/19 (nominal); twelve periods a year.
const char *kKeys = R"([sysdir.m]
key_name,key_value
LASTPERIOD,12
FINPERCAL,MAIN
NL_INSTAL,NO
NLPERWARN,NO
NLYEAR,19
NLPERIOD,06
PLYEAR,19
PLPERIOD,07
POPLPER,YES
)";

testco::TempCompany g_co;

class PostingPeriods : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_NO_FATAL_FAILURE(testco::create_calendar_company(g_co, "ordfeed-periods", kKeys + testco::main_calendar_rows()));
    }
    static void TearDownTestSuite()
    {
        testco::drop_suite_company(g_co);
    }
    void SetUp() override
    {
        scr_reset();
        scr_script_push(nullptr);
        scr_log_clear();
        setapp("sy", "system", 0);
        CalendarClearCaches();
        ResetSysKeyGetters();
        std::snprintf(Get_ugroup(), 16, "%s", "BUY");
    }
    void TearDown() override
    {
        set_key("NLPERWARN", "NO");
        set_key("POPLPER", "YES");
        testco::drop_key("SLPERSBUY");
        FileCloseAllSlots();
        scr_reset();
    }
    static void set_key(const char *name, const char *value)
    {
        testco::set_key(name, value);
        ResetSysKeyGetters();
    }
    static bool logged(const std::string &text) { return scr_log_find(text.c_str(), 0) >= 0; }
};

// -1 when "yypp" may be posted to from the current period and year.
int allowed(const char *range, const char *current, const char *posting)
{
    const std::string cp(current + 2, 2), cy(current, 2), pp(posting + 2, 2), py(posting, 2);
    return CheckPostingPeriod(0, range, cp.c_str(), cy.c_str(), pp.c_str(), py.c_str(), 0);
}

TEST_F(PostingPeriods, PostingRangesFromTheCurrentPeriod)
{
    const struct {
        const char *range;
        const char *current;
        const char *lowest;    // lowest and highest period allowed
        const char *highest;
    } cases[] = {
        {"-2 x 3", "1905", "1903", "1908"},
        {"-2 x 3", "1911", "1909", "2002"},         // forward into the next year
        {"-6 x 0", "1903", "1901", "1903"},         // back never leaves the current year
        {"CURRENT x CURRENT", "1905", "1905", "1905"},
        {"", "1905", "1905", "1905"},
        {"2", "1905", "1903", "1905"},              // no upper word: no periods forward
        {"0 x 40", "1905", "1905", "2012"},         // stops at the last period of the year after
        {"0 x 2", "2012", "2012", "2101"},          // the year after's length is the current year's
    };
    for (const auto &c : cases) {
        EXPECT_EQ(allowed(c.range, c.current, c.lowest), -1) << c.range << " at " << c.current;
        EXPECT_EQ(allowed(c.range, c.current, c.highest), -1) << c.range << " at " << c.current;
        // The periods either side of the range.
        const int low = std::atoi(c.lowest), high = std::atoi(c.highest);
        char before[16], after[16];
        std::snprintf(before, sizeof before, "%04d", low % 100 == 1 ? (low / 100 - 1) * 100 + 12 : low - 1);
        std::snprintf(after, sizeof after, "%04d", high % 100 >= 12 ? (high / 100 + 1) * 100 + 1 : high + 1);
        EXPECT_EQ(allowed(c.range, c.current, before), 0) << c.range << " at " << c.current << " " << before;
        EXPECT_EQ(allowed(c.range, c.current, after), 0) << c.range << " at " << c.current << " " << after;
    }
}

TEST_F(PostingPeriods, RefusalsAreShownOutsideModeZero)
{
    EXPECT_EQ(CheckPostingPeriod(0, "-2 x 3", "05", "19", "09", "19", -1), 0);
    EXPECT_TRUE(logged("POPUP allowed_range:"));
    EXPECT_TRUE(logged(fmsg("allowed_range", "1903", "1908", nullptr)));
    scr_log_clear();
    EXPECT_EQ(CheckPostingPeriod(0, "-2 x 3", "05", "18", "05", "18", -1), 0) << "2018 is not in the calendar";
    EXPECT_TRUE(logged("POPUP no_lastperiod:"));
    scr_log_clear();
    EXPECT_EQ(CheckPostingPeriod(0, "-2 x 3", "05", "19", "09", "19", 0), 0);
    EXPECT_FALSE(logged("POPUP"));
}

TEST_F(PostingPeriods, WarningForAPeriodBeforeTheNominalLedgers)
{
    set_key("NLPERWARN", "YES");
    // Mode 0 refuses without asking.
    EXPECT_EQ(CheckPostingPeriod(1, "-6 x 3", "05", "19", "03", "19", 0), 0);
    EXPECT_FALSE(logged("POPLIST"));
    // Mode 90 asks; F1 refuses, F9 goes on to the range.
    scr_script_push("F1");
    EXPECT_EQ(CheckPostingPeriodEx(1, "-6 x 3", "05", "19", "03", "19", 90, "a1", "a2", "a3"), 0);
    EXPECT_TRUE(logged(fmsg("check_prev_nl_per_sl", "a3", "a2", "a1", nullptr)));
    scr_script_push("F9");
    EXPECT_EQ(CheckPostingPeriodEx(1, "-6 x 3", "05", "19", "03", "19", 90, "a1", "a2", "a3"), -1);
    // A year before the ledger's compares only the period numbers: 11 is not before 06.
    scr_log_clear();
    EXPECT_EQ(CheckPostingPeriod(1, "", "11", "18", "11", "18", 0), -1);
    // Without the nominal-ledger check there is no warning.
    EXPECT_EQ(CheckPostingPeriod(0, "-6 x 3", "05", "19", "03", "19", 0), -1);
}

TEST_F(PostingPeriods, NextPeriodOfALedger)
{
    // No allowed-periods key for the group: only the period after the old one.
    PeriodDatesRec r = {};
    const struct {
        const char *old_period, *old_year, *new_period, *new_year;
        int answer;
    } cases[] = {
        {"12", "99", "01", "00", -1},
        {"12", "99", "12", "99", 0},
        {"09", "19", "10", "19", -1},
        {"03", "19", "04", "19", -1},
        {"03", "19", "05", "19", 0},
    };
    for (const auto &c : cases) {
        std::strcpy(r.new_period, c.new_period);
        std::strcpy(r.new_year, c.new_year);
        EXPECT_EQ(CheckNextPeriodAllowed(&r, "SL", c.old_year, c.old_period), c.answer)
            << c.old_period << "/" << c.old_year << " -> " << c.new_period << "/" << c.new_year;
    }
    // The group's own key widens it; purchase orders read the purchase ledger's.
    set_key("SLPERSBUY", "-1 x 1");
    std::strcpy(r.new_period, "05");
    std::strcpy(r.new_year, "19");
    EXPECT_EQ(CheckNextPeriodAllowed(&r, "SL", "19", "03"), -1);
    set_key("POPLPER", "NO");
    std::strcpy(r.new_period, "07");
    EXPECT_EQ(CheckNextPeriodAllowed(&r, "PO", "19", "03"), -1) << "PLPERIOD 07 of PLYEAR 19";
    std::strcpy(r.new_period, "04");
    EXPECT_EQ(CheckNextPeriodAllowed(&r, "PO", "19", "03"), 0);
    set_key("POPLPER", "YES");
    EXPECT_EQ(CheckNextPeriodAllowed(&r, "PO", "19", "03"), -1);
}

TEST_F(PostingPeriods, PeriodRanges)
{
    char fp[3] = "3", fy[3] = "19", fk[7], tp[3] = "11", ty[3] = "20", tk[7];
    EXPECT_EQ(CheckPeriodRange(fp, fy, fk, tp, ty, tk), 0);
    EXPECT_STREQ(fp, "03");
    EXPECT_STREQ(fk, "201903");
    EXPECT_STREQ(tk, "202011");

    const struct {
        const char *fp, *fy, *tp, *ty;
        int answer;
        const char *message;
    } cases[] = {
        {"3", "", "", "", 1, "err_from_year_per"},
        {"", "", "", "20", 3, "err_to_year_per"},
        {"13", "19", "", "", 2, "invalid_per"},     // 2019 has 12 periods
        {"13", "20", "", "", 0, nullptr},           // 2020 has 13
        {"5", "18", "", "", 2, "invalid_per"},      // 2018 is not on file
        {"0", "19", "", "", 2, "invalid_per"},
        {"1", "20", "14", "20", 4, "invalid_per"},
        {"5", "20", "4", "20", 1, "invalid_per_range"},
        {"5", "20", "", "", 0, nullptr},            // a blank side is not compared
    };
    for (const auto &c : cases) {
        scr_log_clear();
        std::snprintf(fp, sizeof fp, "%s", c.fp);
        std::snprintf(fy, sizeof fy, "%s", c.fy);
        std::snprintf(tp, sizeof tp, "%s", c.tp);
        std::snprintf(ty, sizeof ty, "%s", c.ty);
        EXPECT_EQ(CheckPeriodRange(fp, fy, fk, tp, ty, tk), c.answer) << c.fp << "/" << c.fy << "-" << c.tp;
        if (c.message) {
            EXPECT_TRUE(logged(std::string("POPUP ") + c.message + ":")) << c.message;
        }
    }

    EXPECT_EQ(IsRangeInOrder("A", "B"), -1);
    EXPECT_EQ(IsRangeInOrder("B", "B"), -1);
    EXPECT_EQ(IsRangeInOrder("C", "B"), 0);
    EXPECT_EQ(IsRangeInOrder("C", " "), -1);
    EXPECT_EQ(IsRangeInOrder("", "B"), -1);
}

TEST_F(PostingPeriods, NewPeriodAdoptedOnlyWhenNotEarlier)
{
    PeriodDatesRec r = {};
    std::strcpy(r.new_period, "04");
    std::strcpy(r.new_year, "20");
    std::strcpy(r.new_date, "01/04/20");
    r.period_number = 4;
    r.full_year = 2020;
    char date[9] = "old", period[3] = "07", year[5] = "2020";
    EXPECT_EQ(ApplyNewPeriod(date, period, year, &r), 0);
    EXPECT_STREQ(period, "07");
    std::strcpy(period, "04");
    EXPECT_EQ(ApplyNewPeriod(date, period, year, &r), -1);
    EXPECT_STREQ(date, "01/04/20");
    std::strcpy(year, "2019");
    std::strcpy(period, "12");
    EXPECT_EQ(ApplyNewPeriod(date, period, year, &r), -1);
    EXPECT_STREQ(year, "2020");
    EXPECT_STREQ(period, "04");
}

// The dates screen, headless (a typed text moves to the next field): each
// refusal goes back to its field.
int dates_screen(const char *keys, PeriodDatesRec &r)
{
    std::memset(&r, 0, sizeof r);
    scr_script_push(keys);
    return PeriodDatesScreen(&r, "03", "19", "01/03/19", "31/03/19", "SL");
}

TEST_F(PostingPeriods, DatesScreen)
{
    PeriodDatesRec r;
    // The period after 03/19 with an effective date inside it, confirmed.
    EXPECT_EQ(dates_screen("=Y,=04,=19,=10/04/19,F9,F9", r), -1);
    EXPECT_STREQ(r.new_period, "04");
    EXPECT_STREQ(r.new_year, "19");
    EXPECT_EQ(static_cast<int>(r.full_year), 2019);   // a packed field, copied out
    EXPECT_TRUE(logged(fmsg("change_dates", "04", "19", nullptr)));

    // Not changing: period 19 is still refused, period 0 is not.
    scr_log_clear();
    EXPECT_EQ(dates_screen("=N,=19,F9,RETURN,=00,F9", r), -1);
    EXPECT_TRUE(logged("POPUP invalid_period:"));
    EXPECT_FALSE(logged("POPLIST")) << "no question without a change";

    const struct {
        const char *keys;
        const char *message;
    } refusals[] = {
        {"F9,RETURN,F1", "invalid_yesno"},
        {"=Y,=00,F9,RETURN,F1", "invalid_period"},
        {"=Y,=04,=0,F9,RETURN,F1", "invalid_year"},
        {"=Y,=04,=19,F9,RETURN,F1", "invalid_eff_date"},                // blank date
        {"=Y,=04,=19,=10/04/18,F9,RETURN,F1", "invalid_eff_date"}, // not in the calendar
        {"=Y,=04,=19,=10/06/19,F9,RETURN,F1", "allowed_range"}, // two periods on
    };
    for (const auto &c : refusals) {
        scr_log_clear();
        EXPECT_EQ(dates_screen(c.keys, r), 0) << c.keys;
        EXPECT_TRUE(logged(std::string("POPUP ") + c.message + ":")) << c.keys;
    }

    // F1 on the question goes back to the form; year "00" is a year.
    scr_log_clear();
    EXPECT_EQ(dates_screen("=Y,=04,=19,=10/04/19,F9,F1,F1", r), 0);
    EXPECT_TRUE(logged(fmsg("change_dates", "04", "19", nullptr)));
    scr_log_clear();
    EXPECT_EQ(dates_screen("=Y,=04,=00,=10/04/19,F9,F1", r), 0);
    EXPECT_FALSE(logged("POPUP invalid_year:"));
}

}  // namespace

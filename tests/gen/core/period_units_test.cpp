// Durations by period unit: calendar arithmetic, unit and quantity entry
// checks, end dates against a duration, and times of day as seconds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "periodunits.h"

namespace {

// The key script, the screen and the log are shared by the whole process. They are reset on both
// sides of each test, so that unused keys or old pop-ups do not reach the next one.
class PeriodUnits : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        scr_reset();
        scr_script_push(nullptr);
        scr_log_clear();
        setapp("sy", "system", 0);
    }
    void TearDown() override { scr_reset(); }
    // The search gives a position, and position 0 is a hit, so absence shows as a negative number.
    static bool logged(const std::string &text) { return scr_log_find(text.c_str(), 0) >= 0; }
};

// One row of the date table. The quantity is a double because fractions are treated by unit:
// months round away from zero, weeks and days drop the fraction.
struct AddCase {
    const char *start;
    double quantity;
    const char *code;
    const char *expected;   // "" when the answer is day 0
};

TEST_F(PeriodUnits, AddingUnitsToADate)
{
    const AddCase cases[] = {
        {"31/01/25", 1, "003", "28/02/25"},     // a shorter month ends the step at its last day
        {"31/01/24", 1, "003", "29/02/24"},     // leap year
        {"15/12/99", 1, "003", "15/01/00"},     // year 99 turns to 00
        {"15/01/00", -1, "003", "15/12/99"},    // and back
        {"10/03/25", 2.5, "003", "10/06/25"},   // a part month counts as a whole one
        {"10/03/25", -1.5, "003", "10/01/25"},  // away from zero backwards too
        {"10/03/25", 2.5, "002", "24/03/25"},   // weeks and days take the whole units
        {"10/03/25", 3.9, "001", "13/03/25"},
        {"10/03/25", -2, "001", "08/03/25"},
        {"29/02/24", 1, "004", "28/02/25"},
        {"10/03/25", -1, "004", "10/03/24"},
        {"10/03/25", 0, "009", "10/03/25"},     // no quantity: the date stands whatever the unit
        {"10/03/25", 4, "000", ""},             // unlimited has no end
        {"10/03/25", 4, "   ", ""},
    };
    for (const AddCase &c : cases) {
        // The text starts empty and is filled for a real day alone, so an answer of day 0 compares
        // equal to the empty expectation without a branch of its own.
        char out[12] = "";
        const int day = AddPeriodUnits(datchk(c.start), c.quantity, c.code);
        if (day > 0) datconv(out, day);
        EXPECT_STREQ(out, c.expected) << c.start << " + " << c.quantity << " of " << c.code;
    }
    // Day 31 of a 30-day month becomes the 30th, which is how a month step from the 31st finds its
    // end. Day 32 exists in no month and gives 0.
    EXPECT_EQ(DayFromDmy(31, 4, 25), datchk("30/04/25"));
    EXPECT_EQ(DayFromDmy(32, 4, 25), 0) << "only the ends of months fall back";
    EXPECT_EQ(DayFromDmy(0, 0, 0), 0);
}

// Six digits are read as hours, minutes and seconds, and four as hours and minutes with no
// seconds. An empty text gives 0, the same as midnight, so a caller that must tell them apart has
// to test the text first.
TEST_F(PeriodUnits, TimesOfDay)
{
    const struct {
        const char *text;
        long seconds;
    } cases[] = {
        {"10:30:15", 36000 + 1800 + 15},
        {"103015", 36000 + 1800 + 15},
        {"10.30.15", 36000 + 1800 + 15},   // any separator
        {"10:30", 36000 + 1800},
        {"1030", 36000 + 1800},
        {"00:00:00", 0},
        {"23:59:59", 86399},
        {"", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(TimeTextToSeconds(c.text), c.seconds) << c.text;
}

// Looking up a text by code gives an empty string for an unknown code. Matching a typed text
// answers -1 when accepted and 0 when refused, and the flags widen what is accepted: the same
// "Unlimited" passes or fails by its flag alone.
TEST_F(PeriodUnits, UnitTextsAndMatching)
{
    EXPECT_STREQ(PeriodUnitText("003"), "Months");
    EXPECT_STREQ(PeriodUnitText("005"), "");
    EXPECT_STREQ(PeriodUnitText(""), "");

    const struct {
        const char *text;
        int flags;
        int answer;
        const char *code;        // code out when accepted
        const char *message;     // pop-up when refused
    } cases[] = {
        {"Weeks", 0, -1, "002", nullptr},
        {"Years", 0, -1, "004", nullptr},
        {"Unlimited", PU_UNLIMITED_ALLOWED, -1, "000", nullptr},
        {"Unlimited", 0, 0, nullptr, "unlim_unit"},
        {"  ", PU_BLANK_ALLOWED, -1, "   ", nullptr},
        {"  ", 0, 0, nullptr, "blank_unit"},
        {"Fortnights", 0, 0, nullptr, "invalid_unit"},
        {"Fortnights", PU_NO_POPUPS, 0, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        scr_log_clear();
        // The code starts as "xxx" so that an accepted unit is seen to be written. A permitted
        // blank is stored as three blanks, not as an empty string.
        char code[4] = "xxx";
        EXPECT_EQ(MatchPeriodUnitText("period_unit_003", c.text, code, c.flags), c.answer) << c.text;
        if (c.code) {
            EXPECT_STREQ(code, c.code) << c.text;
        }
        if (c.message) {
            // The colon closes the name, so a pop-up whose name merely begins the same way does
            // not match.
            EXPECT_TRUE(logged(std::string("POPUP ") + c.message + ":")) << c.text;
        }
        if (!c.message) {
            EXPECT_LT(scr_log_find("POPUP", 0), 0) << c.text;
        }
    }
}

// Here 0 means valid, the reverse of MatchPeriodUnitText, which answers -1 for an accepted unit.
// Quantity and unit are judged together: "Unlimited" demands a blank quantity, while the other
// units need a whole number, with zero and negatives allowed by flag.
TEST_F(PeriodUnits, QuantityAndUnitPairs)
{
    const struct {
        const char *quantity;
        const char *unit;
        int flags;
        bool valid;
        double value;
        const char *message;
    } cases[] = {
        {" ", "Unlimited", PU_UNLIMITED_ALLOWED, true, 0, nullptr},
        {"5", "Unlimited", PU_UNLIMITED_ALLOWED, false, 0, "unit_qty_not_blank"},
        {"3", "Months", 0, true, 3, nullptr},
        {" ", "Months", 0, false, 0, "unit_qty_blank"},
        {"1.5", "Months", 0, false, 0, "unit_qty_not_an_int"},
        {"0", "Months", 0, false, 0, "unit_qty_zero"},
        {"0", "Months", PU_ZERO_ALLOWED, true, 0, nullptr},
        {"-2", "Days", 0, false, 0, "unit_qty_negative"},
        {"-2", "Days", PU_NEGATIVE_ALLOWED, true, -2, nullptr},
        {" ", " ", 0, false, 0, "period+unit_blank"},
        {" ", " ", PU_NO_POPUPS, false, 0, "period+unit_blank"},   // shown even without pop-ups
    };
    for (const auto &c : cases) {
        scr_log_clear();
        // Starting from 99 shows that a valid blank quantity is really stored as 0 and not just
        // left alone.
        double value = 99;
        char code[4] = "";
        const int answer = CheckPeriodAndUnit("qty", "unit", c.quantity, &value, c.unit, code, c.flags);
        EXPECT_EQ(answer == 0, c.valid) << c.quantity << " " << c.unit;
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.quantity << " " << c.unit;
        }
        if (c.message) {
            EXPECT_TRUE(logged(std::string("POPUP ") + c.message + ":")) << c.message;
        }
    }
}

// The end date is the last day covered: one month from 15/01/25 reaches 15/02/25, and the day
// before it is 14/02/25.
TEST_F(PeriodUnits, EndDateAgainstTheDuration)
{
    const int start = datchk("15/01/25");
    double quantity = 1;
    char code[4] = "003";
    int end = 0;
    EXPECT_EQ(CheckEndDate("start", "end", start, &end, &quantity, code), 0);
    EXPECT_EQ(end, datchk("14/02/25")) << "an empty end date is filled";

    // A different end date: F7 takes the expected one, F5 blanks the duration.
    end = datchk("20/02/25");
    scr_script_push("F7");
    EXPECT_EQ(CheckEndDate("start", "end", start, &end, &quantity, code), 0);
    EXPECT_EQ(end, datchk("14/02/25"));
    EXPECT_EQ(*Getgotkey(), 9);

    // The F7 answer has just overwritten the end date with the expected one, so the conflict must
    // be set up again. F5 settles it the other way, keeping the date and clearing the quantity and
    // the unit.
    end = datchk("20/02/25");
    scr_script_push("F5");
    EXPECT_EQ(CheckEndDate("start", "end", start, &end, &quantity, code), 0);
    EXPECT_EQ(quantity, 0);
    EXPECT_STREQ(code, "   ");
    EXPECT_EQ(end, datchk("20/02/25"));

    // An unlimited duration wants no end date; F3 goes back to the field.
    std::strcpy(code, "000");
    scr_script_push("F3");
    // The end date is still 20/02/25 from the step before, which is what clashes with the
    // unlimited unit. An answer of 1 sends the user back to the field, where the settled cases
    // give 0.
    EXPECT_EQ(CheckEndDate("start", "end", start, &end, &quantity, code), 1);
    EXPECT_TRUE(logged(fmsg("end_date_not_reqd", fmsg("end", nullptr), nullptr)));
    // With the date cleared the same call is content and leaves it at 0, where a limited duration
    // would have filled it in.
    end = 0;
    EXPECT_EQ(CheckEndDate("start", "end", start, &end, &quantity, code), 0);
    EXPECT_EQ(end, 0);
}

// The list opens on the unit passed in, so one step down from 002 gives 003. The second argument
// lets the unlimited unit into the list, which makes 000 the first entry when 004 wraps round. F1
// answers 0 and leaves the code as it was.
TEST_F(PeriodUnits, ChoosingAUnit)
{
    char code[4] = "002";
    scr_script_push("DOWN,F9");
    EXPECT_EQ(ChoosePeriodUnit(code, 0), -1);
    EXPECT_STREQ(code, "003");
    scr_script_push("DOWN,F9");   // from the last unit round to the first allowed one
    std::strcpy(code, "004");
    EXPECT_EQ(ChoosePeriodUnit(code, 1), -1);
    EXPECT_STREQ(code, "000");
    scr_script_push("F1");
    EXPECT_EQ(ChoosePeriodUnit(code, 0), 0);
    EXPECT_STREQ(code, "000");
}

}  // namespace

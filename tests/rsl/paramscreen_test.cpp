// The parameter entry screens: each check of an entered value, the normal
// forms handed to the parameter module, and the standard form run headless
// with scripted keys.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cwin.h"
#include "form_home.h"
#include "korel.h"
#include "rslstages.h"
#include "param_prompts.h"
#include "rslparam.h"

namespace {

// Drives the parameter screens without a terminal. Some tests call the value checks and the
// normaliser directly with tables of inputs. The others queue keys with scr_script_push, run
// param_screen, then read the answers left in the prompts and the popups and form openings
// recorded in the screen log. The screen script and log are shared by the process, so the fixture
// resets them before each test, and keys must be queued before the screen runs.
class ParamEntry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument 1 replaces a value inherited from the shell, so the run doesn't depend
        // on the caller's environment.
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        unsetenv("TESTING");
        scr_reset();
        scr_log_clear();
    }
};

TEST_F(ParamEntry, EachKindChecksItsValues)
{
    // The check is held as a function pointer so that one loop can drive the different kinds. The
    // reason names the part at fault: 12:60:00 gives invalid_minutes, while 1230, having no colon,
    // gives invalid_time. For floats the limit lies between nine decimals, accepted, and ten,
    // refused.
    struct Case {
        const char *(*check)(const char *);
        const char *text;
        const char *why;   // null: accepted
    } cases[] = {
        {param_check_time, "12:30", nullptr},
        {param_check_time, "24:00", "invalid_hours"},
        {param_check_time, "12:60:00", "invalid_minutes"},
        {param_check_time, "12:30:60", "invalid_seconds"},
        {param_check_time, "1230", "invalid_time"},
        {param_check_date, "31/12/2025", nullptr},
        {param_check_date, "31/02/2025", "invalid_date"},
        {param_check_integer, "42.", nullptr},
        {param_check_integer, "4.2", "invalid_integer"},
        {param_check_float, "4.123456789", nullptr},
        {param_check_float, "4.1234567891", "invalid_float"},
    };
    for (const Case &c : cases) {
        const char *why = c.check(c.text);
        // A null result is turned into (accepted), so a value let through by mistake is readable
        // in the failure text.
        if (c.why) EXPECT_STREQ(why ? why : "(accepted)", c.why) << c.text;
        else EXPECT_EQ(why, nullptr) << c.text << ": " << why;
    }
}

TEST_F(ParamEntry, DurationsAreCheckedAndWrittenWithUnitLetters)
{
    // A unit may exceed its usual range only when no larger unit stands beside it: 90 minutes
    // passes as 90m, but 1 day 1500 minutes is refused. Units may come in either order, so 30m2h
    // becomes 2h30m, but a repeated unit or a number without one is invalid. 30000 days would be
    // 2,592,000,000 seconds, more than a signed 32-bit integer holds.
    struct Case {
        const char *text;
        const char *why;
        const char *normal;
    } cases[] = {
        {"1 day 25 hours", "bad_days_and_hours", ""},
        {"90 minutes", nullptr, "90m"},
        {"2 hours 30 minutes", nullptr, "2h30m"},
        {"30m2h", nullptr, "2h30m"},
        {"1d 1h 1m 1s 1d", "invalid_duration", ""},
        {"1 d 2 h 3 m 4 s 5", "invalid_duration", ""},
        {"2 hours 2 hours", "invalid_duration", ""},
        {"1 day 1500 minutes", "bad_days_and_mins", ""},
        {"1 hour 4000 seconds", "bad_hours_and_secs", ""},
        {"3 minutes 60 seconds", "bad_mins_and_secs", ""},
        {"30000 days", "duration_too_big", ""},
    };
    for (const Case &c : cases) {
        // Emptied for each case, because a refused duration is expected to leave no normal form
        // behind.
        char normal[81] = "";
        const char *why = param_check_duration(c.text, normal, sizeof normal);
        if (c.why) EXPECT_STREQ(why ? why : "(accepted)", c.why) << c.text;
        else EXPECT_EQ(why, nullptr) << c.text;
        EXPECT_STREQ(normal, c.normal) << c.text;
    }
    // One day is 86400 seconds and two hours are 7200, together 93600.
    EXPECT_EQ(param_duration_seconds("1 day 2 hours"), 93600);
    char shown[81];
    // The form shown as a default has a blank between its units, unlike the normal form 2h30m
    // expected above.
    param_duration_default("2 hours 30 minutes", shown, sizeof shown);
    EXPECT_STREQ(shown, "2h 30m");
}

TEST_F(ParamEntry, AcceptedValuesTakeTheirNormalForm)
{
    // Thirty nines as the default stand for the largest value when the entry is empty: 2147483646
    // for I, and for F the double nearest 1e36 printed to six decimals. Typed numbers beyond the
    // limits are pulled back to them, as 9999999999 and 2e37 show.
    const std::string nines(30, '9'), high(HighChar(30));
    struct Case {
        char kind;
        std::string dflt, value, normal;
    } cases[] = {
        {'I', "1", "9999999999", "2147483646"},
        {'I', "1", "-9999999999", "-2147483646"},
        {'I', nines, "", "2147483646"},
        {'F', "1", "", "0.000000"},
        {'F', nines, "", "1000000000000000042420637374017961984.000000"},
        {'F', "1", "2e37", "1000000000000000042420637374017961984.000000"},
        {'C', "a", "", std::string(80, ' ')},
        {'S', high, "", std::string(HighChar(80))},
        {'S', std::string(30, '~'), "", std::string(HighChar(80))},
        {'D', "", "", "1/1/1800"},
        {'D', "", "1/2/25", "01/02/2025"},
        {'E', "", "2 hours 30 minutes", "2h30m"},
    };
    for (const Case &c : cases) {
        // param_normalise rewrites this buffer in place, so it needs room for the longest normal
        // form, 80 characters here, and not just for the text entered.
        char value[RSL_SCREEN_VALUE + 1];
        std::snprintf(value, sizeof value, "%s", c.value.c_str());
        param_normalise(c.kind, c.dflt.c_str(), value);
        EXPECT_EQ(std::string(value), c.normal) << c.kind << " " << c.value;
    }
}

using rsltest::prompt;

TEST_F(ParamEntry, TheStandardFormChecksEachValueAndTheAllowedList)
{
    const char *fields[] = {"amount", "code"};
    ParamPrompt prompts[] = {
        prompt('T', "start", "Start time", "08:00"),
        prompt('I', "limit", "Limit", std::string(30, '9').c_str()),
        prompt('C', "field", "Field", "amount", 2, fields),
    };
    // The string built for this default in the initialiser no longer exists here; the literal
    // lasts for the whole test, so the default stays readable when the screen runs.
    prompts[1].dflt = "999999999999999999999999999999";
    // 24:00 is refused where it is typed; a value outside the list sends the
    // cursor back to it; F2 then F9 on the second allowed value takes it.
    scr_script_push("=24:00,RETURN,=12:30,=,=zz,F9,RETURN,F2,DOWN,F9,F9");
    // A return of 0 means the values were accepted; giving up returns 1, as the last test shows.
    ASSERT_EQ(param_screen(nullptr, 3, prompts), 0);
    EXPECT_STREQ(prompts[0].answer, "12:30");
    // The bare = in the script empties this field, and with a default of thirty nines the empty
    // entry becomes the largest integer.
    EXPECT_STREQ(prompts[1].answer, "2147483646");
    EXPECT_STREQ(prompts[2].answer, "code");
    EXPECT_GE(scr_log_find("POPUP invalid_hours", 0), 0) << "the hours were refused";
    EXPECT_GE(scr_log_find("POPUP bad_value", 0), 0) << "zz is not an allowed value";
    // With a null form name the screen opens the default form.
    EXPECT_GE(scr_log_find("FORM OPEN rw/rw_parameters/default_help", 0), 0);
}

TEST_F(ParamEntry, TheReportsOwnFormTakesEachValueInTheFieldNamedAfterIt)
{
    testco::FormHome home;
    // A fatal failure inside make() only returns from make(), so this wrapper is needed to end the
    // test as well.
    ASSERT_NO_FATAL_FAILURE(home.make());
    home.form("rw/report_writer/myform.frm", "text 2 4 Run times\n"
                                             "field start 4 20 8 S8\n"
                                             "field count 5 20 5 N5\n");
    // The second parameter is _param_count while the form's field is just count, so the prefix has
    // to be dropped to match them. The answers expected below differ from the defaults 08:00 and
    // 3, which proves that the typed values reached their fields.
    ParamPrompt prompts[] = {prompt('T', "start", "Start", "08:00"), prompt('I', "_param_count", "Count", "3")};
    scr_script_push("=25:00,RETURN,=09:15,=12,F9");
    ASSERT_EQ(param_screen("myform", 2, prompts), 0);
    EXPECT_STREQ(prompts[0].answer, "09:15");
    EXPECT_STREQ(prompts[1].answer, "12");
    EXPECT_GE(scr_log_find("FORM OPEN rw/report_writer/myform", 0), 0);
    EXPECT_GE(scr_log_find("POPUP invalid_hours", 0), 0);
}

TEST_F(ParamEntry, ScreenModeShowsMessagesAndProgressInPopups)
{
    rsl_popup("Progress", nullptr, "Execution: start");
    rsl_popup("Progress", nullptr, "Execution: done");
    rsl_popup("runtime error", "line 3", "division by zero");
    EXPECT_GE(scr_log_find("POPUP Progress: Execution: start", 0), 0);
    // The positions are compared because order matters: the first progress popup must be taken
    // down before the second one is put up.
    const int down = scr_log_find("POPDOWN", 0);
    EXPECT_GE(down, 0) << "the second progress line takes the first one's place";
    EXPECT_GT(scr_log_find("POPUP Progress: Execution: done", 0), down);
    // The three parts are joined with a colon and a blank; a null middle part, as in the progress
    // calls, is left out.
    EXPECT_GE(scr_log_find("runtime error: line 3: division by zero", 0), 0);
}

TEST_F(ParamEntry, F1AbandonsAndAMissingFormAbandons)
{
    ParamPrompt prompts[] = {prompt('S', "name", "Name", "x")};
    scr_script_push("F1");
    EXPECT_EQ(param_screen(nullptr, 1, prompts), 1);
    // F9 would accept the form if it opened, so the 1 returned here comes from the missing form
    // and not from an abandoning key.
    scr_script_push("F9");
    EXPECT_EQ(param_screen("no_such_form", 1, prompts), 1);
    EXPECT_EQ(param_screen(nullptr, 0, prompts), 0) << "nothing to ask";
    // Seventeen copies of one prompt, one more than the form has rows for; the screen must refuse
    // the whole set and say so in a popup.
    std::vector<ParamPrompt> many(17, prompt('S', "name", "Name", "x"));
    EXPECT_EQ(param_screen(nullptr, 17, many.data()), 1) << "no row for the seventeenth";
    EXPECT_GE(scr_log_find("POPUP too_many_parameters", 0), 0);
}

} // namespace

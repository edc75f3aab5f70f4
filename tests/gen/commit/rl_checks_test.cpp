// Resource-ledger set-up checks: codes found in use through the integration
// groups and details (and refused where other tables cannot be searched),
// days against ranges of calendar periods, on both backends; the analysis
// slots and the counter text.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commit_company.h"
#include "cwin.h"
#include "korel.h"
#include "rlchecks.h"

namespace {

// Two integration groups assign level codes to fields, and the details hold code values under
// those levels. A kind is looked up by its place in the joined level codes of a group, then by
// value at that level; the tests ask RlCodeInUse and RlCodeDeletable and read the screen log for
// what was shown.
class RlCodeChecks : public CommitCompany {
protected:
    void SetUp() override
    {
        CommitCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("RLCHECKDEL", "YES");
        // Group G1, level codes of fields 1 to 9; joined (1 2 3 4 9 5 6 7 8)
        // they read "1213645A ": kind 3 shares level 1 with kind 1 and comes
        // second, kind 5 takes field 9, kind 8 a letter, kind 9 a blank.
        seed_group("G1", {"1", "2", "1", "3", "4", "5", "A", "", "6"});
        // Only field 4 has a level here, so kind 4 is looked up at level 7 in G2 and at level 3 in
        // G1.
        seed_group("G2", {"", "", "", "7", "", "", "", "", ""});
        seed_detail("G1", '1', "RES1", "TYPEX");   // level 1 holds two values
        seed_detail("G1", '2', "TYPE2", "");
        seed_detail("G1", '6', "CAL9", "");
        seed_detail("G1", '4', "FIELD5", "");      // field 5's level: not kind 5's
        seed_detail("G1", 'A', "LETTER", "");
        seed_detail("G1", ' ', "BLANK", "");
        seed_detail("G2", '7', "UNIT4", "");
        // Keys as another program may have stored them, without their trailing blanks.
        testco::seed_rows("[rlid.m]\nrlidkey_string,nl_code\n\"G2  7SHORT\",4000\n"
                          "\"G1  1ALONE               SECOND\",4000\n");
        FileCloseAllSlots();
        // The log is emptied so that the tests find only what their own calls show.
        scr_log_clear();
    }
    // Writes the level codes as columns level_1 onwards, in field order and not in the joined
    // order that the search uses.
    static void seed_group(const char *code, const std::vector<const char *> &levels)
    {
        std::string head = "group_code", row = code;
        for (size_t i = 0; i < levels.size(); ++i) {
            head += ",level_" + std::to_string(i + 1);
            row += "," + testco::seed_value(levels[i]);
        }
        testco::seed_rows("[rlig.m]\n" + head + "\n" + row + "\n");
    }
    // The key has the group in 4, the level in 1 and two values in 20 each. A second value belongs
    // to the second kind sharing the level, as TYPEX does for kind 3 at level 1 of G1.
    static void seed_detail(const char *group, char level, const char *first, const char *second)
    {
        const std::string key = fieldtext::printed("%-4.4s%c%-20.20s%-20.20s", group, level, first, second);
        testco::seed_rows("[rlid.m]\nrlidkey_string,nl_code\n" + testco::seed_value(key) + ",4000\n");
    }
    static bool logged(const std::string &text) { return scr_log_find(text.c_str(), 0) >= 0; }
};

struct UseCase {
    int kind;
    const char *code;
    int in_use;
    const char *group;   // named by "code_exists", or null when none is shown
};

// A kind's place in the joined codes picks the level, and an earlier equal digit means the second
// value is compared instead of the first. For G1, kind 1 reads '1' and matches RES1, while kind 3
// reads the repeated '1' and matches TYPEX. When one group gives no match the next is tried, as
// UNIT4 shows.
TEST_P(RlCodeChecks, CodesAreFoundAtTheLevelTheirKindTakesInEachGroup)
{
    const UseCase cases[] = {
        {1, "RES1", RL_CODE_USED, "G1"},        // first value of a level that holds a second one
        {3, "TYPEX", RL_CODE_USED, "G1"},       // its digit comes earlier: the second value
        {2, "TYPE2", RL_CODE_USED, "G1"},       // a detail with one value, named by its whole key
        {5, "CAL9", RL_CODE_USED, "G1"},        // kind 5 takes field 9 in the joined codes
        {4, "UNIT4", RL_CODE_USED, "G2"},       // G1 has it at no level; the next group does
        {4, "SHORT", RL_CODE_USED, "G2"},       // a key held without its trailing blanks
        {3, "SECOND", RL_CODE_USED, "G1"},      // a second value held so
        {1, "RES", RL_CODE_UNUSED, nullptr},    // a code is not the start of a longer one
        {1, "TYPEX", RL_CODE_UNUSED, nullptr},  // a second value is not a first
        {2, "NOPE", RL_CODE_UNUSED, nullptr},
        {8, "LETTER", RL_CODE_UNCHECKABLE, nullptr},   // a letter at the kind's place: group passed over
        {9, "BLANK", RL_CODE_UNUSED, nullptr},  // so is a blank
        {0, "RES1", RL_CODE_UNUSED, nullptr},   // no place in the joined codes
        {10, "RES1", RL_CODE_UNUSED, nullptr},
        {1, "RES1-WIDER-THAN-ANY-VALUE", RL_CODE_UNUSED, nullptr},   // wider than any value
    };
    for (const UseCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.code);
        // Without this, a popup from an earlier case would satisfy or spoil the checks of the next
        // one.
        scr_log_clear();
        EXPECT_EQ(RlCodeInUse(c.code, c.kind), c.in_use);
        if (c.group) {
            EXPECT_TRUE(logged(std::string("POPUP code_exists: The code is used in the integration details (key ") +
                               c.group + ")"));
        } else {
            EXPECT_FALSE(fakekeys::popped("code_exists"));
        }
    }
}

// A code missing from the details may still be used in tables that cannot be searched, so the
// answer is "uncheckable" and deletion is refused. The popup has to name the tables that concern
// the kind and leave out the others. A match in the details settles the matter first, as for
// TYPEX, and no such popup appears.
TEST_P(RlCodeChecks, KindsHeldInTablesThatCannotBeSearchedAreNeverAnsweredUnused)
{
    struct Case {
        int kind;
        const char *code;
        int in_use;
        std::vector<const char *> named, not_named;
    };
    const Case cases[] = {
        {3, "TYPEX", RL_CODE_USED, {}, {}},
        {3, "FREE", RL_CODE_UNCHECKABLE, {"timesheet headers", "timesheet details", "resources", "resource types"},
         {"resource rates"}},
        {5, "FIELD5", RL_CODE_UNCHECKABLE, {"timesheet details", "resources"}, {"resource types", "resource rates"}},
        {6, "FREE", RL_CODE_UNCHECKABLE, {"timesheet headers", "resource types", "resource rates"},
         {"timesheet details"}},
        {8, "LETTER", RL_CODE_UNCHECKABLE, {"timesheet details", "resource types", "resource rates"}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.code);
        scr_log_clear();
        EXPECT_EQ(RlCodeInUse(c.code, c.kind), c.in_use);
        EXPECT_EQ(RlCodeDeletable(c.code, c.kind), 0);
        EXPECT_EQ(fakekeys::popped("cannot_check"), c.in_use == RL_CODE_UNCHECKABLE);
        const int at = scr_log_find("POPUP cannot_check:", 0);
        // With no popup the text stays empty. That suits the TYPEX case, which names no tables,
        // while a popup missing elsewhere fails on the first expected name.
        const std::string line = at >= 0 ? scr_log_line(at) : "";
        for (const char *name : c.named) EXPECT_NE(line.find(name), std::string::npos) << name;
        for (const char *name : c.not_named) EXPECT_EQ(line.find(name), std::string::npos) << name;
    }
}

// While the key is "YES", only a code known to be unused may be deleted: RES1 is in use and FREE
// cannot be checked, so both give 0. Other settings, a lower-case "yes" among them, allow deletion
// without a search.
TEST_P(RlCodeChecks, DeletionFollowsTheSearchOnlyWhenTheSystemKeyAsksForIt)
{
    EXPECT_EQ(RlCodeDeletable("RES1", 1), 0);
    EXPECT_EQ(RlCodeDeletable("NOPE", 2), 1);
    EXPECT_EQ(RlCodeDeletable("FREE", 3), 0);
    for (const char *setting : {"NO", "", "yes"}) {
        SCOPED_TRACE(setting);
        testco::set_key("RLCHECKDEL", setting);
        ResetRunState();
        scr_log_clear();
        EXPECT_EQ(RlCodeDeletable("RES1", 1), 1);
        EXPECT_EQ(RlCodeDeletable("FREE", 3), 1);
        // The search announces itself on the screen, so an empty log shows that it did not run.
        EXPECT_EQ(scr_log_count(), 0) << "searched without being asked to";
    }
}

// The search needs messages of its own, so it switches context and must restore the caller's.
// Afterwards invalid_project can be found again and rlid_filename cannot.
TEST_P(RlCodeChecks, TheSearchIsAnnouncedInItsOwnContextWhichIsThenGivenBack)
{
    setapp("pr", "pr_valid_set_up", 0);
    ASSERT_TRUE(rt_has_message("invalid_project"));
    EXPECT_EQ(RlCodeInUse("RES1", 1), RL_CODE_USED);
    const int progress = scr_log_find("POPUP Checking the integration details", 0);
    const int shown = scr_log_find("POPUP code_exists:", 0);
    // This finds the first POPDOWN, so nothing may be taken down until the result has been shown.
    const int down = scr_log_find("POPDOWN", 0);
    EXPECT_GE(progress, 0);
    EXPECT_GT(shown, progress);
    EXPECT_GT(down, shown);
    EXPECT_TRUE(rt_has_message("invalid_project"));
    EXPECT_FALSE(rt_has_message("rlid_filename"));
}

ORDFEED_ON_BOTH_BACKENDS(RlCodeChecks);

// Calendar CAL has four periods that follow each other, the last without an end date. OTHER reuses
// the code 26012 for a month one year earlier, so a lookup that ignored the calendar would get the
// wrong days.
class RlCalendarRanges : public CommitCompany {
protected:
    void SetUp() override
    {
        CommitCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[rlcl.m]\ncalendar_code,rl_period,project_period,from_date,to_date\n"
                          "CAL,26011,2601,01/01/26,31/01/26\n"
                          "CAL,26012,2602,01/02/26,28/02/26\n"
                          "CAL,26013,2603,01/03/26,31/03/26\n"
                          "CAL,26014,2604,01/04/26,\n"
                          "OTHER,26012,2602,01/02/25,28/02/25\n");
        FileCloseAllSlots();
    }
};

// One day tested against a set of period ranges. A range with both periods empty is not set, and
// expected is -1 when the day is accepted and 0 when it is refused.
struct RangeCase {
    const char *name;
    const char *calendar;
    const char *date;
    RlPeriodRange ranges[RL_CALENDAR_RANGES];
    int expected;
};

// With no range set, each day is accepted; otherwise one set range has to hold it. An empty period
// leaves that side open, so 26013 with no end takes 15/06/27. A period that is named but not on
// file, or a last period without an end date, makes its range hold nothing, yet later ranges are
// still tried.
TEST_P(RlCalendarRanges, ADayLiesInASetRangeFromItsFirstPeriodsStartToItsLastPeriodsEnd)
{
    const RangeCase cases[] = {
        {"no range set", "CAL", "15/09/30", {{"", ""}, {"", ""}, {"", ""}}, -1},
        {"inside the last period after its start", "CAL", "15/02/26", {{"26011", "26012"}, {"", ""}, {"", ""}}, -1},
        {"first day of the first period", "CAL", "01/01/26", {{"26011", "26012"}, {"", ""}, {"", ""}}, -1},
        {"last day of the last period", "CAL", "28/02/26", {{"26011", "26012"}, {"", ""}, {"", ""}}, -1},
        {"the day after", "CAL", "01/03/26", {{"26011", "26012"}, {"", ""}, {"", ""}}, 0},
        {"the day before", "CAL", "31/12/25", {{"26012", "26013"}, {"", ""}, {"", ""}}, 0},
        {"open to-period", "CAL", "15/06/27", {{"26013", ""}, {"", ""}, {"", ""}}, -1},
        {"open to-period, day before", "CAL", "15/01/26", {{"26013", ""}, {"", ""}, {"", ""}}, 0},
        {"open from-period", "CAL", "15/01/20", {{"", "26011"}, {"", ""}, {"", ""}}, -1},
        {"missing from-period", "CAL", "15/02/26", {{"26019", "26013"}, {"", ""}, {"", ""}}, 0},
        {"missing to-period", "CAL", "15/02/26", {{"26011", "26019"}, {"", ""}, {"", ""}}, 0},
        {"a period without its last day", "CAL", "15/04/26", {{"26011", "26014"}, {"", ""}, {"", ""}}, 0},
        {"a later range holds it", "CAL", "15/03/26", {{"26019", "26019"}, {"", ""}, {"26013", "26013"}}, -1},
        {"no set range holds it", "CAL", "15/03/26", {{"26011", "26011"}, {"26012", "26012"}, {"", ""}}, 0},
        {"another calendar's periods", "OTHER", "15/02/26", {{"26012", "26012"}, {"", ""}, {"", ""}}, 0},
        {"a calendar without periods", "NONE", "15/02/26", {{"26012", "26012"}, {"", ""}, {"", ""}}, 0},
        {"a calendar code too wide", "CAL123456789", "15/02/26", {{"26012", ""}, {"", ""}, {"", ""}}, 0},
    };
    for (const RangeCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RlDateInCalendarRanges(c.calendar, datchk(c.date), c.ranges), c.expected);
    }
}

ORDFEED_ON_BOTH_BACKENDS(RlCalendarRanges);

// An element's slot is the index, from zero, of the first marker carrying its number. In the first
// case "1" stands at index 4, giving slot 4 and width 20. In these cases indexes 4 and 6 are 20
// wide and the others used are 10.
TEST(RlAnalysisSlots, EachElementTakesTheSlotMarkedForItAndThatSlotsWidth)
{
    struct Case {
        std::vector<const char *> markers;
        int width[3], slot[3];
    };
    const Case cases[] = {
        {{"", "2", "", "", "1", "", "3"}, {20, 10, 20}, {4, 1, 6}},
        {{"1", "", "", "3", "", "2", ""}, {10, 10, 10}, {0, 5, 3}},
        {{"", "", "", "", "", "", ""}, {0, 0, 0}, {0, 0, 0}},
        {{"", "", "2", "", "", "", ""}, {0, 10, 0}, {0, 2, 0}},
        {{"X", "4", " ", "", "3", "", ""}, {0, 0, 20}, {0, 0, 4}},
        {{"", "", "1", "", "", "", "1"}, {10, 0, 0}, {2, 0, 0}},
    };
    for (const Case &c : cases) {
        // Starting from -1 shows that all six results are written, including the zeros of unmarked
        // elements.
        int w[3] = {-1, -1, -1}, s[3] = {-1, -1, -1};
        RlAnalysisSlots(c.markers.data(), &w[0], &w[1], &w[2], &s[0], &s[1], &s[2]);
        for (int e = 0; e < 3; ++e) {
            EXPECT_EQ(w[e], c.width[e]) << "element " << e + 1 << " of case " << &c - cases;
            EXPECT_EQ(s[e], c.slot[e]) << "element " << e + 1 << " of case " << &c - cases;
        }
    }
}

// The counter keeps its value between calls, so these lines depend on their order: an argument of
// 1 starts again at "1" and 0 moves on by one.
TEST(RlCounterText, CountsFromOneAfterAResetAndWrapsAfterTheLargestNumber)
{
    EXPECT_STREQ(RlCounterText(1), "1");
    EXPECT_STREQ(RlCounterText(0), "2");
    EXPECT_STREQ(RlCounterText(0), "3");
    EXPECT_STREQ(RlCounterText(1), "1");
    EXPECT_STREQ(RlCounterText(0), "2");
    EXPECT_EQ(RlCounterNext(2147483646L), 2147483647L);
    // 2147483647 is the largest signed 32-bit number; the next one is 1, so the sequence never
    // reaches zero or goes negative.
    EXPECT_EQ(RlCounterNext(2147483647L), 1L);
    EXPECT_EQ(RlCounterNext(0), 1L);
}

}  // namespace

// The reporter of the project checks (where a finding goes, the last finding
// kept), the warning level, the set-up error pop-ups, and the expense code
// structure and filters that narrow the code browses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "file_text.h"
#include "company_rows.h"
#include "cwin.h"
#include "defs.h"
#include "fxrecs.h"
#include "korel.h"
#include "ponlcom.h"
#include "prrecs.h"
#include "prvalid.h"
#include "runstate.h"

namespace {

using testco::system_log;

// Findings can go to the system log, to a pop-up on the recorded screen, or only into the
// last-finding record. The company is shared by the suite, so its log keeps growing and tests
// search only what was added after a remembered length.
class Reporter : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);   // the message texts
        testco::use_shared_company();
    }
    void SetUp() override
    {
        // The chosen reporter and the last finding outlive a call, so they are reset here; the
        // test of the default would otherwise see an earlier test's choice.
        ResetRunState();
        scr_reset();
        scr_script_push("");
        scr_log_clear();
        setapp("pr", "pr_valid_set_up", 0);   // where the project messages are
    }
    // The search gives a position, or -1 when the text was not shown, so callers test for 0 or
    // more.
    static int popups_shown(const char *text) { return scr_log_find(text, 0); }
};

TEST_F(Reporter, StoreOnlyShowsAndWritesNothingButKeepsTheFinding)
{
    PrSetValidationReporter(0, 0);
    const size_t before = system_log().size();
    // The code passed in comes back as the result. The argument list is variadic and ends at a
    // null pointer, which is cast so that it is passed as a pointer.
    EXPECT_EQ(PrValidationError(-12, "proj_exp_bad", "LAB-01", "P1", (const char *)nullptr), -12);
    EXPECT_EQ(scr_log_count(), 0);
    EXPECT_EQ(system_log().substr(before).find("LAB-01"), std::string::npos);
    const PrValidationRecord *last = PrLastValidation();
    EXPECT_EQ(last->code, -12);
    EXPECT_STREQ(last->message, "proj_exp_bad");
    ASSERT_EQ(last->arg_count, 2);
    EXPECT_STREQ(last->args[0], "LAB-01");
    EXPECT_STREQ(last->args[1], "P1");
    EXPECT_EQ(PrLastValidationCode(), -12);
}

TEST_F(Reporter, EachFlagSendsTheFindingItsWay)
{
    struct Case {
        int log, popup;
        bool logged, shown;
    } cases[] = {{1, 0, true, false}, {0, 1, false, true}, {1, 1, true, true}};
    // Both flags off is the case of the test above. Whichever way the finding goes, it is also
    // kept as the last one.
    for (const Case &c : cases) {
        scr_log_clear();
        PrSetValidationReporter(c.log, c.popup);
        const size_t before = system_log().size();
        PrValidationError(-13, "code_suspended", "CODE4711", (const char *)nullptr);
        EXPECT_EQ(system_log().substr(before).find("CODE4711") != std::string::npos, c.logged) << c.log << c.popup;
        EXPECT_EQ(popups_shown("CODE4711") >= 0, c.shown) << c.log << c.popup;
        EXPECT_EQ(PrLastValidationCode(), -13);
    }
}

TEST_F(Reporter, BeforeAnyChoiceFindingsPopUp)
{
    PrValidationError(-1, "invalid_project", "NOPROJ", (const char *)nullptr);
    EXPECT_GE(popups_shown("NOPROJ"), 0);
}

TEST_F(Reporter, OnlyTheFirstTwentyArgumentsAreKept)
{
    PrSetValidationReporter(0, 0);
    const char *a[25];
    // The strings own the text that the pointer array refers to, so they have to outlive the call.
    std::string texts[25];
    for (int i = 0; i < 25; ++i) {
        texts[i] = std::string("a").append(std::to_string(i));
        a[i] = texts[i].c_str();
    }
    PrValidationError(-1, "many", a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12],
                      a[13], a[14], a[15], a[16], a[17], a[18], a[19], a[20], a[21], a[22], a[23], a[24],
                      (const char *)nullptr);
    const PrValidationRecord *last = PrLastValidation();
    // Of a0 to a24 the first twenty stay, so the last one kept is a19 and the count stops at 20.
    ASSERT_EQ(last->arg_count, 20);
    EXPECT_STREQ(last->args[19], "a19");
}

TEST_F(Reporter, AMessageIdIsCutAtEightyOneCharacters)
{
    PrSetValidationReporter(0, 0);
    const std::string id(100, 'm');
    PrValidationError(-1, id.c_str(), (const char *)nullptr);
    EXPECT_EQ(std::strlen(PrLastValidation()->message), 81u);
}

TEST_F(Reporter, TheWarningLevelReportsFromTheSetUpLevelUp)
{
    PrSetValidationReporter(0, 0);
    struct Case {
        int level;
        bool reported;
    } cases[] = {{4, false}, {5, true}, {7, true}, {0, false}};
    const PrValidationRecord none{};
    for (const Case &c : cases) {
        // Clears the last finding before each check. Without this, level 0 would still show the 37
        // left by level 7.
        PrStoreValidation(&none);
        PrCheckWarnLevel(c.level, "5");
        const PrValidationRecord *last = PrLastValidation();
        EXPECT_EQ(last->code == 37, c.reported) << c.level;
        if (!c.reported) continue;
        EXPECT_STREQ(last->message, "warn_level");
        ASSERT_EQ(last->arg_count, 2);
        EXPECT_EQ(std::string(last->args[0]), std::to_string(c.level));
        EXPECT_STREQ(last->args[1], "5");
    }
}

TEST_F(Reporter, SetUpChoosesTheReporterThenChecksTheLevel)
{
    // Level 6 reaches the set-up level 3 and is reported as 37. Were the level checked before the
    // reporter was set, the finding would pop up, since that is the default.
    PrValidationSetUp(6, "3", 0, 0);
    EXPECT_EQ(PrLastValidationCode(), 37);
    EXPECT_EQ(scr_log_count(), 0) << "store-only was chosen before the check";
}

TEST_F(Reporter, SetUpErrorsShowTheirMessagesAndTheStructureLengths)
{
    PrShowSetupError(30);
    EXPECT_GE(scr_log_find("Unknown set-up error", 0), 0);
    scr_log_clear();
    PrShowSetupError(7);
    EXPECT_GE(scr_log_find("The expense group is not on file", 0), 0);
    scr_log_clear();
    // The lengths 4 and 6 are kept by this call and then appear in the messages for the type and
    // detail parts.
    ASSERT_EQ(PrExpCodeStructure(1, "4-6", nullptr, nullptr), -1);
    // With 3 stored first, asking for error 0 shows the message of the detail part; a non-zero
    // number is shown directly.
    PrSetupErrorCode(1, 3);
    PrShowSetupError(0);
    EXPECT_GE(scr_log_find("detail part of the expense code structure is 6 long", 0), 0);
    PrShowSetupError(2);
    EXPECT_GE(scr_log_find("type part of the expense code structure is 4 long", 0), 0);
}

TEST_F(Reporter, TheMessageFunctionPopsUpAndLogsAsAsked)
{
    const size_t before = system_log().size();
    // The pop-up flag comes first here and the log flag second, the reverse of
    // PrSetValidationReporter.
    PrReportMessage(0, 1, "invalid_project", "LOGGED1", (const char *)nullptr);
    EXPECT_NE(system_log().substr(before).find("LOGGED1"), std::string::npos);
    EXPECT_EQ(scr_log_find("LOGGED1", 0), -1);
    PrReportMessage(-1, 0, "invalid_project", "SHOWN1", (const char *)nullptr);
    EXPECT_GE(scr_log_find("SHOWN1", 0), 0);
}

TEST(CodeStructureString, NineFieldsJoined)
{
    PrigRec g;
    std::memset(&g, 0, sizeof g);
    g.structure_0[0] = '1';
    g.structure_4[0] = '2';
    g.structure_8[0] = '3';
    char text[10];
    NlCodeStructureString(&g, text);
    // Each field gives one character and an empty one a blank, so fields 0, 4 and 8 stay at their
    // own positions among nine.
    EXPECT_STREQ(text, "1   2   3");
}

class ExpenseCodes : public ::testing::Test {
protected:
    // The structure and the filters are kept between calls, so each test has to start from a reset
    // state.
    void SetUp() override { ResetRunState(); }
    static PrerRec code(const char *text, char kind)
    {
        PrerRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.prerkey_string, sizeof r.prerkey_string, "%-20.20s", text);
        r.exp_rev_ind[0] = kind;
        return r;
    }
};

TEST_F(ExpenseCodes, TheStructureIsTwoLengthsThatFitTwentyCharacters)
{
    int n = 0, m = 0;
    ASSERT_EQ(PrExpCodeStructure(1, "4-6", &n, &m), -1);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(m, 6);
    EXPECT_EQ(n + m + 1, 11) << "whole-code column";
    // The two lengths and the hyphen must fit in 20: 10-10 needs 21 and is refused, while 9-10
    // below needs exactly 20. Zero, missing and non-numeric parts are refused too.
    for (const char *bad : {"10-10", "0-5", "5-0", "5", "", "a-3", "-4"}) {
        n = m = 0;
        EXPECT_EQ(PrExpCodeStructure(1, bad, &n, &m), 0) << bad;
        EXPECT_EQ(n, 0) << bad << ": nothing is returned for a refused structure";
    }
    // A first argument of 0 reads the kept structure without setting it, so the 4 and 6 from
    // before the refused ones must come back.
    ASSERT_EQ(PrExpCodeStructure(0, nullptr, &n, &m), -1);
    EXPECT_EQ(n, 4) << "a refused structure leaves the kept one";
    EXPECT_EQ(m, 6);
    EXPECT_EQ(PrExpCodeStructure(1, "9-10", &n, &m), -1) << "exactly twenty";
}

TEST_F(ExpenseCodes, NoCodePassesBeforeATypeIsChosen)
{
    const PrerRec lab = code("LAB", 'E');
    // Until a type filter is set the select refuses every code; setting one is enough to let LAB
    // through. The unknown letter X is taken as B, which passes both kinds.
    EXPECT_EQ(PrExpRevSelect(&lab), 0);
    EXPECT_EQ(PrExpRevTypeFilter(1, 'X'), 'B');
    EXPECT_EQ(PrExpRevSelect(&lab), 1);
}

TEST_F(ExpenseCodes, TheFiltersChooseKindAndLevel)
{
    const PrerRec type_e = code("LAB", 'E'), detail_e = code("LAB-001", 'E'), detail_r = code("FEE-01", 'R');
    struct Case {
        char type;
        int level;
        // Results are in the order LAB, LAB-001, FEE-01. Level 0 passes both levels, 1 only codes
        // without a hyphen and 2 only those with one. R with level 1 passes none, as the only R
        // code here is a detail.
        int passes[3];
    } cases[] = {
        {'B', 0, {1, 1, 1}}, {'B', 1, {1, 0, 0}}, {'B', 2, {0, 1, 1}},
        {'E', 0, {1, 1, 0}}, {'R', 0, {0, 0, 1}}, {'R', 1, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(PrExpRevTypeFilter(1, c.type), c.type);
        EXPECT_EQ(PrExpRevLevelFilter(1, c.level), c.level);
        EXPECT_EQ(PrExpRevSelect(&type_e), c.passes[0]) << c.type << c.level;
        EXPECT_EQ(PrExpRevSelect(&detail_e), c.passes[1]) << c.type << c.level;
        EXPECT_EQ(PrExpRevSelect(&detail_r), c.passes[2]) << c.type << c.level;
    }
    // The last case left R in place, so R comes back and the E is ignored.
    EXPECT_EQ(PrExpRevTypeFilter(0, 'E'), 'R') << "without the flag the letter is only read";
}

TEST_F(ExpenseCodes, TheParentKeyIsTheTypePart)
{
    char key[21] = "unchanged";
    // A code without a hyphen has no parent, and the caller's key is left untouched. For LAB-01
    // the type is padded to the full 20 characters of a key.
    PrExpenseParentKey("LAB", key);
    EXPECT_STREQ(key, "unchanged");
    PrExpenseParentKey("LAB-01", key);
    EXPECT_STREQ(key, "LAB                 ");
}

}  // namespace

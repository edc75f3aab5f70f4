// Generic helpers: allocation, trimming, key parts, rounding, sequence numbers,
// captions, entry checks, the small system screens (headless) and the debug aids.
#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "file_text.h"
#include "cwin.h"
#include "defs.h"
#include "general.h"
#include "generic.h"
#include "korel.h"
#include "scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// Exercises the general helpers in three ways: by direct calls, on a headless screen fed with
// scripted keys, and in child processes where the code under test ends the run or reads a setting
// once. Screen tests push a key script, call the routine and then search the screen log for what
// was shown. Environment variables, the screen and its log are shared by the whole process, so the
// fixtures set them up before a test, and some put the old values back afterwards. The helper here
// accepts an exit of the process's own with a non-zero code, not death by a signal.
bool failed_exit(int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; }


// Runs the screen headless with the installation's forms and messages.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        scr_reset();
        scr_log_clear();
        scr_script_push(nullptr);
        setapp("po", "order_load_sql", 0);
    }
    void TearDown() override { scr_reset(); }
    bool logged(const char *text) { return scr_log_find(text, 0) >= 0; }
};

TEST(SafeAllocTest, ClearsOnlyCountedBlocks)
{
    // A count of 0 asks for one block of the given size, here 16 bytes. The allocator may round a
    // block up, so the usable size is checked as a minimum.
    auto *one = static_cast<unsigned char *>(SafeAlloc(0, 16, "test"));
    ASSERT_NE(nullptr, one);
    EXPECT_GE(malloc_usable_size(one), 16u);
    std::free(one);
    auto *many = static_cast<unsigned char *>(SafeAlloc(3, 10, "test"));
    ASSERT_NE(nullptr, many);
    EXPECT_GE(malloc_usable_size(many), 30u);
    for (int i = 0; i < 30; i++) EXPECT_EQ(0, many[i]) << i;
    std::free(many);
}

TEST(SafeAllocDeathTest, NoMemoryEndsTheRunNamingTheCaller)
{
    setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
    // A negative size and a product of 2 to the power 60 bytes both have to end the run, and the
    // caller's name must appear on stderr for the pattern to match.
    EXPECT_EXIT(SafeAlloc(1, -1, "AssociateHandle"), failed_exit, "AssociateHandle");
    EXPECT_EXIT(SafeAlloc(1 << 30, 1 << 30, "DbValToExternal"), failed_exit, "DbValToExternal");
}

TEST(StringHelpersTest, TrimGroupAndMarker)
{
    char out[64];
    EXPECT_STREQ("ab c", StrCopyTrim(out, "ab c   "));
    EXPECT_STREQ("", StrCopyTrim(out, "    "));
    // Left trimming keeps the blanks at the end, unlike StrCopyTrim.
    EXPECT_STREQ("ab  ", StrCopyLeftTrim(out, "   ab  "));
    std::strcpy(out, "  in place");
    // Source and target are the same buffer here, so the copy has to cope with overlapping text.
    EXPECT_STREQ("in place", StrCopyLeftTrim(out, out));
    EXPECT_STREQ("abcd efgh ij", GroupByFour(out, "abcdefghij"));
    // Blanks are dropped before grouping: " ab cd ef " becomes "abcdef" and then "abcd ef". A text
    // of exactly four characters gets no blank behind it.
    EXPECT_STREQ("abcd ef", GroupByFour(out, " ab cd ef "));
    EXPECT_STREQ("abcd", GroupByFour(out, "abcd"));
    EXPECT_EQ(1, NotHelpMarker("plain"));
    EXPECT_EQ(1, NotHelpMarker("%x"));
    EXPECT_EQ(0, NotHelpMarker("%%help"));
}

TEST(StringHelpersTest, AuditTableName)
{
    struct Case {
        const char *name;
        int append;
        const char *expect;
    } cases[] = {
        {"stockfile", 1, "stockfilea"},
        {"stockfile", 0, "stockfila"},
        {"stockfile   ", 1, "stockfilea"},
        {"abcdefghijklmnopqrst", 1, "abcdefghijklmnopqa"},
        {"abcdefghijklmnopqrst", 0, "abcdefghijklmnopqa"},
    };
    // With append set, the letter "a" follows the name once its trailing blanks are gone; without
    // it, the letter replaces the last character. The result holds at most 18 characters, so the
    // 20-letter name is cut to 17 plus the "a" in both modes.
    for (const Case &c : cases) EXPECT_STREQ(c.expect, AuditTableName(c.name, c.append)) << c.name;
}

TEST(KeyPartTest, JoinAndSplit)
{
    char key[32];
    // The position moves on by the width of each part, not by the length of its text: 4 + 3 + 2 =
    // 9.
    int pos = 0;
    JoinKeyPart(key, "ABCDEFG", &pos, 4);  // cut to the width
    JoinKeyPart(key, "X", &pos, 3);        // padded
    JoinKeyPart(key, "12", &pos, 2);
    EXPECT_STREQ("ABCDX  12", key);
    EXPECT_EQ(9, pos);

    char part[8];
    // Splitting starts again from 0 and must use the same widths in the same order. Padding stays
    // in the part, so "X" comes back as "X  ".
    pos = 0;
    SplitKeyPart(part, key, &pos, 4);
    EXPECT_STREQ("ABCD", part);
    SplitKeyPart(part, key, &pos, 3);
    EXPECT_STREQ("X  ", part);
    SplitKeyPart(part, key, &pos, 2);
    EXPECT_STREQ("12", part);
    EXPECT_EQ(9, pos);
}

TEST(NumberHelpersTest, RoundedProductsAndDeltas)
{
    double total = 10.0;
    // The product is rounded, the total is replaced by it, and the answer is the change: 12.63 -
    // 10.00 = 2.63.
    EXPECT_NEAR(2.63, RoundProduct(1.25, 10.1, &total, 2), 1e-9);  // 12.625 -> 12.63
    EXPECT_DOUBLE_EQ(12.63, total);

    double quantity = 3;
    // 0.333 * 3 = 0.999 -> 1.00; 0.333 * 4 = 1.332 -> 1.33
    EXPECT_NEAR(0.33, RoundedDelta(0.333, 1, &quantity, 2, -1, ""), 1e-9);
    // The quantity has taken in the added 1. The answer above is the difference between the two
    // rounded amounts, 1.33 - 1.00 = 0.33, not the rounded price of one piece.
    EXPECT_DOUBLE_EQ(4, quantity);
    EXPECT_EQ(999999, SixDigitMax());
}

TEST(NumberHelpersTest, SequenceNumbers)
{
    EXPECT_STREQ("    42", EncodeSequenceNumber(42, 6));
    EXPECT_STREQ("    43", EncodeSequenceNumber(42.6, 6));
    // 1e19 is beyond a signed 64-bit integer, and twenty nines are beyond an unsigned one as well,
    // so neither text can be made by way of such a type.
    EXPECT_STREQ("10000000000000000000", EncodeSequenceNumber(1e19, 20));
    EXPECT_STREQ("999999", MaxSequenceNumber(6));
    EXPECT_STREQ("99999999999999999999", MaxSequenceNumber(20));
}

TEST(NumberHelpersDeathTest, SequenceWidthAboveTwentyEndsTheRun)
{
    EXPECT_EXIT(EncodeSequenceNumber(1, 21), failed_exit, "EncodeSequenceNumber length too long");
    EXPECT_EXIT(MaxSequenceNumber(21), failed_exit, "EncodeSequenceNumber length too long");
}

TEST(NumberHelpersDeathTest, SequenceWiderThanItsWidthEndsTheRun)
{
    EXPECT_STREQ("999999", EncodeSequenceNumber(999999, 6));
    // The minus sign takes up one of the six places: -99999 just fits, while -100000 needs seven.
    EXPECT_STREQ("-99999", EncodeSequenceNumber(-99999, 6));
    EXPECT_EXIT(EncodeSequenceNumber(1000000, 6), failed_exit, "EncodeSequenceNumber: 1000000 does not fit 6 characters");
    EXPECT_EXIT(EncodeSequenceNumber(-100000, 6), failed_exit, "does not fit 6 characters");
    // The width is checked after rounding: 999.5 becomes 1000, which needs four places.
    EXPECT_EXIT(EncodeSequenceNumber(999.5, 3), failed_exit, "1000 does not fit 3");
}

TEST(DateHelpersTest, FutureDatesAreTakenACenturyEarlier)
{
    // Fixes today as 15 June 2024. A date equal to today stays in this century; 16/06/24 lies one
    // day ahead and so becomes 1924.
    setenv("ORDFEED_DATE", "15/06/2024", 1);
    EXPECT_EQ(datchk("01/01/2020"), DateWithCentury("01/01/20"));
    EXPECT_EQ(datchk("15/06/2024"), DateWithCentury("15/06/24"));
    EXPECT_EQ(datchk("16/06/1924"), DateWithCentury("16/06/24"));
    EXPECT_EQ(datchk("01/01/1945"), DateWithCentury("01/01/45"));
    unsetenv("ORDFEED_DATE");
    gettime();
}

TEST(RangeTest, TextAndIntRanges)
{
    // Both ends belong to the range, and trailing blanks do not count. A blank upper end leaves
    // the range open above, but the lower end still holds, so "A" fails against "B".
    EXPECT_EQ(1, InTextRange("B", "D", "C"));
    EXPECT_EQ(1, InTextRange("B", "D", "D  "));
    EXPECT_EQ(0, InTextRange("B", "D", "E"));
    EXPECT_EQ(1, InTextRange("B", "  ", "ZZZ"));
    EXPECT_EQ(0, InTextRange("B", "", "A"));
    // Here the value comes first, then the two ends, whereas InTextRange takes its value last.
    EXPECT_EQ(1, IntInRange(5, 0, 99));
    EXPECT_EQ(0, IntInRange(5, 10, 11));
    EXPECT_EQ(0, IntInRange(5, 0, 4));
}

// Gives the caption tests a tiny installation of their own, with one form and one message file in
// a scratch directory, so that label widths and texts are known exactly.
class CaptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(fs::path(home.path()) / "forms/tst/cap");
        fs::create_directories(fs::path(home.path()) / "messages");
        // The label of a field is the field of the same name with an underscore behind it. The
        // labels are 20 and 9 wide, and "nolabel" is left without one on purpose.
        std::ofstream(fs::path(home.path()) / "forms/tst/cap/capform.frm")
            << "field quantity_: 1 1 20 -S20\nfield quantity 1 22 8 N8\n"
               "field narrow_: 2 1 9 -S9\nfield narrow 2 22 8 S8\nfield nolabel 3 22 8 S8\n";
        std::ofstream(fs::path(home.path()) / "messages/common.msg")
            << "c_quantity\tQuantity\nc_narrow\tNarrowed\nc_nolabel\tNo label\n";
        // The files must exist and the variable must point at them before the application is
        // selected and the form opened.
        setenv("ORDFEED_HOME", home.path().c_str(), 1);
        scr_reset();
        scr_script_push(nullptr);
        setapp("tst", "cap", 0);
        ASSERT_EQ(NOERROR, openform("capform"));
    }
    void TearDown() override
    {
        scr_reset();
        // The variable outlives the fixture, so it is pointed back at the source tree for the
        // tests that follow.
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
    }
    ScratchDir home;
};

TEST_F(CaptionTest, CaptionPaddedToItsLabel)
{
    EXPECT_STREQ("Quantity", ColumnCaption("quantity"));
    Seterrcode(MISSING);
    // The caption fills its label of 20: 8 letters, 11 blanks and the colon. The error code is set
    // beforehand to show that the lookup leaves it alone.
    EXPECT_EQ(std::string("Quantity") + std::string(11, ' ') + ":", FieldCaption("capform", "quantity"));
    EXPECT_EQ(MISSING, *Geterrcode());  // left as it was
    EXPECT_STREQ("Narrowed", FieldCaption("capform", "narrow"));  // 9 < 8 + 2: no room for ':'
    EXPECT_STREQ("", FieldCaption("capform", "nolabel"));
    PutFieldCaption("capform", "quantity");
    EXPECT_NE(std::string::npos, std::string(scr_screen_row(1)).find("Quantity           :"));
}

TEST(LabelNameTest, RingOfTwenty)
{
    std::set<const char *> seen;
    // The field name is cut to 18 characters so that the name with "_:" fits in 20.
    char *first = FieldLabelName("a_rather_long_field_name");
    EXPECT_STREQ("a_rather_long_fiel_:", first);
    seen.insert(first);
    for (int i = 1; i < 20; i++) seen.insert(FieldLabelName("f"));
    EXPECT_EQ(20u, seen.size());
    // Call 21 writes into the first buffer again, so the pointer kept from the first call now
    // reads "again_:".
    EXPECT_EQ(first, FieldLabelName("again"));
    EXPECT_STREQ("again_:", first);
}

TEST_F(ScreenTest, EntryChecks)
{
    char entry[8] = "yes";
    // An accepted entry is changed to upper case in place; a refused one is left as typed. The
    // message differs according to whether a field name is given: "invalid_yes_p" with "flag",
    // "invalid_yes_n" without.
    EXPECT_EQ(1, CheckYesNo(entry, "flag", "", nullptr, 0));
    EXPECT_STREQ("YES", entry);
    std::strcpy(entry, "abc");
    EXPECT_EQ(0, CheckYesNo(entry, "flag", "", nullptr, 0));
    EXPECT_STREQ("abc", entry);
    EXPECT_TRUE(logged("invalid_yes_p"));
    std::strcpy(entry, "  ");
    EXPECT_EQ(0, CheckYesNo(entry, "", "", nullptr, 0));
    EXPECT_TRUE(logged("invalid_yes_n"));
    EXPECT_EQ(1, CheckYesNo(entry, "", "", nullptr, CHECK_BLANK_OK));

    // The log is emptied so that the search for a pop-up below sees just the quiet check.
    scr_log_clear();
    // Date 0 counts as blank and passes only when blanks are allowed; -1 is refused even then.
    EXPECT_EQ(0, CheckDate(0, "due", "", nullptr, CHECK_QUIET));
    EXPECT_EQ(-1, scr_log_find("POPUP", 0));  // quiet
    EXPECT_EQ(1, CheckDate(0, "due", "", nullptr, CHECK_BLANK_OK));
    EXPECT_EQ(1, CheckDate(45000, "due", "", nullptr, 0));
    EXPECT_EQ(0, CheckDate(-1, "due", "", nullptr, CHECK_BLANK_OK | CHECK_QUIET));

    // A blank upper end, or 0 for a date, means no limit, so any start passes. Equal ends pass
    // too, with trailing blanks ignored.
    EXPECT_EQ(1, CheckRange("ZZZ", "   ", "from", "", nullptr, 0));
    EXPECT_EQ(1, CheckRange("A", "A  ", "from", "", nullptr, 0));
    EXPECT_EQ(0, CheckRange("B", "A", "from", "", nullptr, CHECK_QUIET));
    EXPECT_EQ(1, CheckDateRange(200, 0, "from", "", nullptr, 0));
    EXPECT_EQ(1, CheckDateRange(200, 200, "from", "", nullptr, 0));
    EXPECT_EQ(0, CheckDateRange(200, 199, "from", "", nullptr, 0));
    EXPECT_TRUE(logged("invalid_date_range_p"));

    scr_log_clear();
    // With this flag the first text is itself shown in a pop list, rather than naming a field in a
    // message.
    EXPECT_EQ(0, CheckDateRange(2, 1, "range text", "", nullptr, CHECK_POPLIST));
    EXPECT_TRUE(logged("POPLIST"));
    EXPECT_TRUE(logged("range text"));
}

TEST_F(ScreenTest, ConfirmPopListIsTrueOnlyForF9)
{
    scr_script_push("F9");
    EXPECT_NE(0, ConfirmPopList("Delete all lines?"));
    EXPECT_TRUE(logged("Delete all lines?"));
    scr_script_push("F1");
    EXPECT_EQ(0, ConfirmPopList("Delete all lines?"));
}

TEST_F(ScreenTest, GotoLineKeyChoices)
{
    struct Case {
        const char *script;
        int choice;
        const char *result;
    } cases[] = {
        {"=B2,F4", 1, "A1"},
        {"=B2,F5", 2, "B2"},
        {"=B2,F9", 3, "B2"},
        {"F1", 0, ""},
    };
    for (const Case &c : cases) {
        // The script types B2 and then presses a key. F4 gives back the line passed in, A1; F5 and
        // F9 give the typed one; F1 gives an empty line and choice 0.
        scr_script_push(c.script);
        *Getgotkey() = 77;
        // The result and the choice start with values that no case expects, so one left unset
        // would show up.
        char result[8] = "junk";
        int choice = -1;
        GotoLineKey(result, "A1", &choice);
        EXPECT_EQ(c.choice, choice) << c.script;
        EXPECT_STREQ(c.result, result) << c.script;
        EXPECT_EQ(77, *Getgotkey()) << "last key given back";
        EXPECT_STREQ("order_load_sql", Getc_appid());
    }
}

TEST_F(ScreenTest, RequestPageNumberInsistsOnARange)
{
    // 0 and 7 lie outside 1 to 5 and are asked for again; 3 is taken. Leaving with F1 answers the
    // first page of the range, 2 in the last call.
    scr_script_push("=0,F9,=7,F9,=3,F9");
    EXPECT_EQ(3, RequestPageNumber(1, 5));
    EXPECT_TRUE(logged("page_range"));
    EXPECT_TRUE(logged("Enter a page from 1 to     5"));
    scr_script_push("F1");
    EXPECT_EQ(2, RequestPageNumber(2, 5));
}

TEST_F(ScreenTest, ApiInformationShowsTenLinesOfEighty)
{
    // The text is 50 characters longer than ten lines of 80, and "abc" is put at offset 80, where
    // the second line begins.
    std::string text(850, 'x');
    text.replace(80, 3, "abc");
    scr_script_push("F9");
    ApiInformationText(text.c_str());
    EXPECT_TRUE(logged("abc"));
    scr_script_push("F9");
    ApiInformationInt(4711);
    EXPECT_TRUE(logged("4711"));
}

// The debug level is read once per run, so each level is tried in a child.
// The child reports what went wrong on stderr and exits 1.
template <typename Body>
void in_child_with_level(const char *level, Body body)
{
    // The setting is changed in the child alone, so the parent keeps its own. The body reports by
    // its returned text because a failed expectation in the child would not reach the parent; an
    // empty text means success.
    EXPECT_EXIT(
        {
            if (level) setenv("POP_DEBUG", level, 1);
            else unsetenv("POP_DEBUG");
            std::string problem = body();
            if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
            std::exit(problem.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// Runs each debug test in a scratch directory with no working company, and puts the directory,
// TMPDIR and the company back afterwards.
class DebugTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        old_cwd = fs::current_path();
        fs::current_path(dir.path());
        // The old value has to be read before TMPDIR is changed, or there would be nothing to put
        // back.
        old_tmpdir = testco::temp_root();
        setenv("TMPDIR", dir.path().c_str(), 1);
        // No working company: the run log goes to TMPDIR, where the test reads it.
        old_company = Get_wdname();
        Get_wdname()[0] = '\0';
        // The child inherits the session log: pop-ups of earlier tests must not count.
        scr_log_clear();
    }
    void TearDown() override
    {
        // The process leaves the scratch directory here, before the member that owns it is
        // destroyed.
        fs::current_path(old_cwd);
        setenv("TMPDIR", old_tmpdir.c_str(), 1);
        std::snprintf(Get_wdname(), 512, "%s", old_company.c_str());
    }
    std::string old_company, old_tmpdir;
    fs::path log_path() const { return fs::path(dir.path()) / ("deb" + std::to_string(uniqueno()) + ".log"); }
    ScratchDir dir;
    fs::path old_cwd;
};

TEST_F(DebugTest, LevelTwoWritesTheLogOnly)
{
    in_child_with_level("2", [&]() -> std::string {
        scr_script_push(nullptr);
        if (DebugLevel() != 2) return "level";
        DebugReal("a", 1.5, "where1", 0);
        DebugReal("b", 2, "", 0);
        DebugReal("c", 100, "", 0);
        DebugBool("d", -1, "", 0);
        DebugBool("e", 7, "", 0);
        DebugString("f", "txt", "", 0);
        DebugChar("g", 'q', "", 0);
        DebugLong("h", -12, "", 0);
        // Sets a known error code first: DebugStatus must report it and leave it in place for the
        // caller.
        Seterrcode(LOCKED);
        DebugStatus("", 0);
        if (*Geterrcode() != LOCKED) return "status word changed";
        std::string want =
            "a = 1.5\nwhere1\n\nb = 2.0\n\nc = 100.0\n\nd = TRUE\n\ne = Invalid value : 7\n\n"
            "f = >txt<\n\ng = >q<\n\nh = -12\n\nerrcode = -8 (LOCKED)\n\n";
        // The whole log is compared, so order, blank lines and extra output count too. Whole
        // numbers keep one decimal, and a place text such as "where1" gets its own line.
        std::string got = testco::file_text(log_path());
        if (got != want) return "log was:\n" + got;
        if (scr_log_find("POPLIST", 0) >= 0) return "a pop-up was shown";
        return "";
    });
}

TEST_F(DebugTest, LevelZeroShowsNothing)
{
    in_child_with_level("0", [&]() -> std::string {
        scr_script_push("F1");
        if (DebugText("silent", 1) != 0) return "answered a key";
        if (fs::exists(log_path())) return "log written";
        // The scripted key must still be waiting, which shows that the debug call did not read any
        // input.
        if (scr_script_left() != 1) return "a key was taken";
        return "";
    });
}

TEST_F(DebugTest, UnsetLevelIsOneAndNeverWaitsWhenUnattended)
{
    in_child_with_level(nullptr, [&]() -> std::string {
        if (DebugLevel() != 1) return "level not 1";
        scr_script_push("F1");  // a key meant for the job, not for the debug pop-up
        if (DebugText("headless", 1) != 0) return "answered a key";
        if (scr_script_left() != 1) return "the debug pop-up took a scripted key";
        // At this level the text is looked for in the run log, not in the file that the level 2
        // test reads.
        if (testco::file_text(rt_runlog_path()).find("headless") == std::string::npos) return "not in the run log";
        return "";
    });
}

TEST_F(DebugTest, LevelThreeLogsAndShowsWhenAttended)
{
    // With the session not headless the pop-up is shown; in a test that has
    // no terminal only the log side can be seen, so check level 3 logs too.
    in_child_with_level("3", [&]() -> std::string {
        scr_script_push(nullptr);
        DebugDate("day", datchk("05/03/17"), "", 0);
        // Date 0 is written as an empty value, with the name and the equals sign kept.
        DebugDate("none", 0, "", 0);
        std::string got = testco::file_text(log_path());
        if (got != "day = 05/03/17\n\nnone = \n\n") return "log was:\n" + got;
        return "";
    });
}

} // namespace

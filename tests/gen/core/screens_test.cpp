// The standard screens run headless with scripted keys, the lines they write
// on the system log and the temporary-file log, and the walk over a table's
// extension groups.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "company_rows.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "general.h"
#include "generic.h"
#include "korel.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "temp_dir.h"

namespace {

// A separator at the end of the text adds no part, while an empty part in the middle is kept: a
// log ending in a newline gives one part per line, and a header followed by an empty line gives
// two.
std::vector<std::string> split(const std::string &text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// The current module and application as one text, such as sl/batch_enquiry, so that a test can
// check both in one comparison.
std::string context() { return std::string(Get_module()) + "/" + Getc_appid(); }

class StandardScreens : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testco::use_shared_company(); }
    void SetUp() override
    {
        testco::use_shared_company();
        fakekeys::reset_all();
        // The fake keys are reset and the reader is then taken out, so these tests run without the
        // fake reader. The order matters if the reset sets a reader.
        SetSysKeyReader(nullptr);
        scr_reset();
        // The context that each test starts from; PrintEffDateLine is later checked to leave it
        // unchanged.
        setapp("po", "order_load_sql", 0);
    }
    void TearDown() override
    {
        scr_reset();
        FileCloseAllSlots();
        unsetenv("TEMPFILESLOG");
        // Settings decided once a run, such as the temporary-file log, would otherwise carry over
        // into the next test.
        ResetRunState();
    }
    // What the system log gained while f ran.
    template <class F>
    static std::string logged(F f)
    {
        // The log is cut at its old length, so f may add to it but not shorten it: substr throws
        // when the start lies past the end.
        const size_t before = testco::system_log().size();
        f();
        return testco::system_log().substr(before);
    }
};

TEST_F(StandardScreens, MainScreenOpensTheContextsMainForm)
{
    OpenMainScreen("sl", "batch_enquiry", 0, "Batch enquiry");
    EXPECT_EQ(*Geterrcode(), NOERROR);
    EXPECT_EQ(context(), "sl/batch_enquiry");
    EXPECT_NE(std::string(scr_screen_row(0)).find("Batch enquiry"), std::string::npos) << scr_screen_row(0);
    EXPECT_EQ(IsFieldOnForm("main", "type"), 1);
    EXPECT_EQ(IsFieldOnForm("main", "no_such_field"), 0);
    EXPECT_EQ(IsFieldOnForm("no_such_form", "type"), 0);

    // The heading of the first screen has to be cleared, or the check that "Not drawn" is absent
    // would look at an old row. With 1 as the third argument the form still opens with NOERROR.
    scr_reset();
    OpenMainScreen("sl", "batch_enquiry", 1, "Not drawn");
    EXPECT_EQ(*Geterrcode(), NOERROR);
    EXPECT_EQ(std::string(scr_screen_row(0)).find("Not drawn"), std::string::npos);

    OpenMainScreen("xx", "no_such_context", 1, "");
    EXPECT_EQ(*Geterrcode(), MISSING);
}

TEST_F(StandardScreens, NewRecordHooksLeaveTheContext)
{
    setapp("sl", "batch_enquiry", 0);
    OpenNewRecordMessage();
    EXPECT_EQ(context(), "sl/batch_enquiry");
    CloseNewRecordMessage();
    EXPECT_EQ(context(), "sl/batch_enquiry");
}

TEST_F(StandardScreens, BatchTypeMenuAnswersTheChosenItem)
{
    // The menu starts on item 1. DOWN twice reaches 3, UP from the first item wraps round to 5,
    // and a typed 9 is no item, so the DOWN after it goes from 1 to 2. With no keys the answer is
    // item 1 and exit key 1.
    const struct {
        const char *keys;
        const char *out;
        int exit_key;
    } cases[] = {
        {"DOWN,DOWN,F9", "3", 9}, {"=5,F10", "5", 10}, {"UP,F9", "5", 9}, {"", "1", 1}, {"=9,DOWN,F9", "2", 9},
    };
    for (auto &c : cases) {
        scr_reset();
        OpenMainScreen("sl", "batch_enquiry", 0, "Batch enquiry");
        scr_script_push(c.keys);
        // A start value that is no item, so a menu that left the buffer alone would fail the
        // comparison.
        char out[8] = "x";
        BatchTypeMenu(out);
        EXPECT_STREQ(out, c.out) << c.keys;
        EXPECT_EQ(*Getgotkey(), c.exit_key) << c.keys;
    }
    // The five types stand on the array's five rows, one under another.
    const std::vector<std::string> shown = {"Invoices", "Cash", "Journals", "Refunds", "Registered invoices"};
    // The screen is the one left by the last case, because scr_reset() runs at the start of a pass
    // and not at its end. The items stand on rows 4 to 8.
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_NE(std::string(scr_screen_row(4 + int(i))).find(shown[i]), std::string::npos)
            << i << ": " << scr_screen_row(4 + int(i));
    EXPECT_GE(scr_log_find("SOURCE MENU", 0), 0);
}

// Rows of an interest list table given to the browse, and the index asked.
struct InterestRows {
    // In ascending order, as the search in read_interest needs. The first three characters are the
    // list code, so AAA has two rows.
    std::vector<std::string> keys = {"AAA1", "AAA2", "BBB1", "CCC1"};
    int index = 0;
};
InterestRows g_rows;

// Stands in for a table read. Mode 1 finds the first key not below the given one, so BBB stops at
// BBB1; 2 is the next row, 3 the one before, 4 the first and 5 the last. A position outside the
// rows gives ENDFILE and leaves row and key untouched.
int read_interest(void *, int, int mode, char *key, int index, char *row, int rowlen)
{
    g_rows.index = index;
    const auto &keys = g_rows.keys;
    // The position outlives the call, because modes 2 and 3 move on from the row read before.
    static size_t at = 0;
    if (mode == 1) {
        at = 0;
        while (at < keys.size() && keys[at] < std::string(key)) ++at;
    } else if (mode == 2) {
        ++at;
    } else if (mode == 3) {
        // Tested before the step back, since at has no sign and would wrap round to a huge value.
        if (at == 0) return ENDFILE;
        --at;
    } else if (mode == 4) {
        at = 0;
    } else if (mode == 5) {
        // With no rows this wraps to the largest value, and the test below then answers ENDFILE.
        at = keys.size() - 1;
    }
    if (at >= keys.size()) return ENDFILE;
    std::memset(row, 0, size_t(rowlen));
    std::snprintf(row, size_t(rowlen), "%s rest of the row", keys[at].c_str());
    // The key goes back to the caller too, so its position matches the row it was given. 120 is
    // the limit for the write.
    std::snprintf(key, 120, "%s", keys[at].c_str());
    return NOERROR;
}

TEST_F(StandardScreens, InterestListBrowseTakesTheChosenCode)
{
    const ScrRowSource source = {nullptr, read_interest};
    scr_browse_source(&source);
    const struct {
        const char *start, *keys, *code;
    } cases[] = {
        {"", "DOWN,F9", "BBB"},      // the second list: AAA's second row is not offered
        {"BBB", "F9", "BBB"},
        {"", "DOWN,DOWN,F9", "CCC"},
        {"CCC", "F1", "CCC"},        // abandoned: the code stays
        {"ZZZ", "F9", "CCC"},        // a start past the last list shows the last
    };
    for (auto &c : cases) {
        scr_reset();
        // Given again after scr_reset() in each pass, so the browse does not depend on what the
        // reset leaves in place.
        scr_browse_source(&source);
        scr_script_push(c.keys);
        char code[4];
        std::snprintf(code, sizeof code, "%s", c.start);
        InterestListBrowse(code, 1);
        EXPECT_STREQ(code, c.code) << c.start << " " << c.keys;
        // The browse must ask for index 12; read_interest notes the index at each read.
        EXPECT_EQ(g_rows.index, 12);
    }
    EXPECT_GE(scr_log_find("BROWSE Interest lists", 0), 0);
    // The source is a local of this test, so it is taken out before the test ends.
    scr_browse_source(nullptr);
}

TEST_F(StandardScreens, SystemLogHeaderAndLines)
{
    setapp("sl", "batch_enquiry", 0);
    const std::string text = logged([] { WriteSysLogHeader("First line", "Second line", nullptr); });
    EXPECT_NE(text.find("Module sl"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("User ") + ch_getuser()), std::string::npos) << text;
    const size_t first = text.find("First line"), second = text.find("Second line");
    ASSERT_NE(first, std::string::npos) << text;
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(first, second);
    EXPECT_EQ(context(), "sl/batch_enquiry");   // the caller's context again

    // The list of lines ends at nullptr, so this call passes no lines at all and gets just the
    // header.
    const std::string bare = logged([] { WriteSysLogHeader(nullptr); });
    EXPECT_NE(bare.find("Module sl"), std::string::npos) << bare;
    EXPECT_EQ(split(bare, '\n').size(), 2u) << bare;   // the header and the empty line

    const std::string change = logged([] { LogFieldChange("price", "1.00", "2.00"); });
    EXPECT_NE(change.find("Field price changed from 1.00 to 2.00"), std::string::npos) << change;
}

TEST_F(StandardScreens, EffectiveDateOnlyOfTheFirstLineType)
{
    //                        batch  item          type
    const std::string line = "BAT001        ITEM000042 001 rest";
    // The type stands after the 14 characters of the batch, the 10 of the item and one blank, that
    // is at bytes 25 to 27.
    const std::string text = logged([&] { PrintEffDateLine(line.c_str(), "05/03/17"); });
    EXPECT_NE(text.find("Effective date 05/03/17"), std::string::npos) << text;
    EXPECT_NE(text.find("item ITEM000042"), std::string::npos) << text;
    EXPECT_NE(text.find("batch BAT001"), std::string::npos) << text;
    EXPECT_EQ(context(), "po/order_load_sql");

    // Another type, a line that ends one character short of the type, an empty line, and 001 in
    // the wrong place: each must write nothing, and the short ones must not be read past their
    // end.
    for (const char *other : {"BAT001        ITEM000042 002 rest", "BAT001        ITEM000042 00", "", "001"})
        EXPECT_EQ(logged([&] { PrintEffDateLine(other, "05/03/17"); }), "") << other;
}

TEST_F(StandardScreens, TempFileLogAskedOncePerRun)
{
    testco::TempDir master;
    ASSERT_TRUE(master.make("ordfeed-master"));
    const std::string saved = Get_mdpath();
    std::snprintf(Get_mdpath(), 512, "%s", master.path().c_str());
    const std::string log = master.file("tmplog.txt");

    unsetenv("TEMPFILESLOG");
    // This first call settles the question for the run while the variable is unset, so setting it
    // afterwards has no effect until ResetRunState().
    LogTempFileAction("create", "work.t", "tmplog");
    setenv("TEMPFILESLOG", "YES", 1);
    LogTempFileAction("create", "work.t", "tmplog");   // off for the rest of the run
    EXPECT_EQ(testco::file_text(log), "");

    ResetRunState();   // a new run
    LogTempFileAction("create", "work.t", "tmplog");
    LogTempFileAction("drop", "work.t", "tmplog");
    EXPECT_EQ(*Geterrcode(), NOERROR);
    const auto lines = split(testco::file_text(log), '\n');
    // Just the two actions of the new run are in the file, one line each.
    ASSERT_EQ(lines.size(), 2u);
    const auto fields = split(lines[1], '|');
    ASSERT_EQ(fields.size(), 7u) << lines[1];
    EXPECT_EQ(fields[0], ProgramName());
    EXPECT_EQ(fields[1], "action: drop on file: work.t");
    EXPECT_EQ(fields[2].size(), 10u);
    EXPECT_EQ(fields[3], ch_getuser());
    EXPECT_EQ(fields[4].size(), 12u);
    // The number is asked again here and must equal the logged one, so uniqueno() has to give the
    // same value throughout the run.
    EXPECT_EQ(std::stol(fields[4]), uniqueno());
    EXPECT_EQ(fields[5].size(), 8u);
    EXPECT_EQ(fields[6].substr(0, 8), std::string(Getsystime()).substr(0, 8));

    // A log that can be neither opened nor made leaves -1.
    std::snprintf(Get_mdpath(), 512, "%s", master.file("no/such/dir").c_str());
    LogTempFileAction("create", "work.t", "tmplog");
    EXPECT_EQ(*Geterrcode(), -1);
    std::snprintf(Get_mdpath(), 512, "%s", saved.c_str());
}

TEST_F(StandardScreens, ExtensionWalkOfTablesWithoutPresentGroups)
{
    // No projects installed: the header's two extension files are absent,
    // so it has no extension files to walk.
    EXPECT_EQ(NextExtensionTable('F', TABLE_CBTRANH), -1);
    EXPECT_EQ(NextExtensionTable('N', TABLE_CBTRANH), -1);
    EXPECT_EQ(NextExtensionTable('F', TABLE_CENATYPE), -1);  // no extension files at all
    EXPECT_EQ(NextExtensionTable('N', TABLE_CENATYPE), -1);
    EXPECT_EQ(NextExtensionTable('X', TABLE_CENATYPE), -1);
}

// Returns 0 when the walk is right, or else the number of the step that failed, which becomes the
// exit status and so names the step in the test output.
int extension_walk_in_own_run()
{
    fakekeys::Projects projects;
    projects.install({"DA0659", "DA0813"});
    // A full walk is the present file, then 0 in place of the absent one, then -1 at the end.
    if (NextExtensionTable('F', TABLE_CBTRANH) != TABLE_CBTRNHMC) return 1;
    if (NextExtensionTable('N', TABLE_CBTRANH) != 0) return 2;   // the document file stays absent
    if (NextExtensionTable('N', TABLE_CBTRANH) != -1) return 3;
    // 'N' on another table starts that one.
    if (NextExtensionTable('N', TABLE_CBTRANH) != -1) return 4;
    if (NextExtensionTable('N', TABLE_CENATYPE) != -1) return 5;
    // The question about the other table moved the walk away, so 'N' on the header starts at its
    // first file again instead of staying at the end.
    if (NextExtensionTable('N', TABLE_CBTRANH) != TABLE_CBTRNHMC) return 6;
    if (NextExtensionTable('X', TABLE_CBTRANH) != -1) return 7;
    if (NextExtensionTable('F', TABLE_CBTRANH) != TABLE_CBTRNHMC) return 8;   // from the start again
    return 0;
}

TEST_F(StandardScreens, ExtensionWalkOfPresentGroups)
{
    // In this style the child starts the test program anew instead of continuing from a copy of
    // this process, so it does not inherit what an earlier test settled about the extension files.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Which extension files a table has is settled once a run.
    EXPECT_EXIT(std::exit(extension_walk_in_own_run()), ::testing::ExitedWithCode(0), "");
}

} // namespace

// Inter-company transfer-file names, the input directory, the error report
// started without a shell, and the period window of a journal.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "iefiles.h"
#include "iegcmap.h"
#include "nluactfns.h"
#include "korel.h"
#include "linkedlist.h"
#include "syskeys_fake.h"
#include "temp_dir.h"

namespace {

// Each test works in its own temporary directory. CEFILESDD points at its root, where trans.ini is
// written, and IEINDD at its "in" subdirectory, which is not created here: a test that needs it
// makes it itself.
class IeFiles : public ::testing::Test {
protected:
    testco::TempDir dir;
    fakekeys::Projects projects;
    std::string saved_path_;

    void SetUp() override
    {
        fakekeys::reset_all();
        ASSERT_TRUE(dir.make("ordfeed-iefiles"));
        fakekeys::values()["CEFILESDD"] = dir.path() + "/";
        fakekeys::values()["IEINDD"] = dir.path() + "/in/";
        projects.install({"DA0582"});
        // getenv answers null for an unset variable, and a std::string must not be built from
        // null, hence the test first.
        saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    // The environment belongs to the whole process, so whatever a test changed would reach the
    // next one. Unsetting the two ORDFEED variables does no harm in tests that did not set them.
    void TearDown() override
    {
        setenv("PATH", saved_path_.c_str(), 1);
        unsetenv("ORDFEED_DATE");
        unsetenv("ORDFEED_TIME");
        fakekeys::restore_all();
        dir.remove();
    }

    // A report program on the search path that writes its arguments, one a
    // line, to args.txt and ends with the given status.
    std::string fake_report(int status)
    {
        std::string bin = dir.path() + "/bin";
        mkdir(bin.c_str(), 0755);
        std::string out = dir.file("args.txt");
        // The script writes to a .tmp file and then renames it, so a reader waiting for args.txt
        // finds either no file or a finished one. The stream is a temporary: it is closed at the
        // end of this statement, before anything tries to run the script.
        std::ofstream(bin + "/rsl") << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << out
                                    << ".tmp\nmv " << out << ".tmp " << out << "\nexit " << status << "\n";
        // A file made by ofstream has no execute permission, and without it the search along PATH
        // would not run the script.
        chmod((bin + "/rsl").c_str(), 0755);
        // The new directory goes in front so that this rsl is found first. The old path stays
        // behind it because the script itself needs mv.
        setenv("PATH", (bin + ":" + saved_path_).c_str(), 1);
        return out;
    }
    // Waits for the file, since a report started in the background may still be running when its
    // starter has returned. It tries 100 times at 50 ms, about five seconds, then answers an empty
    // vector, which makes the caller's comparison fail.
    static std::vector<std::string> lines(const std::string &file)
    {
        std::vector<std::string> out;
        for (int i = 0; i < 100; ++i) {
            std::ifstream in(file);
            if (in) {
                for (std::string l; std::getline(in, l);) out.push_back(l);
                return out;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return out;
    }
};

TEST_F(IeFiles, TransferFileNames)
{
    // A null popup marks a name that must be accepted without a message. The suffix counts in all
    // capitals or all small letters but not mixed, and "A.B.IUF" is refused for its second dot.
    const struct {
        const char *name;
        int answer;
        const char *popup;
    } cases[] = {
        {"ABC.IUF", -1, nullptr},          {"abc.iuf", -1, nullptr},
        {"ABC.Iuf", 0, "ie_ascii_suffix_err"}, {"A.B.IUF", 0, "ie_ascii_suffix_err"},
        {".IUF", 0, "ie_ascii_format_err"},  {"ABCIUF", 0, "ie_ascii_format_err"},
        {"ABC.IUF ", 0, "ie_ascii_suffix_err"},
    };
    for (const auto &c : cases) {
        // Popups are looked up in the screen log, so the log is emptied before each call.
        // Otherwise the message of the previous name, or of the first call with this name, would
        // be found again.
        scr_log_clear();
        EXPECT_EQ(IeCheckAsciiFileName(c.name, 1), c.answer) << c.name;
        if (c.popup) {
            EXPECT_TRUE(fakekeys::popped(c.popup)) << c.name;
        }
        else EXPECT_EQ(scr_log_find("POPUP", 0), -1) << c.name;
        scr_log_clear();
        EXPECT_EQ(IeCheckAsciiFileName(c.name, 0), c.answer) << c.name;
        EXPECT_EQ(scr_log_find("POPUP", 0), -1) << "quiet: " << c.name;
    }
}

// The second argument of IsThreeCharCode is the width of the entry. "ABCD" passes at width 3,
// where just "ABC" is looked at, and fails at width 4. Blanks after the code are ignored, but a
// blank inside it is not.
TEST_F(IeFiles, SmallEntryChecks)
{
    EXPECT_EQ(IsYesNo("y"), 1);
    EXPECT_EQ(IsYesNo("No"), 1);
    EXPECT_EQ(IsYesNo("x"), 0);
    EXPECT_EQ(IsYesNo(""), 0);
    EXPECT_EQ(IsThreeCharCode("AB1", 3), 1);
    EXPECT_EQ(IsThreeCharCode("AB1   ", 6), 1);
    EXPECT_EQ(IsThreeCharCode("ABCD", 3), 1) << "cut to the length first";
    EXPECT_EQ(IsThreeCharCode("AB", 3), 0);
    EXPECT_EQ(IsThreeCharCode("A B", 3), 0);
    EXPECT_EQ(IsThreeCharCode("ABCD", 4), 0);
}

// An empty string is the refusal. Blanks around both parts are dropped and a deeper directory is
// allowed, but a ".." part is refused even in "a/..", which would lead back to the input directory
// itself.
TEST_F(IeFiles, InputPathsStayInsideTheInputDirectory)
{
    const std::string root = dir.path() + "/in/";
    EXPECT_EQ(std::string(IeInputDirPath("north", "A.IUF")), root + "north/A.IUF");
    EXPECT_EQ(std::string(IeInputDirPath(" north ", " A.IUF ")), root + "north/A.IUF");
    EXPECT_EQ(std::string(IeInputDirPath("north/sub", "A.IUF")), root + "north/sub/A.IUF");
    for (const char *bad : {"..", "../etc", "/etc", "north/../../x", "a/.."})
        EXPECT_STREQ(IeInputDirPath(bad, "A.IUF"), "") << bad;
    // The file name has to be a single component: "x/A.IUF" is refused although the same file
    // could be named through the directory argument.
    for (const char *bad : {"../A.IUF", "x/A.IUF", ".."}) EXPECT_STREQ(IeInputDirPath("north", bad), "") << bad;
}

// Three of the six files qualify. "c.iuf" and "x.txt" lack the capital suffix, and the limit is 17
// characters: "LONGNAME12345.IUF" has 13 + 4 = 17 and is listed, while one more digit makes 18 and
// is left out.
TEST_F(IeFiles, OnlyShortTransferFileNamesAreListed)
{
    const std::string in = dir.path() + "/in/north";
    ASSERT_EQ(std::system(("mkdir -p '" + in + "'").c_str()), 0);
    for (const char *name : {"B.IUF", "A.IUF", "c.iuf", "x.txt", "LONGNAME12345.IUF", "LONGNAME123456.IUF"})
        std::ofstream(in + "/" + name) << "x\n";
    LinkedList list;
    EXPECT_EQ(IeListAsciiFiles(&list, "north"), 3);
    std::vector<std::string> names;
    char row[IE_FILE_NAME_MAX + 1];
    char key[IE_FILE_NAME_MAX + 1];
    // Mode 'F' reads the first entry and 'N' the next, until ListRead answers 0. B.IUF was created
    // before A.IUF, so the expected vector also proves the sorting.
    for (int mode = 'F'; ListRead(&list, mode, 0, key, row) != 0; mode = 'N') names.push_back(fieldtext::trimmed(row));
    ListDestroy(&list);
    EXPECT_EQ(names, (std::vector<std::string>{"A.IUF", "B.IUF", "LONGNAME12345.IUF"}));
    LinkedList refused;
    // This path leads back to the directory just filled, so the answer 0 comes from refusing the
    // ".." and not from finding no files.
    EXPECT_EQ(IeListAsciiFiles(&refused, "../in/north"), 0);
    ListDestroy(&refused);
}

TEST_F(IeFiles, ErrorReportGetsItsValuesAsSeparateArguments)
{
    // The master path is written straight into the buffer that Get_mdpath hands out; it becomes
    // the front of the value after "-i".
    std::snprintf(Get_mdpath(), 512, "%s", "/master");
    const std::string out = fake_report(0);
    EXPECT_EQ(IeErrorReport("E1", "100", "2000", "", "", "N"), 1);
    EXPECT_EQ(lines(out), (std::vector<std::string>{
                              "-n", "-x", "-i", "/master/rw/rwieencm", "-m", "ie", "-a", "ie_error_report",
                              "ie_error_report", "report_type=E1", "start_tran_range=100",
                              "end_tran_range=2000", "start_date_range=31/12/1899",
                              "end_date_range=31/12/2199", "background=N"}));
    // The first run's file must go before the second start. With background "Y" the call may
    // return early, and lines() would then read the old arguments.
    std::remove(out.c_str());
    EXPECT_EQ(IeErrorReport("E1", "", "", "01/02/26", "28/02/26", "Y"), 1);
    std::vector<std::string> bg = lines(out);
    // An ASSERT, because the indexes 12 and 14 below may be used only if all 15 arguments arrived.
    ASSERT_EQ(bg.size(), 15u);
    EXPECT_EQ(bg[12], "start_date_range=01/02/26");
    EXPECT_EQ(bg[14], "background=Y");
}

TEST_F(IeFiles, ErrorReportRefusesValuesOfTheWrongKind)
{
    const std::string out = fake_report(0);
    // Each row spoils one value and keeps the others acceptable, so a refusal can be traced to
    // that field. Among them are a day that February does not have and a number of 11 digits.
    const struct {
        const char *type, *from, *to, *first, *last, *bg;
    } cases[] = {
        {"E1;rm", "1", "2", "", "", "N"},  {"E1", "1 2", "2", "", "", "N"},
        {"E1", "1", "$(id)", "", "", "N"}, {"E1", "1", "2", "31/02/26", "", "N"},
        {"E1", "1", "2", "", "x'y", "N"},  {"E1", "1", "2", "", "", "Y;"},
        {"", "1", "2", "", "", "N"},       {"E1", "12345678901", "2", "", "", "N"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IeErrorReport(c.type, c.from, c.to, c.first, c.last, c.bg), 0) << c.type << c.from << c.to;
    // The file is looked for directly, because lines() would spend its full five seconds waiting
    // for a file that must not appear.
    EXPECT_FALSE(std::ifstream(out).good()) << "nothing was started";
}

TEST_F(IeFiles, ErrorReportThatFailsOrCannotStartAnswersZero)
{
    fake_report(3);
    EXPECT_EQ(IeErrorReport("E1", "1", "2", "", "", "N"), 0);
    // PATH is replaced as a whole here, not extended, so that no rsl can be found at all.
    setenv("PATH", (dir.path() + "/nowhere").c_str(), 1);
    EXPECT_EQ(IeErrorReport("E1", "1", "2", "", "", "N"), 0);
}

TEST_F(IeFiles, WindowIsHeldWithinTwentyFiveDays)
{
    // ABC exceeds the limit in both directions, so 40 becomes 25 and -30 becomes -25, while QQQ's
    // 7 is kept. NON has no section at all.
    dir.write("trans.ini", "[ABC]\nSRCJOURNAL=\"40\"\nTGTJOURNAL=\"-30\"\n[XYZ]\nDESCRIPTION=\"x\"\n[QQQ]\nSRCJOURNAL=\"7\"\n");
    int has = -1;
    EXPECT_EQ(IeWindowDays("ABC", 'S', &has), 25);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(IeWindowDays("ABC", 'T', &has), -25);
    EXPECT_EQ(IeWindowDays("QQQ", 'S', &has), 7);
    // For a journal without a section the source side falls back on NLSWINDOW. The target side
    // does not: it answers 0 and sets the flag to 0.
    fakekeys::values()["NLSWINDOW"] = "12";
    EXPECT_EQ(IeWindowDays("NON", 'S', &has), 12);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(IeWindowDays("NON", 'T', &has), 0);
    EXPECT_EQ(has, 0);
}

// The 40 days of the file are cut to 25, so the day 25 days back is the last one. It alone depends
// on SRCJRNTIME: at 17:29:59 it is still inside, at 17:31 it is out. One day nearer or further
// back is decided without the clock.
TEST_F(IeFiles, LastDayOfTheWindowEndsAtTheCutOff)
{
    dir.write("trans.ini", "[ABC]\nSRCJOURNAL=\"40\"\nSRCJRNTIME=\"17:30\"\n");
    // Fixes the date the code under test takes as today. The same date goes through datchk below,
    // so that days can be subtracted from it as a plain number.
    setenv("ORDFEED_DATE", "15/03/26", 1);
    const int today = datchk("15/03/26");
    setenv("ORDFEED_TIME", "17:29:59", 1);
    EXPECT_EQ(IePeriodInWindow("AAA", "BBB", "ABC", 'S', today - 24), 1) << "inside";
    EXPECT_EQ(IePeriodInWindow("AAA", "BBB", "ABC", 'S', today - 25), 1) << "last day before the cut-off";
    EXPECT_EQ(IePeriodInWindow("AAA", "BBB", "ABC", 'S', today - 26), 0) << "past the window";
    setenv("ORDFEED_TIME", "17:31:00", 1);
    EXPECT_EQ(IePeriodInWindow("AAA", "BBB", "ABC", 'S', today - 25), 0) << "last day after the cut-off";
    EXPECT_EQ(IePeriodInWindow("AAA", "BBB", "NON", 'T', today - 400), 1) << "no window set";
}

}  // namespace

namespace {

class IeSmallTexts : public ::testing::Test {
protected:
    // The cases set the message context; the next suite gets its own back.
    char app_[APPCTX_SIZE];
    void SetUp() override
    {
        saveapp(app_);
        fakekeys::reset_all();
    }
    void TearDown() override
    {
        fakekeys::restore_all();
        restapp(app_);
    }
};

TEST_F(IeSmallTexts, StatusTextsAndTheirContext)
{
    setapp("nl", "posting_routine", 0);
    EXPECT_STREQ(IeStatusText('S'), "Source company");
    EXPECT_STREQ(IeStatusText('R'), "Re-routed");
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // two percent signs.
    EXPECT_EQ(std::string(IeStatusText('X')).rfind("%%", 0), 0u) << "no text for an unknown letter";
    EXPECT_STREQ(Getc_appid(), "posting_routine") << "the caller's context comes back";
}

// The same entry serves both directions: with a letter filled in the name is returned in it, with
// a name the letter. The entries start zeroed so that the other field is blank. IeMappingKindOf
// takes either form but needs the whole name, so "IEPostingCode" is not enough.
TEST_F(IeSmallTexts, MappingKindsByLetterOrName)
{
    IeMappingKindEntry e{};
    e.letter = 'P';
    ASSERT_EQ(IeMappingKind(&e), 1);
    EXPECT_STREQ(e.name, "IEPeriodMapping");
    IeMappingKindEntry by_name{};
    std::snprintf(by_name.name, sizeof by_name.name, "%s", "IEExpenseMapping");
    ASSERT_EQ(IeMappingKind(&by_name), 1);
    EXPECT_EQ(by_name.letter, 'E');
    IeMappingKindEntry none{};
    none.letter = 'X';
    EXPECT_EQ(IeMappingKind(&none), 0);
    EXPECT_EQ(IeMappingKindOf("C"), 1);
    EXPECT_EQ(IeMappingKindOf("IEPostingCodeMapping"), 1);
    EXPECT_EQ(IeMappingKindOf("IEPostingCode"), 0);
    EXPECT_EQ(IeMappingKindOf(""), 0);
}

// The width counts the parts and the separators between them: "3-2" gives 3 + 1 + 2 = 6, and
// "4-4-2" gives 4 + 1 + 4 + 1 + 2 = 12.
TEST_F(IeSmallTexts, CostCentreWidthOfTheStructure)
{
    fakekeys::values()["NLCCSTR"] = "3-2";
    EXPECT_EQ(NlCostCentreWidth(), 6);
    fakekeys::values()["NLCCSTR"] = "4-4-2";
    EXPECT_EQ(NlCostCentreWidth(), 12);
    fakekeys::values()["NLCCSTR"] = "";
    EXPECT_EQ(NlCostCentreWidth(), 0);
}

}  // namespace

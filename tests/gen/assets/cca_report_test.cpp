// The depreciation report's printing: group headers and totals through the
// report's print form into a spool file, compared with a stored page; the
// run's entries on the system log; the tick and progress forms headless.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ccareport.h"
#include "fa_company.h"
#include "file_text.h"
#include "scopes.h"
#include "spool_text.h"

namespace {

// Prints the depreciation report's blocks to a spool file and compares the text, then checks the
// log entries and the headless forms, on both backends. The clock is fixed through the environment
// because the log entries carry the date and time. Printed tests pass their blocks as a function
// to spooled, which opens the report and its form, runs the function, closes both and hands back
// the text. Totals lines are built by totals, which also checks that filling a line leaves its
// layout settings alone.
class CcaReport : public FaCompany {
protected:
    void SetUp() override
    {
        // Set before the company is, so that its set-up already runs at the fixed time.
        setenv("ORDFEED_DATE", "15/05/2001", 1);
        setenv("ORDFEED_TIME", "10:20:30", 1);
        FaCompany::SetUp();
    }
    void TearDown() override
    {
        FaCompany::TearDown();
        // The environment belongs to the whole process, so the settings are removed before other
        // tests run.
        unsetenv("ORDFEED_DATE");
        unsetenv("ORDFEED_TIME");
    }
    // The blocks printed by body on a spooled report of the report's form.
    template <typename Body>
    std::string spooled(Body body)
    {
        AppContextScope app("ca", "cca_dep_calc");
        int channel = 0, id = 0;
        EXPECT_EQ(spoolopn(1, "Depreciation", &channel, &id, "cca_dep_calc"), 0);
        EXPECT_GE(useprint("dep_calc_report", channel), 0);
        body();
        endprint("dep_calc_report");
        EXPECT_EQ(spoolcl(channel, id), 0);
        return testco::last_spool_of("cca_dep_calc");
    }
    static CcaTotalsLine totals(int layout, const char *code, const char *caption, const char *key, int level,
                                int last = 1)
    {
        CcaTotalsLine line{};
        CcaTotalsInit(&line, "S", "%14.2f", last, layout);
        const double figures[8] = {12, 1000, 200.5, -30, 4000.25, 5, 6, 7};
        // Remembered after the initial call, so the comparison below shows whether filling in the
        // figures changed either setting.
        const int keep_layout = line.layout, keep_last = line.lastLevel;
        CcaTotalsSet(&line, code, caption, key, figures, level);
        // The unary plus hands the check a plain value instead of a reference to the record's
        // member.
        EXPECT_EQ(+line.layout, keep_layout);
        EXPECT_EQ(+line.lastLevel, keep_last);
        return line;
    }
};

TEST_P(CcaReport, ThePrintedReportMatchesTheStoredPage)
{
    const std::string page = spooled([] {
        CcaSortLevel level{};
        CcaSortLevelSet(&level, "2", "Category", "SL5", 1.9, 0);
        EXPECT_EQ(+level.pageBreak, 1);   // stored truncated
        level.firstOnPage = -1;
        EXPECT_EQ(CcaPrintSortHeader(&level, 1), 0);   // a new page with its sub-header
        CcaSortLevel inner{};
        CcaSortLevelSet(&inner, "3", "Location", "LONDON", 0, 1);
        EXPECT_EQ(CcaPrintSortHeader(&inner, 1), 0);   // indented five blanks a level
        CcaSortLevel none{};
        CcaSortLevelSet(&none, "1", "Hidden", "X", 0, 1);
        EXPECT_EQ(CcaPrintSortHeader(&none, 1), 0);   // no caption, the block still prints
        // All five layouts go onto the stored page, so a change to any one of them shows up in the
        // comparison.
        for (int layout = 1; layout <= 5; ++layout) {
            const CcaTotalsLine line = totals(layout, "3", "LONDON", "L01", 1);
            EXPECT_EQ(CcaPrintTotals(&line), 0);
        }
        // Code "1" again stands for a level without a caption; the texts passed must not appear on
        // the page.
        const CcaTotalsLine blank = totals(1, "1", "ignored", "ignored", 1);
        EXPECT_EQ(CcaPrintTotals(&blank), 0);
        // The level constant, not the code or the caption, marks the grand total, and the key
        // passed with it is dropped.
        const CcaTotalsLine grand = totals(2, "2", "Grand", "never", CCA_GRAND_TOTAL_LEVEL);
        EXPECT_EQ(grand.analysisKey[0], '\0');   // no key for the grand total
        EXPECT_EQ(CcaPrintTotals(&grand), 0);
    });
    const std::string expected = testco::file_text(ORDFEED_SOURCE_DIR "/tests/gen/assets/expected/dep_calc_report.txt");
    // The whole page is compared, so blanks and line ends count too.
    EXPECT_EQ(page, expected);
}

TEST_P(CcaReport, AHostileValueFormatPrintsPlainAmounts)
{
    const std::string page = spooled([] {
        CcaTotalsLine line{};
        // Used as a printf format with amounts, this would read numbers as text pointers and write
        // through another. The amounts have to come out with two decimals instead, 1.5 as 1.50.
        CcaTotalsInit(&line, "S", "%s%s%n", 1, 1);
        const double figures[8] = {0, 1.5, 2, 3, 4, 0, 0, 0};
        CcaTotalsSet(&line, "2", "A", "K", figures, 1);
        EXPECT_EQ(CcaPrintTotals(&line), 0);
    });
    EXPECT_NE(page.find("1.50"), std::string::npos) << page;
    EXPECT_NE(page.find("4.00"), std::string::npos) << page;
}

TEST_P(CcaReport, TheSystemLogNamesTheRunsChoices)
{
    // The first argument tells a start entry, 1, from an end entry, 2. A report type of -1 is
    // logged as YTD.
    EXPECT_EQ(CcaSystemLog(1, "Depreciation", -1, "Category", "N", "Y", "Y", "N", "SL5", "SL9"), 0);
    EXPECT_EQ(CcaSystemLog(1, "Second run", 5, "U", "U", "N", "U", "U", "", ""), 0);
    EXPECT_EQ(CcaSystemLog(2, "Depreciation", 0, "", "", "", "", "", "", ""), 0);
    const std::string log = system_log();
    EXPECT_NE(log.find("15/05/01 10:20:30  CA  Depreciation"), std::string::npos) << log;
    EXPECT_NE(log.find("Report type     YTD"), std::string::npos) << log;
    EXPECT_NE(log.find("Print zeroes   Y  Consolidate    N"), std::string::npos) << log;
    EXPECT_NE(log.find("Sort sequence   Category"), std::string::npos) << log;
    EXPECT_NE(log.find("Selection            from  SL5"), std::string::npos) << log;
    EXPECT_NE(log.find("15/05/01 10:20:30  CA  Depreciation          ended"), std::string::npos) << log;
    // A report type other than -1 and 0 and the flags left out ("U"): only the
    // background caption and value follow the title.
    const size_t second = log.find("Second run");
    ASSERT_NE(second, std::string::npos);
    // The slice ends at the first "ended" in the log. That word comes from the third call, so the
    // slice holds the second entry alone.
    const std::string entry = log.substr(second, log.find("ended") - second);
    EXPECT_EQ(entry.find("Report type"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("Print zeroes"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("Sort sequence"), std::string::npos) << entry;
    EXPECT_NE(entry.find("Background      N"), std::string::npos) << entry;
}

TEST_P(CcaReport, TickAndProgressFormsRunHeadless)
{
    // The caller owns this flag: the first show opens the form and sets it, later shows only
    // change the message, and closing sets it back to 0.
    int open = 0;
    CcaTickShow(&open, "Asset 1");
    CcaTickShow(&open, "Asset 2");
    EXPECT_EQ(open, 1);
    CcaTickClose(&open);
    EXPECT_EQ(open, 0);
    CcaCreatingReportShow("Writing");
    CcaCreatingReportClose();
    // The key is queued before the form asks for one, since nobody is there to press it; F9 comes
    // back as 9.
    scr_script_push("F9");
    EXPECT_EQ(CcaProgressConfirm("one", "two", "three", "four", "five", "six"), 9);
    const std::string screen = fatest::screen_log();
    size_t opens = 0;
    // The search resumes one character after the last match and stops when none is left.
    for (size_t at = screen.find("FORM OPEN ca/cca_dep_calc/tick_form"); at != std::string::npos;
         at = screen.find("FORM OPEN ca/cca_dep_calc/tick_form", at + 1))
        ++opens;
    EXPECT_EQ(opens, 1u) << screen;   // shown twice, opened once
    EXPECT_NE(screen.find("FIELD tick_form.mess=Asset 2"), std::string::npos) << screen;
    EXPECT_NE(screen.find("FIELD progress.progress_msg6=six"), std::string::npos) << screen;
    EXPECT_NE(screen.find("LEGEND F1 Stop, F9 Continue"), std::string::npos) << screen;
}

// The tests above are parameterised and do not run until they are instantiated, here once for
// either backend.
ORDFEED_ON_BOTH_BACKENDS(CcaReport);

}  // namespace

// Tax years, dates of two-digit years, marked codes and typed answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "payroll.h"
#include "payroll_company.h"

namespace {

using PayrollChecks = PayrollScreens;

// Tries the functions that check or complete typed payroll values, with no company open, mostly
// from tables of inputs and expected results. Some work in place, so the typed text is copied to a
// buffer and compared again after the call; refusals are also looked for as pop-ups, with the
// screen log cleared before each such case. The answers run opposite ways: the tax year check
// gives 0 for a refusal, while the range and Y/N checks give 1.
TEST_F(PayrollChecks, TaxYearsTypedWholeOrByTheirFirstYear)
{
    struct Case {
        const char *typed;
        int answer;
        const char *kept;
    } cases[] = {
        {"2003/04", -1, "2003/04"}, {"2003", -1, "2003/04"}, {"2003   ", -1, "2003/04"}, {"1999/00", -1, "1999/00"},
        {"1999", -1, "1999/00"},    {"2003/05", 0, "2003/05"}, {"2003-04", 0, "2003-04"}, {"20a3/04", 0, "20a3/04"},
        {"", 0, ""},                {"2003/4x", 0, "2003/4x"},
    };
    for (const Case &c : cases) {
        scr_log_clear();
        // A bare year grows from 4 to 7 characters in place, 1999 to 1999/00, so the buffer must
        // have room beyond the text typed.
        char text[16];
        std::snprintf(text, sizeof text, "%s", c.typed);
        EXPECT_EQ(PyValidateTaxYear(text), c.answer) << c.typed;
        EXPECT_STREQ(text, c.kept) << c.typed;
        EXPECT_EQ(popped("Invalid year"), c.answer == 0) << c.typed;
    }
}

TEST_F(PayrollChecks, TaxYearTextOfTheFirstYear)
{
    EXPECT_STREQ(PyTaxYearText("2003"), "2003/04");
    EXPECT_STREQ(PyTaxYearText("1999/00"), "1999/00");
    EXPECT_STREQ(PyTaxYearText("2099"), "2099/00");
}

TEST_F(PayrollChecks, CenturiesOfTwoDigitYears)
{
    // The two agree on 02 and 99 for reference 2003 but part on 50, plain 1950 and windowed 2050;
    // for 1998 a year of 02 is plain 1902 and windowed 2002.
    struct Case {
        const char *reference, *date, *plain, *windowed;
    } cases[] = {
        {"2003", "15/06/02", "15/06/2002", "15/06/2002"}, {"2003", "15/06/99", "15/06/1999", "15/06/1999"},
        {"2003", "15/06/50", "15/06/1950", "15/06/2050"}, {"2003", "15/06/03", "15/06/2003", "15/06/2003"},
        {"1998", "15/06/02", "15/06/1902", "15/06/2002"}, {"1998", "15/06/99", "15/06/1999", "15/06/1999"},
        {"1999", "15/06/05", "15/06/1905", "15/06/2005"}, {"1999", "15/06/85", "15/06/1985", "15/06/1985"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(PyCenturyDate(c.reference, c.date), c.plain) << c.reference << " " << c.date;
        EXPECT_STREQ(PyCenturyDateWindow(c.reference, c.date), c.windowed) << c.reference << " " << c.date;
    }
    EXPECT_STREQ(PyCenturyDate("2003", "15/06"), "15/06") << "a date without a year is left as it is";
}

TEST_F(PayrollChecks, MarkedElementCodes)
{
    // A leading S is split off as the marker, and the code is cut to ten characters before that:
    // S123456789X loses its X, then its S, leaving nine.
    struct Case {
        const char *code, *element, *marker;
    } cases[] = {{"SBONUS", "BONUS", "S"}, {"BONUS", "BONUS", " "}, {"S123456789X", "123456789", "S"},
                 {"ABCDEFGHIJKL", "ABCDEFGHIJ", " "}, {"", "", " "}};
    for (const Case &c : cases) {
        PystandRec rec;
        std::memset(&rec, 'x', sizeof rec);
        char marker[2] = "?";
        PySplitMarkedCode(c.code, &rec, marker);
        EXPECT_STREQ(rec.element_code, c.element) << c.code;
        EXPECT_STREQ(marker, c.marker) << c.code;
    }
}

TEST_F(PayrollChecks, RangesAndYesNoAnswers)
{
    // Trailing blanks do not count, so "A  " equals "A", and a blank start is accepted.
    struct Range {
        const char *from, *to;
        int refused;
    } ranges[] = {{"B", "A", 1}, {"A", "B", 0}, {"", "A", 0}, {"  ", "A", 0}, {"A  ", "A", 0}, {"AB", "A", 1}};
    for (const Range &r : ranges) {
        scr_log_clear();
        EXPECT_EQ(PyCheckRange(r.from, r.to), r.refused) << r.from << "-" << r.to;
        EXPECT_EQ(popped("The start of the range is after its end"), r.refused == 1);
    }
    // A lone letter is made upper case even when refused, x becoming X; Yes is accepted and stays
    // as typed.
    struct Answer {
        const char *typed, *kept;
        int refused;
    } answers[] = {{"y", "Y", 0}, {"n", "N", 0}, {"Yes", "Yes", 0}, {"x", "X", 1}, {"", "", 1}};
    for (const Answer &a : answers) {
        scr_log_clear();
        char text[8];
        std::snprintf(text, sizeof text, "%s", a.typed);
        EXPECT_EQ(PyCheckYesNo(text), a.refused) << a.typed;
        EXPECT_STREQ(text, a.kept);
        EXPECT_EQ(popped("Answer Y or N"), a.refused == 1);
    }
}

}  // namespace

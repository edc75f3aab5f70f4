// The payroll pick lists headless with scripted keys: payrolls, employees of
// the current payroll or of all, the employee search and the category
// chooser; and the code texts and element descriptions they show.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "payroll_company.h"

namespace {

// Runs the payroll browses from scripted keys against seeded rows and checks the answer, the code
// handed back and the texts drawn. Keys are pushed before the call that will consume them, and
// shown() searches the screen log afterwards, so a loop that checks for an absent text clears the
// log on each round. The browses here answer -1 when a row is chosen and 0 when abandoned with F1.
// Later tests call the text and description functions directly, without keys.
class PayrollPicks : public PayrollCompany {
protected:
    void SetUp() override
    {
        PayrollCompany::SetUp();
        // The base SetUp() returns to here even after a skip or a fatal failure, so the seeding
        // has to be stopped separately.
        if (IsSkipped() || HasFatalFailure()) return;
        pyrows::payroll({"01", "Monthly staff", "0", "M"});
        pyrows::payroll({"02", "Weekly staff", "0", "1"});
        pyrows::payroll({"03", "Odd staff", "0", "W"});
        // Code order within payroll 01 is E1, E3, E5 and name order is Adams (E3), Smith (E1),
        // Young (E5), so the row chosen tells which order was used.
        pyrows::employee("01", "E1", "Smith", "C");
        pyrows::employee("01", "E3", "Adams", "L");
        pyrows::employee("02", "E2", "Jones", "S");
        pyrows::employee("01", "E5", "Young", "0");
    }
    static bool shown(const char *text) { return scr_log_find(text, 0) >= 0; }
};

TEST_P(PayrollPicks, PayrollsWithTheirFrequencies)
{
    char code[3] = "";
    scr_script_push("DOWN,F9");
    ASSERT_EQ(PyPayrollBrowse(code), -1);
    EXPECT_STREQ(code, "02");
    EXPECT_TRUE(shown("Monthly")) << "the frequency column shows the text";
    EXPECT_TRUE(shown("Weekly staff"));
    scr_script_push("F1");
    std::strcpy(code, "xx");
    EXPECT_EQ(PyPayrollBrowse(code), 0);
    EXPECT_STREQ(code, "xx") << "abandoned: the caller's code stays";
}

int not_odd(const char *row) { return std::strncmp(row, "03", 2) != 0; }

TEST_P(PayrollPicks, SeveralPayrollsChosenInOrder)
{
    ASSERT_EQ(PyReadPayroll("02"), -1);
    // Each of the len entries takes 4 bytes: a two-character code, a space and a null, with unused
    // entries left as three spaces and a null. Choosing 01 and 03 with room for four fills 16
    // bytes. The strings are given a length because the nulls inside would otherwise end them
    // early. With 03 filtered out, the second DOWN has no row to go to and 02 is marked.
    struct Case {
        const char *keys;
        int len;
        BrFilterFn select;
        int answer;
        std::string list;
    } cases[] = {
        {"SPACE,DOWN,DOWN,SPACE,F9", 4, nullptr, -1, std::string("01 \0" "03 \0" "   \0" "   \0", 16)},
        {"DOWN,SPACE,F9", 2, nullptr, -1, std::string("02 \0" "   \0", 8)},
        {"DOWN,DOWN,SPACE,F9", 2, not_odd, -1, std::string("02 \0" "   \0", 8)},
        {"SPACE,F1", 2, nullptr, 0, std::string("   \0" "   \0", 8)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        char list[16];
        // Filled with x so that the bytes compared below must have been written by the call.
        std::memset(list, 'x', sizeof list);
        scr_script_push(c.keys);
        EXPECT_EQ(PyPayrollMultiSelect(list, c.len, c.select), c.answer);
        EXPECT_EQ(std::string(list, c.len * 4), c.list);
        EXPECT_EQ(PyWorkArea()->payroll.payroll_code[0], '\0') << "the current payroll is blanked";
    }
}

TEST_P(PayrollPicks, EmployeesOfTheCurrentPayrollByEachOrder)
{
    ASSERT_EQ(PyReadPayroll("01"), -1);
    // Kind 0 goes by employee code and kind 1 by name; kind 5 also starts at Adams, as kind 1
    // does.
    struct Case {
        int kind;
        const char *keys, *chosen;
    } cases[] = {{0, "F9", "E1"}, {0, "DOWN,DOWN,F9", "E5"}, {1, "F9", "E3"}, {1, "DOWN,F9", "E1"}, {5, "F9", "E3"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + " " + c.keys);
        scr_log_clear();
        char code[11] = "";
        scr_script_push(c.keys);
        ASSERT_EQ(PyEmployeeBrowse(code, c.kind), -1);
        EXPECT_STREQ(code, c.chosen);
        EXPECT_FALSE(shown("Jones")) << "another payroll's employee is not offered";
        EXPECT_TRUE(shown("Pay calculated"));
        EXPECT_TRUE(shown("Employees of the payroll | "));
    }
    char code[11] = "";
    scr_script_push("F2,F1");
    EXPECT_EQ(PyEmployeeBrowse(code, 0), 0);
    EXPECT_TRUE(shown("BELL")) << "F2 only rings the bell";
}

TEST_P(PayrollPicks, TheSearchPositionsTheEmployeeBrowse)
{
    ASSERT_EQ(PyReadPayroll("01"), -1);
    // The first F9 accepts the code typed in the search and the second chooses the row. E4 is not
    // on file, so the browse goes on to E5; E9 lies past the last row and ends on E5 as well. F1
    // leaves the search with the browse still at E1, and DOWN then reaches E3.
    struct Case {
        const char *keys, *chosen;
    } cases[] = {{"F5,=E3,F9,F9", "E3"}, {"F5,=E4,F9,F9", "E5"}, {"F5,=E9,F9,F9", "E5"}, {"F5,F1,DOWN,F9", "E3"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keys);
        char code[11] = "";
        scr_script_push(c.keys);
        ASSERT_EQ(PyEmployeeBrowse(code, 0), -1);
        EXPECT_STREQ(code, c.chosen);
    }
    EXPECT_EQ(PyEmployeeSearch(), 0) << "no employee browse open: nothing to position";
}

TEST_P(PayrollPicks, EmployeesOfEveryPayroll)
{
    // E2 is not the first employee, so choosing without moving shows that the browse began at the
    // code passed in.
    char code[11] = "E2";
    scr_script_push("F9");
    ASSERT_EQ(PyEmployeeBrowseAll(code), -1);
    EXPECT_STREQ(code, "E2");
    EXPECT_TRUE(shown("Suspended"));
    EXPECT_TRUE(shown("Employees of every payroll | Employee"));
}

TEST_P(PayrollPicks, PensionSchemesFromTheCodeTyped)
{
    pyrows::pension("GPP", "12345", "Mutual Life");
    pyrows::pension("SIPP", "777", "Own Pensions");
    pyrows::pension("STAKE", "9", "Stakeholder Ltd");
    // From the first scheme, GPP, one DOWN would choose SIPP; STAKE is reached because the browse
    // begins at SIPP.
    char code[11] = "SIPP";
    scr_script_push("DOWN,F9");
    ASSERT_EQ(PyPensionBrowse(code), -1);
    EXPECT_STREQ(code, "STAKE") << "the browse starts at the code typed";
    EXPECT_TRUE(shown("Own Pensions"));
    EXPECT_TRUE(shown("Pension schemes | Scheme"));
    scr_script_push("F1");
    EXPECT_EQ(PyPensionBrowse(code), 0);
    EXPECT_STREQ(code, "STAKE") << "abandoned: the caller's code stays";
}

TEST_P(PayrollPicks, DepartmentsOrPayPointsByKind)
{
    pyrows::department("D1", "Accounts", "Mrs Green");
    pyrows::department("D2", "Dispatch", "Mr Brown");
    pyrows::pay_point("P1", "Head office", "HO-REF");
    pyrows::pay_point("P2", "Depot", "DEP-REF");
    const struct {
        int kind;
        const char *keys, *chosen, *seen, *unseen;
    } cases[] = {{6, "DOWN,F9", "D2", "Mrs Green", "HO-REF"},
                 {1, "F9", "P1", "HO-REF", "Mrs Green"},
                 {0, "DOWN,F9", "P2", "Pay points | Pay point", "Departments"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        scr_log_clear();
        char code[11] = "";
        scr_script_push(c.keys);
        ASSERT_EQ(PyDeptOrPayPointBrowse(c.kind, code), -1);
        EXPECT_STREQ(code, c.chosen);
        EXPECT_TRUE(shown(c.seen));
        EXPECT_FALSE(shown(c.unseen));
    }
}

TEST_P(PayrollPicks, CumulativeRowsOfAnEmployee)
{
    pyrows::cumulative("01E1        ", "GROSS");
    pyrows::cumulative("01E10       ", "GROSS");
    // The key is two characters of payroll and ten of employee, padded with blanks. "01E1" is
    // found without its padding, and text after the twelfth character does not spoil the match; an
    // empty key or another payroll answers 0.
    const struct {
        const char *key;
        int answer;
    } cases[] = {{"01E1        ", -1}, {"01E10       ", -1}, {"01E1", -1}, {"01E2        ", 0},
                 {"02E1        ", 0},  {"", 0},              {"01E1        GROSS", -1}};
    for (const auto &c : cases) EXPECT_EQ(PyCumulExists(c.key), c.answer) << "'" << c.key << "'";
}

TEST_P(PayrollPicks, CategoriesOnePageOrTwo)
{
    std::vector<std::string> nine;
    for (int i = 1; i <= 9; ++i) nine.push_back("Cat" + std::to_string(i));
    pyrows::global(2, nine);
    ASSERT_EQ(PyOpenGlobal(), -1);
    char name[22] = "";
    scr_script_push("DOWN,DOWN,F9");
    ASSERT_EQ(PyCategorySelect(name), -1);
    EXPECT_STREQ(name, "Cat3");
    EXPECT_FALSE(shown("F6 Other page")) << "nine categories offer only F9 and F1";
    scr_script_push("F1");
    EXPECT_EQ(PyCategorySelect(name), 0);

    std::vector<std::string> twelve = nine;
    for (int i = 10; i <= 12; ++i) twelve.push_back("Cat" + std::to_string(i));
    pyrows::global(2, twelve);
    ASSERT_EQ(PyOpenGlobal(), -1);
    scr_log_clear();
    // One DOWN on the second page reaches Cat12, so that page begins at Cat11 and the first holds
    // ten.
    scr_script_push("F6,DOWN,F9");
    ASSERT_EQ(PyCategorySelect(name), -1);
    EXPECT_STREQ(name, "Cat12");
    EXPECT_TRUE(shown("F6 Other page"));
    scr_script_push("F6,F6,F9");
    ASSERT_EQ(PyCategorySelect(name), -1);
    EXPECT_STREQ(name, "Cat1") << "F6 twice is the first page again";
}

TEST_P(PayrollPicks, TextsOfCodes)
{
    EXPECT_STREQ(PyFrequencyName('4'), "Four-weekly");
    EXPECT_STREQ(PyFrequencyName('W'), "");
    EXPECT_STREQ(PyPayStatusText('H'), "On holiday");
    EXPECT_STREQ(PyPayStatusText('Z'), "");
    EXPECT_STREQ(PyElementTypeText(10), "Attachment");
    EXPECT_STREQ(PyElementTypeText(11), "");
    EXPECT_STREQ(PyCalcTypeText('O'), "Overtime hours x rate");
    EXPECT_STREQ(PyCategoryText(3), "Employer's cost");
    EXPECT_STREQ(PyCategoryLetterText('I'), "Income");
    char column[31] = "unchanged";
    PypayrolRec p{};
    p.frequency[0] = 'W';
    PyFrequencyText(column, reinterpret_cast<const char *>(&p));
    EXPECT_STREQ(column, "unchanged") << "an unknown frequency leaves the column";
    p.frequency[0] = 'Q';
    PyFrequencyText(column, reinterpret_cast<const char *>(&p));
    EXPECT_STREQ(column, "Quarterly");
}

// Element rows as a browse hands them over: the category letter at byte 132,
// the calculation type at byte 134.
TEST_P(PayrollPicks, ElementCategoryAndCalculationColumns)
{
    char row[200];
    std::memset(row, ' ', sizeof row);
    const struct {
        char category, calc;
        const char *category_text, *calc_text;
    } cases[] = {{'I', 'F', "Income", "Fixed amount"}, {'E', 'O', "Employer's cost", "Overtime hours x rate"},
                 {'X', 'Z', "", ""}};
    for (const auto &c : cases) {
        row[132] = c.category;
        row[134] = c.calc;
        // Filled beforehand to show that an unknown letter empties these columns, unlike
        // PyFrequencyText(), which leaves its column as it was.
        char category[31] = "x", calc[31] = "x";
        PyCategoryColumn(category, row);
        PyCalcTypeColumn(calc, row);
        EXPECT_STREQ(category, c.category_text) << c.category;
        EXPECT_STREQ(calc, c.calc_text) << c.calc;
    }
}

TEST_P(PayrollPicks, ElementDescriptions)
{
    pyrows::global(2, {"Overtime", "Bonus"});
    ASSERT_EQ(PyOpenGlobal(), -1);
    PyElement e{"A", 100, 37.5, 1.5};
    // The letter picks which of the element's numbers are printed: F shows 100.00, P 37.500 as a
    // percentage, O 100.00 hours with 1.500. For T the number is a category counted from 0, so 1
    // is Bonus, while 7 has no name and the text ends after "of".
    struct Case {
        char letter;
        int category;
        const char *text;
    } cases[] = {{'F', 0, "A fixed 100.00"},         {'X', 0, ""},
                 {'H', 0, "A 100.00 hours at 37.500"}, {'T', 1, "A total of Bonus"},
                 {'T', 7, "A total of "},             {'P', 0, "A 37.500% of Basic"},
                 {'O', 0, "A 100.00 hrs x 1.500 Basic"}, {'U', 0, "A 100.0 units at 37.500"},
                 {'L', 0, "A list total"}};
    for (const Case &c : cases)
        EXPECT_STREQ(PyCalcDescription(c.letter, &e, "Basic", c.category), c.text) << c.letter;
    EXPECT_EQ(std::strlen(PyCalcDescription('B', &e, "a text far longer than thirty characters", 0)), 30u);
}

TEST_P(PayrollPicks, SpoolControlReminder)
{
    // The reminder comes when the character is among those of the key's value: B is in ABC and Z
    // is not; a blank value brings no reminder.
    struct Case {
        const char *value;
        char c;
        bool reminded;
    } cases[] = {{"", 'A', false}, {"   ", 'A', false}, {"ABC", 'B', true}, {"ABC", 'Z', false}};
    for (const Case &c : cases) {
        testco::set_key("PYSPOOLCON", c.value);
        ResetRunState();
        scr_log_clear();
        PySpoolControl(c.c);
        EXPECT_EQ(shown("Return the payroll reports"), c.reminded) << "'" << c.value << "' " << c.c;
    }
}

// A TEST_P case does not run until its suite is instantiated, so this line is needed for the tests
// above.
ORDFEED_ON_BOTH_BACKENDS(PayrollPicks);

}  // namespace

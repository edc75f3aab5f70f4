// The payroll change log: entries numbered within their day, the two date
// forms, the line builders, and two processes logging at once.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "acting_user.h"
#include "child_process.h"
#include "fieldtext.h"
#include "korel.h"
#include "payroll_company.h"
#include "row_holder.h"
#include "table_rows.h"
#include "lock_sleeps.h"

namespace {

// Each case drives the log through PyLogOpen, PyLogStart, the line builders and PyLogClose, then
// reads the stored rows back and compares texts and keys. The fixture fixes the day at 10/02/26
// and the user at PAYCLERK, so dates and users in the rows are predictable. Rows come back in key
// order, not in the order written, so an entry's place in the vector depends on its codes first.
// The calls answer -1 for success and 0 for refusal. Later cases let a second process compete for
// the numbering or hold the row it depends on.
class PayrollLogTest : public PayrollCompany {
protected:
    void SetUp() override
    {
        PayrollCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("ORDFEED_DATE", "10/02/26", 1);
        testco::act_as("PAYCLERK");
    }
    void TearDown() override
    {
        unsetenv("ORDFEED_USER");
        PayrollCompany::TearDown();
    }

    // Every row of the log in key order.
    static std::vector<PylogRec> rows()
    {
        return testco::stored_rows<PylogRec>(TABLE_PYLOG);
    }
    static std::vector<std::string> texts()
    {
        std::vector<std::string> all;
        for (const PylogRec &r : rows()) all.push_back(fieldtext::trimmed(r.log_text));
        return all;
    }
    // Takes six characters by count, so the result does not depend on a terminator after the
    // number.
    static std::string sequence_of(const PylogRec &r) { return std::string(r.log_sequence, 6); }
    static std::string day_text()
    {
        char out[16];
        // The day number is padded with zeros to six digits, the width of the date within the key.
        std::snprintf(out, sizeof out, "%06d", datchk("10/02/26"));
        return out;
    }
};

TEST_P(PayrollLogTest, EntriesOfADayAreNumberedFromZero)
{
    ASSERT_EQ(PyLogOpen(), -1);
    ASSERT_EQ(PyLogStart("PY", "EM", "Smith", "Employee added"), -1);
    ASSERT_EQ(PyLogWrite("second line"), -1);
    ASSERT_EQ(PyLogStart("PY", "EM", "Jones", "Employee added"), -1);
    PyLogClose();
    const std::vector<PylogRec> all = rows();
    ASSERT_EQ(all.size(), 3u);
    // Jones was logged second but sorts before Smith, so it is row 0. The codes fill 28
    // characters: PY, EM and the name padded with blanks to 24.
    EXPECT_EQ(std::string(all[0].log_codes, 28), "PYEMJones                   ");
    // The count runs across names: Jones takes 000001 although it is the first entry under its own
    // codes, because Smith already took 000000 that day.
    EXPECT_EQ(sequence_of(all[0]), "000001");
    EXPECT_EQ(sequence_of(all[1]), "000000");
    EXPECT_EQ(sequence_of(all[2]), "000000") << "every row of an entry carries its key";
    EXPECT_EQ(std::string(all[1].log_date, 6), day_text()) << "a new log uses day numbers";
    EXPECT_STREQ(all[1].log_user, "PAYCLERK");
    EXPECT_EQ(std::string(all[1].log_time).size(), 8u);
}

TEST_P(PayrollLogTest, ALogWhoseFirstRowIsDatedYearFirstKeepsThatForm)
{
    // PYAAOld is first in key order, and its date 991231 decides the form for the whole log.
    // PYEMOld is dated today in that form, 260210, and holds the number the next entry must
    // follow.
    testco::seed_rows("[pylog.m]\nlog_codes,log_date,log_sequence,log_time,log_user,log_text\n"
                      "PYAAOld,991231,000004,10:00:00,OLD,old entry\n"
                      "PYEMOld,260210,000007,10:00:00,OLD,today's\n");
    ASSERT_EQ(PyLogOpen(), -1);
    EXPECT_EQ(PyWorkArea()->log.day_numbers, 0);
    ASSERT_EQ(PyLogStart("PY", "EM", "New", "x"), -1);
    PyLogClose();
    std::vector<std::string> made;
    // Date and sequence lie side by side in the row, so twelve characters from log_date give both:
    // 260210, then 7 + 1 as 000008. The 000004 of the older day plays no part.
    for (const PylogRec &r : rows())
        if (std::string(r.log_codes, 7) == "PYEMNew") made.push_back(std::string(r.log_date, 12));
    EXPECT_EQ(made, std::vector<std::string>{"260210000008"}) << "year first, after the day's last";
}

TEST_P(PayrollLogTest, ChangesOfTextsAndDates)
{
    ASSERT_EQ(PyLogOpen(), -1);
    ASSERT_EQ(PyLogStart("PY", "EM", "Smith", "Changed"), -1);
    // Differs in trailing blanks alone, so no line is written.
    PyLogText("surname", "Smith  ", "Smith", 0, 0);
    PyLogText("surname", "Smith", "Smyth", 0, 0);
    // A last argument of 1 splits the change over two lines, one for the old text and one for the
    // new.
    PyLogText("surname", "Smith", "Smyth", 0, 1);
    // A 1 in the fourth argument marks a new value, logged as label and value without "changed".
    PyLogText("surname", "", "Brown", 1, 0);
    // The old date 0 prints as nothing, which leaves two blanks between "from" and "to".
    PyLogDate("surname", 0, datchk("01/03/26"), 0);
    PyLogClose();
    const std::vector<std::string> t = texts();
    const std::vector<std::string> expected = {"Changed",
                                               "Surname changed from Smith to Smyth",
                                               "Surname changed from Smith",
                                               "Surname changed to Smyth",
                                               "Surname: Brown",
                                               "Surname changed from  to 01/03/26"};
    EXPECT_EQ(t, expected);
}

TEST_P(PayrollLogTest, TablesOfValuesNewAndChanged)
{
    ASSERT_EQ(PyLogOpen(), -1);
    ASSERT_EQ(PyLogStart("PY", "EL", "Codes", "Tables"), -1);
    // Each code takes four bytes, three characters and a terminator, while the width passed is 3.
    // The empty and the blank element are skipped and the listing goes on to EEE.
    const char codes[5][4] = {"AAA", "", "CCC", "   ", "EEE"};
    PyLogTextArrayNew("Codes", &codes[0][0], 5, 3);
    // Unlike the blank codes, a zero amount ends the list: 1.5 and 2.25 are logged, the 9 behind
    // the zero is not.
    const double amounts[4] = {1.5, 2.25, 0, 9};
    PyLogAmountArrayNew("Rates", amounts, 2, 4);
    // One differing pair logs the table from its start, so the unchanged 1.0 is shown beside 2.0
    // to 3.0. The closing pair of zeros gives no line.
    const double before[3] = {1, 2, 0}, after[3] = {1, 3, 0};
    PyLogAmountArrayChange("Rates", before, after, 1, 3);
    // Identical tables log nothing, nor does the single amount below that moves by 1e-9.
    PyLogAmountArrayChange("Rates", before, before, 1, 3);
    PyLogAmountChange("Rate", 1.0, 1.0 + 1e-9, 2);
    PyLogAmountChange("Rate", 1.0, 2.5, 2);
    PyLogClose();
    const std::vector<std::string> t = texts();
    const std::vector<std::string> expected = {
        "Tables",
        "Codes: AAA",
        "     : CCC",
        "     : EEE",
        "Rates:         1.50",
        "     :         2.25",
        "Rates changed from          1.0 to          1.0",
        "                            2.0             3.0",
        "Rate changed from         1.00 to         2.50",
    };
    EXPECT_EQ(t, expected);
}

TEST_P(PayrollLogTest, RangesAndGroups)
{
    ASSERT_EQ(PyLogOpen(), -1);
    ASSERT_EQ(PyLogStart("PY", "RP", "Report", "Run"), -1);
    // Ten high characters as the upper end mean an open range, so with an empty lower end this
    // reads "all", just as two empty ends do.
    PyLogRange("employee", "", std::string(HighChar(20)).substr(0, 10).c_str());
    PyLogRange("employee", "", "");
    PyLogRange("employee", "A", "B");
    PyLogGroup("payroll", "");
    PyLogGroup("payroll", "01");
    PyLogClose();
    const std::vector<std::string> expected = {"Run", "Employee: all", "Employee: all", "Employee from A to B",
                                               "Payroll: all groups", "Payroll group 01"};
    EXPECT_EQ(texts(), expected);
}

TEST_P(PayrollLogTest, ALongLineIsCutOnACharacterBoundary)
{
    ASSERT_EQ(PyLogOpen(), -1);
    std::string text(105, 'x');
    // The text is now 109 bytes. The first of these characters fills bytes 106 and 107, so a cut
    // after byte 106 would store half of it.
    text += "\xc3\xa9\xc3\xa9";   // two two-byte characters past the 105th byte
    ASSERT_EQ(PyLogStart("PY", "EM", "Long", text.c_str()), -1);
    PyLogClose();
    const std::vector<PylogRec> all = rows();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(std::string(all[0].log_text), std::string(105, 'x'));
}

TEST_P(PayrollLogTest, TwoProcessesNeverTakeOneNumberTwice)
{
    constexpr int kEach = 25;
    // Files and connection are closed before the children start, so that neither works through a
    // handle inherited from this process.
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> children;
    for (int p = 0; p < 2; ++p) {
        children.push_back(testco::spawn_line_writer([p](int fd) {
            PyResetWorkArea();
            if (!PyLogOpen()) return 2;
            for (int i = 0; i < kEach; ++i) {
                // The two processes log under different codes, so their keys would differ even
                // with equal numbers. A clash shows up only by comparing the numbers themselves.
                if (!PyLogStart("PY", p ? "B " : "A ", "Race", "entry")) return 3;
                const std::string key = PyWorkArea()->log.key;
                // Drops the 28 characters of codes and sends the date and sequence to the parent.
                if (!testco::write_text(fd, key.substr(28) + "\n")) return 4;
            }
            PyLogClose();
            return 0;
        }));
        ASSERT_GT(children.back().pid, 0);
    }
    const std::vector<std::string> numbers = testco::drain_all(children);
    const std::set<std::string> seen(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers.size(), 2u * kEach);
    EXPECT_EQ(seen.size(), numbers.size()) << "a number was taken twice";
    EXPECT_EQ(rows().size(), 2u * kEach);
}

TEST_P(PayrollLogTest, UnattendedNumberingGivesUpWhileAnotherProgramHoldsIt)
{
    testco::RowHolder holder;
    char key[FILE_KEY_LEN + 1];
    PyglobalRecKey1(key, "PAYROLL");
    // Numbering an entry needs this global settings row, so holding it from elsewhere blocks
    // PyLogStart, while PyLogOpen still succeeds.
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_PYGLOBAL), key, PYGLOBAL_M_RECLEN));
    ASSERT_EQ(PyLogOpen(), -1);
    unsetenv("SLEEP");
    {
        testco::LockSleeps sleeps;
        FileLockSetWaitLimit(2);
        EXPECT_EQ(PyLogStart("PY", "EM", "Held", "x"), 0);
        EXPECT_GE(sleeps.seconds(), 2);
        EXPECT_LE(sleeps.seconds(), 3);
    }
    PyLogClose();
    holder.release();
    EXPECT_TRUE(rows().empty()) << "no entry without its number";
    // Inside a transaction that already writes it is not waited for at all.
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_PYGLOBAL), key, PYGLOBAL_M_RECLEN));
    ASSERT_EQ(PyLogOpen(), -1);
    {
        testco::LockSleeps sleeps;
        ASSERT_GE(dbi_beginx(), 0);
        PypayrolRec other{};
        fieldtext::copy(other.payroll_code, "05");
        // The write makes the open transaction one that already holds changes; PyLogStart must
        // then refuse with no sleep at all instead of using the two-second limit.
        testco::put_row(testco::table_path(TABLE_PYPAYROL), &other, sizeof other, "05");
        EXPECT_EQ(PyLogStart("PY", "EM", "Held", "x"), 0);
        EXPECT_EQ(sleeps.seconds(), 0);
    }
    // Takes payroll 05 back out along with the transaction.
    dbi_abortx();
    PyLogClose();
    holder.release();
}

TEST_P(PayrollLogTest, NoEntryWithoutTheGlobalSettings)
{
    testco::erase_row(testco::table_path(TABLE_PYGLOBAL), "PAYROLL");
    ASSERT_EQ(PyLogOpen(), -1);
    EXPECT_EQ(PyLogStart("PY", "EM", "Smith", "x"), 0);
    EXPECT_TRUE(popped("The payroll global settings are not on file"));
    PyLogClose();
    EXPECT_TRUE(rows().empty());
}

// GoogleTest runs TEST_P cases only once the suite is instantiated, which happens here for both
// backends.
ORDFEED_ON_BOTH_BACKENDS(PayrollLogTest);

}  // namespace

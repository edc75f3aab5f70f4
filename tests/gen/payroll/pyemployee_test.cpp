// Employee period records held for update, the employee's lock renewed with
// the transaction, standard elements and dates within a tax year, on both
// backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fieldtext.h"
#include "korel.h"
#include "payroll_company.h"
#include "row_holder.h"

namespace {

// Locks and creates period rows, relocks the employee row, and looks up standard elements and tax
// year dates, against one seeded payroll and employee. SetUp() opens both tables for update; the
// period key is built from the employee key plus a period code. PyLockPeriodRecord() can make a
// missing row, and when it is given the employee table it also renews the caller's transaction and
// employee lock. Transaction depth is read with dbi_in_transaction() to check that the nesting
// comes out as it went in.
class EmployeePeriods : public PayrollCompany {
protected:
    int periods_ = -1, employees_ = -1;

    void SetUp() override
    {
        PayrollCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pyrows::payroll({"01", "Monthly", "0", "M", "12", "01"});
        pyrows::employee("01", "E1", "Smith");
        periods_ = dbi_open(testco::table_path(TABLE_PYPERIOD).c_str(), DBI_MODE_UPDATE, 0, 1);
        employees_ = dbi_open(testco::table_path(TABLE_PYPERSON).c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(periods_, 0);
        ASSERT_GE(employees_, 0);
    }
    // The key is copied into the string returned, so it outlives the local buffer.
    std::string employee_key() const
    {
        char key[FILE_KEY_LEN + 1];
        return PypersonRecKey1(key, "01", "E1");
    }
    static bool period_exists(const char *code)
    {
        char key[FILE_KEY_LEN + 1];
        char employee[FILE_KEY_LEN + 1];
        PypersonRecKey1(employee, "01", "E1");
        return testco::row_exists(testco::table_path(TABLE_PYPERIOD), PyperiodRecKey1(key, employee, code));
    }
};

TEST_P(EmployeePeriods, AMissingPeriodRecordIsMadeBlankAndHeld)
{
    // The fifth argument says whether to make a missing row. With 0 the answer is still -1, so -1
    // alone does not prove that a row exists; period_exists() has to be asked.
    EXPECT_EQ(PyLockPeriodRecord(periods_, employee_key().c_str(), "03", "P", 0, -1), -1)
        << "not found and not to be made";
    EXPECT_FALSE(period_exists("03"));
    EXPECT_EQ(PyLockPeriodRecord(periods_, employee_key().c_str(), "03", "P", -1, -1), -1);
    EXPECT_TRUE(period_exists("03"));
    EXPECT_EQ(PyLockPeriodRecord(periods_, employee_key().c_str(), "03", "P", -1, -1), -1)
        << "made once, then found";
    dbi_unlock(periods_, 0);
}

TEST_P(EmployeePeriods, ARecordAnotherProgramHoldsIsRefusedByItsKind)
{
    // Both rows are made first and unlocked again, so that the holder has something to lock and
    // the refusals below come from it.
    ASSERT_EQ(PyLockPeriodRecord(periods_, employee_key().c_str(), "SS", "S", -1, -1), -1);
    dbi_unlock(periods_, 0);
    ASSERT_EQ(PyLockPeriodRecord(periods_, employee_key().c_str(), "04", "F", -1, -1), -1);
    dbi_unlock(periods_, 0);
    // The kind selects the wording: S speaks of standard elements, F and P of the period record,
    // and X is refused with 0 but without a message.
    struct Case {
        const char *code, *kind, *message;
    } cases[] = {{"SS", "S", "standard elements are in use"}, {"04", "F", "period record is in use"},
                 {"04", "P", "period record is in use"}, {"04", "X", nullptr}};
    for (const Case &c : cases) {
        testco::RowHolder holder;
        char key[FILE_KEY_LEN + 1];
        ASSERT_TRUE(holder.keeping_slots().hold(testco::table_path(TABLE_PYPERIOD),
                                                PyperiodRecKey1(key, employee_key().c_str(), c.code), PYPERIOD_M_RECLEN));
        periods_ = dbi_open(testco::table_path(TABLE_PYPERIOD).c_str(), DBI_MODE_UPDATE, 0, 1);
        scr_log_clear();
        EXPECT_EQ(PyLockPeriodRecord(periods_, employee_key().c_str(), c.code, c.kind, -1, -1), 0) << c.kind;
        if (c.message) EXPECT_TRUE(popped(c.message)) << c.kind;
        else EXPECT_EQ(scr_log_find("POPUP", 0), -1) << "no pop-up for kind " << c.kind;
        holder.release();
    }
}

TEST_P(EmployeePeriods, MakingARecordRenewsTheOutermostTransactionAndTheEmployeeLock)
{
    // This is the outermost level, so the renewal really commits: the depth is 1 before and after,
    // but the transaction rolled back below is a new one.
    ASSERT_GE(dbi_beginx(), 0);
    EXPECT_EQ(PyLockPeriodRecord(periods_, employee_key().c_str(), "05", "P", -1, employees_), -1);
    EXPECT_EQ(dbi_in_transaction(), 1) << "a transaction is open again for the caller";
    // The new record was committed with the caller's transaction: it stays
    // when the caller's renewed transaction is rolled back.
    dbi_abortx();
    EXPECT_TRUE(period_exists("05"));
}

TEST_P(EmployeePeriods, RenewalInsideAnOuterTransactionKeepsItWhole)
{
    ASSERT_GE(dbi_beginx(), 0);   // the caller's caller
    ASSERT_GE(dbi_beginx(), 0);   // the caller
    // At depth 2 a commit of the inner level makes nothing permanent, so the outer rollback still
    // removes the new row.
    EXPECT_EQ(PyLockPeriodRecord(periods_, employee_key().c_str(), "06", "P", -1, employees_), -1);
    EXPECT_EQ(dbi_in_transaction(), 2) << "nesting unchanged";
    dbi_commitx();
    EXPECT_EQ(dbi_in_transaction(), 1);
    dbi_abortx();
    EXPECT_FALSE(period_exists("06")) << "nothing was committed below the outermost level";
}

TEST_P(EmployeePeriods, RenewalWithoutATransactionBeginsNone)
{
    EXPECT_EQ(PyRelockEmployee(employees_, employee_key().c_str(), 0), -1);
    EXPECT_EQ(dbi_in_transaction(), 0);
    dbi_unlock(employees_, 0);
    EXPECT_EQ(PyRelockEmployee(-1, employee_key().c_str(), 0), -1);
    // 01E9 is not on file, yet the answer is -1: with the last argument 1 a missing employee is no
    // failure.
    EXPECT_EQ(PyRelockEmployee(employees_, "01E9", 1), -1) << "skipped";
    EXPECT_EQ(dbi_in_transaction(), 0);
}

TEST_P(EmployeePeriods, RelockingFailsForAMissingOrHeldEmployee)
{
    char key[FILE_KEY_LEN + 1];
    EXPECT_EQ(PyRelockEmployee(employees_, PypersonRecKey1(key, "01", "E9"), 0), 0);
    EXPECT_TRUE(popped("Employee 01E9"));
    EXPECT_TRUE(popped("is not on file"));
    testco::RowHolder holder;
    ASSERT_TRUE(holder.keeping_slots().hold(testco::table_path(TABLE_PYPERSON), employee_key(), PYPERSON_M_RECLEN));
    employees_ = dbi_open(testco::table_path(TABLE_PYPERSON).c_str(), DBI_MODE_UPDATE, 0, 1);
    // Cleared so that the pop-up found next comes from the held row and not from the missing
    // employee above.
    scr_log_clear();
    EXPECT_EQ(PyRelockEmployee(employees_, employee_key().c_str(), 0), 0);
    EXPECT_TRUE(popped("is in use"));
    holder.release();
}

TEST_P(EmployeePeriods, StandardElementsOnFile)
{
    testco::seed_rows("[pystand.m]\npayroll_code,employee_code,key_gap,element_code\n01,E1,,BONUS\n");
    EXPECT_EQ(PyStandardExists("BONUS", "01", "E1"), 1);
    EXPECT_EQ(PyStandardExists("SALARY", "01", "E1"), 0);
    EXPECT_EQ(PyStandardExists("BONUS", "01", "E2"), 0);
    EXPECT_EQ(PyStandardExists("", "01", "E1"), 0);
    EXPECT_EQ(PyStandardExists("   ", "01", "E1"), 0);
}

TEST_P(EmployeePeriods, DatesWithinATaxYear)
{
    ASSERT_EQ(PyReadPayroll("01"), -1);
    // The year named by 2003 runs from 06/04/03 to 05/04/04, both included. For 1999 the date
    // 01/01/00 is taken as 2000 and falls inside; an empty date and month 13 are outside.
    struct Case {
        const char *year, *date;
        int inside;
    } cases[] = {{"2003", "06/04/03", 1}, {"2003", "05/04/04", 1}, {"2003", "05/04/03", 0}, {"2003", "06/04/04", 0},
                 {"2003", "", 0},         {"1999", "01/01/00", 1}, {"1999", "06/04/00", 0}, {"2003", "31/13/03", 0}};
    for (const Case &c : cases) EXPECT_EQ(PyDateInTaxYear(c.year, c.date), c.inside) << c.year << " " << c.date;
    // The payroll's calendar widens the year: its first period starts on
    // 01/04/03, its last (period 12) ends on 10/04/04.
    const std::string seed = "[pycaldr.m]\npayroll_code,tax_year,period,start_day,end_day\n01,2003,01," +
                             std::to_string(datchk("01/04/03")) + "," + std::to_string(datchk("30/04/03")) +
                             "\n01,2003,12," + std::to_string(datchk("01/03/04")) + "," +
                             std::to_string(datchk("10/04/04")) + "\n";
    testco::seed_rows(seed);
    // With the calendar on file, 02/04/03 is inside although it lies before 6 April; 31/03/03 is a
    // day before the first period and stays outside.
    EXPECT_EQ(PyDateInTaxYear("2003", "02/04/03"), 1);
    EXPECT_EQ(PyDateInTaxYear("2003", "10/04/04"), 1);
    EXPECT_EQ(PyDateInTaxYear("2003", "11/04/04"), 0);
    EXPECT_EQ(PyDateInTaxYear("2003", "31/03/03"), 0);
}

ORDFEED_ON_BOTH_BACKENDS(EmployeePeriods);

}  // namespace

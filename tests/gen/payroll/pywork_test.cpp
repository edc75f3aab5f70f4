// The payroll work area, the global settings and the use counting of
// payrolls, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fieldtext.h"
#include "payroll_company.h"
#include "row_holder.h"
#include "lock_sleeps.h"

namespace {

using pyrows::use_count;

// Cases seed payroll rows with a use counter, call the use, release and lock functions, and read
// the counter back from the table. A counter of 0 means free, lower positive values count the
// programs sharing the payroll, and 999 marks it as taken alone. Release and field changes act on
// the payroll that PyReadPayroll last put in the shared work area, so that read has to come first.
// Most calls answer -1 for success and 0 for refusal, with a pop-up giving the reason.
class PayrollUse : public PayrollCompany {
protected:
    void payrolls(std::initializer_list<pyrows::Payroll> list)
    {
        // Seeding a code that is already there replaces its row, which lets a case reset a counter
        // between steps.
        for (const pyrows::Payroll &p : list) pyrows::payroll(p);
    }
};

TEST_P(PayrollUse, TheGlobalSettingsGiveTheNumberFormats)
{
    ASSERT_EQ(PyOpenGlobal(), -1);
    const PayrollWorkArea *w = PyWorkArea();
    EXPECT_STREQ(w->format[0], "%.2f");
    EXPECT_STREQ(w->format[1], "%.3f");
    EXPECT_STREQ(w->format[2], "%.1f");
    EXPECT_STREQ(w->format[3], "%.2f");
    EXPECT_EQ(w->payroll.payroll_code[0], '\0') << "no payroll is current";
    testco::erase_row(testco::table_path(TABLE_PYGLOBAL), "PAYROLL");
    // Opening again reads the row afresh, so the erased settings are noticed although the first
    // opening succeeded.
    EXPECT_EQ(PyOpenGlobal(), 0);
    EXPECT_TRUE(popped("The payroll global settings are not on file"));
}

TEST_P(PayrollUse, SharedUseCountsUpToExclusiveThenRefuses)
{
    // One more sharer takes 998 to 999, the same value exclusive use sets, so the next request is
    // refused as if one program held the payroll alone.
    payrolls({{"01", "Weekly staff", "998"}});
    ASSERT_EQ(PyUsePayroll("01", 0), -1);
    EXPECT_EQ(use_count("01"), 999);
    EXPECT_EQ(PyUsePayroll("01", 0), 0);
    EXPECT_TRUE(popped("Payroll 01 is in use by another program alone"));
    EXPECT_EQ(use_count("01"), 999);
}

TEST_P(PayrollUse, ExclusiveUseNeedsAFreePayroll)
{
    payrolls({{"01", "Free"}, {"02", "Used", "1"}});
    // The second argument chooses the use: -1 asks for the payroll alone, 0 for a share. A single
    // sharer is enough to refuse the former.
    EXPECT_EQ(PyUsePayroll("02", -1), 0);
    EXPECT_TRUE(popped("Payroll 02 is in use by other programs"));
    EXPECT_EQ(use_count("02"), 1);
    ASSERT_EQ(PyUsePayroll("01", -1), -1);
    EXPECT_EQ(use_count("01"), 999);
    EXPECT_EQ(PyUsePayroll("09", 0), 0);
    EXPECT_TRUE(popped("Payroll 09 is not on file"));
}

TEST_P(PayrollUse, APayrollHeldByAnotherProgramIsRefusedAtOnce)
{
    payrolls({{"01"}});
    testco::RowHolder holder;
    char key[FILE_KEY_LEN + 1];
    PypayrolRecKey1(key, "01");
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_PYPAYROL), key, PYPAYROL_M_RECLEN));
    // The counter is still 0 here; it is the held row that refuses the request, with the same
    // message a counter of 999 gives.
    EXPECT_EQ(PyUsePayroll("01", 0), 0);
    EXPECT_TRUE(popped("Payroll 01 is in use by another program alone"));
    holder.release();
    EXPECT_EQ(use_count("01"), 0);
}

TEST_P(PayrollUse, ReleaseLowersTheCounterAndNeverBelowZero)
{
    struct Case {
        // Exclusive use is given up whole, 999 to 0, while a share takes off one, 3 to 2. A
        // counter at or below zero ends at 0, -4 included.
        const char *before;
        int after;
    } cases[] = {{"999", 0}, {"0", 0}, {"3", 2}, {"1", 0}, {"-4", 0}};
    for (const Case &c : cases) {
        payrolls({{"01", "Payroll", c.before}});
        ASSERT_EQ(PyReadPayroll("01"), -1);
        EXPECT_EQ(PyReleasePayroll(), -1) << c.before;
        EXPECT_EQ(use_count("01"), c.after) << c.before;
    }
    // Turns the current code 01 into 71, which is not on file. Release goes by the code in the
    // work area, so it finds no row to lower.
    PyWorkArea()->payroll.payroll_code[0] = '7';
    EXPECT_EQ(PyReleasePayroll(), 0);
    EXPECT_TRUE(popped("its use cannot be ended"));
}

TEST_P(PayrollUse, UnattendedReleaseOfAHeldPayrollGivesUpAfterTheLimit)
{
    payrolls({{"01", "Payroll", "3"}});
    ASSERT_EQ(PyReadPayroll("01"), -1);
    testco::RowHolder holder;
    char key[FILE_KEY_LEN + 1];
    PypayrolRecKey1(key, "01");
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_PYPAYROL), key, PYPAYROL_M_RECLEN));
    unsetenv("SLEEP");
    {
        testco::LockSleeps sleeps;
        // With a limit of 3 and a second between tries, the sleeps should add up to 3 or 4 seconds
        // before the release gives up.
        FileLockSetWaitLimit(3);
        EXPECT_EQ(PyReleasePayroll(), 0);
        EXPECT_GE(sleeps.seconds(), 3) << "tries a second apart";
        EXPECT_LE(sleeps.seconds(), 4) << "bounded";
    }
    holder.release();
    EXPECT_EQ(use_count("01"), 3) << "nothing changed";
}

TEST_P(PayrollUse, AFieldOfTheCurrentPayrollIsRewritten)
{
    payrolls({{"01", "Payroll", "0", "M", "12", "01"}});
    ASSERT_EQ(PyReadPayroll("01"), -1);
    PypayrolRec &p = PyWorkArea()->payroll;
    // The field is named by its address inside the work area's record, which is how the function
    // knows what to rewrite; a buffer elsewhere is refused below.
    ASSERT_EQ(PySetPayrollField(p.current_period, sizeof p.current_period, "02"), -1);
    // Empties the record in memory, so the 02 checked next must have come from the table.
    PyResetWorkArea();
    ASSERT_EQ(PyReadPayroll("01"), -1);
    EXPECT_STREQ(PyWorkArea()->payroll.current_period, "02");
    char outside[4];
    EXPECT_EQ(PySetPayrollField(outside, sizeof outside, "x"), 0) << "only a field of the record";
}

TEST_P(PayrollUse, AListWhoseThirdPayrollIsRefusedGivesBackTheFirstTwo)
{
    payrolls({{"01"}, {"02", "Payroll", "5"}, {"03", "Payroll", "999"}, {"04"}});
    // Codes stand four characters apart, two for the code and two blanks. 01 and 02 are taken
    // before 03 refuses, so 02 goes from 5 to 6 and back to 5.
    const char list[] = "01  02  03  04  ";
    EXPECT_EQ(PyUsePayrolls(list, 0, nullptr), 0);
    EXPECT_EQ(use_count("01"), 0);
    EXPECT_EQ(use_count("02"), 5);
    EXPECT_EQ(use_count("03"), 999);
    EXPECT_EQ(use_count("04"), 0);
    // The same list without the refused one is taken whole, and given back.
    const char good[] = "01  02      04  ";
    EXPECT_EQ(PyUsePayrolls(good, 0, nullptr), -1);
    EXPECT_EQ(use_count("01"), 1);
    EXPECT_EQ(use_count("02"), 6);
    EXPECT_EQ(use_count("04"), 0) << "a blank code ends the list";
    EXPECT_EQ(PyReleasePayrolls(good, 0), -1);
    EXPECT_EQ(use_count("01"), 0);
    EXPECT_EQ(use_count("02"), 5);
}

TEST_P(PayrollUse, AllPayrollsWithEmployees)
{
    payrolls({{"01"}, {"02"}});
    // A null list with -1 stands for every payroll that has employees. None has any yet, so there
    // is nothing to choose.
    EXPECT_EQ(PyUsePayrolls(nullptr, -1, nullptr), 0);
    EXPECT_TRUE(popped("At least one payroll must be chosen"));
    pyrows::employee("02", "E1", "Smith");
    EXPECT_EQ(PyPayrollHasEmployees("02"), 1);
    EXPECT_EQ(PyPayrollHasEmployees("01"), 0);
    // Now 02 has an employee and is taken, while 01 is passed over without a refusal.
    EXPECT_EQ(PyUsePayrolls(nullptr, -1, nullptr), -1);
    EXPECT_EQ(use_count("01"), 0);
    EXPECT_EQ(use_count("02"), 1);
    EXPECT_EQ(PyReleasePayrolls(nullptr, -1), -1);
    EXPECT_EQ(use_count("02"), 0);
}

TEST_P(PayrollUse, YearEndUseOnlyAtYearEnd)
{
    // Both rows carry the year end mark Y and differ in the current period: 02 for the first, 01
    // for the second. Only the one in period 01 counts as being at year end.
    payrolls({{"01", "Payroll", "0", "M", "12", "02", "Y"}, {"02", "Payroll", "0", "M", "12", "01", "Y"}});
    PypayrolRec p{};
    std::snprintf(p.payroll_code, sizeof p.payroll_code, "01");
    std::snprintf(p.year_end, sizeof p.year_end, "Y");
    std::snprintf(p.current_period, sizeof p.current_period, "02");
    EXPECT_EQ(PyYearEndUse(&p), 0);
    EXPECT_TRUE(popped("Payroll 01 is not at year end"));
    std::snprintf(p.payroll_code, sizeof p.payroll_code, "02");
    std::snprintf(p.current_period, sizeof p.current_period, "01");
    // Success is 1 here, not -1, and the counter of 999 shows the payroll was taken alone.
    EXPECT_EQ(PyYearEndUse(&p), 1);
    EXPECT_EQ(use_count("02"), 999);
}

TEST_P(PayrollUse, LockingEveryPayrollIsAllOrNothing)
{
    payrolls({{"01"}, {"02"}, {"03", "Payroll", "2"}});
    EXPECT_EQ(PyLockAllPayrolls(-1), 0);
    EXPECT_TRUE(popped("Payroll 03 is in use: no payroll was taken"));
    EXPECT_EQ(use_count("01"), 0) << "those set before the refusal are put back";
    EXPECT_EQ(use_count("02"), 0);
    EXPECT_EQ(use_count("03"), 2);
    // Seeds 03 again without a counter, which frees it for the second attempt.
    pyrows::payroll({"03"});
    ASSERT_EQ(PyLockAllPayrolls(-1), -1);
    for (const char *c : {"01", "02", "03"}) EXPECT_EQ(use_count(c), 999) << c;
    // An argument of 0 frees every payroll, -1 takes them.
    ASSERT_EQ(PyLockAllPayrolls(0), -1);
    ASSERT_EQ(PyLockAllPayrolls(0), -1) << "a rerun finds nothing to change";
    for (const char *c : {"01", "02", "03"}) EXPECT_EQ(use_count(c), 0) << c;
}

TEST_P(PayrollUse, LockingInsideTheCallersTransactionPutsBackWhatItSet)
{
    payrolls({{"01"}, {"02", "Payroll", "1"}});
    ASSERT_GE(dbi_beginx(), 0);
    EXPECT_EQ(PyLockAllPayrolls(-1), 0);
    EXPECT_EQ(dbi_in_transaction(), 1) << "the caller's transaction is the caller's";
    // Committing makes the check strict: had the refused call left 01 at 999 and counted on a
    // rollback, that value would now be stored.
    ASSERT_GE(dbi_commitx(), 0);
    EXPECT_EQ(use_count("01"), 0);
    EXPECT_EQ(use_count("02"), 1);
}

TEST_P(PayrollUse, EmployeesInStatusAndOfTheCurrentPayroll)
{
    payrolls({{"01"}, {"02"}});
    pyrows::employee("01", "E1", "Smith", "S");
    pyrows::employee("01", "E2", "Jones", "C");
    pyrows::employee("02", "E3", "Brown", "X");
    // E1's status S is in neither list and does not stop the first call. E2's C is allowed by "CF
    // " and missing from "F   ", which turns the answer to 0.
    EXPECT_EQ(PyEmployeesAllInStatus("01", "CF  "), -1);
    EXPECT_EQ(PyEmployeesAllInStatus("01", "F   "), 0);
    EXPECT_EQ(PyEmployeesAllInStatus("03", "    "), -1) << "a payroll without employees";
    ASSERT_EQ(PyReadPayroll("01"), -1);
    PypersonRec e{};
    // Copies the two characters alone; the check takes the employee row as raw bytes and compares
    // its payroll with the current one.
    std::memcpy(e.payroll_code, "01", 2);
    EXPECT_TRUE(PyInCurrentPayroll(reinterpret_cast<const char *>(&e)));
    std::memcpy(e.payroll_code, "02", 2);
    EXPECT_FALSE(PyInCurrentPayroll(reinterpret_cast<const char *>(&e)));
}

ORDFEED_ON_BOTH_BACKENDS(PayrollUse);

}  // namespace

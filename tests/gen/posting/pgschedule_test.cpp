// Payment schedules on both backends: numbers from PGNEXTSCHD, a number
// already used passed over, a schedule made from a work table, and a key
// that is missing or held elsewhere answered at once rather than retried for
// ever.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "company_rows.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "pgschedule.h"
#include "lock_sleeps.h"
#include "row_holder.h"
#include "run_log.h"
#include "runstate.h"
#include "scopes.h"
#include "table_rows.h"
#include "tables.h"

namespace {

// Schedules are written through the functions under test, and the header, line and key tables are
// then read back directly. SetUp puts the next number at 41, and a number taken moves the key on,
// so expected numbers depend on the calls made before. Open slots are closed between the two ways
// of reaching the tables, and ResetRunState drops answers kept for the run.
class PgSchedule : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skipped or failed base SetUp returns here as usual, so without this test the seeding
        // would go on without a company to write to.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nPGNEXTSCHD,41\n");
        FileCloseAllSlots();
        ResetRunState();
    }
    static std::vector<PgScheduleHeadRec> heads() { return testco::stored_rows<PgScheduleHeadRec>(TABLE_PMGOHEAD); }
    static std::vector<PgScheduleLineRec> lines() { return testco::stored_rows<PgScheduleLineRec>(TABLE_PMGODET); }
};

TEST_P(PgSchedule, NumbersComeFromTheKeyWhichThenHoldsTheNext)
{
    EXPECT_EQ(PgWriteScheduleHeader("10/05/26", "Sales refunds", "SL"), 41);
    FileCloseAllSlots();
    // Comparing two characters leaves out whatever fills the rest of the key's value.
    EXPECT_EQ(testco::key_value("PGNEXTSCHD").substr(0, 2), "42");
    const std::vector<PgScheduleHeadRec> rows = heads();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].schedule_no, "000041");
    EXPECT_STREQ(rows[0].description, "Sales refunds     ") << "18 characters, left-justified";
    EXPECT_STREQ(rows[0].schedule_date, "10/05/26");
    EXPECT_STREQ(rows[0].status, "N");
    EXPECT_STREQ(rows[0].ledger, "SL");
}

TEST_P(PgSchedule, ANumberAlreadyUsedIsPassedOver)
{
    PgScheduleHeadRec taken{};
    fieldtext::copy(taken.schedule_no, "000041");
    testco::put_row(testco::table_path(TABLE_PMGOHEAD), &taken, sizeof taken, taken.schedule_no);
    FileCloseAllSlots();
    // The key offers 41, which has a header already, so 42 is used and the key must end at 43, not
    // at 42.
    EXPECT_EQ(PgWriteScheduleHeader("10/05/26", "x", "SL"), 42);
    FileCloseAllSlots();
    EXPECT_EQ(testco::key_value("PGNEXTSCHD").substr(0, 2), "43");
}

TEST_P(PgSchedule, AWorkTableBecomesAHeaderAndItsLines)
{
    const struct {
        int rows;
    } cases[] = {{3}, {0}};
    // The key is not reset between the cases, so the three-row table becomes schedule 41 and the
    // empty one 42.
    int expected_number = 41;
    for (const auto &c : cases) {
        const int handle = wk_create(sizeof(PgScheduleWorkRow), 10, 32);
        ASSERT_GE(handle, 0);
        for (int n = 1; n <= c.rows; ++n) {
            PgScheduleWorkRow r{};
            fieldtext::copy(r.source_ref, fieldtext::printed("SRSL01C%d      REF%d", n, n).c_str());
            fieldtext::copy(r.cheque_no, fieldtext::printed("%07d", 100 + n).c_str());
            fieldtext::copy(r.bank_details, "BANK 12-34-56");
            r.amount = 10.5 * n;
            ASSERT_GE(AWrite(handle, &r, sizeof r, 0), 0);
        }
        // Lines of the earlier case stay in the table, so the new ones are told apart by counting
        // from here.
        const size_t lines_before = lines().size();
        EXPECT_EQ(PgScheduleFromWorkTable("10/05/26", handle, "Sales refunds", "SL"), expected_number) << c.rows;
        wk_remove(handle);
        FileCloseAllSlots();
        const std::vector<PgScheduleLineRec> now = lines();
        ASSERT_EQ(now.size() - lines_before, static_cast<size_t>(c.rows));
        for (size_t i = lines_before; i < now.size(); ++i) {
            EXPECT_EQ(std::string(now[i].schedule_no, 6), fieldtext::printed("%06d", expected_number));
            EXPECT_STREQ(now[i].ledger, "SL");
            // The bank details are stored blank-padded to 32 characters, not just as long as the
            // text given.
            EXPECT_STREQ(now[i].bank_details, fieldtext::printed("%-32.32s", "BANK 12-34-56").c_str());
        }
        if (c.rows == 3) {
            EXPECT_EQ(std::string(now[0].cheque_no, 7), "0000101");
            // The third work row holds 10.5 * 3, so this also checks that the lines keep the order
            // of the work table.
            EXPECT_DOUBLE_EQ(now[2].amount, 31.5);
        }
        ++expected_number;
    }
    EXPECT_EQ(heads().size(), 2u) << "an empty work table still writes its header";
}

TEST_P(PgSchedule, AMissingOrHeldKeyGivesNoNumberAtOnce)
{
    testco::drop_key("PGNEXTSCHD");
    FileCloseAllSlots();
    // Messages are counted from this point, so that earlier entries in the run log do not matter.
    const long from = testco::run_log_size();
    EXPECT_EQ(PgNextScheduleNumber(), 0);
    EXPECT_EQ(PgWriteScheduleHeader("10/05/26", "x", "SL"), 0) << "not retried for ever";
    EXPECT_TRUE(heads().empty());
    // One message for each of the two calls: a retry inside either of them would log more.
    EXPECT_EQ(testco::run_log_count(from, "System key PGNEXTSCHD is missing"), 2) << testco::run_log_since(from);

    testco::set_key("PGNEXTSCHD", "7");
    FileCloseAllSlots();
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold("sysdir.m", "PGNEXTSCHD", 512));
    {
        // Held elsewhere: a few more reads, then no number rather than a
        // wait without end.
        testco::LockSleeps sleeps;
        EXPECT_EQ(PgWriteScheduleHeader("10/05/26", "x", "SL"), 0);
        // The count of sleeps bounds the retries without depending on how long the test takes.
        EXPECT_LE(sleeps.calls(), 10);
    }
    holder.release();
    FileCloseAllSlots();
    // The refused call must not use up a number: the key still holds 7, and the next request gets
    // it.
    EXPECT_EQ(testco::key_value("PGNEXTSCHD").substr(0, 1), "7");
    EXPECT_EQ(PgNextScheduleNumber(), 7);
    // PgNextScheduleNumber takes a number without writing a header, so the table is still empty.
    EXPECT_TRUE(heads().empty());
}

TEST_P(PgSchedule, PaymentManagementInstalledAskedOncePerRun)
{
    EXPECT_EQ(IsPgInstalled(), 0) << "no PG_INSTAL";
    testco::set_key("PG_INSTAL", "YES");
    FileCloseAllSlots();
    // Closing the slots is not enough to have the key read again, as the answer is held in the run
    // state. After ResetRunState the new value counts, and yes is answered as -1.
    EXPECT_EQ(IsPgInstalled(), 0) << "the run's answer is kept";
    ResetRunState();
    EXPECT_EQ(IsPgInstalled(), -1);
}

ORDFEED_ON_BOTH_BACKENDS(PgSchedule);

}  // namespace

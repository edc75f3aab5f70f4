// Reading rows for update while another process holds them, key lookups with
// messages, the row pop-ups and the contract-billing key parts they show.
#include "../core/filex_company.h"

#include <vector>

#include "cwin.h"
#include "row_holder.h"
#include "filelock.h"
#include "gentables.h"
#include "korel.h"

namespace {

using fxtest::count_containing;
using fxtest::lines_of;

// Reads a stock row for update while another process holds it, and checks each lock policy by
// counting reads, waits, log lines and pop-ups. The lock tests run in a fresh process, where
// LOCKED_ROW_SETUP has a RowHolder lock the row with this key; FakeClock then takes the place of
// real sleeping and lets the row go once its time has come. Further tests cover missing and blank
// keys, the pop-up texts and the parts cut from contract keys. SetUpTestSuite stores the row once
// for the whole suite.
const std::string kKey = fxtest::stock_key("01", "LOCKME");

std::string run_log() { return rt_runlog_path(); }

std::string debug_log()
{
    return fxtest::root() + "/deb" + std::to_string(uniqueno()) + ".log";
}

// Reads of stock.m so far, from the trace's debug log.
int reads_so_far() { return count_containing(lines_of(debug_log()), "Read  stock.m (8)"); }

// A clock for the lock waits: each wait moves it on, and once it passes the
// holder's time the row is let go.
struct FakeClock {
    // Seconds that have passed on this clock; only sleep() moves it on, so the tests take no real
    // time to wait. The members are static because the function handed to FileLockSetSleep gets no
    // object.
    static int now;
    static int release_at;
    // Points to the holder in the running test, which owns it; null means that nothing is
    // released.
    static testco::RowHolder *holder;
    static std::vector<int> waits;
    // The number of reads made before each wait, which shows whether a policy read again before it
    // first slept.
    static std::vector<int> reads_at_wait;
    // Notes the wait before moving the clock, then lets the row go if its time is reached. The
    // release happens inside the wait, so the next read is the first that can succeed.
    static void sleep(int seconds)
    {
        waits.push_back(seconds);
        reads_at_wait.push_back(reads_so_far());
        now += seconds;
        if (now >= release_at && holder) holder->release();
    }
};
int FakeClock::now = 0;
int FakeClock::release_at = 0;
testco::RowHolder *FakeClock::holder = nullptr;
std::vector<int> FakeClock::waits;
std::vector<int> FakeClock::reads_at_wait;

class FileLock : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        fxtest::make_company("ordfeed-filelock");
        fxtest::put_stock("01", "LOCKME");
    }
    static void TearDownTestSuite()
    {
        fxtest::drop_company();
    }
    // Clears the status a test left behind, so the next one does not start with an error set.
    void TearDown() override { Seterrcode(NOERROR); }
};

// In a fresh process: trace to the debug log (to count reads), a headless
// screen, and the row held by another process.
#define LOCKED_ROW_SETUP(holder)                                                          \
    if (chdir(fxtest::root().c_str()) != 0) return "chdir";                               \
    setenv("POP_FILE", "2", 1);                                                           \
    scr_script_push("");                                                                  \
    testco::RowHolder holder;                                                             \
    if (!holder.keeping_slots().hold(fxtest::stock_path(), kKey, sizeof(StockRec)))       \
        return "the other process got no lock";                                           \
    size_t log_from = lines_of(run_log()).size();                                         \
    (void)log_from

TEST_F(FileLock, WaitPolicyLogsOnceRereadsAtOnceThenEveryTenSeconds)
{
    // The body returns an empty text when all is well and otherwise a few words on what failed;
    // the setup macro returns from it in the same way.
    FX_IN_FRESH_PROCESS([]() -> std::string {
        LOCKED_ROW_SETUP(holder);
        // Waits of 10 seconds bring the clock to 10, 20 and 30. Only the third passes 25, so
        // exactly three waits are expected.
        FakeClock::release_at = 25;
        FakeClock::holder = &holder;
        FileLockSetSleep(FakeClock::sleep);
        StockRec r;
        int ok = FileReadForUpdate(8, 2, kKey.c_str(), &r, nullptr, LOCK_WAIT, 0);
        if (!ok || *Geterrcode() < 0) return "not read: " + std::to_string(*Geterrcode());
        if (FakeClock::waits != std::vector<int>{10, 10, 10}) return "waits";
        // Two reads before the first wait: the one that found the row locked and another made at
        // once, for a lock that is held only briefly.
        if (FakeClock::reads_at_wait.front() != 2) return "no immediate second read";
        // Those two reads and one after each of the three waits make five.
        if (reads_so_far() != 5) return "reads: " + std::to_string(reads_so_far());
        auto log = lines_of(run_log());
        if (count_containing(log, "waiting for a lock", log_from) != 1) return "log_lock lines";
        if (count_containing(log, "got the lock", log_from) != 1) return "log_lock_released lines";
        // The key is logged twice, once with the waiting line and once with the line for the lock
        // obtained.
        if (count_containing(log, "Table stock.m, key 01LOCKME", log_from) != 2) return "record lines";
        if (scr_log_count() != 0) return "a pop-up was shown";
        return "";
    });
}

TEST_F(FileLock, GiveUpPolicyReadsOnceAndLeavesLocked)
{
    FX_IN_FRESH_PROCESS([]() -> std::string {
        LOCKED_ROW_SETUP(holder);
        StockRec r;
        // The result is 0 and the status stays LOCKED, which lets the caller tell a held row from
        // a missing one.
        if (FileReadForUpdate(8, 2, kKey.c_str(), &r, nullptr, LOCK_GIVE_UP, -1) != 0) return "read";
        if (*Geterrcode() != LOCKED) return "status " + std::to_string(*Geterrcode());
        if (reads_so_far() != 1) return "reads: " + std::to_string(reads_so_far());
        if (scr_log_count() != 0) return "a pop-up was shown";
        return "";
    });
}

// Nobody can answer a pop-up in unattended work: the operator's policies wait
// like the unattended one instead of asking again and again at full speed.
TEST_F(FileLock, OperatorPolicyWaitsWhenNobodyIsThere)
{
    FX_IN_FRESH_PROCESS([]() -> std::string {
        LOCKED_ROW_SETUP(holder);
        // The clock passes 15 on the second wait, at 20, so two waits are expected.
        FakeClock::release_at = 15;
        FakeClock::holder = &holder;
        FileLockSetSleep(FakeClock::sleep);
        StockRec r;
        if (!FileReadForUpdate(8, 2, kKey.c_str(), &r, nullptr, LOCK_ASK, 0)) return "not read";
        if (FakeClock::waits != std::vector<int>{10, 10}) return "waits";
        auto log = lines_of(run_log());
        if (count_containing(log, "waiting for a lock", log_from) != 1) return "log_lock lines";
        if (scr_log_count() != 0) return "a pop-up was shown";
        return "";
    });
}

// A caller that reads the row its own way and names it in its own words:
// unattended, its message is logged once and the reads go a second apart.
TEST_F(FileLock, ACallersOwnWaitLogsItsMessageOnceAndRetriesASecondApart)
{
    FX_IN_FRESH_PROCESS([]() -> std::string {
        LOCKED_ROW_SETUP(holder);
        unsetenv("SLEEP");
        FakeClock::release_at = 3;
        FakeClock::holder = &holder;
        FileLockSetSleep(FakeClock::sleep);
        StockRec r;
        int reads = 0;
        // The caller names the message and the words for the row itself, so the log speaks of "the
        // widget" instead of the table and key.
        const LockWait wait = {8, kKey.c_str(), LOCK_RETRY_ON_KEY, "record_locked", "the widget", nullptr};
        // The wait calls this function for every attempt and goes by the status it returns, so the
        // function must return the status of its own read.
        int status = FileWaitForRow(wait, [&] {
            ++reads;
            char key[FILE_KEY_LEN + 1];
            // FileRead gets a buffer it may write to, so each attempt starts from a new copy of
            // the key.
            std::snprintf(key, sizeof key, "%s", kKey.c_str());
            FileRead(8, 2, 'D', 1, key, 1, &r, 0);
            return *Geterrcode();
        });
        if (status < 0 || *Geterrcode() != status) return "not read: " + std::to_string(status);
        if (FakeClock::waits != std::vector<int>{1, 1, 1}) return "waits";
        // One read at first and one after each of the three waits. There is no extra read at once
        // here, unlike LOCK_WAIT, which would make it five.
        if (reads != 4) return "reads: " + std::to_string(reads);
        auto log = lines_of(run_log());
        if (count_containing(log, "Record the widget is in use", log_from) != 1) return "caller's message";
        if (count_containing(log, "got the lock", log_from) != 1) return "log_lock_released lines";
        if (scr_log_count() != 0) return "a pop-up was shown";
        return "";
    });
}

// The row's holder cannot commit while this process holds the database's
// write lock: no policy waits then; before the first write they all may.
TEST_F(FileLock, NoPolicyWaitsWhileThisTransactionHoldsTheWriteLock)
{
    FX_IN_FRESH_PROCESS([]() -> std::string {
        LOCKED_ROW_SETUP(holder);
        FakeClock::release_at = 1000;   // a wait that should not be ends, and fails the check
        FakeClock::holder = &holder;
        FileLockSetSleep(FakeClock::sleep);
        StockRec r;
        dbi_beginx();
        // Takes the write lock without changing a row, which is enough to put this process in the
        // state where waiting could never end.
        if (dbi_write_lock(FileHandle(8, 1)) != NOERROR) return "no write lock";
        for (int policy : {LOCK_ASK, LOCK_RETRY_ON_KEY, LOCK_WAIT, LOCK_WAIT_SECONDS}) {
            // Taken anew for each policy, because the debug log keeps the reads of the policies
            // before it.
            const int before = reads_so_far();
            if (FileReadForUpdate(8, 2, kKey.c_str(), &r, nullptr, policy, -1) != 0) return "read";
            if (*Geterrcode() != LOCKED) return "status " + std::to_string(*Geterrcode());
            if (reads_so_far() != before + 1) return "policy " + std::to_string(policy) + " read again";
        }
        dbi_abortx();
        if (!FakeClock::waits.empty()) return "waited";
        if (scr_log_count() != 0) return "a pop-up was shown";

        // One wait of 10 seconds reaches this time, so the read below can now succeed.
        FakeClock::release_at = FakeClock::now + 10;
        dbi_beginx();
        // A transaction is open again but has not taken the write lock, so the holder can still
        // finish and waiting is allowed.
        if (!FileReadForUpdate(8, 2, kKey.c_str(), &r, nullptr, LOCK_WAIT, 0)) return "no wait before writing";
        dbi_abortx();
        return "";
    });
}

TEST_F(FileLock, MissingRowBehaviours)
{
    scr_script_push("");
    std::string absent = fxtest::stock_key("09", "NONE");
    StockRec r;
    int before = scr_log_count();
    // With 0 as the last argument a missing row is left to the caller: the status is MISSING and
    // no message is shown.
    EXPECT_EQ(FileReadForUpdate(8, 2, absent.c_str(), &r, nullptr, LOCK_WAIT, 0), 0);
    EXPECT_EQ(*Geterrcode(), MISSING);
    EXPECT_EQ(scr_log_count(), before);

    // The checked read differs in that it tells the user, with a message that contains the key.
    EXPECT_EQ(FileReadKeyChecked(8, 1, absent.c_str(), &r, nullptr, -1, 0), 0);
    EXPECT_EQ(*Geterrcode(), MISSING);
    EXPECT_GE(scr_log_find("not found", before), 0);
    EXPECT_GE(scr_log_find("09NONE", before), 0);

    // With 1 as the last argument the missing row ends the run, so the call is made in a death
    // test, which expects exit code 3.
    auto die = [&] { FileReadForUpdate(8, 2, absent.c_str(), &r, nullptr, LOCK_WAIT, 1); };
    // In this style the child starts the program again and runs the test from its beginning,
    // instead of going on from a plain fork with the parent's open state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(die(), ::testing::ExitedWithCode(3), "Run aborted");
}

TEST_F(FileLock, BlankKeyIsReadOnlyWhenNotAllowedBlank)
{
    scr_script_push("");
    StockRec r;
    // A pattern that a read would overwrite, so the '#' found afterwards shows that the record was
    // not touched.
    std::memset(&r, '#', sizeof r);
    // With -1 as the last argument a blank key is allowed: the call succeeds without a read. With
    // 0, as below, it is refused with ERROR and a message.
    EXPECT_EQ(FileReadKeyChecked(8, 1, "   ", &r, nullptr, -1, -1), 1);
    EXPECT_EQ(*Geterrcode(), NOERROR);
    EXPECT_EQ(r.warehouse[0], '#');   // nothing read
    int before = scr_log_count();
    EXPECT_EQ(FileReadKeyChecked(8, 1, "", &r, nullptr, -1, 0), 0);
    EXPECT_EQ(*Geterrcode(), ERROR);
    EXPECT_GE(scr_log_find("no key given", before), 0);
}

TEST_F(FileLock, RowPopUpKeepsTheStatusAndMovesALongKeyToItsOwnLine)
{
    scr_script_push("F9");
    // A status set beforehand, to show that the pop-up leaves it alone, so a caller can still act
    // on it after the user has answered.
    Seterrcode(-8);
    // Seventy characters are too many for the message line. The key's place there stays empty,
    // hence the two blanks after "Stock key" in the text expected below.
    std::string long_key(70, 'k');
    EXPECT_EQ(FileRowPopup(8, long_key.c_str(), "file_row_in_use", 1), 1);   // F9: retry
    EXPECT_EQ(*Geterrcode(), -8);
    // The pop-up's lines are logged joined by " | ".
    EXPECT_GE(scr_log_find(("Stock key  is in use by another user | " + long_key + " | ").c_str(), 0), 0);
    scr_script_push("F1");
    EXPECT_EQ(FileRowPopup(8, "01A1", "file_row_in_use", 1), 0);   // F1: give up
    // The same kind of answer is read differently by the last argument: with 2 F3 means retry,
    // while with 1 F1 gives up.
    scr_script_push("F3");
    EXPECT_EQ(FileRowPopup(8, "01A1", "file_row_in_use", 2), 1);   // any key retries
}

TEST_F(FileLock, CoverageGroupRowsShowTheirGroupAndContract)
{
    scr_script_push("");
    // Fifteen characters of contract and ten of group, which the pop-up has to take apart again,
    // as the message names the group and shows the contract besides.
    std::string key = std::string("CONTRACT-000042") + "GROUP-0007";
    int before = scr_log_count();
    FileRowPopup(108, key.c_str(), "file_row_in_use", 0);
    EXPECT_GE(scr_log_find("GROUP-0007 is in use", before), 0);
    EXPECT_GE(scr_log_find("CONTRACT-000042", before), 0);
}

TEST(ContractKeys, PartsComeFromTheirPlaceInEachTablesKey)
{
    scr_script_push("");
    // No character occurs twice, so a part cut one place too early or too late cannot match by
    // chance.
    const std::string k = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnop";
    struct Case {
        // The place of the parts depends on the table: the group follows the contract directly in
        // 109, comes 8 characters later in 116 and 126, and in 161 and 162 both move on by 10. For
        // 161 the contract is K to Y and the group Z012345678.
        int table;
        std::string contract, group;
    } cases[] = {
        {109, k.substr(0, 15), k.substr(15, 10)},
        {116, k.substr(0, 15), k.substr(23, 10)},
        {126, k.substr(0, 15), k.substr(23, 10)},
        {161, k.substr(10, 15), k.substr(25, 10)},
        {162, k.substr(10, 15), k.substr(25, 10)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ExtractContract(k.c_str(), c.table), c.contract) << c.table;
        EXPECT_EQ(ExtractCoverageGroup(k.c_str(), c.table), c.group) << c.table;
    }
    EXPECT_EQ(std::string(ExtractContract(k.c_str(), 105)), k.substr(0, 15));
    // A key shorter than the contract's 15 places is returned as it is, without reading past its
    // end.
    EXPECT_EQ(std::string(ExtractContract("SHORT", 105)), "SHORT");
    int before = scr_log_count();
    EXPECT_STREQ(ExtractCoverageGroup(k.c_str(), 105), "");   // rbconth.m has no group
    EXPECT_GE(scr_log_find("ExtractCoverageGroup", before), 0);
    EXPECT_GE(scr_log_find("File not defined", before), 0);
    // Table 113 gives no contract at all, so the result is an empty text and not a piece of the
    // key.
    EXPECT_STREQ(ExtractContract(k.c_str(), 113), "");
}

} // namespace

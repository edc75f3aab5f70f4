// Transactions, row and table locks within and between processes.
#include <chrono>
#include <cstdlib>
#include <vector>

#include "db_fixture.h"
#include "dbiwait.h"

namespace {

class TxnLocks : public OrdersTest {
protected:
    std::vector<OrderRec> seed() const override { return {order("A1", "S")}; }
    int count_rows()
    {
        int n = 0;
        char key[DBI_KEY_SIZE] = "";
        int c = dbi_open(path("po/pohead.m").c_str(), 0, 0, 0);
        while (dbi_read(c, DBI_READ_N, key, 1, 0, nullptr, 0) == NOERROR) n++;
        dbi_close(c, 0);
        return n;
    }
    int write(const char *no)
    {
        OrderRec r = order(no, "S");
        return dbi_write(h, &r, sizeof r, 0);
    }
    int reopen()
    {
        h = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1);
        return h;
    }
};

TEST_P(TxnLocks, OnlyTheOutermostCommitCommits)
{
    dbi_beginx();
    dbi_beginx();
    ASSERT_EQ(write("B1"), NOERROR);
    ASSERT_EQ(dbi_commitx(), NOERROR);
    EXPECT_EQ(dbi_in_transaction(), 1);
    ASSERT_EQ(dbi_abortx(), NOERROR);
    EXPECT_EQ(count_rows(), 1);
    dbi_beginx();
    ASSERT_EQ(write("C1"), NOERROR);
    ASSERT_EQ(dbi_commitx(), NOERROR);
    EXPECT_EQ(count_rows(), 2);
    EXPECT_EQ(dbi_commitx(), ERROR);   // nothing open
}

TEST_P(TxnLocks, AnInnerAbortAbortsTheWhole)
{
    dbi_beginx();
    ASSERT_EQ(write("B1"), NOERROR);
    dbi_beginx();
    ASSERT_EQ(write("B2"), NOERROR);
    ASSERT_EQ(dbi_abortx(), NOERROR);
    EXPECT_EQ(write("B3"), ERROR);     // the transaction is lost; nothing more joins it
    EXPECT_EQ(dbi_commitx(), ERROR);   // and its end says so
    EXPECT_EQ(dbi_in_transaction(), 0);
    EXPECT_EQ(count_rows(), 1);
    EXPECT_EQ(write("B4"), NOERROR);   // a write outside any transaction commits alone
    EXPECT_EQ(count_rows(), 2);
}

TEST_P(TxnLocks, DiscreteTransactionJoinsAnOpenOne)
{
    dbi_beginx();
    dbi_discrete_beginx();
    ASSERT_EQ(write("B1"), NOERROR);
    ASSERT_EQ(dbi_discrete_commitx(), NOERROR);
    dbi_abortx();
    EXPECT_EQ(count_rows(), 1);
}

TEST_P(TxnLocks, HandlesShareTheTransaction)
{
    int other = dbi_open(path("po/pohead.m").c_str(), 1, 0, 1);
    dbi_beginx();
    ASSERT_EQ(write("B1"), NOERROR);
    char key[DBI_KEY_SIZE] = "B1";
    OrderRec r;
    EXPECT_EQ(dbi_read(other, DBI_READ_D, key, 1, 0, &r, sizeof r), NOERROR);
    dbi_abortx();
    EXPECT_EQ(dbi_read(other, DBI_READ_D, key, 1, 0, &r, sizeof r), MISSING);
}

TEST_P(TxnLocks, ProcessOwnsItsRowLocks)
{
    int second = dbi_open(path("po/pohead.m").c_str(), 1, 0, 1);
    char key[DBI_KEY_SIZE] = "A1";
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 1, nullptr, 0), NOERROR);
    EXPECT_EQ(dbi_read(second, DBI_READ_D, key, 1, 1, nullptr, 0), NOERROR);
    OrderRec r = order("A1", "NEW");
    EXPECT_EQ(dbi_rewrt(second, &r, sizeof r, 1), NOERROR);
}

TEST_P(TxnLocks, AnotherProcessGetsLockedUntilUnlockOrDeath)
{
    auto holder = [&](bool unlock_on_go) {
        return spawn([&, unlock_on_go](auto signal, auto wait_go) {
            int c = dbi_open(path("po/pohead.m").c_str(), 1, 0, 1);
            char key[DBI_KEY_SIZE] = "A1";
            if (dbi_read(c, DBI_READ_D, key, 1, 1, nullptr, 0) != NOERROR) return 1;
            signal();
            wait_go();
            if (unlock_on_go) dbi_unlock(c, 0);
            signal();
            wait_go();
            return 0;
        });
    };
    auto try_lock = [&]() {
        int c = dbi_open(path("po/pohead.m").c_str(), 1, 0, 1);
        char key[DBI_KEY_SIZE] = "A1";
        int s = dbi_read(c, DBI_READ_D, key, 1, 1, nullptr, 0);
        dbi_close(c, 0);
        return s;
    };

    Child a = holder(true);
    ASSERT_TRUE(child_step(a));
    EXPECT_EQ(try_lock(), LOCKED);
    OrderRec r = order("A1", "X");
    reopen();
    char key[DBI_KEY_SIZE] = "A1";
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, nullptr, 0), NOERROR);   // reading without lock is fine
    EXPECT_EQ(dbi_rewrt(h, &r, sizeof r, 1), LOCKED);
    EXPECT_EQ(dbi_erase(h, 1), LOCKED);
    child_go(a);
    ASSERT_TRUE(child_step(a));   // unlocked now
    EXPECT_EQ(try_lock(), NOERROR);
    EXPECT_EQ(child_end(a, false), 0);

    Child b = holder(false);
    ASSERT_TRUE(child_step(b));
    EXPECT_EQ(try_lock(), LOCKED);
    child_end(b, true);           // killed while holding it
    EXPECT_EQ(try_lock(), NOERROR);
}

// A job that finds a row held waits for its holder's commit outside its own
// transaction, woken by the release rather than by a fixed pause.
TEST_P(TxnLocks, AWaitForAHeldRowEndsWithItsHoldersCommit)
{
    if (std::getenv("SLEEP")) GTEST_SKIP() << "SLEEP makes every wait none";
    Child a = spawn([&](auto signal, auto wait_go) {
        int c = dbi_open(path("po/pohead.m").c_str(), 1, 0, 1);
        char key[DBI_KEY_SIZE] = "A1";
        dbi_beginx();
        if (dbi_read(c, DBI_READ_D, key, 1, 1, nullptr, 0) != NOERROR) return 1;
        signal();
        wait_go();
        usleep(100 * 1000);   // within the busy wait the fixture sets
        return dbi_commitx() == NOERROR ? 0 : 1;
    });
    ASSERT_TRUE(child_step(a));
    reopen();
    dbi_beginx();
    EXPECT_EQ(dbi_wait_row_free(h, "A1"), ERROR);   // never inside a transaction
    dbi_abortx();
    child_go(a);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dbi_wait_row_free(h, "A1"), NOERROR);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    char key[DBI_KEY_SIZE] = "A1";
    EXPECT_EQ(dbi_read(h, DBI_READ_D, key, 1, 1, nullptr, 0), NOERROR);   // and it is free now
    dbi_unlock(h, 0);
    EXPECT_EQ(child_end(a, false), 0);
}

// Inside its transaction a process queues for a row another holds: on a
// server it takes the row at the holder's commit, reads what that committed
// and goes on with its transaction; SQLite, whose write lock the transaction
// may hold, only tries.
TEST_P(TxnLocks, ARowWaitedForInsideATransactionIsTakenAtItsHoldersCommit)
{
    if (std::getenv("SLEEP")) GTEST_SKIP() << "SLEEP makes every wait none";
    Child a = spawn([&](auto signal, auto wait_go) {
        int c = dbi_open(path("po/pohead.m").c_str(), 1, 0, 1);
        char key[DBI_KEY_SIZE] = "A1";
        dbi_beginx();
        if (dbi_read(c, DBI_READ_D, key, 1, 1, nullptr, 0) != NOERROR) return 1;
        OrderRec r = order("A1", "HELD", 7);
        if (dbi_rewrt(c, &r, sizeof r, 1) != NOERROR) return 1;
        signal();
        wait_go();
        usleep(100 * 1000);   // within the busy wait the fixture sets
        return dbi_commitx() == NOERROR ? 0 : 1;
    });
    ASSERT_TRUE(child_step(a));
    reopen();
    EXPECT_EQ(dbi_lock_row_waiting(h, "A1"), ERROR);   // only inside a transaction
    dbi_beginx();
    if (!pg()) {
        EXPECT_EQ(dbi_lock_row_waiting(h, "A1"), LOCKED);
        dbi_abortx();
        child_go(a);
        EXPECT_EQ(child_end(a, false), 0);
        return;
    }
    ASSERT_EQ(write("B1"), NOERROR);
    child_go(a);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(dbi_lock_row_waiting(h, "A1"), NOERROR);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    char key[DBI_KEY_SIZE] = "A1";
    OrderRec r{};
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &r, sizeof r), NOERROR);
    EXPECT_EQ(r.amount, 7);   // the holder's commit
    ASSERT_EQ(dbi_commitx(), NOERROR);
    EXPECT_EQ(count_rows(), 2);
    EXPECT_EQ(child_end(a, false), 0);
}

// A wait that outlasts the busy wait answers LOCKED and leaves the
// transaction as it was: what it wrote before and after commits.
TEST_P(TxnLocks, ARowHeldBeyondTheBusyWaitLeavesTheWaitersTransactionWhole)
{
    Child a = spawn([&](auto signal, auto wait_go) {
        int c = dbi_open(path("po/pohead.m").c_str(), 1, 0, 1);
        char key[DBI_KEY_SIZE] = "A1";
        if (dbi_read(c, DBI_READ_D, key, 1, 1, nullptr, 0) != NOERROR) return 1;
        signal();
        wait_go();
        return 0;
    });
    ASSERT_TRUE(child_step(a));
    reopen();
    dbi_beginx();
    ASSERT_EQ(write("B1"), NOERROR);
    EXPECT_EQ(dbi_lock_row_waiting(h, "A1"), LOCKED);
    EXPECT_EQ(dbi_lock_row_waiting(h, "B1"), NOERROR);   // its own new row: free
    ASSERT_EQ(write("C1"), NOERROR);
    ASSERT_EQ(dbi_commitx(), NOERROR);
    EXPECT_EQ(count_rows(), 3);
    child_end(a, true);
}

TEST_P(TxnLocks, CommitReleasesLocksTakenInside)
{
    Child c;
    dbi_beginx();
    char key[DBI_KEY_SIZE] = "A1";
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 1, nullptr, 0), NOERROR);
    OrderRec r = order("A1", "T");
    ASSERT_EQ(dbi_rewrt(h, &r, sizeof r, 1), NOERROR);
    ASSERT_EQ(dbi_commitx(), NOERROR);
    c = spawn([&](auto signal, auto) {
        int o = dbi_open(path("po/pohead.m").c_str(), 1, 0, 1);
        char k[DBI_KEY_SIZE] = "A1";
        int s = dbi_read(o, DBI_READ_D, k, 1, 1, nullptr, 0);
        signal();
        return s == NOERROR ? 0 : 1;
    });
    ASSERT_TRUE(child_step(c));
    EXPECT_EQ(child_end(c, false), 0);
}

// Every row a transaction locked goes with its end, commit or rollback, and
// another process then reads what the end left: the changes, or the rows
// as they were.
TEST_P(TxnLocks, TheEndOfATransactionLetsEveryRowGoWithItsOutcomeShown)
{
    const char *rows[] = {"A1", "B1", "C1"};
    ASSERT_EQ(write("B1"), NOERROR);
    ASSERT_EQ(write("C1"), NOERROR);
    for (bool commit : {false, true}) {
        dbi_beginx();
        for (const char *no : rows) {
            char key[DBI_KEY_SIZE];
            snprintf(key, sizeof key, "%s", no);
            OrderRec r;
            ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 1, &r, sizeof r), NOERROR) << no;
            r.amount = commit ? 7 : 3;
            ASSERT_EQ(dbi_rewrt(h, &r, sizeof r, 1), NOERROR) << no;
        }
        EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), "B1", nullptr), LOCKED);
        ASSERT_EQ(commit ? dbi_commitx() : dbi_abortx(), NOERROR);
        for (const char *no : rows) {
            double amount = -1;
            EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), no, &amount), NOERROR) << no;
            EXPECT_EQ(amount, commit ? 7 : 0) << no;
        }
    }
}

// The end of a transaction lets go of the rows it locked, and of no other:
// a row this process locked outside it stays locked across its commit and
// its rollback, until unlocked.
TEST_P(TxnLocks, ARowLockedOutsideATransactionOutlastsItsEnd)
{
    const std::string table = path("po/pohead.m");
    ASSERT_EQ(write("B1"), NOERROR);
    ASSERT_EQ(write("C1"), NOERROR);
    int outside = dbi_open(table.c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(outside, 0);
    char key[DBI_KEY_SIZE] = "A1";
    ASSERT_EQ(dbi_read(outside, DBI_READ_D, key, 1, 1, nullptr, 0), NOERROR);
    for (bool commit : {true, false}) {
        dbi_beginx();
        for (const char *no : {"B1", "C1"}) {
            snprintf(key, sizeof key, "%s", no);
            ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 1, nullptr, 0), NOERROR) << no;
        }
        ASSERT_EQ(commit ? dbi_commitx() : dbi_abortx(), NOERROR);
        EXPECT_EQ(locked_read_elsewhere(table, "A1", nullptr), LOCKED) << (commit ? "commit" : "rollback");
        for (const char *no : {"B1", "C1"}) EXPECT_EQ(locked_read_elsewhere(table, no, nullptr), NOERROR) << no;
    }
    dbi_unlock(outside, 0);
    EXPECT_EQ(locked_read_elsewhere(table, "A1", nullptr), NOERROR);
}

// The locks of many rows land on many lock files: each row a transaction
// inserted with its lock is held from another process until the end, which
// lets them all go but for a row held outside the transaction.
TEST_P(TxnLocks, EveryRowATransactionInsertedIsHeldFromOthersUntilItEnds)
{
    const std::string table = path("po/pohead.m");
    std::vector<std::string> nos;
    for (int i = 0; i < 1000; i++) nos.push_back(std::string("N").append(std::to_string(i)));
    int outside = dbi_open(table.c_str(), DBI_MODE_UPDATE, 0, 1);
    char key[DBI_KEY_SIZE] = "A1";
    ASSERT_EQ(dbi_read(outside, DBI_READ_D, key, 1, 1, nullptr, 0), NOERROR);
    dbi_beginx();
    for (const std::string &no : nos) {
        OrderRec r = order(no.c_str(), "S");
        ASSERT_EQ(dbi_write(h, &r, sizeof r, 1), NOERROR) << no;
    }
    const std::vector<int> during = row_locks_elsewhere(table, nos);
    ASSERT_EQ(dbi_commitx(), NOERROR);
    const std::vector<int> after = row_locks_elsewhere(table, nos);
    ASSERT_EQ(during.size(), nos.size());
    ASSERT_EQ(after.size(), nos.size());
    for (size_t i = 0; i < nos.size(); i++) {
        EXPECT_EQ(during[i], LOCKED) << nos[i];
        EXPECT_EQ(after[i], NOERROR) << nos[i];
    }
    EXPECT_EQ(locked_read_elsewhere(table, "A1", nullptr), LOCKED);
}

TEST_P(TxnLocks, ARowLockTakenInsideATransactionLastsUntilItEnds)
{
    // Its change is not visible before the commit: unlocking or closing
    // meanwhile must not let another process take the old image.
    dbi_beginx();
    char key[DBI_KEY_SIZE] = "A1";
    OrderRec r;
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 1, &r, sizeof r), NOERROR);
    r.amount = 5;
    ASSERT_EQ(dbi_rewrt(h, &r, sizeof r, 1), NOERROR);
    dbi_unlock(h, 0);
    EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), "A1", nullptr), LOCKED);
    dbi_close(h, 0);
    EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), "A1", nullptr), LOCKED);
    ASSERT_EQ(dbi_commitx(), NOERROR);
    double amount = 0;
    EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), "A1", &amount), NOERROR);
    EXPECT_EQ(amount, 5);
}

// A locked read takes the row's lock before it reads: a row that turns out
// missing keeps no lock, inside a transaction or not, and a missing row
// whose key another process holds is missing (-2), not locked (-8).
TEST_P(TxnLocks, ALockedReadOfAMissingRowHoldsNothing)
{
    for (bool in_txn : {false, true}) {
        SCOPED_TRACE(in_txn);
        const char *no = in_txn ? "B2" : "B1";
        if (in_txn) dbi_beginx();
        char key[DBI_KEY_SIZE];
        snprintf(key, sizeof key, "%s", no);
        OrderRec r;
        EXPECT_EQ(dbi_read(h, DBI_READ_D, key, 1, 1, &r, sizeof r), MISSING);
        // Another program adds the row meanwhile: it is free to be locked.
        EXPECT_EQ(plain_sql(std::string("INSERT INTO po_pohead_m (order_no) VALUES ('") + no + "        ')"), "");
        EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), no, nullptr), NOERROR);
        if (in_txn) {
            ASSERT_EQ(dbi_commitx(), NOERROR);
        }
    }
    Child c = spawn([&](auto signal, auto wait_go) {
        int o = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1);
        dbi_beginx();
        OrderRec mine = order("C1", "S");
        if (dbi_write(o, &mine, sizeof mine, 1) != NOERROR) return 1;   // not committed yet
        signal();
        wait_go();
        dbi_abortx();
        return 0;
    });
    ASSERT_TRUE(child_step(c));
    ASSERT_GE(reopen(), 0);   // the fork ended this process's connections
    char key[DBI_KEY_SIZE] = "C1";
    OrderRec r;
    EXPECT_EQ(dbi_read(h, DBI_READ_D, key, 1, 1, &r, sizeof r), MISSING);
    EXPECT_EQ(child_end(c, false), 0);
}

// A row written with a lock is the writer's until it lets it go or, written
// inside a transaction, until that ends; a duplicate takes no lock.
TEST_P(TxnLocks, ARowWrittenWithALockIsHeldUntilLetGo)
{
    const std::string table = path("po/pohead.m");
    OrderRec w1 = order("W1", "S"), w2 = order("W2", "S"), a1 = order("A1", "S");
    ASSERT_EQ(dbi_write(h, &w1, sizeof w1, 1), NOERROR);
    EXPECT_EQ(locked_read_elsewhere(table, "W1", nullptr), LOCKED);
    dbi_unlock(h, 0);
    EXPECT_EQ(locked_read_elsewhere(table, "W1", nullptr), NOERROR);

    dbi_beginx();
    ASSERT_EQ(dbi_write(h, &w2, sizeof w2, 1), NOERROR);
    dbi_unlock(h, 0);   // not before the transaction ends
    ASSERT_EQ(dbi_commitx(), NOERROR);
    EXPECT_EQ(locked_read_elsewhere(table, "W2", nullptr), NOERROR);

    EXPECT_EQ(dbi_write(h, &a1, sizeof a1, 1), DUPLICATE);
    EXPECT_EQ(locked_read_elsewhere(table, "A1", nullptr), NOERROR);
}

TEST_P(TxnLocks, TwoProcessesRaisingOneRowLoseNoRaise)
{
    // Each raise: lock and read the row, add one, rewrite, unlock at once
    // (as the stock-line builder does) and commit.
    constexpr int kRaises = 150;
    auto raiser = [&] {
        return spawn([&](auto signal, auto wait_go) {
            int c = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1);
            signal();
            wait_go();
            for (int i = 0; i < kRaises; i++) {
                dbi_beginx();
                char key[DBI_KEY_SIZE] = "A1";
                OrderRec r;
                int s;
                while ((s = dbi_read(c, DBI_READ_D, key, 1, 1, &r, sizeof r)) == LOCKED) usleep(200);
                r.qty += 1;
                if (s != NOERROR || dbi_rewrt(c, &r, sizeof r, 0) != NOERROR) return 1;
                dbi_unlock(c, 0);
                if (dbi_commitx() != NOERROR) return 2;
            }
            return 0;
        });
    };
    Child a = raiser();
    Child b = raiser();
    ASSERT_TRUE(child_step(a));
    ASSERT_TRUE(child_step(b));
    child_go(a);
    child_go(b);
    EXPECT_EQ(child_end(a, false), 0);
    EXPECT_EQ(child_end(b, false), 0);
    reopen();
    char key[DBI_KEY_SIZE] = "A1";
    OrderRec r;
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &r, sizeof r), NOERROR);
    EXPECT_EQ(r.qty, 2 * kRaises);
}

TEST_P(TxnLocks, TheWriteLockIsTakenBeforeTheFirstWriteOrFoundBusy)
{
    // A server has no database-wide write lock: taking it only begins the
    // transaction, and others write beside it.
    const int busy = pg() ? NOERROR : LOCKED;
    EXPECT_EQ(dbi_write_lock(h), ERROR);  // no transaction open
    Child holder = spawn([&](auto signal, auto wait_go) {
        int c = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1);
        dbi_beginx();
        int s = dbi_write_lock(c);
        signal();
        wait_go();
        dbi_abortx();
        return s == NOERROR ? 0 : 1;
    });
    ASSERT_TRUE(child_step(holder));
    reopen();
    dbi_beginx();
    EXPECT_EQ(dbi_write_lock(h), busy);  // busy beyond the busy wait
    dbi_abortx();
    EXPECT_EQ(child_end(holder, false), 0);

    Child writer = spawn([&](auto signal, auto wait_go) {
        int c = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1);
        signal();
        wait_go();
        OrderRec r = order("C1", "S");
        int s = dbi_write(c, &r, sizeof r, 0);
        signal();
        return s == busy ? 0 : 1;
    });
    ASSERT_TRUE(child_step(writer));
    reopen();
    dbi_beginx();
    ASSERT_EQ(dbi_write_lock(h), NOERROR);
    child_go(writer);
    ASSERT_TRUE(child_step(writer));   // its write was refused: we hold the write lock
    ASSERT_EQ(write("B1"), NOERROR);
    ASSERT_EQ(dbi_commitx(), NOERROR);
    EXPECT_EQ(child_end(writer, false), 0);
    EXPECT_EQ(count_rows(), pg() ? 3 : 2);
}

// A writer that finds another's write transaction open waits for it, and
// has the write lock once that transaction ends, inside the busy wait.
TEST_P(TxnLocks, AWriterWaitingForTheWriteLockHasItOnceTheHoldersTransactionEnds)
{
    Child holder = spawn([&](auto signal, auto) {
        int c = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1);
        dbi_beginx();
        if (dbi_write_lock(c) != NOERROR) return 1;
        OrderRec r = order("B1", "S");
        if (dbi_write(c, &r, sizeof r, 0) != NOERROR) return 1;
        signal();
        usleep(60 * 1000);
        return dbi_commitx() == NOERROR ? 0 : 1;
    });
    ASSERT_TRUE(child_step(holder));
    reopen();
    dbi_beginx();
    ASSERT_EQ(dbi_write_lock(h), NOERROR);
    ASSERT_EQ(write("C1"), NOERROR);
    ASSERT_EQ(dbi_commitx(), NOERROR);
    EXPECT_EQ(child_end(holder, false), 0);
    EXPECT_EQ(count_rows(), 3);
}

TEST_P(TxnLocks, RowLockWaitsNeverHoldTheWriteLockForEver)
{
    // A holds a row lock outside any transaction; B, inside a write
    // transaction, is refused at once; on SQLite A's own write waits only for
    // the busy timeout and reports LOCKED, and after B commits A writes. The
    // server has no database-wide write lock: A's write goes in at once.
    const int want = pg() ? DUPLICATE : LOCKED * 100;
    Child a = spawn([&](auto signal, auto wait_go) {
        int c = dbi_open(path("po/pohead.m").c_str(), 1, 0, 1);
        char key[DBI_KEY_SIZE] = "A1";
        if (dbi_read(c, DBI_READ_D, key, 1, 1, nullptr, 0) != NOERROR) return 1;
        signal();
        wait_go();
        OrderRec r = order("Z9", "S");
        int s = dbi_write(c, &r, sizeof r, 0);
        signal();
        wait_go();
        s = s * 100 + dbi_write(c, &r, sizeof r, 0);
        return s == want ? 0 : 2;
    });
    ASSERT_TRUE(child_step(a));
    reopen();
    dbi_beginx();
    ASSERT_EQ(write("B1"), NOERROR);
    char key[DBI_KEY_SIZE] = "A1";
    EXPECT_EQ(dbi_read(h, DBI_READ_D, key, 1, 1, nullptr, 0), LOCKED);
    child_go(a);
    ASSERT_TRUE(child_step(a));   // its write gave up while we hold the transaction
    ASSERT_EQ(dbi_commitx(), NOERROR);
    EXPECT_EQ(child_end(a, false), 0);
    EXPECT_EQ(count_rows(), 3);
}

TEST_P(TxnLocks, ExclusiveOpenRefusesOthers)
{
    int ex = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_EXCLUSIVE, 0, 1);
    ASSERT_GE(ex, 0);
    EXPECT_GE(dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1), 0);  // same process

    // Another process holds it exclusively: every open here is refused.
    Child holder = spawn([&](auto signal, auto wait_go) {
        int s = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_EXCLUSIVE, 0, 1);
        signal();
        wait_go();
        return s >= 0 ? 0 : 1;
    });
    ASSERT_TRUE(child_step(holder));
    EXPECT_EQ(dbi_open(path("po/pohead.m").c_str(), DBI_MODE_ENQUIRY, 0, 0), FLOCKED);
    EXPECT_EQ(*Geterrcode(), FLOCKED);
    int var = 0;
    EXPECT_EQ(copen(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, &var), FLOCKED);
    EXPECT_EQ(var, FLOCKED);
    EXPECT_EQ(child_end(holder, false), 0);
    EXPECT_GE(dbi_open(path("po/pohead.m").c_str(), DBI_MODE_EXCLUSIVE, 0, 0), 0);

    // We have it open: another process cannot take it exclusively.
    Child taker = spawn([&](auto signal, auto wait_go) {
        signal();
        wait_go();
        return dbi_open(path("po/pohead.m").c_str(), DBI_MODE_EXCLUSIVE, 0, 1) == FLOCKED ? 0 : 1;
    });
    ASSERT_TRUE(child_step(taker));
    ASSERT_GE(dbi_open(path("po/pohead.m").c_str(), DBI_MODE_ENQUIRY, 0, 0), 0);
    EXPECT_EQ(child_end(taker, false), 0);
}

TEST_P(TxnLocks, KilledProcessLeavesNoneOfItsWrites)
{
    Child c = spawn([&](auto signal, auto wait_go) {
        int o = dbi_open(path("po/pohead.m").c_str(), 1, 0, 1);
        dbi_beginx();
        for (int i = 0; i < 50; i++) {
            char no[16];
            snprintf(no, sizeof no, "K%d", i);
            OrderRec r = order(no, "S");
            if (dbi_write(o, &r, sizeof r, 0) != NOERROR) return 1;
        }
        signal();
        wait_go();
        return 0;
    });
    ASSERT_TRUE(child_step(c));
    child_end(c, true);
    EXPECT_EQ(count_rows(), 1);
    reopen();
    EXPECT_EQ(write("B1"), NOERROR);   // the database is writable again
    EXPECT_EQ(count_rows(), 2);
}

ORDFEED_ON_BOTH_BACKENDS(TxnLocks);

}  // namespace

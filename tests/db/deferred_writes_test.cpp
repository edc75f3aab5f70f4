// Writes through a handle that takes its answers late (dbi_defer_writes):
// a server sends them without waiting, so what a transaction writes must
// still read back inside it and be stored whole at its commit, and a write
// that fails must fail the whole transaction (never a commit with a row
// missing), naming the row in the run log.
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "db_fixture.h"

namespace {

class DeferredWrites : public OrdersTest {
protected:
    std::vector<OrderRec> seed() const override { return {order("K1", "S", 5, 1)}; }
    void SetUp() override
    {
        OrdersTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(dbi_defer_writes(h, 1), NOERROR);
    }
    int read(const char *no, int lock, OrderRec *r)
    {
        char key[DBI_KEY_SIZE];
        snprintf(key, sizeof key, "%s", no);
        memset(r, 0, sizeof *r);
        return dbi_read(h, DBI_READ_D, key, 1, lock, r, sizeof *r);
    }
    // The order numbers stored, in key order, as another program sees them.
    std::string stored()
    {
        dbi_disconnect();
        int other = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_ENQUIRY, 0, 1);
        std::string all;
        char key[DBI_KEY_SIZE] = "";
        OrderRec r;
        while (other >= 0 && dbi_read(other, DBI_READ_N, key, 1, 0, &r, sizeof r) == NOERROR)
            all += no_of(r) + "=" + std::to_string((int)r.amount) + " ";
        dbi_disconnect();
        h = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1);
        dbi_defer_writes(h, 1);
        return all;
    }
    std::string run_log() const
    {
        std::ifstream in(path("log/run.log"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// New rows, locked and not, and a held row rewritten: each read inside the
// transaction sees them, and the commit stores them all.
TEST_P(DeferredWrites, WhatATransactionWritesReadsBackAndIsStoredWhole)
{
    ASSERT_EQ(dbi_beginx(), NOERROR);
    OrderRec r;
    ASSERT_EQ(read("K1", 1, &r), NOERROR);
    for (int i = 1; i <= 20; i++) {
        OrderRec n = order(("N" + std::to_string(i)).c_str(), "S", i, i);
        ASSERT_EQ(dbi_write(h, &n, sizeof n, i % 2), NOERROR) << i;
    }
    r.amount = 7;
    ASSERT_EQ(dbi_rewrt(h, &r, sizeof r, 0), NOERROR);
    OrderRec back;
    ASSERT_EQ(read("N13", 0, &back), NOERROR);
    EXPECT_EQ((int)back.amount, 13);
    ASSERT_EQ(read("K1", 0, &back), NOERROR);
    EXPECT_EQ((int)back.amount, 7);
    // A row added after the read, then the commit with it still unanswered.
    OrderRec last = order("Z9", "S", 9, 9);
    ASSERT_EQ(dbi_write(h, &last, sizeof last, 1), NOERROR);
    ASSERT_EQ(dbi_commitx(), NOERROR);
    std::string want = "K1=7 ";
    for (int i : {1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 2, 20, 3, 4, 5, 6, 7, 8, 9})
        want += "N" + std::to_string(i) + "=" + std::to_string(i) + " ";
    EXPECT_EQ(stored(), want + "Z9=9 ");
    // The locks the writes asked for ended with the transaction.
    EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), "Z9", nullptr), NOERROR);
    EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), "N1", nullptr), NOERROR);
}

// A write that fails, found at whatever the transaction does next: nothing
// of the transaction is stored, the failure is never a commit, the run log
// names the row, and the same transaction commits once the cause is gone.
TEST_P(DeferredWrites, AFailedWriteFailsItsWholeTransaction)
{
    struct Case {
        const char *name;
        const char *cause;                     // plain SQL making the write fail
        const char *undo;                      // and removing the cause again
        std::function<int(OrderRec &)> write;  // the failing change
        std::function<int()> next;             // what the transaction does after it
        const char *logged;                    // in the run log on a server
    };
    auto duplicate = [&](OrderRec &) {
        OrderRec d = order("D1", "S", 2, 2);
        return dbi_write(h, &d, sizeof d, 0);
    };
    auto locked_duplicate = [&](OrderRec &) {
        OrderRec d = order("D1", "S", 2, 2);
        return dbi_write(h, &d, sizeof d, 1);
    };
    auto rewrite_held = [&](OrderRec &held) {
        held.amount = 8;
        return dbi_rewrt(h, &held, sizeof held, 0);
    };
    auto read_other = [&] {
        OrderRec r;
        return read("K1", 0, &r) == NOERROR ? NOERROR : ERROR;
    };
    auto write_more = [&] {
        OrderRec m = order("M1", "S", 3, 3);
        return dbi_write(h, &m, sizeof m, 0);
    };
    auto sql_update = [&] { return update_sql("UPDATE po_pohead_m SET qty = qty + 1 WHERE trim(order_no) = 'K1'"); };
    auto nothing = [] { return NOERROR; };
    const char *add_d1 = "INSERT INTO po_pohead_m(order_no, supp, amount, qty) VALUES('D1', 'X', 1, 1)";
    const char *drop_d1 = "DELETE FROM po_pohead_m WHERE trim(order_no) = 'D1'";
    const std::vector<Case> cases = {
        {"duplicate found at a read", add_d1, drop_d1, duplicate, read_other, "insert into po_pohead_m key \"D1\""},
        {"duplicate found at the commit", add_d1, drop_d1, locked_duplicate, nothing,
         "insert into po_pohead_m key \"D1\""},
        {"duplicate found at a later write", add_d1, drop_d1, duplicate, write_more,
         "insert into po_pohead_m key \"D1\""},
        {"duplicate found at an SQL change under its savepoint", add_d1, drop_d1, duplicate, sql_update,
         "insert into po_pohead_m key \"D1\""},
        {"held row removed behind its lock", "DELETE FROM po_pohead_m WHERE trim(order_no) = 'K1'",
         "INSERT INTO po_pohead_m(order_no, supp, amount, qty) VALUES('K1', 'S', 5, 1)", rewrite_held, nothing,
         "rewrite of po_pohead_m key \"K1\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A held row can be removed only where locks do not keep other
        // programs out of the transaction's way: on a server.
        const bool behind_lock = std::string(c.cause).compare(0, 6, "DELETE") == 0;
        if (behind_lock && !pg()) continue;
        const std::string before = stored();
        if (!behind_lock) {
            ASSERT_EQ(plain_sql(c.cause), "");
        }
        ASSERT_EQ(dbi_beginx(), NOERROR);
        OrderRec held;
        ASSERT_EQ(read("K1", 1, &held), NOERROR);
        OrderRec first = order("A1", "S", 1, 1);
        ASSERT_EQ(dbi_write(h, &first, sizeof first, 1), NOERROR);
        if (behind_lock) {
            ASSERT_EQ(plain_sql(c.cause), "");
        }
        int failed = c.write(held) != NOERROR;
        if (!failed) failed = c.next() != NOERROR;
        if (failed) {
            dbi_abortx();
        } else {
            const int committed = dbi_commitx();
            failed = committed != NOERROR;
            // Told from a commit that may pass when tried again.
            EXPECT_EQ(committed, REFUSED);
        }
        EXPECT_TRUE(failed);
        // Nothing of the transaction is stored: the cause is all that changed.
        const std::string after = stored();
        EXPECT_NE(after.find(behind_lock ? "" : "D1=1"), std::string::npos) << after;
        EXPECT_EQ(after.find("A1="), std::string::npos) << after;
        EXPECT_EQ(after.find("M1="), std::string::npos) << after;
        EXPECT_EQ(after.find("K1=8"), std::string::npos) << after;
        if (pg()) {
            EXPECT_NE(run_log().find(c.logged), std::string::npos) << run_log();
        }
        // The locks of the failed transaction are gone with it.
        EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), "A1", nullptr), MISSING);
        ASSERT_EQ(plain_sql(c.undo), "");
        // Again without the cause: stored.
        ASSERT_EQ(dbi_beginx(), NOERROR);
        ASSERT_EQ(read("K1", 1, &held), NOERROR);
        ASSERT_EQ(dbi_write(h, &first, sizeof first, 1), NOERROR);
        ASSERT_EQ(c.write(held), NOERROR);
        ASSERT_EQ(c.next(), NOERROR);
        ASSERT_EQ(dbi_commitx(), NOERROR);
        const std::string done = stored();
        EXPECT_NE(done.find("A1=1"), std::string::npos) << done;
        EXPECT_EQ(done.find("D1=1"), std::string::npos) << done;
        // Back to the start for the next case.
        ASSERT_EQ(plain_sql("DELETE FROM po_pohead_m WHERE trim(order_no) <> 'K1';"
                            " UPDATE po_pohead_m SET amount = 5, qty = 1 WHERE trim(order_no) = 'K1'"),
                  "");
        EXPECT_EQ(stored(), before);
    }
}

// A failure found late is told by its status: REFUSED when the server would
// not store a row (a check it defers to the commit, or one at the row whose
// answer a later read brings), LOCKED when trying again may pass
// (serialization, deadlock, a lock not had in time); the transaction tells
// it before its end too. Either way nothing is stored and the row locks go,
// whether the commit takes them along in its round trip or there are none;
// the run log names what the server refused.
TEST_P(DeferredWrites, ACommitTellsARefusedRowFromAFailureThatMayPass)
{
    if (!pg()) GTEST_SKIP() << "an embedded database checks every row as it is written";
    struct Case {
        const char *name;
        const char *raise;
        int status;
        const char *logged;  // for REFUSED at the commit, after "commit refused: "
    };
    const Case cases[] = {
        {"a check of the office's",
         "RAISE EXCEPTION USING TABLE = TG_TABLE_NAME, MESSAGE = 'order ' || rtrim(NEW.order_no) || ' refused'",
         REFUSED, "table po_pohead_m: order T1 refused"},
        {"a key not found", "RAISE EXCEPTION USING ERRCODE = '23503', MESSAGE = 'no such supplier',"
                            " DETAIL = 'Key (supp)=(' || rtrim(NEW.supp) || ') is not present.'",
         REFUSED, "no such supplier (Key (supp)=(S) is not present.)"},
        {"a value not taken", "RAISE EXCEPTION USING ERRCODE = '22003', MESSAGE = 'amount out of range'", REFUSED,
         "amount out of range"},
        {"a serialization failure", "RAISE EXCEPTION USING ERRCODE = '40001', MESSAGE = 'serialization'", LOCKED,
         nullptr},
        {"a deadlock", "RAISE EXCEPTION USING ERRCODE = '40P01', MESSAGE = 'deadlock'", LOCKED, nullptr},
        {"a lock not had in time", "RAISE EXCEPTION USING ERRCODE = '55P03', MESSAGE = 'lock'", LOCKED, nullptr},
    };
    ASSERT_EQ(plain_sql("CREATE FUNCTION at_commit() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NULL; END$$;"
                        " CREATE CONSTRAINT TRIGGER at_commit AFTER INSERT ON po_pohead_m DEFERRABLE INITIALLY"
                        " DEFERRED FOR EACH ROW WHEN (NEW.order_no LIKE 'T%') EXECUTE FUNCTION at_commit();"
                        " CREATE TRIGGER at_write AFTER INSERT ON po_pohead_m"
                        " FOR EACH ROW WHEN (NEW.order_no LIKE 'W%') EXECUTE FUNCTION at_commit()"),
              "");
    const std::string before = stored();
    enum When { kAtCommit, kAtCommitLocked, kAtARead };
    for (const Case &c : cases) {
        for (When when : {kAtCommit, kAtCommitLocked, kAtARead}) {
            SCOPED_TRACE(std::string(c.name) + (when == kAtCommitLocked ? ", locked" : when == kAtARead ? ", read" : ""));
            ASSERT_EQ(plain_sql(std::string("CREATE OR REPLACE FUNCTION at_commit() RETURNS trigger LANGUAGE plpgsql"
                                            " AS $$BEGIN ") + c.raise + "; RETURN NULL; END$$"),
                      "");
            const size_t logged_before = run_log().size();
            ASSERT_EQ(dbi_beginx(), NOERROR);
            const char *no = when == kAtARead ? "W1" : "T1";
            OrderRec t = order(no, "S", 1, 1);
            ASSERT_EQ(dbi_write(h, &t, sizeof t, when != kAtCommit), NOERROR);
            EXPECT_EQ(dbi_txn_failure(), NOERROR);  // not answered yet
            if (when == kAtARead) {
                // Not carried out in the failed transaction, or read after
                // it, outside: what is committed.
                OrderRec r;
                const int got = read("K1", 0, &r);
                if (got == NOERROR) {
                    EXPECT_EQ((int)r.amount, 5);
                }
                else EXPECT_EQ(got, c.status);
                EXPECT_EQ(dbi_txn_failure(), c.status);
            }
            EXPECT_EQ(dbi_commitx(), c.status);
            EXPECT_EQ(*Geterrcode(), c.status);
            EXPECT_EQ(dbi_txn_failure(), NOERROR);
            EXPECT_EQ(stored(), before);
            EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), no, nullptr), MISSING);
            const std::string log = run_log().substr(logged_before);
            if (c.logged) {
                // A write's failure names its row, the commit's what the server said.
                const std::string named = when == kAtARead ? std::string("insert into po_pohead_m key \"W1\"")
                                                           : std::string("commit refused: ") + c.logged;
                EXPECT_NE(log.find(named), std::string::npos) << log;
            } else {
                EXPECT_EQ(log.find("refused"), std::string::npos) << log;
            }
        }
    }
    ASSERT_EQ(plain_sql("DROP TRIGGER at_commit ON po_pohead_m"), "");
    ASSERT_EQ(dbi_beginx(), NOERROR);
    OrderRec t = order("T1", "S", 1, 1);
    ASSERT_EQ(dbi_write(h, &t, sizeof t, 1), NOERROR);
    ASSERT_EQ(dbi_commitx(), NOERROR);
    EXPECT_EQ(stored(), before + "T1=1 ");
}

// Once a write sent ahead has failed, its transaction is rolled back on the
// server at once while it stays failed here until its end: what the session
// does for itself still runs (a table opened for the first time, a row
// lock), reads see what is committed (neither a row of the failed
// transaction nor its change of a row it holds), every change answers the
// failure's status, the row locks it holds stay until its end and go then,
// and the end answers the status.
TEST_P(DeferredWrites, AfterAFailedWriteTheSessionGoesOnOutsideItsTransaction)
{
    if (!pg()) GTEST_SKIP() << "an embedded database checks every row as it is written";
    struct Case {
        const char *name;
        const char *raise;
        int status;
    };
    const Case cases[] = {
        {"refused", "RAISE EXCEPTION 'no W orders'", REFUSED},
        {"deadlock", "RAISE EXCEPTION USING ERRCODE = '40P01', MESSAGE = 'deadlock'", LOCKED},
    };
    ASSERT_EQ(plain_sql("INSERT INTO po_pohead_m(order_no, supp, amount, qty) VALUES('K2', 'S', 6, 1)"), "");
    const int other = make_orders("po/other.m");
    ASSERT_EQ(dbi_close(other, 0), NOERROR);
    const std::string before = stored();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(plain_sql(std::string("CREATE OR REPLACE FUNCTION fail_w() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN ") +
                            c.raise + "; RETURN NULL; END$$; DROP TRIGGER IF EXISTS fail_w ON po_pohead_m;"
                                      " CREATE TRIGGER fail_w AFTER INSERT ON po_pohead_m FOR EACH ROW"
                                      " WHEN (NEW.order_no LIKE 'W%') EXECUTE FUNCTION fail_w()"),
                  "");
        const size_t logged_before = run_log().size();
        ASSERT_EQ(dbi_beginx(), NOERROR);
        OrderRec held;
        ASSERT_EQ(read("K1", 1, &held), NOERROR);
        held.amount = 7;
        ASSERT_EQ(dbi_rewrt(h, &held, sizeof held, 0), NOERROR);
        OrderRec r;
        ASSERT_EQ(read("K1", 1, &r), NOERROR);  // as changed, kept to the end
        EXPECT_EQ((int)r.amount, 7);
        OrderRec a1 = order("A1", "S", 1, 1), w1 = order("W1", "S", 1, 1);
        ASSERT_EQ(dbi_write(h, &a1, sizeof a1, 1), NOERROR);
        ASSERT_EQ(dbi_write(h, &w1, sizeof w1, 1), NOERROR);
        EXPECT_EQ(dbi_txn_failure(), NOERROR);  // not answered yet
        // The first open of a table after it finds the failure, and opens.
        const int opened = dbi_open(path("po/other.m").c_str(), DBI_MODE_ENQUIRY, 0, 1);
        EXPECT_GE(opened, 0);
        EXPECT_EQ(dbi_txn_failure(), c.status);
        // The server's transaction is gone: K1's row is free for plain SQL.
        EXPECT_EQ(plain_sql("UPDATE po_pohead_m SET qty = qty WHERE trim(order_no) = 'K1'"), "");
        EXPECT_EQ(read("K1", 0, &r), NOERROR);
        EXPECT_EQ((int)r.amount, 5);
        EXPECT_EQ(read("A1", 0, &r), MISSING);
        EXPECT_EQ(read("K2", 1, &r), NOERROR);  // locked for the rest of the transaction
        OrderRec m1 = order("M1", "S", 3, 3);
        EXPECT_EQ(dbi_write(h, &m1, sizeof m1, 0), c.status);
        r.amount = 9;
        EXPECT_EQ(dbi_rewrt(h, &r, sizeof r, 0), c.status);
        EXPECT_EQ(update_sql("UPDATE po_pohead_m SET qty = qty + 1 WHERE trim(order_no) = 'K1'"), c.status);
        EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), "K1", nullptr), LOCKED);
        EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), "K2", nullptr), LOCKED);
        EXPECT_EQ(dbi_commitx(), c.status);
        EXPECT_EQ(dbi_txn_failure(), NOERROR);
        EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), "K1", nullptr), NOERROR);
        EXPECT_EQ(locked_read_elsewhere(path("po/pohead.m"), "K2", nullptr), NOERROR);
        if (opened >= 0) dbi_close(opened, 0);
        EXPECT_NE(run_log().substr(logged_before).find("insert into po_pohead_m key \"W1\""), std::string::npos);
        EXPECT_EQ(stored(), before);
        // The next transaction is an ordinary one.
        ASSERT_EQ(dbi_beginx(), NOERROR);
        ASSERT_EQ(dbi_write(h, &a1, sizeof a1, 1), NOERROR);
        ASSERT_EQ(dbi_commitx(), NOERROR);
        EXPECT_EQ(stored(), "A1=1 " + before);
        ASSERT_EQ(plain_sql("DELETE FROM po_pohead_m WHERE trim(order_no) = 'A1'"), "");
    }
}

// Outside a transaction nothing waits to be answered: each write answers
// as it always does, a duplicate at once.
TEST_P(DeferredWrites, OutsideATransactionAWriteAnswersAtOnce)
{
    OrderRec d = order("K1", "T", 2, 2);
    EXPECT_EQ(dbi_write(h, &d, sizeof d, 0), DUPLICATE);
    OrderRec n = order("N1", "S", 2, 2);
    EXPECT_EQ(dbi_write(h, &n, sizeof n, 0), NOERROR);
    EXPECT_EQ(stored(), "K1=5 N1=2 ");
}

ORDFEED_ON_BOTH_BACKENDS(DeferredWrites);

}  // namespace

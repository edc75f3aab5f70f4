// A row this process holds locked to the end of its transaction is read
// again without a trip to the database: every read must still give the row
// as the database holds it, whatever changed it since, and leave the handle
// on it as a read from the database would.
#include <algorithm>
#include <functional>
#include <vector>

#include "db_fixture.h"

namespace {

class KeptRows : public DbTest {
protected:
    int h = -1;
    int other = -1;
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped()) return;
        h = make_orders();
        other = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(other, 0);
        for (const char *no : {"A1", "B1", "C1"}) {
            OrderRec r = order(no, "S", 1, 1);
            ASSERT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR);
        }
    }
    int read(int handle, const char *no, int lock, OrderRec *r)
    {
        char key[DBI_KEY_SIZE];
        snprintf(key, sizeof key, "%s", no);
        memset(r, 0, sizeof *r);
        return dbi_read(handle, DBI_READ_D, key, 1, lock, r, sizeof *r);
    }
};

// Read whole with its lock inside the transaction, then changed by this
// process in each way it can change a row: the next read shows the change.
TEST_P(KeptRows, EveryOwnChangeOfAHeldRowShowsAtItsNextRead)
{
    struct Case {
        const char *name;
        std::function<int()> change;
        int status;       // of the read after the change
        double amount;    // read then
    };
    const std::vector<Case> cases = {
        {"rewritten through another handle",
         [&]() -> int {
             OrderRec r;
             if (read(other, "A1", 1, &r) != NOERROR) return ERROR;
             r.amount = 7;
             return dbi_rewrt(other, &r, sizeof r, 0);
         },
         NOERROR, 7},
        {"rewritten through the same handle",
         [&]() -> int {
             OrderRec r;
             if (read(h, "A1", 1, &r) != NOERROR) return ERROR;
             r.amount = 8;
             return dbi_rewrt(h, &r, sizeof r, 0);
         },
         NOERROR, 8},
        {"updated by a condition", [&] { return DBUpdate(other, 0, "amount = 9", "order_no = 'A1        '"); },
         NOERROR, 9},
        {"updated by a prepared statement",
         [&] { return update_sql("update po_header set amount = 10 where order_no = 'A1        '"); }, NOERROR, 10},
        {"erased through another handle",
         [&]() -> int {
             OrderRec r;
             if (read(other, "A1", 1, &r) != NOERROR) return ERROR;
             return dbi_erase(other, 0);
         },
         MISSING, 0},
        {"deleted by a condition", [&] { return DBDelete(other, "order_no = 'A1        '"); }, MISSING, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dbi_beginx();
        OrderRec r;
        ASSERT_EQ(read(h, "A1", 1, &r), NOERROR);
        ASSERT_EQ(r.amount, 1);
        ASSERT_EQ(c.change(), NOERROR);
        EXPECT_EQ(read(h, "A1", 1, &r), c.status);
        if (c.status == NOERROR) {
            EXPECT_EQ(r.amount, c.amount);
        }
        ASSERT_EQ(dbi_abortx(), NOERROR);
        ASSERT_EQ(read(h, "A1", 0, &r), NOERROR);   // the abort undid it
        EXPECT_EQ(r.amount, 1);
    }
}

// An inner abort undoes what the transaction changed: a row read after the
// change and before the abort is read as it is again.
TEST_P(KeptRows, AnAbortTakesTheRowBackToItsStoredImage)
{
    dbi_beginx();
    OrderRec r;
    ASSERT_EQ(read(h, "B1", 1, &r), NOERROR);
    r.amount = 5;
    ASSERT_EQ(dbi_rewrt(h, &r, sizeof r, 0), NOERROR);
    ASSERT_EQ(read(other, "B1", 1, &r), NOERROR);
    ASSERT_EQ(r.amount, 5);
    dbi_beginx();
    ASSERT_EQ(dbi_abortx(), NOERROR);
    EXPECT_EQ(read(other, "B1", 1, &r), NOERROR);
    EXPECT_EQ(r.amount, 1);
    EXPECT_EQ(dbi_commitx(), ERROR);
}

// Another program's change between two transactions, and one made while
// the row was held only for a moment, not to the transaction's end.
TEST_P(KeptRows, AnotherProgramsChangeShowsOnceTheRowIsFree)
{
    OrderRec r;
    dbi_beginx();
    ASSERT_EQ(read(h, "C1", 1, &r), NOERROR);
    ASSERT_EQ(dbi_commitx(), NOERROR);
    ASSERT_EQ(plain_sql("UPDATE po_pohead_m SET amount = 3 WHERE order_no = 'C1        '"), "");
    dbi_beginx();
    EXPECT_EQ(read(h, "C1", 1, &r), NOERROR);
    EXPECT_EQ(r.amount, 3);
    ASSERT_EQ(dbi_commitx(), NOERROR);

    // Locked before the transaction began: an unlock lets it go at once.
    ASSERT_EQ(read(h, "C1", 1, &r), NOERROR);
    dbi_beginx();
    ASSERT_EQ(read(other, "C1", 0, &r), NOERROR);
    dbi_unlock(h, 0);
    ASSERT_EQ(plain_sql("UPDATE po_pohead_m SET amount = 4 WHERE order_no = 'C1        '"), "");
    EXPECT_EQ(read(other, "C1", 1, &r), NOERROR);
    EXPECT_EQ(r.amount, 4);
    ASSERT_EQ(dbi_commitx(), NOERROR);
}

// A walk begun in a transaction that has written nothing yet, left open
// while another program commits: a row locked after that commit, by another
// handle or by the walk itself, reads as committed, so a rewrite of what was
// read cannot undo the other program's change.
TEST_P(KeptRows, ALockedReadDuringAnOpenWalkSeesTheLatestCommit)
{
    OrderRec r;
    char key[DBI_KEY_SIZE] = "";
    const auto walk_to_b1 = [&] {
        dbi_beginx();
        ASSERT_EQ(dbi_read(h, DBI_READ_F, key, 1, 0, &r, sizeof r), NOERROR);
        ASSERT_EQ(dbi_read(h, DBI_READ_N, key, 1, 0, &r, sizeof r), NOERROR);
        ASSERT_EQ(no_of(r), "B1");
    };
    walk_to_b1();
    ASSERT_EQ(plain_sql("UPDATE po_pohead_m SET amount = 5 WHERE order_no = 'C1        '"), "");
    ASSERT_EQ(read(other, "C1", 1, &r), NOERROR);
    EXPECT_EQ(r.amount, 5);
    ASSERT_EQ(dbi_commitx(), NOERROR);

    walk_to_b1();
    ASSERT_EQ(plain_sql("UPDATE po_pohead_m SET amount = 6 WHERE order_no = 'C1        '"), "");
    ASSERT_EQ(dbi_read(h, DBI_READ_N, key, 1, 1, &r, sizeof r), NOERROR);
    EXPECT_EQ(no_of(r), "C1");
    EXPECT_EQ(r.amount, 6);
    ASSERT_EQ(dbi_commitx(), NOERROR);
}

// A read answered without the database stands on the row like a real one:
// a rewrite changes that row, and N goes on after it.
TEST_P(KeptRows, AHeldRowReadAgainPositionsTheHandleOnIt)
{
    dbi_beginx();
    OrderRec r;
    ASSERT_EQ(read(h, "B1", 1, &r), NOERROR);
    ASSERT_EQ(read(other, "C1", 0, &r), NOERROR);   // elsewhere first
    ASSERT_EQ(read(other, "B1", 1, &r), NOERROR);
    EXPECT_EQ(no_of(r), "B1");
    r.qty = 42;
    ASSERT_EQ(dbi_rewrt(other, &r, sizeof r, 0), NOERROR);
    char key[DBI_KEY_SIZE] = "";
    OrderRec next;
    ASSERT_EQ(dbi_read(other, DBI_READ_N, key, 1, 0, &next, sizeof next), NOERROR);
    EXPECT_EQ(no_of(next), "C1");
    ASSERT_EQ(dbi_commitx(), NOERROR);
    for (const char *no : {"A1", "B1", "C1"}) {
        ASSERT_EQ(read(h, no, 0, &r), NOERROR);
        EXPECT_EQ(r.qty, std::string(no) == "B1" ? 42 : 1) << no;
    }
}

// A rollback that made no table keeps the tables' definitions: a handle
// opened after it reads a row another handle holds as that one read it,
// without the database. On a server another program's change, which the
// row's lock does not keep out, shows which it was.
TEST_P(KeptRows, AHandleOpenedAfterARollbackReadsTheRowsHeldAsRead)
{
    if (!pg()) GTEST_SKIP() << "on SQLite the transaction's write lock keeps other programs out";
    dbi_beginx();
    ASSERT_EQ(dbi_write_lock(h), NOERROR);
    ASSERT_EQ(dbi_abortx(), NOERROR);
    const int later = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(later, 0);
    dbi_beginx();
    OrderRec r;
    ASSERT_EQ(read(h, "A1", 1, &r), NOERROR);
    ASSERT_EQ(plain_sql("UPDATE po_pohead_m SET amount = 7 WHERE order_no = 'A1        '"), "");
    ASSERT_EQ(read(later, "A1", 1, &r), NOERROR);
    EXPECT_EQ(r.amount, 1) << "read again from the database";
    ASSERT_EQ(dbi_abortx(), NOERROR);
}

// Rows locked together ahead of their reads: each present and free one is
// the process's to the transaction's end and reads as stored; a row held
// elsewhere stays -8 and a missing one -2, and leaves no lock behind. Keys
// with a quote and a backslash are locked as themselves.
TEST_P(KeptRows, RowsLockedAheadAreHeldToTheEndAndReadAsStored)
{
    const char *odd = "Q\"\\1";
    OrderRec q = order(odd, "S", 6, 1);
    ASSERT_EQ(dbi_write(h, &q, sizeof q, 0), NOERROR);
    Child holder = spawn([&](auto signal, auto wait_go) {
        int o = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1);
        char key[DBI_KEY_SIZE] = "C1";
        if (dbi_read(o, DBI_READ_D, key, 1, 1, nullptr, 0) != NOERROR) return 1;
        signal();
        wait_go();
        return 0;
    });
    ASSERT_TRUE(child_step(holder));
    h = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h, 0);
    const std::string table = path("po/pohead.m");
    const char *keys[] = {"A1", odd, "C1", "Z9", "A1", "B1"};

    // Outside a transaction nothing is taken.
    ASSERT_EQ(dbi_lock_rows_ahead(h, keys, 6), NOERROR);
    EXPECT_EQ(locked_read_elsewhere(table, "A1", nullptr), NOERROR);

    dbi_beginx();
    ASSERT_EQ(dbi_lock_rows_ahead(h, keys, 6), NOERROR);
    for (const char *no : {"A1", odd, "B1"}) EXPECT_EQ(locked_read_elsewhere(table, no, nullptr), LOCKED) << no;
    EXPECT_EQ(locked_read_elsewhere(table, "Z9", nullptr), MISSING);
    OrderRec r;
    EXPECT_EQ(read(h, "C1", 1, &r), LOCKED);
    EXPECT_EQ(read(h, "Z9", 1, &r), MISSING);
    ASSERT_EQ(read(h, odd, 1, &r), NOERROR);
    EXPECT_EQ(no_of(r), odd);
    EXPECT_EQ(r.amount, 6);
    ASSERT_EQ(read(h, "A1", 1, &r), NOERROR);
    EXPECT_EQ(r.amount, 1);
    r.amount = 12;
    ASSERT_EQ(dbi_rewrt(h, &r, sizeof r, 0), NOERROR);
    dbi_unlock(h, 0);   // the transaction still holds them
    EXPECT_EQ(locked_read_elsewhere(table, "A1", nullptr), LOCKED);
    ASSERT_EQ(dbi_commitx(), NOERROR);

    double amount = 0;
    EXPECT_EQ(locked_read_elsewhere(table, "A1", &amount), NOERROR);
    EXPECT_EQ(amount, 12);
    EXPECT_EQ(locked_read_elsewhere(table, odd, nullptr), NOERROR);
    EXPECT_EQ(child_end(holder, false), 0);
}

// Rows read together by their keys: each one stored is handed over once,
// as this transaction sees it, under its key as stored (a key with a quote
// and a backslash as itself); a key without a row is left out; none of
// them is locked.
TEST_P(KeptRows, RowsReadTogetherAreHandedOverAsStoredAndStayFree)
{
    const char *odd = "Q\"\\1";
    OrderRec q = order(odd, "S", 6, 1);
    ASSERT_EQ(dbi_write(h, &q, sizeof q, 0), NOERROR);
    const std::string table = path("po/pohead.m");
    struct Found {
        std::vector<std::pair<std::string, double>> rows;
        bool keys_match = true;
    } found;
    auto take = [](void *context, const char *key, const void *record, int length) {
        auto *f = static_cast<Found *>(context);
        OrderRec row;
        if (length != (int)sizeof row) return;
        memcpy(&row, record, sizeof row);
        std::string k(key);
        while (!k.empty() && k.back() == ' ') k.pop_back();
        if (no_of(row) != k) f->keys_match = false;
        f->rows.emplace_back(k, row.amount);
    };
    dbi_beginx();
    OrderRec r;
    ASSERT_EQ(read(other, "B1", 1, &r), NOERROR);
    r.amount = 5;
    ASSERT_EQ(dbi_rewrt(other, &r, sizeof r, 0), NOERROR);
    const char *keys[] = {"C1", "Z9", odd, "A1", "A1", "B1"};
    ASSERT_EQ(dbi_read_rows(h, keys, 6, take, &found), NOERROR);
    std::sort(found.rows.begin(), found.rows.end());
    const std::vector<std::pair<std::string, double>> want = {{"A1", 1}, {"B1", 5}, {"C1", 1}, {odd, 6}};
    EXPECT_EQ(found.rows, want);
    EXPECT_TRUE(found.keys_match);
    for (const char *no : {"A1", "C1", odd}) EXPECT_EQ(locked_read_elsewhere(table, no, nullptr), NOERROR) << no;
    ASSERT_EQ(dbi_abortx(), NOERROR);

    // Only missing keys, or none: nothing handed over.
    found = {};
    const char *missing[] = {"Z8", "Z9"};
    ASSERT_EQ(dbi_read_rows(h, missing, 2, take, &found), NOERROR);
    ASSERT_EQ(dbi_read_rows(h, nullptr, 0, take, &found), NOERROR);
    EXPECT_TRUE(found.rows.empty());
}

ORDFEED_ON_BOTH_BACKENDS(KeptRows);

}  // namespace

// A transaction's writes may reach the database file later than each call
// (SQLite's log gathers them): whatever size the transaction, another
// process must find every committed row whole right after the commit, the
// writing process must read its own uncommitted rows, and a transaction
// rolled back must leave nothing.
#include <string>
#include <vector>

#include "db_fixture.h"

namespace {

class LogWrites : public DbTest {
protected:
    static std::string no(int i)
    {
        std::string text = "N";
        return text.append(std::to_string(i));
    }
    static double amount_of(int i, int round) { return i * 0.5 + round; }

    // Writes rows first..first+count-1 (round 0) or rewrites them (round > 0).
    int store(int h, int first, int count, int round)
    {
        for (int i = first; i < first + count; i++) {
            OrderRec r = order(no(i).c_str(), "S1", amount_of(i, round), i);
            snprintf(r.note, sizeof r.note, "r%d", round);
            int st;
            if (round == 0) {
                st = dbi_write(h, &r, sizeof r, 0);
            } else {
                char key[DBI_KEY_SIZE];
                snprintf(key, sizeof key, "%s", no(i).c_str());
                OrderRec was;
                st = dbi_read(h, DBI_READ_D, key, 1, 1, &was, sizeof was);
                if (st == NOERROR) st = dbi_rewrt(h, &r, sizeof r, 0);
            }
            if (st != NOERROR) return st;
        }
        return NOERROR;
    }

    // Rows of the table read in key order through handle h: how many there
    // are, and how many hold what round gave them (-1: read failed).
    static std::pair<int, int> count_rows(int h, int round)
    {
        char key[DBI_KEY_SIZE] = "";
        OrderRec r;
        int rows = 0, right = 0;
        int st = dbi_read(h, DBI_READ_F, key, 1, 0, &r, sizeof r);
        for (; st == NOERROR; st = dbi_read(h, DBI_READ_N, key, 1, 0, &r, sizeof r)) {
            rows++;
            char note[8];
            snprintf(note, sizeof note, "r%d", round);
            if (r.amount == amount_of(r.qty, round) && strcmp(r.note, note) == 0 && no_of(r) == no(r.qty)) right++;
        }
        if (st != ENDFILE && st != MISSING) return {-1, -1};
        return {rows, right};
    }

    // The same count by another program's plain SQL while this process
    // keeps its connection open: only the commit itself may have made the
    // rows reach the file.
    std::pair<int, int> count_elsewhere(int round, const std::string &table)
    {
        const std::string sql = "SELECT count(*), coalesce(sum(CASE WHEN amount = qty * 0.5 + " + std::to_string(round) +
                                " AND note = 'r" + std::to_string(round) + "' THEN 1 ELSE 0 END), 0) FROM " + table;
        if (pg()) {
            PGconn *c = PQconnectdb(pg_dsn().c_str());
            PQclear(PQexec(c, ("SET search_path = " + schema).c_str()));
            PGresult *r = PQexec(c, sql.c_str());
            std::pair<int, int> got{-1, -1};
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1)
                got = {atoi(PQgetvalue(r, 0, 0)), atoi(PQgetvalue(r, 0, 1))};
            PQclear(r);
            PQfinish(c);
            return got;
        }
        sqlite3 *db = nullptr;
        sqlite3_stmt *st = nullptr;
        std::pair<int, int> got{-1, -1};
        if (sqlite3_open((dir + "/" DBI_DATABASE_FILE).c_str(), &db) == SQLITE_OK &&
            sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            got = {sqlite3_column_int(st, 0), sqlite3_column_int(st, 1)};
        sqlite3_finalize(st);
        sqlite3_close(db);
        return got;
    }
};

// Sizes from one row to several megabytes of log, beyond what is gathered
// in memory and beyond what one write call of SQLite takes: each committed
// transaction, then a rewrite of all its rows, is read whole elsewhere.
TEST_P(LogWrites, EveryCommittedTransactionIsReadWholeByAnotherProcess)
{
    for (int rows : {1, 40, 3000, 12000}) {
        SCOPED_TRACE("rows " + std::to_string(rows));
        const std::string rel = "po/rows" + std::to_string(rows) + ".m";
        const std::string table = "po_rows" + std::to_string(rows) + "_m";
        int h = make_orders(rel.c_str());
        ASSERT_GE(h, 0);
        for (int round = 0; round < 2; round++) {
            ASSERT_EQ(dbi_beginx(), NOERROR);
            ASSERT_EQ(store(h, 0, rows, round), NOERROR);
            ASSERT_EQ(dbi_commitx(), NOERROR);
            EXPECT_EQ(count_elsewhere(round, table), std::make_pair(rows, rows)) << "round " << round;
        }
        dbi_close(h, 0);
    }
}

// A process that commits and ends without closing its connection (killed,
// or gone by _exit) leaves its transaction whole for the next connection,
// which finds the log as the process left it and recovers it. The larger
// transaction overflows the page cache, then changes its first rows again,
// on pages it already wrote to the log: SQLite writes their checksums again
// after the commit frame.
TEST_P(LogWrites, ACommitOutlivesAProcessThatEndsWithoutClosing)
{
    constexpr int kChanged = 20;
    // The log is SQLite's: PostgreSQL keeps the small case only.
    for (int rows : pg() ? std::vector<int>{40} : std::vector<int>{40, 30000}) {
        SCOPED_TRACE("rows " + std::to_string(rows));
        const std::string rel = "po/gone" + std::to_string(rows) + ".m";
        dbi_close(make_orders(rel.c_str()), 0);
        const Child child = spawn([&](auto, auto) {
            const int h = dbi_open(path(rel.c_str()).c_str(), DBI_MODE_UPDATE, 0, 1);
            if (h < 0 || dbi_beginx() != NOERROR) return 2;
            if (store(h, 0, rows, 0) != NOERROR || store(h, 0, kChanged, 1) != NOERROR) return 3;
            return dbi_commitx() == NOERROR ? 0 : 4;
        });
        ASSERT_EQ(child_end(child, false), 0);
        const int h = dbi_open(path(rel.c_str()).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        ASSERT_GE(h, 0);
        EXPECT_EQ(count_rows(h, 0), std::make_pair(rows, rows - kChanged)) << "the first rows written again";
        dbi_close(h, 0);
    }
}

// A transaction large enough to overflow SQLite's page cache reads back its
// own rows before the commit; rolled back, no other process sees any of it.
TEST_P(LogWrites, ATransactionReadsItsOwnRowsAndAnAbortLeavesNone)
{
    int h = make_orders();
    ASSERT_EQ(store(h, 0, 10, 0), NOERROR);
    ASSERT_EQ(dbi_beginx(), NOERROR);
    ASSERT_EQ(store(h, 10, 30000, 0), NOERROR);
    EXPECT_EQ(count_rows(h, 0), std::make_pair(30010, 30010));
    ASSERT_EQ(dbi_abortx(), NOERROR);
    EXPECT_EQ(count_elsewhere(0, "po_pohead_m"), std::make_pair(10, 10));
}

ORDFEED_ON_BOTH_BACKENDS(LogWrites);

}  // namespace

// Clauses handed in by callers, locks around transactions, the current row
// after a failed read, rows written with plain SQL and table definitions
// changed by another process.
#include <vector>

#include "db_fixture.h"

namespace {

class Guarded : public OrdersTest {
protected:
    std::vector<OrderRec> seed() const override
    {
        return {order("A1", "S1", 1), order("B1", "S1", 1), order("C1", "S1", 1)};
    }
    std::vector<std::string> scan()
    {
        std::vector<std::string> seen;
        char key[DBI_KEY_SIZE] = "";
        OrderRec r;
        for (int mode = DBI_READ_F; dbi_read(h, mode, key, 1, 0, &r, sizeof r) == NOERROR; mode = DBI_READ_N)
            seen.push_back(no_of(r));
        return seen;
    }
    int read_locked(const char *no)
    {
        char key[DBI_KEY_SIZE];
        snprintf(key, sizeof key, "%s", no);
        return dbi_read(h, DBI_READ_D, key, 1, 1, nullptr, 0);
    }
};

TEST_P(Guarded, ClausesThatLeaveTheirPlaceAreSyntaxErrors)
{
    const std::vector<std::string> all{"A1", "B1", "C1"};
    // Each would widen or end the statement built around it.
    const char *escapes[] = {"1) OR (1", "qty = 0) OR (1 = 1", "1; DELETE FROM po_header",
                             "1 -- rest", "1 /* rest", "(1"};
    for (const char *bad : escapes) {
        EXPECT_EQ(DBFilter(h, bad), MISSING) << bad;
        EXPECT_EQ(DBDelete(h, bad), MISSING) << bad;
        EXPECT_EQ(DBCountRows(h, bad), MISSING) << bad;
        EXPECT_EQ(scan(), all) << bad;
    }
    char key[DBI_KEY_SIZE] = "A1";
    ASSERT_EQ(DBFilter(h, "order_no = 'B1        '"), NOERROR);
    EXPECT_EQ(DBFilter(h, "1) OR (1"), MISSING);
    EXPECT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, nullptr, 0), MISSING) << "the earlier filter still holds";
    ASSERT_EQ(DBFilter(h, ""), NOERROR);

    // A trailing comment in a set list would swallow the condition.
    EXPECT_EQ(DBUpdate(h, 0, "qty = 5 --", "order_no = 'A1        '"), MISSING);
    EXPECT_EQ(DBUpdate(h, 0, "qty = 5", "order_no = 'A1        '; UPDATE po_header SET qty = 6"), MISSING);
    double sum = -1;
    EXPECT_EQ(DBSumCol(h, "qty) FROM po_header --", "", 0, &sum), MISSING);
    EXPECT_EQ(DBCountRows(h, "qty <> 0"), 0);

    // The same characters inside literals are values, not syntax.
    std::string note = std::string("note = '") + DBStringToSQL("a);--", 0) + "'";
    ASSERT_EQ(DBUpdate(h, 0, note.c_str(), "order_no = 'C1        '"), NOERROR);
    EXPECT_EQ(DBCountRows(h, "note = 'a);--' AND (qty = 0)"), 1);
    ASSERT_EQ(DBFilter(h, "(note = 'a);--') AND (order_no <> ';')"), NOERROR);
    EXPECT_EQ(scan(), std::vector<std::string>{"C1"});

    DBStmt st;
    ASSERT_EQ(DBAllocStmt(&st), NOERROR);
    EXPECT_EQ(DBPrepare(st, "update po_header set qty = 1; delete from po_header", 0), MISSING);
    EXPECT_EQ(DBPrepare(st, "update po_header set qty = 2;", 0), NOERROR);
    DBFreeResults(st);
}

TEST_P(Guarded, AFailedDirectReadLeavesNoCurrentRow)
{
    char key[DBI_KEY_SIZE] = "A1";
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, nullptr, 0), NOERROR);
    for (const char *miss : {"B0", "ZZZZZZZZZZZZZ"}) {
        snprintf(key, sizeof key, "%s", miss);
        ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, nullptr, 0), MISSING);
        OrderRec other = order("Q9", "S9");
        EXPECT_EQ(dbi_rewrt(h, &other, sizeof other, 0), ERROR) << "after missing " << miss;
        EXPECT_EQ(dbi_erase(h, 1), ERROR) << "after missing " << miss;
    }
    EXPECT_EQ(scan(), (std::vector<std::string>{"A1", "B1", "C1"}));
}

TEST_P(Guarded, ADirectReadOfALockedRowCanBeRetriedByNext)
{
    ASSERT_EQ(read_locked("B1"), NOERROR);
    int seen = -100;
    {
        // Another process meets the lock on its direct read; its next read
        // then finds the same row again, not the one after it.
        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        pid_t pid = fork();
        if (pid == 0) {
            close(pipefd[0]);
            int o = dbi_open(path("po/pohead.m").c_str(), DBI_MODE_UPDATE, 0, 1);
            char key[DBI_KEY_SIZE] = "A1";
            OrderRec r;
            int ok = o >= 0 && dbi_read(o, DBI_READ_D, key, 1, 0, &r, sizeof r) == NOERROR;
            strcpy(key, "B1");
            ok = ok && dbi_read(o, DBI_READ_D, key, 1, 1, &r, sizeof r) == LOCKED;
            ok = ok && dbi_erase(o, 1) == ERROR;   // A1 is no longer current
            ok = ok && dbi_read(o, DBI_READ_N, key, 1, 0, &r, sizeof r) == NOERROR;
            char c = ok && no_of(r) == "B1" ? 1 : 0;
            if (write(pipefd[1], &c, 1) != 1) _exit(2);
            _exit(0);
        }
        close(pipefd[1]);
        char c = 0;
        if (read(pipefd[0], &c, 1) == 1) seen = c;
        close(pipefd[0]);
        waitpid(pid, nullptr, 0);
    }
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(scan(), (std::vector<std::string>{"A1", "B1", "C1"}));
}

TEST_P(Guarded, LocksLastUntilTheTransactionEnds)
{
    const std::string table = path("po/pohead.m");
    // A rewrite without lock inside a transaction keeps the row until commit:
    // until then others would lock the old image.
    ASSERT_EQ(dbi_beginx(), NOERROR);
    ASSERT_EQ(read_locked("A1"), NOERROR);
    OrderRec r = order("A1", "S1", 42);
    ASSERT_EQ(dbi_rewrt(h, &r, sizeof r, 0), NOERROR);
    EXPECT_EQ(locked_read_elsewhere(table, "A1", nullptr), LOCKED);
    ASSERT_EQ(dbi_commitx(), NOERROR);
    double amount = 0;
    EXPECT_EQ(locked_read_elsewhere(table, "A1", &amount), NOERROR);
    EXPECT_EQ(amount, 42);

    // Locks taken after an inner abort end with the outer end as well.
    ASSERT_EQ(dbi_beginx(), NOERROR);
    ASSERT_EQ(dbi_beginx(), NOERROR);
    ASSERT_EQ(dbi_abortx(), NOERROR);
    ASSERT_EQ(read_locked("B1"), NOERROR);
    EXPECT_EQ(locked_read_elsewhere(table, "B1", nullptr), LOCKED);
    EXPECT_EQ(dbi_commitx(), ERROR) << "an aborted transaction never commits";
    EXPECT_EQ(dbi_in_transaction(), 0);
    EXPECT_EQ(locked_read_elsewhere(table, "B1", nullptr), NOERROR);
}

// A value longer than its field is never cut into the record (a cut value
// would pass for another, whole one): the field reads as empty, the read
// names the column and its room, and a rewrite leaves the stored value alone.
TEST_P(Guarded, PlainSqlValuesLongerThanTheFieldKeepTheRecordSound)
{
    char dbfile[512], table[128];
    ASSERT_EQ(dbi_physical_name(path("po/pohead.m").c_str(), dbfile, sizeof dbfile, table, sizeof table), NOERROR);
    // A date column of the server takes a timestamp by its date.
    std::string stamp = pg() ? "'2024-01-05 10:30:00'::timestamp" : "'2024-01-05 10:30:00'";
    ASSERT_EQ(plain_sql(std::string("INSERT INTO \"") + table +
                        "\"(order_no, supp, note, odate, qty) VALUES('D123456789XYZ', 'S1', 'abcdefghij', " + stamp +
                        ", 99999999999)"),
              "");

    char key[DBI_KEY_SIZE] = "D123456789";
    OrderRec r;
    memset(&r, 0x55, sizeof r);
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &r, sizeof r), NOERROR);
    EXPECT_EQ(std::string(r.order_no, sizeof r.order_no), std::string(sizeof r.order_no, '\0'));
    EXPECT_EQ(std::string(r.supp), "S1");
    EXPECT_EQ(std::string(r.note, sizeof r.note), std::string(sizeof r.note, '\0'));
    EXPECT_EQ(r.qty, 0) << "an integer too big for 32 bits is not wrapped";
    char expect_day[] = "2024-01-05";
    DBDate d;
    ASSERT_EQ(DBDateFromLong(r.odate, &d), 0) << "a timestamp counts by its date";
    EXPECT_EQ(std::string(DBDateToSQL(&d)), std::string("'") + expect_day + "'");

    const struct { const char *column; int room; } expected[] = {{"order_no", 10}, {"qty", 4}, {"note", 7}};
    for (int n = 0; n < 3; n++) {
        const char *column = nullptr;
        int room = 0;
        ASSERT_EQ(dbi_overflow(h, n, &column, &room), 1) << n;
        EXPECT_EQ(std::string(column), expected[n].column);
        EXPECT_EQ(room, expected[n].room) << column;
    }
    EXPECT_EQ(dbi_overflow(h, 3, nullptr, nullptr), 0);

    snprintf(r.supp, sizeof r.supp, "S2");
    ASSERT_EQ(dbi_rewrt(h, &r, sizeof r, 0), NOERROR);
    EXPECT_EQ(plain_sql(std::string("UPDATE \"") + table + "\" SET amount = 7 WHERE order_no = 'D123456789XYZ' AND "
                        "supp = 'S2' AND note = 'abcdefghij' AND qty = 99999999999"),
              "");
    EXPECT_EQ(DBCountRows(h, "amount = 7"), 1) << "the rewrite kept every value it did not change";

    // The row still does not fit, and no longer does once a read finds another.
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &r, sizeof r), NOERROR);
    EXPECT_EQ(dbi_overflow(h, 0, nullptr, nullptr), 1);
    snprintf(key, sizeof key, "A1");
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &r, sizeof r), NOERROR);
    EXPECT_EQ(dbi_overflow(h, 0, nullptr, nullptr), 0);
}

// A rewrite stores the columns the record changed since its read; the others
// keep what the row holds, even where another writer changed them meanwhile.
TEST_P(Guarded, ARewriteStoresOnlyTheColumnsTheRecordChanged)
{
    char key[DBI_KEY_SIZE] = "B1";
    OrderRec r;
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &r, sizeof r), NOERROR);
    ASSERT_EQ(DBUpdate(h, 0, "note = 'other'", "order_no = 'B1        '"), NOERROR);
    r.qty = 9;
    ASSERT_EQ(dbi_rewrt(h, &r, sizeof r, 0), NOERROR);
    OrderRec back;
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &back, sizeof back), NOERROR);
    EXPECT_EQ(back.qty, 9);
    EXPECT_EQ(std::string(back.note), "other");

    // A record that changes the key moves the row to it.
    snprintf(back.order_no, sizeof back.order_no, "%-10.10s", "B2");
    ASSERT_EQ(dbi_rewrt(h, &back, sizeof back, 0), NOERROR);
    EXPECT_EQ(scan(), (std::vector<std::string>{"A1", "B2", "C1"}));
}

TEST_P(Guarded, ATableReplacedByAnotherProcessIsOpenedAsItIsNow)
{
    const std::string wk = path("wk/list.t");
    ASSERT_EQ(dbi_create(wk.c_str(), 0, 20, 0, 0, 0, 5, 0, 0), NOERROR);
    int w = dbi_open(wk.c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(w, 0);
    dbi_close(w, 0);   // its definition stays known to this process

    pid_t pid = fork();
    if (pid == 0) {
        char row[30] = "LONGKEY1 wider row";
        int ok = dbi_create(wk.c_str(), 0, 30, 0, 0, 0, 8, 0, 0) == NOERROR;
        int o = ok ? dbi_open(wk.c_str(), DBI_MODE_UPDATE, 0, 1) : -1;
        ok = o >= 0 && dbi_write(o, row, sizeof row, 0) == NOERROR;
        _exit(ok ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    w = dbi_open(wk.c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(w, 0);
    const RtTableLayout *layout = nullptr;
    ASSERT_EQ(dbi_layout_of(w, &layout), NOERROR);
    EXPECT_EQ(layout->reclen, 30);
    char key[DBI_KEY_SIZE] = "LONGKEY1";
    char row[30] = {0};
    ASSERT_EQ(dbi_read(w, DBI_READ_D, key, 1, 0, row, sizeof row), NOERROR);
    EXPECT_STREQ(row, "LONGKEY1 wider row");
    dbi_close(w, 0);
}

ORDFEED_ON_BOTH_BACKENDS(Guarded);

}  // namespace

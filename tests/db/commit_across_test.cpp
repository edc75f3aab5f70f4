// A transaction that writes into two companies' databases commits both or
// neither: a refusal of the second, or the process killed between the two
// ends, leaves no company half committed once the next start has looked.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "db_fixture.h"

namespace {

// How the commit of several databases ends: on PostgreSQL with prepared
// transactions, or recoverably (SQLite; a server without them, told by
// the company's setting).
struct Form {
    const char *name;
    bool two_phase;
};

class CommitAcross : public DbTest {
protected:
    struct Company {
        std::string dir, schema;
        std::string table() const { return dir + "/po/pohead.m"; }
    };
    std::vector<std::string> schemas;   // made by the cases, dropped at the end
    int made = 0;

    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped()) return;
        dbi_close(make_orders(), 0);   // the working company's own schema, dropped by the fixture
    }
    void TearDown() override
    {
        for (const std::string &s : schemas) {
            EXPECT_EQ(plain_sql("DROP SCHEMA IF EXISTS " + s + " CASCADE"), "");
        }
        unsetenv("ORDFEED_TEST_KILL_AT_COMMIT");
        DbTest::TearDown();
    }
    std::vector<Form> forms() const
    {
        if (!pg()) return {{"recoverable", false}};
        return {{"two-phase", true}, {"recoverable", false}};
    }
    bool server_prepares() const { return pg() && sql_value("SELECT current_setting('max_prepared_transactions')") != "0"; }

    // A company with a database of its own below the working directory.
    Company company(const Form &form)
    {
        Company c;
        c.dir = dir + "/co" + std::to_string(++made);
        mkdir(c.dir.c_str(), 0755);
        if (pg()) {
            c.schema = schema + "_co" + std::to_string(made);
            schemas.push_back(c.schema);
            std::ofstream(c.dir + "/" DBI_SETTINGS_FILE) << "dsn=" << pg_dsn() << "\nschema=" << c.schema
                                                        << (form.two_phase ? "\n" : "\ntwo_phase_commit=off\n");
        } else {
            std::ofstream(c.dir + "/" DBI_DATABASE_FILE).flush();
        }
        EXPECT_EQ(dbi_create_layout(c.table().c_str(), order_layout()), NOERROR);
        return c;
    }
    // Plain SQL in a company's database: its first value, or "error: ...".
    std::string sql_in(const Company &c, const std::string &sql) const
    {
        std::string out;
        if (pg()) {
            PGconn *conn = PQconnectdb(pg_dsn().c_str());
            PGresult *r = PQexec(conn, ("SET search_path = " + c.schema + "; " + sql).c_str());
            if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0) out = PQgetvalue(r, 0, 0);
            else if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
                out = std::string("error: ") + PQerrorMessage(conn);
            PQclear(r);
            PQfinish(conn);
            return out;
        }
        sqlite3 *db = nullptr;
        sqlite3_open((c.dir + "/" DBI_DATABASE_FILE).c_str(), &db);
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
            out = std::string("error: ") + sqlite3_errmsg(db);
        } else {
            const int rc = sqlite3_step(st);
            if (rc == SQLITE_ROW && sqlite3_column_text(st, 0)) out = (const char *)sqlite3_column_text(st, 0);
            else if (rc != SQLITE_ROW && rc != SQLITE_DONE) out = std::string("error: ") + sqlite3_errmsg(db);
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }
    // Statements given to the company's database as they are: "" or the error.
    std::string exec_in(const Company &c, const std::string &sql) const
    {
        if (pg()) {
            const std::string v = sql_in(c, sql);
            return v.rfind("error: ", 0) == 0 ? v : "";
        }
        sqlite3 *db = nullptr;
        sqlite3_open((c.dir + "/" DBI_DATABASE_FILE).c_str(), &db);
        char *msg = nullptr;
        std::string err;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) err = msg ? msg : "failed";
        sqlite3_free(msg);
        sqlite3_close(db);
        return err;
    }
    std::string sql_value(const std::string &sql) const { return sql_in({dir, schema}, sql); }
    std::string orders_in(const Company &c) const { return sql_in(c, "SELECT count(*) FROM po_pohead_m"); }
    // The rows of a bookkeeping table of commits across databases.
    std::string rows_of(const Company &c, const char *table) const
    {
        const std::string n = sql_in(c, std::string("SELECT count(*) FROM ") + table);
        return n.rfind("error: ", 0) == 0 ? "no table" : n;
    }
    std::string intents_in(const Company &c) const { return rows_of(c, "ordfeed_commit_intents"); }
    std::string marks_in(const Company &c) const { return rows_of(c, "ordfeed_commit_marks"); }
    // Prepared transactions of commits the company decides; none on SQLite.
    std::string prepared_of(const Company &head) const
    {
        if (!pg()) return "0";
        return sql_value("SELECT count(*) FROM pg_prepared_xacts WHERE gid LIKE 'ordfeed:%:" + head.schema + ":%'");
    }
    // A value 15 significant digits would not carry back.
    static double awkward() { return 0.1 + 0.2; }
    // Orders W1 and E1 in a company, before the transaction that changes them.
    static void seed_rework(const Company &c)
    {
        int h = dbi_open(c.table().c_str(), DBI_MODE_UPDATE, 0, 1);
        for (const char *no : {"W1", "E1"}) {
            OrderRec r = order(no, "S", 1, 1);
            EXPECT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR);
        }
        dbi_close(h, 0);
    }
    // Rewrites W1 and erases E1 inside the open transaction.
    static int rework(int h)
    {
        char key[DBI_KEY_SIZE] = "W1";
        OrderRec r;
        int st = dbi_read(h, DBI_READ_D, key, 1, 1, &r, sizeof r);
        r.amount = awkward();
        r.qty = 7;
        if (st == NOERROR) st = dbi_rewrt(h, &r, sizeof r, 0);
        snprintf(key, sizeof key, "E1");
        if (st == NOERROR) st = dbi_read(h, DBI_READ_D, key, 1, 1, &r, sizeof r);
        if (st == NOERROR) st = dbi_erase(h, 0);
        return st;
    }
    // One order in each company, in one transaction; with rework, the
    // second company's W1 and E1 changed in it too.
    static int write_both(const Company &a, const Company &b, const char *no, bool with_rework = false)
    {
        int ha = dbi_open(a.table().c_str(), DBI_MODE_UPDATE, 0, 1);
        int hb = dbi_open(b.table().c_str(), DBI_MODE_UPDATE, 0, 1);
        if (ha < 0 || hb < 0) return -100;
        OrderRec r = order(no, "S", 12.5, 3);
        dbi_beginx();
        int st = dbi_write(ha, &r, sizeof r, 0);
        if (st == NOERROR) st = dbi_write(hb, &r, sizeof r, 0);
        if (st == NOERROR && with_rework) st = rework(hb);
        if (st != NOERROR) {
            dbi_abortx();
            return st;
        }
        st = dbi_commitx();
        dbi_close(ha, 0);
        dbi_close(hb, 0);
        return st;
    }
    // The same from a child process that dies by SIGKILL where the hook says.
    int write_both_killed(const Company &a, const Company &b, const char *no, const char *at, bool with_rework = false)
    {
        Child child = spawn([&](auto signal, auto) {
            setenv("ORDFEED_TEST_KILL_AT_COMMIT", at, 1);
            const int st = write_both(a, b, no, with_rework);
            signal();
            return st == NOERROR ? 0 : 1;
        });
        return child_end(child, false);
    }
    std::string run_log() const
    {
        std::ifstream in(dir + "/log/run.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The next start: a process opening the first company's database.
    std::string next_start(const Company &head)
    {
        dbi_disconnect();
        testing::internal::CaptureStderr();
        const int h = dbi_open(head.table().c_str(), DBI_MODE_UPDATE, 0, 1);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_GE(h, 0);
        dbi_close(h, 0);
        return said;
    }
};

TEST_P(CommitAcross, BothCommitTogetherAndLeaveNothingBehind)
{
    for (const Form &form : forms()) {
        SCOPED_TRACE(form.name);
        Company a = company(form), b = company(form);
        ASSERT_EQ(write_both(a, b, "B1"), NOERROR);
        EXPECT_EQ(orders_in(a), "1");
        EXPECT_EQ(orders_in(b), "1");
        EXPECT_EQ(intents_in(a), "0");
        EXPECT_EQ(prepared_of(a), "0");
        EXPECT_EQ(marks_in(b), form.two_phase && server_prepares() ? "no table" : "0");
    }
}

TEST_P(CommitAcross, OneDatabaseCommitsAsBeforeWithNoBookkeeping)
{
    Company a = company(forms().front());
    int h = dbi_open(a.table().c_str(), DBI_MODE_UPDATE, 0, 1);
    OrderRec r = order("A1", "S");
    dbi_beginx();
    ASSERT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR);
    ASSERT_EQ(dbi_commitx(), NOERROR);
    dbi_close(h, 0);
    EXPECT_EQ(orders_in(a), "1");
    EXPECT_EQ(intents_in(a), "no table");
    EXPECT_EQ(marks_in(a), "no table");
}

// The second company refuses at the end: on a server a check deferred to
// the commit; on SQLite the mark of its commit. Neither keeps the order.
TEST_P(CommitAcross, ARefusalOfTheSecondLeavesNeither)
{
    for (const Form &form : forms()) {
        SCOPED_TRACE(form.name);
        Company a = company(form), b = company(form);
        const std::string refuse =
            pg() ? "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION 'not this order';"
                   " END$$; CREATE CONSTRAINT TRIGGER refuse AFTER INSERT ON po_pohead_m DEFERRABLE INITIALLY DEFERRED"
                   " FOR EACH ROW EXECUTE FUNCTION refuse()"
                 : "CREATE TABLE ordfeed_commit_marks (gid TEXT PRIMARY KEY); CREATE TRIGGER refuse BEFORE INSERT ON"
                   " ordfeed_commit_marks BEGIN SELECT RAISE(ABORT, 'not this order'); END";
        ASSERT_EQ(exec_in(b, refuse), "");
        EXPECT_NE(write_both(a, b, "R1"), NOERROR);
        EXPECT_EQ(orders_in(a), "0");
        EXPECT_EQ(orders_in(b), "0");
        EXPECT_EQ(prepared_of(a), "0");
        // Nothing is held: the next transaction of the first company commits.
        int h = dbi_open(a.table().c_str(), DBI_MODE_UPDATE, 0, 1);
        OrderRec r = order("R2", "S");
        dbi_beginx();
        ASSERT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR);
        EXPECT_EQ(dbi_commitx(), NOERROR);
        dbi_close(h, 0);
        EXPECT_EQ(orders_in(a), "1");
    }
}

// Killed right after the first company's commit: the second's changes (a
// new order, a rewrite, an erasure) are completed at the next start, which
// says so naming both companies.
TEST_P(CommitAcross, AKillBetweenTheEndsIsCompletedAtTheNextStart)
{
    for (const Form &form : forms()) {
        SCOPED_TRACE(form.name);
        Company a = company(form), b = company(form);
        seed_rework(b);
        ASSERT_EQ(write_both_killed(a, b, "K1", "after-first", true), -SIGKILL);
        EXPECT_EQ(orders_in(a), "1");
        EXPECT_EQ(orders_in(b), "2");   // prepared or lost, not committed
        EXPECT_EQ(sql_in(b, "SELECT qty FROM po_pohead_m WHERE order_no LIKE 'W1%'"), "1");
        EXPECT_EQ(intents_in(a), "1");
        const bool prepared = form.two_phase && server_prepares();
        EXPECT_EQ(prepared_of(a), prepared ? "1" : "0");
        const std::string said = next_start(a);
        EXPECT_NE(said.find("completed at this start"), std::string::npos) << said;
        EXPECT_NE(said.find(a.dir), std::string::npos) << said;
        EXPECT_NE(said.find(b.dir + (prepared ? " committed (prepared)" : " completed")), std::string::npos) << said;
        EXPECT_NE(run_log().find(b.dir), std::string::npos);
        EXPECT_EQ(orders_in(b), "2");
        EXPECT_EQ(intents_in(a), "0");
        EXPECT_EQ(prepared_of(a), "0");
        // The changes came back whole, and a second start finds nothing to do.
        int h = dbi_open(b.table().c_str(), DBI_MODE_ENQUIRY, 0, 0);
        const struct {
            const char *no;
            int status;
            double amount;
            int qty;
        } rows[] = {{"K1", NOERROR, 12.5, 3}, {"W1", NOERROR, awkward(), 7}, {"E1", MISSING, 0, 0}};
        for (const auto &row : rows) {
            char key[DBI_KEY_SIZE];
            snprintf(key, sizeof key, "%s", row.no);
            OrderRec r{};
            ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &r, sizeof r), row.status) << row.no;
            if (row.status != NOERROR) continue;
            EXPECT_EQ(r.amount, row.amount) << row.no;
            EXPECT_EQ(r.qty, row.qty) << row.no;
        }
        dbi_close(h, 0);
        EXPECT_EQ(next_start(a), "");
    }
}

// A row another process changed after the kill and before the next start
// stops the completion: nothing of it is overwritten, the line says so, and
// the decision stays for a later start.
TEST_P(CommitAcross, ARowChangedSinceIsNeverOverwritten)
{
    for (const Form &form : forms()) {
        if (form.two_phase && server_prepares()) continue;   // a prepared transaction keeps its rows
        SCOPED_TRACE(form.name);
        Company a = company(form), b = company(form);
        seed_rework(b);
        ASSERT_EQ(write_both_killed(a, b, "C1", "after-first", true), -SIGKILL);
        ASSERT_EQ(exec_in(b, "UPDATE po_pohead_m SET qty = 99 WHERE order_no LIKE 'W1%'"), "");
        const std::string said = next_start(a);
        EXPECT_NE(said.find("NOT completed"), std::string::npos) << said;
        EXPECT_NE(said.find(b.dir), std::string::npos) << said;
        EXPECT_EQ(sql_in(b, "SELECT qty FROM po_pohead_m WHERE order_no LIKE 'W1%'"), "99");
        EXPECT_EQ(orders_in(b), "2");   // nor the new order: the completion is whole or nothing
        EXPECT_EQ(intents_in(a), "1");
    }
}

// Killed once the second company is ready and before the first decides:
// nothing was committed; a prepared transaction left on the server (which
// would hold its locks for good) is rolled back at the next start.
TEST_P(CommitAcross, AKillBeforeTheDecisionIsUndoneAtTheNextStart)
{
    for (const Form &form : forms()) {
        SCOPED_TRACE(form.name);
        Company a = company(form), b = company(form);
        ASSERT_EQ(write_both_killed(a, b, "U1", "before-first"), -SIGKILL);
        EXPECT_EQ(orders_in(a), "0");
        EXPECT_EQ(orders_in(b), "0");
        const bool prepared = form.two_phase && server_prepares();
        EXPECT_EQ(prepared_of(a), prepared ? "1" : "0");
        const std::string said = next_start(a);
        if (prepared) {
            EXPECT_NE(said.find("rolled back at this start"), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
        EXPECT_EQ(prepared_of(a), "0");
        EXPECT_EQ(orders_in(a), "0");
        EXPECT_EQ(orders_in(b), "0");
        EXPECT_EQ(write_both(a, b, "U1"), NOERROR);   // its rows were let go
        EXPECT_EQ(orders_in(b), "1");
    }
}

ORDFEED_ON_BOTH_BACKENDS(CommitAcross);

}  // namespace

// A fresh company directory per test and a purchase-order style table, on
// each backend: the embedded SQLite file, and a schema of the PostgreSQL
// server named by ORDFEED_TEST_PG_DSN (those cases say SKIPPED without it).
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backends.h"
#include "dbihdr.h"
#include "dbiwait.h"
#include "defs.h"
#include "temp_dir.h"

struct OrderRec {           // 48 bytes
    char order_no[11];      // 0
    char supp[9];           // 11
    char pad[4];            // 20: filler, no column
    double amount;          // 24
    int32_t odate;          // 32: day number
    int32_t qty;            // 36
    char note[8];           // 40: text of 7 + NUL
};
static_assert(sizeof(OrderRec) == 48, "layout");

inline const RtTableLayout *order_layout()
{
    static const RtColumnLayout cols[] = {
        {"order_no", 1, 10, 0, 1}, {"supp", 1, 8, 11, 1}, {"amount", 5, 8, 24, 0},
        {"odate", 7, 4, 32, 0},    {"qty", 52, 4, 36, 0}, {"note", 1, 7, 40, 1},
    };
    static const RtKeyLayout keys[] = {
        {1, 1, 0, 1, {0}},
        {2, 0, 1, 1, {1}},
    };
    static const RtTableLayout t = {"po_header", "pohead.m", "Orders", 0, 'S', 48, 6, cols, 2, keys};
    return &t;
}

inline OrderRec order(const char *no, const char *supp, double amount = 0, int qty = 0)
{
    OrderRec r;
    memset(&r, 0, sizeof r);
    snprintf(r.order_no, sizeof r.order_no, "%-10.10s", no);
    snprintf(r.supp, sizeof r.supp, "%-8.8s", supp);
    r.amount = amount;
    r.qty = qty;
    return r;
}

// Called with the pid of a child that has ended (set on backends whose
// locks go only when the server has noticed).
inline std::function<void(pid_t)> &after_child_end()
{
    static std::function<void(pid_t)> f;
    return f;
}

class DbTest : public ::testing::TestWithParam<std::string> {
protected:
    testco::TempDir tmp;
    std::string dir;
    std::string schema;   // PostgreSQL: the test's own company schema
    bool pg() const { return GetParam() == "postgresql"; }
    static std::string pg_dsn() { return testco::pg_dsn(); }
    // The connection of the test's company: the test server's database,
    // unless a fixture gives another.
    virtual std::string company_dsn() const { return pg_dsn(); }
    void SetUp() override
    {
        ORDFEED_SKIP_WITHOUT_SERVER(GetParam());
        ASSERT_TRUE(tmp.make("ordfeed-db"));
        dir = tmp.path();
        snprintf(Get_wdname(), 256, "%s", dir.c_str());
        setenv("ORDFEED_DB_BUSY_MS", "200", 1);
        if (pg()) {
            schema = testco::unique_schema("db");
            FILE *f = fopen((dir + "/" DBI_SETTINGS_FILE).c_str(), "w");
            ASSERT_NE(f, nullptr);
            fprintf(f, "dsn=%s\nschema=%s\n", company_dsn().c_str(), schema.c_str());
            fclose(f);
            // The server ends a session, and drops its locks, once it sees the
            // connection closed: a little after the process has gone.
            after_child_end() = [this](pid_t pid) {
                std::string gone = "DO $$BEGIN FOR i IN 1..500 LOOP EXIT WHEN NOT EXISTS (SELECT 1 FROM "
                                   "pg_stat_activity WHERE application_name LIKE 'ordfeed " +
                                   std::to_string(pid) + " %'); PERFORM pg_sleep(0.01); END LOOP; END$$";
                EXPECT_EQ(plain_sql(gone), "");
            };
        }
    }
    void TearDown() override
    {
        after_child_end() = nullptr;
        if (dir.empty()) return;
        dbi_disconnect();
        if (pg()) {
            EXPECT_EQ(plain_sql("DROP SCHEMA " + schema + " CASCADE"), "");
        }
        tmp.remove();
        Get_wdname()[0] = 0;
    }
    // Plain SQL on the test's company as another program would send it,
    // through the backend's own client library: "" or the error.
    std::string plain_sql(const std::string &sql) const
    {
        std::string err;
        if (pg()) {
            PGconn *c = PQconnectdb(company_dsn().c_str());
            std::string all = "SET search_path = " + schema + "; SET lock_timeout = 2000; " + sql;
            PGresult *r = PQexec(c, all.c_str());
            if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
                err = PQerrorMessage(c);
            PQclear(r);
            PQfinish(c);
            return err;
        }
        sqlite3 *db = nullptr;
        if (sqlite3_open((dir + "/" DBI_DATABASE_FILE).c_str(), &db) != SQLITE_OK) return "cannot open";
        sqlite3_busy_timeout(db, 2000);
        char *msg = nullptr;
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) err = msg ? msg : "failed";
        sqlite3_free(msg);
        sqlite3_close(db);
        return err;
    }
    // An SQL change through the runtime's own connection (DBPrepare).
    int update_sql(const char *sql)
    {
        DBStmt st;
        if (DBAllocStmt(&st) != NOERROR) return ERROR;
        int s = DBPrepare(st, sql, 0);
        if (s == NOERROR) s = DBExecute(st);
        DBFreeResults(st);
        return s;
    }
        std::string path(const char *rel) const { return dir + "/" + rel; }
    int make_orders(const char *rel = "po/pohead.m")
    {
        EXPECT_EQ(dbi_create_layout(path(rel).c_str(), order_layout()), NOERROR);
        int h = dbi_open(path(rel).c_str(), DBI_MODE_UPDATE, 0, 1);
        EXPECT_GE(h, 0);
        return h;
    }
    static std::string no_of(const OrderRec &r)
    {
        std::string s(r.order_no, strnlen(r.order_no, 10));
        return s.erase(s.find_last_not_of(' ') + 1);
    }
};

// The orders table made and holding seed()'s rows before each test.
class OrdersTest : public DbTest {
protected:
    int h = -1;
    virtual std::vector<OrderRec> seed() const = 0;
    void SetUp() override
    {
        DbTest::SetUp();
        if (IsSkipped()) return;
        h = make_orders();
        for (OrderRec &r : seed()) {
            ASSERT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR) << no_of(r);
        }
    }
};

// Runs fn in a child process with its own connections; the child reports
// readiness through a pipe and stays until killed or until fn returns.
struct Child {
    pid_t pid = -1;
    int ready = -1;   // parent reads one byte per step
    int go = -1;      // parent writes one byte to let the child continue
};

template <typename Fn>
Child spawn(Fn fn)
{
    dbi_disconnect();  // SQLite connections must not cross fork
    int up[2], down[2];
    if (pipe(up) != 0 || pipe(down) != 0) abort();
    pid_t pid = fork();
    if (pid == 0) {
        close(up[0]);
        close(down[1]);
        auto signal = [&] { char c = 1; if (write(up[1], &c, 1) != 1) _exit(3); };
        auto wait_go = [&] { char c; if (read(down[0], &c, 1) != 1) _exit(0); };
        int rc = fn(signal, wait_go);
        _exit(rc);
    }
    close(up[1]);
    close(down[0]);
    return Child{pid, up[0], down[1]};
}

inline bool child_step(const Child &c)
{
    char ch;
    return read(c.ready, &ch, 1) == 1;
}

inline void child_go(const Child &c)
{
    char ch = 1;
    if (write(c.go, &ch, 1) != 1) ADD_FAILURE() << "child gone";
}

inline int child_end(const Child &c, bool kill_it)
{
    if (kill_it) {
        kill(c.pid, SIGKILL);
    } else {
        // The child may have finished already; its closed pipe must not kill us.
        signal(SIGPIPE, SIG_IGN);
        char ch = 1;
        (void)!write(c.go, &ch, 1);
    }
    int status = 0;
    waitpid(c.pid, &status, 0);
    close(c.ready);
    close(c.go);
    if (after_child_end()) after_child_end()(c.pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Statuses of the row locks of orders nos (dbi_lock_row_waiting, tried: the
// busy wait there is a millisecond) taken inside one transaction of a child
// process (its own lock files), in their order; empty when the child failed
// otherwise. A lock answers for a row another transaction inserted, which a
// read would find missing until its commit.
inline std::vector<int> row_locks_elsewhere(const std::string &table, const std::vector<std::string> &nos)
{
    int pipefd[2];
    if (pipe(pipefd) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        setenv("ORDFEED_DB_BUSY_MS", "1", 1);
        int other = dbi_open(table.c_str(), DBI_MODE_UPDATE, 0, 1);
        dbi_beginx();
        for (const std::string &no : nos) {
            char key[DBI_KEY_SIZE];
            snprintf(key, sizeof key, "%s", no.c_str());
            const int status = other < 0 ? -100 : dbi_lock_row_waiting(other, key);
            if (write(pipefd[1], &status, sizeof status) != (ssize_t)sizeof status) _exit(1);
        }
        dbi_abortx();
        _exit(0);
    }
    close(pipefd[1]);
    std::vector<int> statuses(nos.size());
    const ssize_t want = (ssize_t)(statuses.size() * sizeof(int));
    ssize_t got = 0;
    while (got < want) {
        const ssize_t n = read(pipefd[0], (char *)statuses.data() + got, (size_t)(want - got));
        if (n <= 0) break;
        got += n;
    }
    close(pipefd[0]);
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus) || WEXITSTATUS(wstatus) != 0 || got < want) return {};
    return statuses;
}

// Status of a locked read of order no from a child process (its own lock file
// description), or -100 when the child failed otherwise.
inline int locked_read_elsewhere(const std::string &table, const char *no, double *amount_out)
{
    int pipefd[2];
    if (pipe(pipefd) != 0) return -100;
    pid_t pid = fork();
    if (pid == 0) {
        close(pipefd[0]);
        int other = dbi_open(table.c_str(), DBI_MODE_UPDATE, 0, 1);
        char key[DBI_KEY_SIZE];
        snprintf(key, sizeof key, "%s", no);
        OrderRec r;
        memset(&r, 0, sizeof r);
        int status = other < 0 ? -100 : dbi_read(other, DBI_READ_D, key, 1, 1, &r, sizeof r);
        if (write(pipefd[1], &r.amount, sizeof r.amount) != (ssize_t)sizeof r.amount) _exit(101);
        _exit(status < 0 ? -status : 0);
    }
    close(pipefd[1]);
    double amount = 0;
    bool got = read(pipefd[0], &amount, sizeof amount) == (ssize_t)sizeof amount;
    close(pipefd[0]);
    int wstatus = 0;
    if (waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus) || !got) return -100;
    if (amount_out) *amount_out = amount;
    return -WEXITSTATUS(wstatus);
}

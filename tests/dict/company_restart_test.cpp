// A company's making killed part way (kill -9) and run again: the rerun
// makes the company whole, or refuses with its reason and a later rerun
// does; a run killed before its last transaction leaves no system keys.
#include "backends.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "sysrecs.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

class CompanyRestart : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        ORDFEED_SKIP_WITHOUT_SERVER(GetParam());
        ASSERT_TRUE(tmp_.make("company-restart"));
    }
    // A fresh company (and master) of its own for each point of a kill.
    void fresh_company(const std::string &name)
    {
        master_ = tmp_.path() + "/" + name;
        company_ = master_ + "/co";
        if (!pg()) return;
        schema_ = testco::unique_schema("restart");
        schemas_.push_back(schema_);
        char err[512] = {};
        ASSERT_EQ(dbi_use_server(master_.c_str(), testco::pg_dsn().c_str(), (schema_ + "_m").c_str(), err, sizeof err),
                  0) << err;
        ASSERT_EQ(dbi_use_server(company_.c_str(), testco::pg_dsn().c_str(), schema_.c_str(), err, sizeof err), 0)
            << err;
    }
    void TearDown() override
    {
        dbi_disconnect();
        Get_wdname()[0] = '\0';
        for (const std::string &schema : schemas_)
            EXPECT_EQ(count("DROP SCHEMA IF EXISTS " + schema +
                            " CASCADE; DROP SCHEMA IF EXISTS " + schema + "_m CASCADE; SELECT 0"),
                      0);
        tmp_.remove();
    }
    bool pg() const { return GetParam() == "postgresql"; }
    // The count a query of the server gives; -1 when it fails (a table not there).
    long count(const std::string &sql) const
    {
        PGconn *c = PQconnectdb(testco::pg_dsn().c_str());
        PQsetNoticeProcessor(c, [](void *, const char *) {}, nullptr);  // what a drop cascades to
        PGresult *r = PQexec(c, sql.c_str());
        const long n = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1 ? atol(PQgetvalue(r, 0, 0)) : -1;
        PQclear(r);
        PQfinish(c);
        return n;
    }
    // Tables of the dictionary the server shows committed in the company's
    // schema (not the runtime's own).
    long committed_tables() const
    {
        return count("SELECT count(*) FROM pg_tables WHERE schemaname = '" + schema_ +
                     "' AND tablename NOT LIKE 'ordfeed\\_%'");
    }
    // A run of the making in a child, killed when stop says so (or at its end).
    void make_and_kill(const std::function<bool()> &stop)
    {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            char err[512] = {};
            _exit(dd_create_company(master_.c_str(), company_.c_str(), err, sizeof err) == 0 ? 0 : 1);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (stop() || std::chrono::steady_clock::now() > until) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        killed_ = WIFSIGNALED(status);
    }
    // Runs the making again until it makes the company; each refusal must
    // say why.
    void rerun_until_made()
    {
        for (int attempt = 0;; attempt++) {
            char err[512] = {};
            if (dd_create_company(master_.c_str(), company_.c_str(), err, sizeof err) == 0) return;
            EXPECT_NE(err[0], '\0') << "a refusal without its reason";
            ASSERT_LT(attempt, 5) << err;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    }
    // Every table of the dictionary opens with its layout, the dictionary
    // describes each, and the system keys are there.
    void expect_whole()
    {
        snprintf(Get_wdname(), 512, "%s", company_.c_str());
        int status = -1;
        EXPECT_STREQ(syskey("POFILESDD", 5, 0, &status), "po/");
        EXPECT_STREQ(syskey("POGENORDER", 10, 0, &status), "TERMINATE");
        int h = dbi_open("rwdict/rwtables.m", DBI_MODE_ENQUIRY, 0, 1);
        ASSERT_GE(h, 0);
        int rows = 0;
        char key[DBI_KEY_SIZE] = "";
        for (int mode = DBI_READ_F; dbi_read(h, mode, key, 1, 0, nullptr, 0) == NOERROR; mode = DBI_READ_N) rows++;
        dbi_close(h, 0);
        EXPECT_EQ(rows, db_layout_count());
        for (const char *rel : {"sysdir.m", "po/pohead.m", "po/podet.m", "st/stock.m", "pl/plsupp.m"}) {
            h = dbi_open(rel, DBI_MODE_UPDATE, 0, 1);
            EXPECT_GE(h, 0) << rel;
            if (h >= 0) dbi_close(h, 0);
        }
        if (pg()) {
            long in_master = 0;
            for (int i = 0; i < db_layout_count(); i++) in_master += db_layout_in_master(i) ? 1 : 0;
            EXPECT_EQ(committed_tables(), db_layout_count() - in_master);
        }
    }
    testco::TempDir tmp_;
    std::string master_, company_, schema_;
    std::vector<std::string> schemas_;
    bool killed_ = false;
};

// Killed at several points of the making: at once, part way, and (on the
// server) once some of its tables are committed but not all.
TEST_P(CompanyRestart, KilledPartWayThenRerunGivesAWholeCompany)
{
    struct Point {
        const char *name;
        int after_ms;
        bool after_first_commit;
    };
    const Point points[] = {{"at_once", 0, false}, {"part_way", 300, false}, {"some_committed", 0, true}};
    for (const Point &p : points) {
        SCOPED_TRACE(p.name);
        if (p.after_first_commit && !pg()) continue;  // one transaction on SQLite
        fresh_company(p.name);
        const auto start = std::chrono::steady_clock::now();
        make_and_kill([&] {
            if (p.after_first_commit) return committed_tables() > 0;
            return std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(p.after_ms);
        });
        if (killed_ && pg() && p.after_first_commit) {
            // Some shares committed, the last transaction not: no system keys yet.
            EXPECT_GT(committed_tables(), 0);
            EXPECT_LE(count("SELECT count(*) FROM " + schema_ + ".sysdir_m"), 0);
        }
        rerun_until_made();
        expect_whole();
        dbi_disconnect();
    }
}

ORDFEED_ON_BOTH_BACKENDS(CompanyRestart);

}  // namespace

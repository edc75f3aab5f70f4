// The order-load benchmark's raw statements find their rows by an index on
// both backends: one that reads a table whole gets slower with every row the
// company gains, and stops being the bound the job is measured against.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backends.h"
#include "dbihdr.h"
#include "raw_statements.h"
#include "temp_company.h"
#include "temp_dir.h"

namespace {

struct PlanCase {
    rawsql::Finding statement;
    bool scans;   // expected to read its table whole
};

// The plans' cases: every raw statement, and one that finds a stock row by
// columns no index holds, to show that a full scan is seen.
std::vector<PlanCase> plan_cases(bool server)
{
    std::vector<PlanCase> cases;
    for (rawsql::Finding &f : rawsql::order_load_findings(server)) cases.push_back({f, false});
    cases.push_back({{"st_stock_m", "UPDATE st_stock_m SET on_order_qty = 0 WHERE warehouse = $1 AND product = $2",
                      {"01", "P0001"}},
                     true});
    return cases;
}

// The table a line of a plan reads whole, or "".
std::string scanned_table(const std::string &line, bool server)
{
    const std::string mark = server ? "Seq Scan on " : "SCAN ";
    const size_t at = line.find(mark);
    if (at == std::string::npos || (!server && at != 0)) return "";
    std::istringstream rest(line.substr(at + mark.size()));
    std::string table;
    rest >> table;
    return table;
}

class RawPlans : public ::testing::TestWithParam<std::string> {
protected:
    testco::TempDir root_;
    std::string database_;   // PostgreSQL: the company's own copy of the template's
    sqlite3 *lite_ = nullptr;
    PGconn *pg_ = nullptr;

    bool server() const { return GetParam() == "postgresql"; }

    void SetUp() override
    {
        ORDFEED_SKIP_WITHOUT_SERVER(GetParam());
        ASSERT_TRUE(root_.make("ordfeed-plans"));
        ASSERT_EQ(testco::copy_company(root_.path(), "company", server(), &database_), "");
        dbi_disconnect();
        if (server()) {
            pg_ = PQconnectdb(testco::dsn_of_database(database_).c_str());
            ASSERT_EQ(PQstatus(pg_), CONNECTION_OK) << PQerrorMessage(pg_);
            ASSERT_EQ(pg_exec(std::string("SET search_path = ") + testco::kServerSchema), "");
        } else {
            const std::string file = root_.file("company") + "/" DBI_DATABASE_FILE;
            ASSERT_EQ(sqlite3_open_v2(file.c_str(), &lite_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK) << file;
        }
    }

    void TearDown() override
    {
        if (lite_) sqlite3_close(lite_);
        if (pg_) PQfinish(pg_);
        if (!database_.empty()) {
            EXPECT_EQ(testco::drop_database(database_), "");
        }
        root_.remove();
    }

    std::string pg_exec(const std::string &sql)
    {
        PGresult *r = PQexec(pg_, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        PQclear(r);
        return ok ? "" : sql + ": " + PQerrorMessage(pg_);
    }

    // The lines of the statement's plan; on the server the plan of its
    // execution with the case's values.
    std::vector<std::string> plan(const rawsql::Finding &f)
    {
        std::vector<std::string> lines;
        if (!server()) {
            sqlite3_stmt *st = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(lite_, ("EXPLAIN QUERY PLAN " + f.sql).c_str(), -1, &st, nullptr), SQLITE_OK)
                << f.sql << ": " << sqlite3_errmsg(lite_);
            while (st && sqlite3_step(st) == SQLITE_ROW)
                lines.push_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
            sqlite3_finalize(st);
            return lines;
        }
        EXPECT_EQ(pg_exec("PREPARE planned AS " + f.sql), "");
        std::string args;
        for (const std::string &v : f.values) {
            char *literal = PQescapeLiteral(pg_, v.c_str(), v.size());
            args += (args.empty() ? "" : ", ") + std::string(literal);
            PQfreemem(literal);
        }
        PGresult *r = PQexec(pg_, ("EXPLAIN EXECUTE planned(" + args + ")").c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << f.sql << ": " << PQerrorMessage(pg_);
        for (int i = 0; i < PQntuples(r); i++) lines.push_back(PQgetvalue(r, i, 0));
        PQclear(r);
        EXPECT_EQ(pg_exec("DEALLOCATE planned"), "");
        return lines;
    }
};

TEST_P(RawPlans, EveryStatementFindsItsRowsByAnIndex)
{
    for (const PlanCase &c : plan_cases(server())) {
        const std::vector<std::string> lines = plan(c.statement);
        ASSERT_FALSE(lines.empty()) << c.statement.sql;
        std::string scanned, whole_plan;
        for (const std::string &line : lines) {
            whole_plan += line + "\n";
            if (scanned.empty()) scanned = scanned_table(line, server());
        }
        if (c.scans)
            EXPECT_EQ(scanned, c.statement.table) << c.statement.sql << "\n" << whole_plan;
        else
            EXPECT_EQ(scanned, "") << c.statement.sql << "\n" << whole_plan;
    }
}

// The shapes of the runtime's own prepared statements, as the order load
// runs them. Its server sessions plan them generically from the first
// execution; a generic plan that read a table whole would make every order
// slower as the company grows.
std::vector<rawsql::Finding> runtime_generic_findings()
{
    const std::string k = "01P0001               ";
    return {
        {"sysdir_m", "SELECT *, _rowid, $1::text FROM sysdir_m WHERE _k1=$1 ORDER BY _k1,_rowid LIMIT 1", {"POGENORDER "}},
        {"ordfeedd_m", "SELECT *, _rowid FROM ordfeedd_m WHERE _k1>=$1 ORDER BY _k1,_rowid LIMIT 16", {"B0000005   "}},
        {"ordfeedh_m", "SELECT *, _rowid FROM ordfeedh_m WHERE _k1>$1 ORDER BY _k1,_rowid LIMIT 256", {"B0000005   "}},
        {"ordfeedh_m", "SELECT *, _rowid FROM ordfeedh_m WHERE (_k1,_rowid)>($1,$2) ORDER BY _k1,_rowid LIMIT 256",
         {"B0000005   ", "5"}},
        {"po_podet_m", "SELECT *, _rowid FROM po_podet_m WHERE (_k1,_rowid)>($1,$2) ORDER BY _k1,_rowid LIMIT 1",
         {"B0000005     1", "-9223372036854775808"}},
        {"po_podet_m", "SELECT *, _rowid FROM po_podet_m WHERE (_k1,_rowid)<($1,$2) ORDER BY _k1 DESC,_rowid DESC LIMIT 1",
         {"B0000005     1", "9"}},
        {"st_stock_m", "SELECT *, _rowid FROM st_stock_m WHERE _k1=ANY($1::text[])", {"{\"" + k + "\",\"01P0002\"}"}},
        {"st_stock_m", "SELECT *, _rowid FROM st_stock_m WHERE _rowid=$1", {"7"}},
        {"st_stock_m", "WITH changed AS (UPDATE st_stock_m SET on_order_qty=$1,_rest=$2 WHERE _rowid=$3 RETURNING 1)"
                       " SELECT count(*) = 1 FROM changed", {"1", "", "7"}},
        {"po_podet_m", "DELETE FROM po_podet_m WHERE _rowid=$1", {"7"}},
    };
}

TEST_P(RawPlans, TheRuntimesStatementsFindTheirRowsByAnIndexWhenPlannedGenerically)
{
    if (!server()) GTEST_SKIP() << "generic plans are the server's";
    // Tables of a company at work: on a few rows reading the table whole is
    // the cheaper plan, and the right one.
    for (const char *fill :
         {"INSERT INTO sysdir_m (key_name) SELECT 'K' || g FROM generate_series(1, 3000) g",
          "INSERT INTO ordfeedh_m (order_id) SELECT 'B' || lpad(g::text, 7, '0') FROM generate_series(1, 3000) g",
          "INSERT INTO ordfeedd_m (order_id, prod) SELECT 'B' || lpad((g / 5)::text, 7, '0'), 'P' || g"
          " FROM generate_series(1, 15000) g",
          "INSERT INTO st_stock_m (warehouse, product) SELECT '01', 'P' || lpad(g::text, 4, '0')"
          " FROM generate_series(1, 3000) g",
          "INSERT INTO po_podet_m (order_no, line_no) SELECT 'B' || lpad((g / 5)::text, 7, '0'),"
          " lpad((g % 5)::text, 4) FROM generate_series(1, 15000) g",
          "ANALYZE"})
        ASSERT_EQ(pg_exec(fill), "");
    ASSERT_EQ(pg_exec("SET plan_cache_mode = force_generic_plan"), "");
    for (const rawsql::Finding &f : runtime_generic_findings()) {
        const std::vector<std::string> lines = plan(f);
        ASSERT_FALSE(lines.empty()) << f.sql;
        std::string scanned, whole_plan;
        bool generic = false;
        for (const std::string &line : lines) {
            whole_plan += line + "\n";
            if (scanned.empty()) scanned = scanned_table(line, true);
            generic = generic || line.find('$') != std::string::npos;
        }
        EXPECT_TRUE(generic) << "not the generic plan: " << f.sql << "\n" << whole_plan;
        EXPECT_EQ(scanned, "") << f.sql << "\n" << whole_plan;
    }
}

ORDFEED_ON_BOTH_BACKENDS(RawPlans);

} // namespace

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

ORDFEED_ON_BOTH_BACKENDS(RawPlans);

} // namespace

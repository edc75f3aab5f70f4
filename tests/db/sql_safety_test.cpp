// Values inside SQL texts stay values whatever the server's settings, and a
// session does not pile up statements on the server.
#include "db_fixture.h"
#include "dblike.h"

namespace {

// An admin statement on the test server: "" or the error.
std::string admin_sql(const std::string &dsn, const std::string &sql)
{
    PGconn *c = PQconnectdb(dsn.c_str());
    PGresult *r = PQexec(c, sql.c_str());
    std::string err = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK
                          ? ""
                          : PQerrorMessage(c);
    if (err.empty() && PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1) err = "=" + std::string(PQgetvalue(r, 0, 0));
    PQclear(r);
    PQfinish(c);
    return err;
}

// The first column of the first row of a query through the runtime's own
// connection, as a number; -1 when there is none.
long runtime_number(const char *sql)
{
    DBStmt st;
    if (DBAllocStmt(&st) != NOERROR) return -1;
    int n = -1;
    if (DBPrepare(st, sql, 0) == NOERROR && DBBindCol(st, 1, 52, nullptr, &n, nullptr) == NOERROR &&
        DBExecute(st) == NOERROR && DBFetchResults(st) != NOERROR)
        n = -1;
    DBFreeResults(st);
    return n;
}

// The orders of a company whose server database keeps the old string
// syntax (standard_conforming_strings off: a backslash escapes in literals).
class Escaping : public OrdersTest {
protected:
    static std::string &old_syntax_db()
    {
        static std::string db;
        return db;
    }
    static void SetUpTestSuite()
    {
        if (testco::pg_dsn().empty()) return;
        old_syntax_db() = "ordfeed_oldsyntax_" + std::to_string(getpid());
        const std::string &db = old_syntax_db();
        EXPECT_EQ(admin_sql(testco::pg_dsn(), "CREATE DATABASE " + db +
                                                  " ENCODING 'SQL_ASCII' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"),
                  "");
        EXPECT_EQ(admin_sql(testco::pg_dsn(), "ALTER DATABASE " + db + " SET standard_conforming_strings = off"), "");
        EXPECT_EQ(admin_sql(testco::pg_dsn() + " dbname=" + db, "SHOW standard_conforming_strings"), "=off");
    }
    static void TearDownTestSuite()
    {
        if (old_syntax_db().empty()) return;
        EXPECT_EQ(admin_sql(testco::pg_dsn(), "DROP DATABASE " + old_syntax_db() + " WITH (FORCE)"), "");
    }
    std::string company_dsn() const override { return pg_dsn() + " dbname=" + old_syntax_db(); }
    std::vector<OrderRec> seed() const override
    {
        return {order("A1", "a\\b"), order("A2", "\\"), order("A3", "x'\\"), order("A4", "S1")};
    }
    // "supp = '<value, padded to the column's width>'" as the library
    // writes a condition on a value.
    static std::string supp_is(const std::string &value)
    {
        char padded[64];
        snprintf(padded, sizeof padded, "%-8s", value.c_str());
        return std::string("supp = '") + DBStringToSQL(padded, 0) + "'";
    }
};

// Every way a condition or a set list reaches the server: a hostile value
// matches only the rows holding it, and changes only those.
TEST_P(Escaping, BackslashesAndQuotesStayInsideTheirLiteral)
{
    struct Case {
        const char *value;
        int rows;
    } cases[] = {
        {"a\\b", 1}, {"\\", 1}, {"x'\\", 1}, {"\\'OR 1=1--", 0}, {"\\' OR 1=1 OR supp = '", 0}, {"\\\\'", 0},
    };
    long left = 4;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        const std::string cond = supp_is(c.value);
        EXPECT_EQ(DBCountRows(h, cond.c_str()), c.rows);
        ASSERT_EQ(DBFilter(h, cond.c_str()), NOERROR);
        char key[DBI_KEY_SIZE] = "";
        OrderRec r;
        int seen = 0;
        for (int how = DBI_READ_F; dbi_read(h, how, key, 1, 0, &r, sizeof r) == NOERROR; how = DBI_READ_N) seen++;
        EXPECT_EQ(seen, c.rows);
        ASSERT_EQ(DBFilter(h, ""), NOERROR);
        double sum = -1;
        ASSERT_EQ(DBSumCol(h, "qty + 1", cond.c_str(), 0, &sum), NOERROR);
        EXPECT_EQ(sum, c.rows);
        const std::string set = std::string("note = '") + DBStringToSQL(c.value, 7) + "'";
        ASSERT_EQ(DBUpdate(h, 0, set.c_str(), cond.c_str()), NOERROR);
        EXPECT_EQ(DBRowsChanged(), c.rows);
        const std::string noted = std::string("note = '") + DBStringToSQL(c.value, 7) + "'";
        EXPECT_EQ(DBCountRows(h, noted.c_str()), c.rows);
        const std::string select = "select count(*) from po_header where " + cond;
        EXPECT_EQ(runtime_number(select.c_str()), c.rows);
        ASSERT_EQ(DBDelete(h, cond.c_str()), NOERROR);
        EXPECT_EQ(DBRowsChanged(), c.rows);
        left -= c.rows;
        EXPECT_EQ(DBCountRows(h, ""), left);
    }
    EXPECT_EQ(DBCountRows(h, supp_is("S1").c_str()), 1);
}

// Each distinct statement text is prepared on the server; a long run of
// conditions on values (every one new) keeps only a bounded number there.
TEST_P(Escaping, DistinctConditionsLeaveABoundedNumberOfStatementsOnTheServer)
{
    const int kConditions = 20000;
    long found = 0;
    for (int i = 0; i < kConditions; i++) {
        const std::string cond = "qty = " + std::to_string(i) + " or supp = 'S1      '";
        found += DBCountRows(h, cond.c_str());
    }
    EXPECT_EQ(found, kConditions + 3);   // A4 each time, and the three of qty 0 once
    if (!pg()) return;
    const long kept = runtime_number("select count(*) from pg_prepared_statements");
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, 400);
    // Those gone are prepared again when asked for once more.
    EXPECT_EQ(DBCountRows(h, "qty = 0 or supp = 'S1      '"), 4);
}

class Patterns : public OrdersTest {
protected:
    std::vector<OrderRec> seed() const override
    {
        return {order("R01", "50%off"), order("R02", "50 off"), order("R03", "a_b"), order("R04", "axb"),
                order("R05", "[x]"),    order("R06", "Bx"),     order("R07", "bY"),  order("R08", "1*?"),
                order("R09", "a.b|"),   order("R10", "1ab"),    order("R11", "a\\b")};
    }
    // The order numbers under the clause, read through a filter; the count
    // must agree.
    std::string rows_of(const std::string &clause)
    {
        if (DBFilter(h, clause.c_str()) != NOERROR) return "refused";
        char key[DBI_KEY_SIZE] = "";
        OrderRec r;
        std::string seen;
        int n = 0;
        for (int how = DBI_READ_F; dbi_read(h, how, key, 1, 0, &r, sizeof r) == NOERROR; how = DBI_READ_N) {
            seen += (seen.empty() ? "" : " ") + no_of(r);
            n++;
        }
        EXPECT_EQ(DBFilter(h, ""), NOERROR);
        EXPECT_EQ(DBCountRows(h, clause.c_str()), n);
        return seen;
    }
    static std::string contains(const char *text) { return std::string("supp like '%") + DBLikeToSQL(text, 0) + "%'"; }
};

// A LIKE means the same on both backends: case ignored, '\' escaping, a
// character class matching one of its characters, a '[' without its ']' a
// character like another; a text searched for as itself finds its
// wildcards literally.
TEST_P(Patterns, LikeMeansTheSameOnBothBackends)
{
    const struct {
        std::string clause, rows;
    } cases[] = {
        {contains("%"), "R01"},
        {contains("_"), "R03"},
        {contains("["), "R05"},
        {contains("[x]"), "R05"},
        {contains("\\"), "R11"},
        {contains("A_B"), "R03"},
        {"supp like '[A-Z]%'", "R03 R04 R06 R07 R09 R11"},
        {"supp like '[b]%'", "R06 R07"},
        {"supp like '%[x]%'", "R04 R05 R06"},
        {"supp like '%[!a-z0-9 ]%'", "R01 R03 R05 R08 R09 R11"},
        {"supp not like '[0-9]%'", "R03 R04 R05 R06 R07 R09 R11"},
        {"supp like '[1]*?%'", "R08"},
        {"supp like '%.B[|]%'", "R09"},
        {"supp like '[a]\\_%'", "R03"},
        {"supp like '%[%'", "R05"},
        {"supp like 'a\\_b%'", "R03"},
        {"supp like '1*?%'", "R08"},
        {"supp like '_x%'", "R04 R05 R06"},
        {"supp like 'a!%' escape '!'", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clause);
        EXPECT_EQ(rows_of(c.clause), c.rows);
    }
}

// A filter's values bound to its marks: whatever a value holds, it is
// compared as a text; marks are counted outside literals only, after the
// index filters' own parameters, on every way a read goes.
TEST_P(Patterns, FilterValuesAreBoundNotWritten)
{
    const auto bound_rows = [&](const char *clause, std::vector<const char *> values) {
        if (DBFilterValues(h, clause, (int)values.size(), values.data()) != NOERROR) return std::string("refused");
        std::string seen;
        char key[DBI_KEY_SIZE] = "";
        OrderRec r;
        for (int how = DBI_READ_F; dbi_read(h, how, key, 1, 0, &r, sizeof r) == NOERROR; how = DBI_READ_N)
            seen += (seen.empty() ? "" : " ") + no_of(r);
        std::string back;
        for (int how = DBI_READ_L; dbi_read(h, how, key, 1, 0, &r, sizeof r) == NOERROR; how = DBI_READ_P)
            back = no_of(r) + (back.empty() ? "" : " ") + back;
        EXPECT_EQ(back, seen) << "read backwards";
        EXPECT_EQ(DBFilter(h, ""), NOERROR);
        return seen;
    };
    const char *contains = "supp like '%' || ? || '%' escape '\\'";
    const struct {
        std::string clause;
        std::vector<const char *> values;
        std::string rows;
    } cases[] = {
        {contains, {DBLikeValue("%", 0)}, "R01"},
        {contains, {DBLikeValue("_", 0)}, "R03"},
        {contains, {DBLikeValue("[x]", 0)}, "R05"},
        {contains, {DBLikeValue("\\", 0)}, "R11"},
        {contains, {"B"}, "R03 R04 R06 R07 R09 R10 R11"},          // case left aside, as LIKE does
        {contains, {"\\'OR 1=1--"}, ""},
        {"rtrim(supp) = ?", {"x'\\"}, ""},
        {"rtrim(supp) = ?", {"a\\b"}, "R11"},
        {"rtrim(supp) = ? or rtrim(supp) = ?", {"axb", "1*?"}, "R04 R08"},
        {"rtrim(supp) = '?' or rtrim(supp) = ?", {"Bx"}, "R06"},          // the quoted mark is a text
        {"rtrim(supp) = ?", {}, "refused"},
        {"rtrim(supp) = ?", {"a", "b"}, "refused"},
        {"", {"a"}, "refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.clause + " / " + std::to_string(c.values.size()));
        EXPECT_EQ(bound_rows(c.clause.c_str(), c.values), c.rows);
    }
    // After an index filter's parameter: R03 to R07 by key, "b" in them.
    ASSERT_EQ(dbi_deffltr(h, 1, DBI_FLT_GE, "R03"), NOERROR);
    ASSERT_EQ(dbi_deffltr(h, 1, DBI_FLT_LE, "R07"), NOERROR);
    EXPECT_EQ(bound_rows(contains, {"b"}), "R03 R04 R06 R07");
    EXPECT_EQ(dbi_clrfltr(h), NOERROR);
}

ORDFEED_ON_BOTH_BACKENDS(Escaping);
ORDFEED_ON_BOTH_BACKENDS(Patterns);

}  // namespace

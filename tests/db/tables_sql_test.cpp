// Tables made from key byte ranges, drop, rename, work tables, clear-down,
// set operations in SQL and the SQL renderings.
#include <vector>

#include <sys/stat.h>

#include "db_fixture.h"

namespace {

// Exercises tables through the runtime's own calls: creating, reading, emptying, renaming and
// removing them, then conditions, updates and statements written as SQL. The Tables tests build
// what they need themselves, while the Sql tests share a handle h on four seeded orders, which
// each test changes step by step, so later counts depend on earlier statements. The last two
// suites need no open table: one checks how server settings are refused, the other how values are
// rendered as SQL text. Results are checked by return code as well as by content, since a refusal
// must leave the data as it was.
struct Row34 { char key[33]; char flag; };

class Tables : public DbTest {};

TEST_P(Tables, CreateFromKeyRangesDropAndRename)
{
    std::string p = path("ce/work.t");
    // The record is 34 bytes, the size of Row34. The pair 0, 32 is the first and last byte of the
    // key, both included, and the pair 0, 0 ends the list of ranges.
    ASSERT_EQ(dbi_create(p.c_str(), 0, 34, -1, 1, 0, 32, 0, 0), NOERROR);
    int h = dbi_open(p.c_str(), 1, 0, 1);
    ASSERT_GE(h, 0);
    Row34 r{};
    snprintf(r.key, sizeof r.key, "%-32s", "K2");
    r.flag = 'x';
    ASSERT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR);
    EXPECT_EQ(dbi_write(h, &r, sizeof r, 0), DUPLICATE);
    snprintf(r.key, sizeof r.key, "%s", "K1");   // NUL-ended: the same as blanks
    ASSERT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR);
    char key[DBI_KEY_SIZE] = "";
    Row34 back{};
    // With an empty key the next read starts at the front, so it gives K1 although K2 was written
    // first.
    ASSERT_EQ(dbi_read(h, DBI_READ_N, key, 1, 0, &back, sizeof back), NOERROR);
    EXPECT_EQ(memcmp(&back, &r, sizeof r), 0);
    EXPECT_EQ(std::string(key), "K1" + std::string(30, ' '));

    // The third create argument and this -1 are unrelated: here -1 empties the table and leaves h
    // usable, whereas the drop with 0 further down removes the table, after which opening it gives
    // MISSING.
    ASSERT_EQ(dbi_drop(p.c_str(), -1, 1), NOERROR);    // emptied, still open and openable
    EXPECT_EQ(dbi_read(h, DBI_READ_F, key, 1, 0, nullptr, 0), ENDFILE);
    ASSERT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR);

    std::string q = path("ce/renamed.t");
    ASSERT_EQ(dbi_rename(p.c_str(), q.c_str(), 0), NOERROR);
    EXPECT_EQ(h >= 0 && dbi_read(h, DBI_READ_F, key, 1, 0, nullptr, 0) == ERROR, true);  // closed by the rename
    EXPECT_EQ(dbi_open(p.c_str(), 0, 0, 0), MISSING);
    int g = dbi_open(q.c_str(), 0, 0, 0);
    ASSERT_GE(g, 0);
    EXPECT_EQ(dbi_read(g, DBI_READ_F, key, 1, 0, nullptr, 0), NOERROR);
    ASSERT_EQ(dbi_create(p.c_str(), 0, 34, -1, 1, 0, 32, 0, 0), NOERROR);  // old name free again
    // Both names exist again at this point, so the rename has to refuse rather than replace the
    // table that already holds the target name.
    EXPECT_EQ(dbi_rename(p.c_str(), q.c_str(), 0), DUPLICATE);
    ASSERT_EQ(dbi_drop(q.c_str(), 0, 1), NOERROR);
    EXPECT_EQ(dbi_open(q.c_str(), 0, 0, 0), MISSING);
    EXPECT_EQ(dbi_drop(q.c_str(), 0, 1), MISSING);
}

TEST_P(Tables, GenCreateUsesTheDictionaryLayoutWhenKnown)
{
    // The provider knows po_header only. The second table gets nullptr and is therefore laid out
    // from the byte ranges passed to dbi_gencreate.
    dbi_set_layout_provider([](const char *name) -> const RtTableLayout * {
        return strcmp(name, "po_header") == 0 ? order_layout() : nullptr;
    });
    ASSERT_EQ(dbi_gencreate(path("po/pohead.m").c_str(), "po_header", 0, 48, 0, 1, 0, 10, 0, 0), NOERROR);
    ASSERT_EQ(dbi_gencreate(path("ec/ectran.m").c_str(), "ec_transactions", 0, 120, 0, 1, 0, 44, 45, 65, 0, 0), NOERROR);
    // The provider is set for the whole process, so it is taken away before the tables are opened.
    // The named columns found below thus come from what was stored at creation, and later tests do
    // not inherit it.
    dbi_set_layout_provider(nullptr);
    int h = dbi_open(path("po/pohead.m").c_str(), 0, 0, 0);
    const RtTableLayout *l = nullptr;
    ASSERT_EQ(dbi_layout_of(h, &l), NOERROR);
    EXPECT_EQ(l->ncols, 6);
    EXPECT_STREQ(l->cols[3].name, "odate");
    EXPECT_EQ(l->nkeys, 2);
    int e = dbi_open(path("ec/ectran.m").c_str(), 1, 0, 0);
    ASSERT_EQ(dbi_layout_of(e, &l), NOERROR);
    EXPECT_EQ(l->nkeys, 2);
    std::vector<char> rec(120, 0);
    memcpy(rec.data(), "T1", 2);
    // The second key's range, 45 to 65, starts here. The read by key 2 finds the row only if that
    // range became an index of its own, because key 1 holds T1.
    memcpy(rec.data() + 45, "SECOND", 6);
    ASSERT_EQ(dbi_write(e, rec.data(), 120, 0), NOERROR);
    char key[DBI_KEY_SIZE] = "SECOND";
    EXPECT_EQ(dbi_read(e, DBI_READ_D, key, 2, 0, nullptr, 0), NOERROR);
}

TEST_P(Tables, WorkTableKeyedByItsFirstText)
{
    int h = wk_create(72, 50, 0);
    ASSERT_GE(h, 0);
    char rec[72] = {0};
    // Written in descending order, so that reading alpha first shows the table is ordered by key
    // and not by insertion.
    for (const char *k : {"beta", "alpha"}) {
        memset(rec, 0, sizeof rec);
        strcpy(rec, k);
        strcpy(rec + 40, "payload");
        ASSERT_EQ(dbi_write(h, rec, sizeof rec, 0), NOERROR);
    }
    char key[DBI_KEY_SIZE] = "";
    ASSERT_EQ(dbi_read(h, DBI_READ_F, key, 1, 0, rec, sizeof rec), NOERROR);
    EXPECT_STREQ(rec, "alpha");
    EXPECT_STREQ(rec + 40, "payload");
    std::string name = DBTableNamefd(h);
    ASSERT_EQ(wk_remove(h), NOERROR);
    EXPECT_EQ(wk_remove(h), ERROR);
}

TEST_P(Tables, ClearDownRemovesRowsReadAndNotKept)
{
    int h = make_orders();
    for (const char *no : {"A", "B", "C", "D"}) {
        OrderRec r = order(no, "S");
        ASSERT_EQ(dbi_write(h, &r, sizeof r, 0), NOERROR);
    }
    dbi_close(h, 0);
    int c = dbi_genbeginclrdwn(path("po/pohead.m").c_str(), "po_header", path("po/pohead.t").c_str(), 0, 1);
    ASSERT_GE(c, 0);
    char key[DBI_KEY_SIZE] = "";
    OrderRec r;
    EXPECT_EQ(dbi_keepclrdwn(c, 0), NOERROR);   // nothing read yet: nothing to keep
    // No order has an empty number, so the result of this exact read is ignored. The N reads that
    // follow start at A.
    dbi_read(c, DBI_READ_D, key, 1, 0, nullptr, 0);
    int i = 0;
    while (dbi_read(c, DBI_READ_N, key, 1, 0, &r, sizeof r) == NOERROR) {
        // The count goes up after the test: A (0) and C (2) are kept, B (1) and D (3) are read but
        // not kept and so must go.
        if (i++ % 2 == 0) {
            ASSERT_EQ(dbi_keepclrdwn(c, 0), NOERROR);
        }
        if (i == 2) {   // a row another user adds meanwhile survives
            int w = dbi_open(path("po/pohead.m").c_str(), 1, 0, 1);
            OrderRec late = order("Z", "S");
            ASSERT_EQ(dbi_write(w, &late, sizeof late, 0), NOERROR);
        }
        // Z must stay unread. Without this stop it could come up at i = 4, be kept as an even row,
        // and its survival would no longer show that unread rows are left alone.
        if (no_of(r) == "D") break;
    }
    ASSERT_EQ(dbi_endclrdwn(c, 0), NOERROR);
    int o = dbi_open(path("po/pohead.m").c_str(), 0, 0, 0);
    std::vector<std::string> left;
    // The key still holds the last order read in the clear-down, and a next read from there could
    // skip the rows before it.
    memset(key, 0, sizeof key);
    while (dbi_read(o, DBI_READ_N, key, 1, 0, &r, sizeof r) == NOERROR) left.push_back(no_of(r));
    EXPECT_EQ(left, (std::vector<std::string>{"A", "C", "Z"}));
}

class Sql : public OrdersTest {
protected:
    std::vector<OrderRec> seed() const override
    {
        return {order("A1", "S1", 10.005), order("A2", "S1", 20), order("B1", "O'Neil", 5), order("B2", "S2", 1)};
    }
    // The order numbers a run of N reads gives under the clause as filter.
    std::vector<std::string> filtered(const char *clause)
    {
        // The filter stays on h after the call. A test that goes on to read without it has to
        // clear it with an empty or blank clause.
        EXPECT_EQ(DBFilter(h, clause), NOERROR);
        char key[DBI_KEY_SIZE] = "";
        OrderRec r;
        std::vector<std::string> seen;
        while (dbi_read(h, DBI_READ_N, key, 1, 0, &r, sizeof r) == NOERROR) seen.push_back(no_of(r));
        return seen;
    }
};

// A pattern with a character class matches by its class on either backend,
// in counts and filters alike; a quoted '[' inside another literal is left.
TEST_P(Sql, LikeWithACharacterClass)
{
    EXPECT_EQ(DBCountRows(h, "order_no like '[AB]1%'"), 2);
    EXPECT_EQ(DBCountRows(h, "order_no NOT like '[B-Z]%'"), 2);
    // Order numbers are padded to ten characters, so '[A]_ %' matches A1 and A2 by their third
    // character, a blank. The negation leaves B1 and B2, and the comparison with '[x' holds for
    // all rows.
    EXPECT_EQ(filtered("order_no not like '[A]_ %' and supp <> '[x'"), (std::vector<std::string>{"B1", "B2"}));
    ASSERT_EQ(DBFilter(h, ""), NOERROR);
    EXPECT_EQ(DBCountRows(h, "order_no like 'A%'"), 2);   // no class: LIKE as before
}

TEST_P(Sql, FilterCountUpdateDeleteAndSum)
{
    std::string cond = std::string("supp = '") + DBStringToSQL("O'Neil  ", 0) + "'";
    EXPECT_EQ(DBCountRows(h, cond.c_str()), 1);
    EXPECT_EQ(DBCountRows(h, ""), 4);
    EXPECT_EQ(filtered("amount >= 10"), (std::vector<std::string>{"A1", "A2"}));
    EXPECT_EQ(DBFilter(h, "amount >>= 1"), MISSING);
    ASSERT_EQ(DBFilter(h, "  "), NOERROR);

    double sum = 0;
    // The two S1 rows give 10.005 + 20 = 30.005, which becomes 30.01 at the two decimals asked
    // for.
    ASSERT_EQ(DBSumCol(h, "amount", "supp like 'S1%'", 2, &sum), NOERROR);
    EXPECT_DOUBLE_EQ(sum, 30.01);
    // Texts are stored as the record holds them: blank-padded to the width.
    EXPECT_EQ(DBCountRows(h, "order_no = 'A2'"), 0);
    // The new number is written without padding, yet the later read by key A9 must find the row:
    // an update by SQL has to renew the stored key too.
    ASSERT_EQ(DBUpdate(h, 0, "qty = 9, order_no = 'A9'", "order_no = 'A2        '"), NOERROR);
    EXPECT_EQ(DBRowsChanged(), 1);
    ASSERT_EQ(DBUpdate(h, 0, "qty = 9", "order_no = 'A2        '"), NOERROR);   // no such row now
    EXPECT_EQ(DBRowsChanged(), 0);
    ASSERT_EQ(DBUpdate(h, 0, "qty = qty + 1", "1=1"), NOERROR);
    EXPECT_EQ(DBRowsChanged(), 4);
    // Takes back the increment above, so that the row A9 is expected to hold 9 again.
    ASSERT_EQ(DBUpdate(h, 0, "qty = qty - 1", "1=1"), NOERROR);
    char key[DBI_KEY_SIZE] = "A9";
    OrderRec r;
    ASSERT_EQ(dbi_read(h, DBI_READ_D, key, 1, 0, &r, sizeof r), NOERROR);   // key recomputed
    EXPECT_EQ(r.qty, 9);
    // B1 would take the number A1 already has. The unique key refuses it, and the changed-row
    // count must drop to 0 instead of keeping the 4 of the previous update.
    EXPECT_EQ(DBUpdate(h, 0, "order_no = 'A1        '", "order_no like 'B1%'"), DUPLICATE);
    EXPECT_EQ(DBRowsChanged(), 0);   // the refused update changed nothing
    ASSERT_EQ(DBDelete(h, "supp like 'S2%'"), NOERROR);
    EXPECT_EQ(DBRowsChanged(), 1);
    EXPECT_EQ(DBCountRows(h, "1=1"), 3);
    EXPECT_STREQ(DBTableNamefd(h), "po_pohead_m");
    EXPECT_EQ(DBIsTablefd(h), 1);
    EXPECT_EQ(DBIsTablefd(-1), 0);
}

TEST_P(Sql, StatementsNameDictionaryTablesAndBindValues)
{
    DBStmt st;
    ASSERT_EQ(DBAllocStmt(&st), 0);
    // The statement says po_header, the dictionary name, while the table itself is called
    // po_pohead_m, so the name has to be translated when preparing.
    ASSERT_EQ(DBPrepare(st, "select order_no, amount, odate from po_header where supp = ? order by order_no", 1), 0);
    char supp[11] = "S1        ";
    // Just 8 of the ten characters are bound, S1 and six blanks, which is exactly how the column
    // stores it. Ten would not compare equal.
    ASSERT_EQ(DBBindParam(st, 1, 1, supp, 8), 0);
    RtColumnLayout nocol = {"order_no", 1, 10, 0, 1};
    RtColumnLayout amcol = {"amount", 5, 8, 0, 0};
    RtColumnLayout dtcol = {"odate", 7, 4, 0, 0};
    char no[11];
    double amount;
    // Starting at 7 proves that the fetch itself sets day to 0 for a missing date; the indicator
    // of -1 tells that apart from a real zero.
    int day = 7, ind = 0;
    ASSERT_EQ(DBBindCol(st, 1, DBI_BIND_RECORD, &nocol, no, nullptr), 0);
    ASSERT_EQ(DBBindCol(st, 2, DBI_BIND_RECORD, &amcol, &amount, nullptr), 0);
    ASSERT_EQ(DBBindCol(st, 3, DBI_BIND_RECORD, &dtcol, &day, &ind), 0);
    ASSERT_EQ(DBExecute(st), 0);
    ASSERT_EQ(DBFetchResults(st), 0);
    EXPECT_STREQ(no, "A1        ");
    EXPECT_DOUBLE_EQ(amount, 10.005);
    EXPECT_EQ(ind, -1);
    EXPECT_EQ(day, 0);
    ASSERT_EQ(DBFetchResults(st), 0);
    EXPECT_EQ(DBFetchResults(st), 1);
    // A failed prepare must not spoil the statement handle: the same st is prepared again and
    // executed right after.
    EXPECT_EQ(DBPrepare(st, "selec nothing", 1), MISSING);
    ASSERT_EQ(DBPrepare(st, "update po_header set qty = ? where order_no like 'B1%'", 1), 0);
    int qty = 42;
    ASSERT_EQ(DBBindParam(st, 1, 52, &qty, 4), 0);
    ASSERT_EQ(DBExecute(st), 0);
    ASSERT_EQ(DBFreeResults(st), 0);
    EXPECT_EQ(DBCountRows(h, "qty = 42"), 1);
    EXPECT_EQ(DBDriverType(st), pg() ? DBI_DRIVER_POSTGRESQL : DBI_DRIVER_SQLITE);
    EXPECT_EQ(Ansisql(), 0);
}

// The library's SQL is written for SQLite; on a server its functions and
// its case-blind LIKE are translated, outside literals only.
TEST_P(Sql, LibraryFunctionsAndLikeMeanTheSameOnBothBackends)
{
    // Plain SQL is used to leave supp NULL in a fifth row, the one that the ifnull cases count.
    ASSERT_EQ(plain_sql("INSERT INTO po_pohead_m (order_no) VALUES ('C1        ')"), "");   // supp NULL
    // IFNULL with a blank before its bracket counts A1, A2 and the NULL row, so 3. In O'Neil the N
    // is character 3. The case made of literals is true for all 5 rows only if the function names
    // and the word like inside quotes are left untouched.
    struct Case {
        const char *clause;
        int rows;
    } cases[] = {
        {"ifnull(supp, '?') = '?'", 1},
        {"IFNULL (supp,'S1') like 'S1%'", 3},
        {"instr(supp, 'Neil') = 3", 1},
        {"instr(supp, 'S') = 1", 3},
        {"supp like 's1%'", 2},
        {"substr('ifnull(', 1, 6) || substr('instr(', 1, 5) = 'ifnullinstr' and 'x like y' = 'x ' || 'like y'", 5},
        {"\"supp\" = 'S2      '", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.clause);
        EXPECT_EQ(DBCountRows(h, c.clause), c.rows);
    }
    EXPECT_EQ(filtered("instr(ifnull(supp, ''), '1') > 0"), (std::vector<std::string>{"A1", "A2"}));
}

// A result value too long for its buffer is not cut into it (the cut text
// would pass for a whole one): the buffer stays empty and the indicator
// gives the value's length.
TEST_P(Sql, AResultTooLongForItsBufferIsNotCut)
{
    DBStmt st;
    ASSERT_EQ(DBAllocStmt(&st), 0);
    ASSERT_EQ(DBPrepare(st, "select order_no || 'XYZ', supp from po_header order by order_no", 1), 0);
    RtColumnLayout nocol = {"order_no", 1, 10, 0, 1};
    RtColumnLayout supcol = {"supp", 1, 8, 0, 1};
    // Ten characters and the ending NUL fit in no, but the value has 10 + 3 = 13. The second
    // column fits and must arrive whole although the first one did not.
    char no[11], supp[9];
    int no_len = 0;
    ASSERT_EQ(DBBindCol(st, 1, DBI_BIND_RECORD, &nocol, no, &no_len), 0);
    ASSERT_EQ(DBBindCol(st, 2, DBI_BIND_RECORD, &supcol, supp, nullptr), 0);
    ASSERT_EQ(DBExecute(st), 0);
    ASSERT_EQ(DBFetchResults(st), 0);
    // All 11 bytes are compared, since a string comparison would stop at the first NUL and miss
    // remains of the value behind it.
    EXPECT_EQ(std::string(no, sizeof no), std::string(sizeof no, '\0'));
    EXPECT_EQ(no_len, 13);
    EXPECT_STREQ(supp, "S1      ");
    ASSERT_EQ(DBFreeResults(st), 0);
}

// A server company that cannot be used says why in one line, naming the
// settings, never showing the password.
TEST(ServerSettings, RefusalsNameTheCauseAndHideThePassword)
{
    testco::TempDir tmp;
    ASSERT_TRUE(tmp.make("ordfeed-db"));
    const std::string &dir = tmp.path();
    // The passwords come in three notations: plain, quoted with blanks around the equals sign, and
    // inside a URL. The last case fails on its schema name instead of the connection.
    struct Case {
        const char *dsn, *schema, *expect;
    } cases[] = {
        {"host=/nonexistent-socket-dir dbname=x password=s3cret", "good", "cannot connect to host=/nonexistent"},
        {"host=/nonexistent-socket-dir password = 'se cr\\'et' dbname=x", "good", "password = ***"},
        {"postgresql://buyer:s3cret@/x?host=/nonexistent-socket-dir", "good", "postgresql://buyer:***@"},
        {"host=/nonexistent-socket-dir password=s3cret", "Bad-Name", "is not a lower-case name"},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.dsn);
        // A directory of its own for each case, so that a settings file found below can only come
        // from that case.
        std::string co = dir + "/co" + std::to_string(++n);
        char err[512] = "";
        EXPECT_EQ(dbi_use_server(co.c_str(), c.dsn, c.schema, err, sizeof err), ERROR);
        EXPECT_NE(std::string(err).find(co + "/" DBI_SETTINGS_FILE), std::string::npos) << err;
        EXPECT_NE(std::string(err).find(c.expect), std::string::npos) << err;
        EXPECT_EQ(std::string(err).find("s3cret"), std::string::npos) << err;
        // The quoted password contains a blank and an escaped quote. Masking that ended at the
        // blank would leave this second half readable.
        EXPECT_EQ(std::string(err).find("cr\\'et"), std::string::npos) << err;
        EXPECT_EQ(std::string(err).find('\n'), std::string::npos) << err;
        struct stat st;
        EXPECT_NE(stat((co + "/" DBI_SETTINGS_FILE).c_str(), &st), 0) << "a refused setting is not kept";
    }
    // Texts are kept byte for byte only in an SQL_ASCII database.
    if (!testco::pg_dsn().empty()) {
        const std::string db = "ordfeed_utf8_" + std::to_string(getpid());
        // Each statement gets its own connection. The error text is copied into a string before
        // PQfinish, which frees the memory PQerrorMessage points to.
        auto admin = [&](const std::string &sql) {
            PGconn *c = PQconnectdb(testco::pg_dsn().c_str());
            PGresult *r = PQexec(c, sql.c_str());
            std::string err = PQresultStatus(r) == PGRES_COMMAND_OK ? "" : PQerrorMessage(c);
            PQclear(r);
            PQfinish(c);
            return err;
        };
        // PostgreSQL accepts an encoding different from the template's only with template0, and
        // the C locale goes with any encoding.
        ASSERT_EQ(admin("CREATE DATABASE " + db + " ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C' TEMPLATE template0"), "");
        std::string co = dir + "/utf8";
        char err[512] = "";
        EXPECT_EQ(dbi_use_server(co.c_str(), (testco::pg_dsn() + " dbname=" + db).c_str(), "good", err, sizeof err),
                  ERROR);
        EXPECT_NE(std::string(err).find(co + "/" DBI_SETTINGS_FILE), std::string::npos) << err;
        EXPECT_NE(std::string(err).find("has encoding UTF8"), std::string::npos) << err;
        struct stat st;
        EXPECT_NE(stat((co + "/" DBI_SETTINGS_FILE).c_str(), &st), 0) << "a refused setting is not kept";
        // PostgreSQL does not drop a database that still has sessions, so success here also shows
        // that the refused call closed its connection.
        EXPECT_EQ(admin("DROP DATABASE " + db), "");
    }
    // A directory holding an embedded database is not moved to a server.
    ASSERT_EQ(system(("mkdir -p " + dir + "/emb && touch " + dir + "/emb/" DBI_DATABASE_FILE).c_str()), 0);
    char err[512] = "";
    // An empty file of the right name is enough for the refusal, and the message must name the
    // embedded database rather than a failed connection.
    EXPECT_EQ(dbi_use_server((dir + "/emb").c_str(), "host=/x", "emb", err, sizeof err), ERROR);
    EXPECT_NE(std::string(err).find("embedded database"), std::string::npos) << err;
}

TEST(SqlText, RenderingsAreSafeAndComplete)
{
    EXPECT_STREQ(DBStringToSQL("it's", 0), "it''s");
    // The length counts characters of the source, before quotes are doubled: the first four, abc
    // and the quote, give five.
    EXPECT_STREQ(DBStringToSQL("abc'def", 4), "abc''");
    DBDate d;
    ASSERT_EQ(DBDateFromLong(1, &d), 0);
    EXPECT_STREQ(DBDateToSQL(&d), "'1900-01-01'");
    // January and February 1900 have 31 + 28 = 59 days, so day 60 is the first of March.
    ASSERT_EQ(DBDateFromLong(60, &d), 0);   // 1900 is not a leap year
    EXPECT_STREQ(DBDateToSQL(&d), "'1900-03-01'");
    // Day numbers start at 1, and 0 is refused instead of giving a date.
    EXPECT_EQ(DBDateFromLong(0, &d), -1);
    ASSERT_EQ(DBDateFromDMY("29/02/24", &d), 0);
    EXPECT_STREQ(DBDateToSQL(&d), "'2024-02-29'");
    EXPECT_EQ(DBDateFromDMY("29/02/23", &d), -1);
    EXPECT_EQ(DBDateFromDMY("garbage", &d), -1);
    EXPECT_STREQ(DBBuiltInFD(7, "cost_code", 1), "substr(cost_code,1,1)");
    EXPECT_EQ(DBBuiltInFD(3, "cost_code", 1), nullptr);
    // Trailing blanks of the directory are dropped and a slash is added only where there is none,
    // so both spellings give one path.
    EXPECT_STREQ(evalpath("/data/po ", "pohead.m"), "/data/po/pohead.m");
    EXPECT_STREQ(evalpath("/data/po/", "pohead.m"), "/data/po/pohead.m");
}

// A TEST_P body runs only for a suite instantiated like this, so a new fixture class needs its own
// line here. The plain TEST suites above run without one.
ORDFEED_ON_BOTH_BACKENDS(Tables);
ORDFEED_ON_BOTH_BACKENDS(Sql);

}  // namespace

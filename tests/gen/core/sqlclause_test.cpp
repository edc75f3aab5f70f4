// The SQL clause builder: the texts it writes, its flags, what it refuses,
// and statements built with it run on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "aurecs.h"
#include "backend_company.h"
#include "dbihdr.h"
#include "filea.h"
#include "korel.h"
#include "porecs.h"
#include "sqlclause.h"
#include "tables.h"

namespace {

// Checks the clause builder in two stages: first the exact text it writes, spaces included, then
// the rows that text selects on a real database. The builder remembers between calls whether a
// where, an order by, a group by or a join has begun, so the same call writes different words
// depending on what went before. That memory belongs to the process and not to a statement, which
// is why it is cleared before each text test and again wherever one test starts another statement.
// Refused names and overlong statements end the process, so those cases run as death tests.
void clear_flags()
{
    SqlAndPending(2);
    SqlWhereWritten(2);
    SqlOrderByWritten(2);
    SqlGroupByWritten(2);
    SqlJoinStarted(2);
    SqlSetPlusJoins(0);
}

class SqlClause : public ::testing::Test {
protected:
    // Each test gets a fresh fixture object, so additions to this text do not carry over; the
    // builder's flags and join style would, hence SetUp and TearDown.
    char stmt[512] = "select order_no from po_header";
    void SetUp() override { clear_flags(); }
    // Zero in clear_flags forces the ON style; -1 takes the forcing away, so later tests in the
    // same process do not inherit a style chosen here.
    void TearDown() override { SqlSetPlusJoins(-1); }
};

TEST_F(SqlClause, ConditionsJoinWithWhereAndAnd)
{
    // The first condition brings " where " and raises both flags; the second finds them up and
    // brings " and " instead. Conditions are padded with a blank on each side, which gives the
    // double blanks in the expected text.
    SqlAddCondition(stmt, sizeof stmt, "c1");
    SqlAddCondition(stmt, sizeof stmt, "c2");
    EXPECT_STREQ(stmt, "select order_no from po_header where  c1  and  c2 ");
    EXPECT_EQ(SqlWhereWritten(0), 1);
    EXPECT_EQ(SqlAndPending(0), 1);
}

TEST_F(SqlClause, HavingTakesNoAndBeforeTheNextCondition)
{
    SqlAddCondition(stmt, sizeof stmt, "c1");
    // SqlHaving has to leave no "and" pending. If it did, the next condition would come out as
    // "having and count(*) > 1", which is not valid SQL.
    SqlHaving(stmt, sizeof stmt);
    SqlAddCondition(stmt, sizeof stmt, "count(*) > 1");
    EXPECT_STREQ(stmt, "select order_no from po_header where  c1   having  count(*) > 1 ");
}

TEST_F(SqlClause, FlagCodesAskSetAndClear)
{
    EXPECT_EQ(SqlOrderByWritten(0), 0);
    // Code 0 asks, 1 sets and 2 clears. Setting and clearing both answer 0, so the new state has
    // to be asked for with a separate call.
    EXPECT_EQ(SqlOrderByWritten(1), 0);
    EXPECT_EQ(SqlOrderByWritten(0), 1);
    EXPECT_EQ(SqlOrderByWritten(2), 0);
    EXPECT_EQ(SqlOrderByWritten(0), 0);
}

TEST_F(SqlClause, DateRangesByWhichDaysAreGiven)
{
    const long day = rt_dmy_to_day(31, 12, 2018), from_day = rt_dmy_to_day(1, 1, 2018);
    // Zero or a negative day leaves that end of the range open. With both ends open nothing is
    // written, not even the where.
    struct Case {
        long from, to;
        const char *text;
    } cases[] = {
        {0, day, " where (order_date <= '2018-12-31')"},
        {from_day, 0, " where (order_date >= '2018-01-01')"},
        {from_day, day, " where (order_date BETWEEN '2018-01-01' and '2018-12-31')"},
        {0, 0, ""},
        {-1, -5, ""},
    };
    for (const Case &c : cases) {
        // Without this the second case would find the where already written and continue it,
        // although its text buffer is new.
        clear_flags();
        char text[128] = "";
        SqlDateRange("order_date", c.from, c.to, text, sizeof text);
        EXPECT_STREQ(text, c.text) << c.from << " " << c.to;
    }
}

TEST_F(SqlClause, StringRangeQuotesValuesAndFillsTheTop)
{
    // The top value is also an output: a blank one is filled to the given width with the highest
    // byte, so the buffer needs width plus one bytes, here 10 + 1.
    char to[11] = "";
    EXPECT_EQ(SqlStringRange("order_no", "O'B", to, stmt, sizeof stmt, 10), 1);
    EXPECT_EQ(std::string(to), std::string(10, '\xff'));
    // The quote in the value is doubled, so O'B stays a single literal, 'O''B'.
    std::string expected = "select order_no from po_header where (order_no BETWEEN 'O''B' and '" + std::string(10, '\xff') + "')";
    EXPECT_EQ(std::string(stmt), expected);

    clear_flags();
    char text[64] = "";
    char blank_to[11] = "   ";
    // Two blank ends mean no range: the answer is 0, the text stays empty and the flags stay down,
    // so the next condition still starts with where.
    EXPECT_EQ(SqlStringRange("order_no", "  ", blank_to, text, sizeof text, 10), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(SqlWhereWritten(0), 0);
    EXPECT_EQ(SqlAndPending(0), 0);
}

TEST_F(SqlClause, OrderAndGroupListsStartAndGrow)
{
    // The old content shows that the first call of a list overwrites the buffer, while later calls
    // append to it with a comma.
    char order[64] = "stale", group[64] = "stale";
    SqlOrderBy(order, sizeof order, "order_no");
    SqlOrderBy(order, sizeof order, "h.supplier");
    EXPECT_STREQ(order, " order by order_no, h.supplier");
    // Clearing the flag is what starts a new list; the next call then replaces the old order text
    // instead of extending it.
    SqlOrderByWritten(2);
    SqlOrderBy(order, sizeof order, "currency");
    EXPECT_STREQ(order, " order by currency");
    SqlGroupBy(group, sizeof group, "supplier");
    SqlGroupBy(group, sizeof group, "currency");
    EXPECT_STREQ(group, " group by supplier, currency");
}

TEST_F(SqlClause, JoinsInBothStyles)
{
    // In the ON style the whole join goes into the from text and the join text stays empty. In the
    // plus style the from text gets a comma list and the column pairs go to the join text, with
    // "(+)" on the right column for type 1, on the left for type 2 and on neither for type 3.
    struct Case {
        int plus, type;
        const char *from, *join;
    } cases[] = {
        {0, 1, "po_header h LEFT OUTER join po_detail d ON ( h.order_no = d.order_no and h.supplier = d.supplier)", ""},
        {0, 3, "po_header h INNER join po_detail d ON ( h.order_no = d.order_no and h.supplier = d.supplier)", ""},
        {1, 1, "po_header h, po_detail d", "(h.order_no = d.order_no(+) and h.supplier = d.supplier(+))"},
        {1, 2, "po_header h, po_detail d", "(h.order_no(+) = d.order_no and h.supplier(+) = d.supplier)"},
        {1, 3, "po_header h, po_detail d", "(h.order_no = d.order_no and h.supplier = d.supplier)"},
    };
    for (const Case &c : cases) {
        clear_flags();
        // Must follow clear_flags, which sets the style back to 0.
        SqlSetPlusJoins(c.plus);
        char from[256] = "po_header h", join[256] = "";
        // Columns are passed as left and right pairs, and the null pointer ends the list.
        SqlJoin(from, sizeof from, join, sizeof join, "po_detail", "d", c.type, "h.order_no", "d.order_no",
                "h.supplier", "d.supplier", nullptr);
        EXPECT_STREQ(from, c.from) << c.plus << " " << c.type;
        EXPECT_STREQ(join, c.join) << c.plus << " " << c.type;
    }
    // A second join in the plus style adds its pairs to the same join text.
    clear_flags();
    SqlSetPlusJoins(1);
    char from[256] = "po_header h", join[256] = "";
    SqlJoin(from, sizeof from, join, sizeof join, "po_detail", "d", 1, "h.order_no", "d.order_no", nullptr);
    SqlJoin(from, sizeof from, join, sizeof join, "po_supplier_item", "s", 3, "h.supplier", "s.supplier", nullptr);
    EXPECT_STREQ(join, "(h.order_no = d.order_no(+)) AND (h.supplier = s.supplier)");
}

TEST_F(SqlClause, JoinStyleMarksAndWords)
{
    struct Case {
        int plus, type;
        // An unknown type such as 9 yields empty marks and an empty word in both styles.
        const char *left, *right, *word;
    } cases[] = {
        {0, 1, "", "", "LEFT OUTER"}, {0, 2, "", "", "RIGHT OUTER"}, {0, 3, "", "", "INNER"}, {0, 9, "", "", ""},
        {1, 1, "", "(+)", ""},        {1, 2, "(+)", "", ""},         {1, 3, "", "", ""},      {1, 9, "", "", ""},
    };
    for (const Case &c : cases) {
        SqlSetPlusJoins(c.plus);
        // Filled with "x" so that an empty result proves the function wrote it.
        char left[8] = "x", right[8] = "x", word[16] = "x";
        SqlJoinStyle(c.type, left, right, word);
        EXPECT_STREQ(left, c.left) << c.plus << c.type;
        EXPECT_STREQ(right, c.right) << c.plus << c.type;
        EXPECT_STREQ(word, c.word) << c.plus << c.type;
    }
}

// Names that are not the dictionary's never reach the statement.
TEST_F(SqlClause, NamesOutsideTheDictionaryEndTheRun)
{
    char text[128] = "";
    char to[11] = "";
    // The name starts with a real column, so the check has to cover the whole name and not just
    // its beginning.
    auto order = [&] { SqlOrderBy(text, sizeof text, "order_no; drop table po_header"); };
    auto range = [&] { SqlStringRange("1=1 or order_no", "a", to, text, sizeof text, 10); };
    auto dates = [&] { SqlDateRange("nonesuch", 1, 2, text, sizeof text); };
    auto join = [&] { SqlJoin(text, sizeof text, text, sizeof text, "po_header x, sysdir", "d", 1, nullptr); };
    // EXPECT_EXIT runs the call in a child process and matches the pattern against its error
    // output, so this test carries on after each exit.
    EXPECT_EXIT(order(), ::testing::ExitedWithCode(RT_ABORT_STATUS), "SqlOrderBy: .* is not a column");
    EXPECT_EXIT(range(), ::testing::ExitedWithCode(RT_ABORT_STATUS), "SqlStringRange: .* is not a column");
    EXPECT_EXIT(dates(), ::testing::ExitedWithCode(RT_ABORT_STATUS), "SqlDateRange: .* is not a column");
    EXPECT_EXIT(join(), ::testing::ExitedWithCode(RT_ABORT_STATUS), "SqlJoin: .* is not a table");
}

TEST_F(SqlClause, AStatementLongerThanItsBufferEndsTheRun)
{
    // The finished statement would need 40 characters: 8 already there, 7 for " where " and 25 for
    // the padded condition. The run ends rather than continuing with a cut statement.
    char small[24] = "select 1";
    auto grow = [&] { SqlAddCondition(small, sizeof small, "order_no = 'A123456789'"); };
    EXPECT_EXIT(grow(), ::testing::ExitedWithCode(RT_ABORT_STATUS), "SqlAddCondition: statement longer");
}

// ---- the statements on the databases ----

class SqlClauseOnDb : public BackendCompany {
protected:
    void put_event(const char *reference, const char *user, long day)
    {
        CeaueveRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.audit_reference, sizeof r.audit_reference, "%s", reference);
        std::snprintf(r.user_name, sizeof r.user_name, "%s", user);
        r.event_date = (int32_t)day;
        ASSERT_TRUE(FileWrite(TABLE_CEAUEVE, 2, &r, 0)) << reference << " " << *Geterrcode();
    }
    // The users the statement selects.
    static std::vector<std::string> names(const std::string &sql)
    {
        std::vector<std::string> rows;
        DBStmt st = 0;
        // Checks here are EXPECT because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_EQ(DBAllocStmt(&st), 0);
        EXPECT_EQ(DBPrepare(st, sql.c_str(), 0), 0) << sql;
        // The column is 8 characters wide, so the buffer below has 9 bytes, one for the closing
        // zero.
        RtColumnLayout col = {"user_name", 1, 8, 0, 1};
        char value[9] = "";
        int ind = 0;
        // The fetch loop refills this one buffer for each row, and push_back copies it into a
        // string before the next fetch.
        DBBindCol(st, 1, DBI_BIND_RECORD, &col, value, &ind);
        EXPECT_EQ(DBExecute(st), 0) << sql;
        while (DBFetchResults(st) == 0) rows.push_back(value);
        DBFreeResults(st);
        return rows;
    }
};

TEST_P(SqlClauseOnDb, BuiltStatementsSelectTheRowsMeant)
{
    const long march = rt_dmy_to_day(1, 3, 2018), june = rt_dmy_to_day(1, 6, 2018), sept = rt_dmy_to_day(1, 9, 2018);
    put_event("000001", "A1", march);
    put_event("000002", "O'B", june);
    put_event("000003", "Z9", sept);
    clear_flags();
    SqlSetPlusJoins(-1);
    EXPECT_EQ(SqlPlusJoins(), 0);   // neither backend's driver writes "(+)"
    const std::string select = "select a.user_name from ce_audit_event a";
    char order[64] = "";
    // Built once and appended to each statement after its conditions, since order by has to follow
    // where. The fixed order also lets the rows be compared as a list.
    SqlOrderBy(order, sizeof order, "a.user_name");

    struct Case {
        const char *what;
        std::function<void(char *, int)> build;
        std::vector<std::string> names;
    } cases[] = {
        {"from B up",
         [](char *s, int n) {
             char to[16] = "";
             // The blank top becomes eight high bytes, so the range runs from B upwards and leaves
             // out A1.
             SqlStringRange("a.user_name", "B", to, s, n, 8);
         },
         {"O'B", "Z9"}},
        {"a quote in the value",
         [](char *s, int n) {
             char to[16] = "O'B";
             SqlStringRange("a.user_name", "O'B", to, s, n, 8);
         },
         {"O'B"}},
        {"up to June", [=](char *s, int n) { SqlDateRange("a.event_date", 0, june, s, n); }, {"A1", "O'B"}},
        {"from June", [=](char *s, int n) { SqlDateRange("a.event_date", june, 0, s, n); }, {"O'B", "Z9"}},
        {"June to September and a condition",
         [=](char *s, int n) {
             // The range includes both end days and so finds O'B and Z9; the condition after it
             // joins with "and" and removes Z9, whose reference is 000003.
             SqlDateRange("a.event_date", june, sept, s, n);
             SqlAddCondition(s, n, "a.audit_reference <> '000003'");
         },
         {"O'B"}},
    };
    for (const Case &c : cases) {
        // The order by flag is left up, because the order text built above is reused.
        SqlWhereWritten(2);
        SqlAndPending(2);
        char stmt[512];
        std::snprintf(stmt, sizeof stmt, "%s", select.c_str());
        c.build(stmt, sizeof stmt);
        EXPECT_EQ(names(std::string(stmt) + order), c.names) << c.what << ": " << stmt;
    }

    // A left outer join of the table with itself keeps every row of the left.
    SqlWhereWritten(2);
    SqlAndPending(2);
    char from[256], join[16] = "";
    std::snprintf(from, sizeof from, "%s", select.c_str());
    // No reference such as 000001 equals a user name, so an inner join would return nothing; all
    // three rows come back because the join is a left outer one. The select text can serve as the
    // from text because it ends in its table list.
    SqlJoin(from, sizeof from, join, sizeof join, "ce_audit_event", "b", 1, "a.audit_reference", "b.user_name",
            nullptr);
    EXPECT_EQ(names(std::string(from) + order), (std::vector<std::string>{"A1", "O'B", "Z9"})) << from;
}

ORDFEED_ON_BOTH_BACKENDS(SqlClauseOnDb);

}  // namespace

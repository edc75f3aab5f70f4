// The planner over tables described here (their record counts given): the
// costs of access paths, the join order of two tables, where-clause
// conditions as key bounds and filters, the sort an order list needs, and
// the outer-join rules. Each case compiles in a thread of its own, so its
// symbols and table numbers start afresh.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dbihdr.h"
#include "rslstages.h"
#include "rslcomp.h"
#include "rslio.h"
#include "rslparam.h"
#include "rslrun.h"

namespace {

// Plans small queries over invented tables and checks the chosen steps, then the SQL text built
// from such plans. Each case goes through planned(), which starts a thread, registers the tables,
// compiles the source, checks the outer joins and hands the plan to a callback. The table registry
// is thread-local and the planner reaches it through the describer and counter hooks, so tables
// must be registered inside that thread. Plans and symbols may be used only within the callback.
struct Col {
    const char *name;
    int type;
    int width;
};

// desc points into the cols and keys vectors beside it, so the object must outlive its description
// and the vectors must not grow once those pointers are set.
struct FakeTable {
    TableDescription desc{};
    std::vector<ColumnDescription> cols;
    std::vector<KeyDescription> keys;
    long rows = 100;
};

// Each planning thread starts with an empty registry, which goes when the thread ends. The
// unique_ptr keeps a FakeTable at one address however the map changes, so descriptions already
// given out stay valid.
thread_local std::map<std::string, std::unique_ptr<FakeTable>> t_tables;

// A table of the columns given; each key names its columns, dups or not.
void table(const char *name, long rows, std::vector<Col> cols, std::vector<std::pair<std::vector<const char *>, bool>> keys)
{
    auto t = std::make_unique<FakeTable>();
    t->rows = rows;
    int offset = 0;
    for (const Col &c : cols) {
        ColumnDescription d{};
        d.width = c.width;
        std::snprintf(d.name, sizeof d.name, "%s", c.name);
        d.type = c.type;
        d.offset = offset;
        // A type 1 column takes one byte more than its width, for its terminator. In ta, id is 8
        // wide and so fills 9 bytes, x starts at 9, w at 13, and the record length is 17.
        offset += c.width + (c.type == 1 ? 1 : 0);
        d.terminated = c.type == 1;
        t->cols.push_back(d);
    }
    int number = 1;
    for (const auto &k : keys) {
        KeyDescription key{};
        // Key numbers count from 1, in the order the keys are given, whereas the index in a plan
        // step counts from 0.
        key.number = number++;
        key.dups = k.second;
        // Parts are added in the order the key names them, not in column order. Each is a full
        // copy of the column, offset included, so the columns must be complete before the keys are
        // built.
        for (const char *part : k.first)
            for (const ColumnDescription &c : t->cols)
                if (std::strcmp(c.name, part) == 0) key.parts[key.nparts++] = c;
        t->keys.push_back(key);
    }
    std::snprintf(t->desc.name, sizeof t->desc.name, "%s", name);
    t->desc.reclen = offset;
    t->desc.ncols = (int)t->cols.size();
    // Taken only after the last push_back, which could have moved the storage.
    t->desc.cols = t->cols.data();
    t->desc.nkeys = (int)t->keys.size();
    t->desc.keys = t->keys.data();
    // Moves the pointer and not the table, so the addresses in desc stay right. A table registered
    // earlier under the same name in this thread is replaced.
    t_tables[name] = std::move(t);
}

// Null tells the caller that no such table was registered in this thread.
TableDescription *describe(const char *name)
{
    auto it = t_tables.find(name);
    return it == t_tables.end() ? nullptr : &it->second->desc;
}

// The description must be one that describe() gave out: indexing the map with an unknown name
// would insert a null entry and then read through it.
long count(const TableDescription *d) { return t_tables[d->name]->rows; }

// What a check receives: the errors added by this source alone, and the first input with its plan.
// Both pointers are null when the program has no input, so checks assert on errors before they
// follow plan.
struct Compiled {
    int errors = 0;
    QueryPlan *plan = nullptr;
    InputDecl *input = nullptr;
};

// Compiles the source and plans its inputs; the check runs in the same
// thread while the plan's symbols are alive.
void planned(const std::string &source, const std::function<void(const Compiled &)> &check,
             const std::function<void()> &tables)
{
    // Capturing by reference is sound because join() comes before the return, so the arguments
    // outlive the thread.
    std::thread([&] {
        // Has to run in this thread, ahead of the compiler, since the registry it fills is
        // thread-local.
        tables();
        tdict_set_describer(describe);
        plan_set_counter(count);
        const int before = compile_error_count();
        inc_openstring(source.c_str(), "<plan>");
        heap_init();
        rsl_compile();
        RslProgram program{};
        cm_result(&program);
        // Gives the variables their initial values before the outer-join check and the callback
        // use the program.
        sym_walk(var_init, nullptr);
        if (program.inputs) checkouter(&program);
        Compiled c;
        // Counted after checkouter, so that a broken outer-join rule shows up as an error of the
        // case.
        c.errors = compile_error_count() - before;
        c.plan = program.inputs ? static_cast<QueryPlan *>(program.inputs->plan) : nullptr;
        c.input = program.inputs;
        check(c);
    }).join();
}

const char *name_of(const PlanStep &s) { return s.table->name; }

// Two tables of 100 rows with one unique key each. ta.x has no index while tb.y has one, and that
// difference decides the join order in the test that joins them.
void two_tables()
{
    table("ta", 100, {{"id", 1, 8}, {"x", 3, 4}, {"w", 3, 4}}, {{{"id"}, false}});
    table("tb", 100, {{"y", 3, 4}, {"v", 1, 10}}, {{{"y"}, false}});
}

TEST(RslPlan, CostsOfAccessPaths)
{
    // Rows, bound key parts, parts in the key, whether it is unique, whether the bound is a range,
    // and the expected cost. Reading 1000 rows costs 4000, four per row, and a range is put at a
    // fifth of that, 800.
    struct Case {
        long n;
        int k, parts, unique, range;
        long cost;
    } cases[] = {
        {1000, 2, 4, 0, 0, 178},   // two equalities on four parts of a non-unique index
        {1000, 0, 4, 0, 0, 4000},  // no key part bound: the whole table
        {1000, 1, 4, 0, 1, 800},   // a range, however many parts
        {1000, 1, 1, 1, 0, 4},     // the whole of a unique key
        {1000, 2, 2, 0, 0, 8},     // the whole of a non-unique key
        {0, 0, 1, 1, 0, 4},        // an empty table counts as one row
    };
    for (const Case &c : cases) EXPECT_EQ(index_cost(c.n, c.k, c.parts, c.unique, c.range), c.cost) << c.n << " " << c.k;
    // The first table just costs itself. After that the expected figures equal the cost so far
    // plus a quarter of it, taken as the rows read, times the cost of the new step: 400 + 100 * 4
    // = 800, and 400 + 100 * 400 = 40400.
    EXPECT_EQ(cost_extend(0, 400), 400u);
    EXPECT_EQ(cost_extend(400, 4), 800u);
    EXPECT_EQ(cost_extend(400, 400), 40400u);
    EXPECT_TRUE(cost_better(800, 4001));
    // The flag is or-ed into the cost. With it 800 weighs as 4000 and loses to 3999 by one.
    EXPECT_FALSE(cost_better(800 | COST_OUT_OF_ORDER, 3999)) << "rows out of order weigh five times";
}

TEST(RslPlan, TwoEqualitiesOnAFourPartIndexCost178)
{
    // The conditions name b before a, yet both bind, because parts are matched in key order and a
    // and b lead the key. The key allows duplicates, so the cost is the 178 of the first row in
    // the cost table, against 4000 for reading the whole table.
    planned(
        "input s select a, b from tc where tc.b = \"2\" and tc.a = \"1\" end input",
        [](const Compiled &c) {
            ASSERT_EQ(c.errors, 0);
            ASSERT_EQ(c.plan->steps.size(), 1u);
            const PlanStep &s = c.plan->steps[0];
            EXPECT_EQ(s.cost, 178);
            EXPECT_EQ(s.bound, 2);
            EXPECT_EQ(s.mode, 1);
            EXPECT_EQ(s.filters.size(), 2u) << "the bounds are checked again on every row";
        },
        [] { table("tc", 1000, {{"a", 1, 4}, {"b", 1, 4}, {"c", 1, 4}, {"d", 1, 4}}, {{{"a", "b", "c", "d"}, true}}); });
}

TEST(RslPlan, TheTableWithoutAnIndexOnTheJoinIsReadFirst)
{
    // Reading ta whole costs 100 * 4 = 400, and each of its rows then finds tb by unique key for
    // 4, giving 400 + 100 * 4 = 800. The other order would have to scan ta for every row of tb, at
    // 40400.
    planned(
        "input s select ta.id, tb.v from ta, tb where ta.x = tb.y end input",
        [](const Compiled &c) {
            ASSERT_EQ(c.errors, 0);
            ASSERT_EQ(c.plan->steps.size(), 2u);
            EXPECT_STREQ(name_of(c.plan->steps[0]), "ta");
            EXPECT_STREQ(name_of(c.plan->steps[1]), "tb");
            EXPECT_EQ(c.plan->steps[0].bound, 0);
            EXPECT_EQ(c.plan->steps[1].bound, 1);
            EXPECT_EQ(c.plan->steps[1].mode, 1);
            EXPECT_EQ(c.plan->cost, 800u);
            EXPECT_EQ(c.plan->sort, 0);
            // The join condition and its twin become one filter, at tb.
            EXPECT_TRUE(c.plan->steps[0].filters.empty());
            EXPECT_EQ(c.plan->steps[1].filters.size(), 1u);
        },
        two_tables);
}

TEST(RslPlan, ConditionsBoundScansOrOnlyFilter)
{
    // In these cases mode 4 goes with no key bound, 3 with a start strictly after the key and 2
    // with the other ranges; the equality tests expect mode 1. Two conditions on the same column
    // still bind one key part, so bound stays 1 for a range with both ends.
    struct Case {
        const char *where;
        int bound, mode, constants;
    } cases[] = {
        {"tb.y > 5", 1, 3, 0},          // strictly after the key
        {"5 < tb.y", 1, 3, 0},          // the column is put on the left, the operator turned
        {"tb.y >= 5 and tb.y < 9", 1, 2, 0},
        {"tb.y <= 5", 1, 2, 0},         // an upper bound alone starts at the first key
        {"tb.y != 5", 0, 4, 0},         // never a key bound, only a filter
        {"p = q", 0, 4, 1},             // two constants: tested once before any row
    };
    for (const Case &k : cases)
        planned(
            std::string("define p := 1 constant integer, q := 2 constant integer input s select v from tb where ") + k.where + " end input",
            [&](const Compiled &c) {
                ASSERT_EQ(c.errors, 0) << k.where;
                ASSERT_EQ(c.plan->steps.size(), 1u);
                EXPECT_EQ(c.plan->steps[0].bound, k.bound) << k.where;
                EXPECT_EQ(c.plan->steps[0].mode, k.mode) << k.where;
                EXPECT_EQ((int)c.plan->constants.size(), k.constants) << k.where;
            },
            two_tables);
}

TEST(RslPlan, AnOrderListSortsUnlessTheIndexGivesIt)
{
    // tb has a key on y, which already delivers ascending order. The same key doesn't save the
    // sort for a decreasing list, and v has no key at all.
    struct Case {
        const char *order;
        int sort;
    } cases[] = {
        {"order by y", 0},
        {"order by y decreasing", 1},
        {"order by v", 1},
    };
    for (const Case &k : cases)
        planned(
            std::string("input s select y, v from tb ") + k.order + " end input",
            [&](const Compiled &c) {
                ASSERT_EQ(c.errors, 0) << k.order;
                EXPECT_EQ(c.plan->sort, k.sort) << k.order;
            },
            two_tables);
}

TEST(RslPlan, OuterGroupsMustBeJoinedToTheirOwnLevel)
{
    // An outer table needs a condition that ties it to the level directly around it. In the third
    // query tc sits inside tb's group but is joined to ta, one level further out, and that counts
    // as one error even though tb itself is joined properly.
    struct Case {
        const char *query;
        int errors;
    } cases[] = {
        {"select ta.id, tb.v from ta, outer tb where ta.x = tb.y", 0},
        {"select ta.id, tb.v from ta, outer tb", 1},                                      // cartesian product
        {"select ta.id, tb.v, tc.a from ta, outer (tb, outer tc) where ta.x = tb.y and tc.b = ta.id", 1},  // tc reaches past its level
    };
    for (const Case &k : cases)
        planned(
            std::string("input s ") + k.query + " end input",
            [&](const Compiled &c) { EXPECT_EQ(c.errors, k.errors) << k.query; },
            [] {
                two_tables();
                table("tc", 10, {{"a", 1, 4}, {"b", 1, 8}}, {{{"a"}, false}});
            });
}

TEST(RslPlan, AnIndexPastTheEighthKeepsItsPlace)
{
    planned(
        "input s select k9 from td where td.k9 = 4 end input",
        [](const Compiled &c) {
            ASSERT_EQ(c.errors, 0);
            ASSERT_EQ(c.plan->steps.size(), 1u);
            // k9 belongs to the tenth key, number 10, and steps count indexes from 0, hence 9.
            EXPECT_EQ(c.plan->steps[0].index, 9);
            EXPECT_EQ(c.plan->steps[0].bound, 1);
        },
        [] {
            // Ten columns with a single-column unique key each, so the only key that fits the
            // condition on k9 is the last one.
            std::vector<Col> cols;
            std::vector<std::pair<std::vector<const char *>, bool>> keys;
            static const char *names[] = {"k0", "k1", "k2", "k3", "k4", "k5", "k6", "k7", "k8", "k9"};
            for (const char *n : names) {
                cols.push_back({n, 3, 4});
                keys.push_back({{n}, false});
            }
            table("td", 500, cols, keys);
        });
}

TEST(RslPlan, ANamedIndexMustBeOneOfTheTable)
{
    // tb has just one key, so key7 names nothing and adds one error; the callback must not touch
    // the plan here.
    planned(
        "input s select v from tb index key7 end input", [](const Compiled &c) { EXPECT_EQ(c.errors, 1); }, two_tables);
    planned(
        "input s select v from tb index key1 where tb.y = 3 end input",
        [](const Compiled &c) {
            EXPECT_EQ(c.errors, 0);
            // Names count from 1 and steps from 0, so key1 is index 0.
            EXPECT_EQ(c.plan->steps[0].index, 0);
        },
        two_tables);
}

} // namespace

namespace {

// Builds the SQL for one driver and returns an empty text when the driver can't express the query,
// with the reason in why if the caller asked for it. The namer hook prefixes table names with db_
// during the build and is removed straight after, so it doesn't carry over into a later build.
std::string sql_text(const Compiled &c, int driver, std::string *why = nullptr)
{
    sql_set_namer([](const TableDescription *d) { return std::string("db_") + d->name; });
    SqlQuery q;
    std::string reason;
    const bool built = sql_build(c.input, c.plan, driver, &q, &reason);
    sql_set_namer(nullptr);
    if (why) *why = reason;
    return built ? q.text : "";
}

TEST(RslSqlText, AnOuterJoinInTheDialectOfEachDriver)
{
    planned(
        "input s select ta.id, tb.v from ta, outer tb where ta.x = tb.y and ta.id = \"\" end input",
        [](const Compiled &c) {
            ASSERT_EQ(c.errors, 0);
            // Tables get the aliases a and b in plan order. The join condition goes into the on
            // clause and not into where, because a where test on b would throw away the ta rows
            // that have no partner.
            EXPECT_EQ(sql_text(c, 1), "select a.id, b.v from db_ta a left outer join db_tb b on (a.x=b.y) where (a.id=' ' )");
            // This dialect has no join clause: the tables are listed with a comma, and the (+)
            // after b.y marks b as the side that may be missing.
            EXPECT_EQ(sql_text(c, 4), "select a.id, b.v from db_ta a,db_tb b where (a.id=' ' ) and (a.x=b.y(+))");
            // This runtime's SQLite: texts compared trimmed, the outer row's key text selected.
            EXPECT_EQ(sql_text(c, DBI_DRIVER_SQLITE),
                      "select a.id, b.v, b._k1 from db_ta a left outer join db_tb b on (a.x=b.y) where (rtrim(a.id)='' )");
            std::string why;
            // A driver without outer-join support must refuse and give a reason, not fall back to
            // a plain join, which would lose rows.
            EXPECT_EQ(sql_text(c, 3, &why), "");
            EXPECT_NE(why.find("not supported"), std::string::npos) << why;
        },
        two_tables);
}

TEST(RslSqlText, ValuesOfVariablesAreBoundNotWritten)
{
    planned(
        "parameter p := prompt(\"P\", \"x\") char(20)\n"
        "input s select v from tb where tb.v = p order by v decreasing end input",
        [](const Compiled &c) {
            ASSERT_EQ(c.errors, 0);
            // planned() has already run the initialisers once, so they run again here to bring the
            // new parameter value into p before the SQL is built.
            param_set("p", "O'1' or 1=1");
            sym_walk(var_init, nullptr);
            // The namer is set here and not through sql_text, since that returns only the text and
            // this test also needs the bound parameters.
            sql_set_namer([](const TableDescription *d) { return std::string("db_") + d->name; });
            SqlQuery q;
            std::string why;
            ASSERT_TRUE(sql_build(c.input, c.plan, DBI_DRIVER_POSTGRESQL, &q, &why)) << why;
            sql_set_namer(nullptr);
            EXPECT_EQ(q.text, "select a.v from db_tb a where (rtrim(a.v) COLLATE \"C\"=? ) order by a.v desc");
            ASSERT_EQ(q.params.size(), 1u);
            // The quotes in the value arrive unchanged and undoubled, because it travels beside
            // the statement and fills the ? there.
            EXPECT_EQ(q.params[0].text, "O'1' or 1=1");
        },
        two_tables);
}

TEST(RslSqlText, ASliceIsASubstringOfItsBytes)
{
    // Slices count from 0 and include both ends, while SQL counts from 1 and takes a length: [1:3]
    // starts at 1 + 1 = 2 and runs for 3 - 1 + 1 = 3. For SQLite the column is cast to BLOB first,
    // since substr counts characters in text but bytes in a blob.
    planned(
        "input s select v from tb where tb.v[1:3] = \"abc\" end input",
        [](const Compiled &c) {
            ASSERT_EQ(c.errors, 0);
            EXPECT_EQ(sql_text(c, DBI_DRIVER_SQLITE),
                      "select a.v from db_tb a where (rtrim(CAST(substr(CAST(a.v AS BLOB),2,3) AS TEXT))='abc' )");
            EXPECT_EQ(sql_text(c, 1), "select a.v from db_tb a where (substring(a.v,2,3)='abc' )");
        },
        two_tables);
}

TEST(RslSqlText, AQuoteInATextConstantIsDoubled)
{
    // Constants from the source are written into the statement, unlike variables, so each quote
    // within them has to be doubled or the literal would end early.
    planned(
        "input s select v from tb where tb.v = \"it's'; drop table x; --\" end input",
        [](const Compiled &c) {
            ASSERT_EQ(c.errors, 0);
            EXPECT_EQ(sql_text(c, DBI_DRIVER_SQLITE), "select a.v from db_tb a where (rtrim(a.v)='it''s''; drop table x; --' )");
        },
        two_tables);
}

TEST(RslSqlText, AliasesAreBase26Letters)
{
    EXPECT_EQ(sql_alias(0), "a");
    // The letters are base 26 digits with a as zero, so 26 is one and zero, ba, and not aa.
    EXPECT_EQ(sql_alias(25), "z");
    EXPECT_EQ(sql_alias(26), "ba");
    EXPECT_EQ(sql_alias(27), "bb");
}

} // namespace

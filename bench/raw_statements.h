// The statements by which the order-load benchmark's raw sides find the rows
// they read and change. Each finds its rows by an index the runtime uses
// too (a table's generated key column, or the row number), so that the raw
// side stays the lower bound however many rows the tables hold; the plans
// test (tests/ordfeed/raw_plans_test.cpp) holds them to that. $1, $2, ... on
// both backends (SQLite numbers them in order of appearance).
#ifndef BENCH_RAW_STATEMENTS_H
#define BENCH_RAW_STATEMENTS_H

#include <string>
#include <vector>

namespace rawsql {

inline std::string rowid(bool server) { return server ? "_rowid" : "rowid"; }

// The narrow side's change of a line's stock row, found by its key.
inline std::string stock_add(bool server)
{
    return std::string("UPDATE st_stock_m SET on_order_qty = on_order_qty + ") + (server ? "$1::float8" : "$1") +
           " WHERE _k1 = $2";
}

// The load header's mark, found by its key.
inline std::string header_mark() { return "UPDATE ordfeedh_m SET status = $1 WHERE _k1 = $2"; }

// Every row under a key, every column.
inline std::string keyed_rows(const std::string &table) { return "SELECT * FROM " + table + " WHERE _k1 = $1"; }

// A row read whole with its row number before it is rewritten; on the
// server locked too, as the job locks the rows it will change.
inline std::string keyed_read(const std::string &table, const std::string &columns, bool server)
{
    return "SELECT " + columns + ", " + rowid(server) + " FROM " + table + " WHERE _k1 = $1" +
           (server ? " FOR UPDATE" : "");
}

// The rewrite of the one column that changed, by row number, as the runtime
// sets only what changed.
inline std::string column_rewrite(const std::string &table, const std::string &column, bool server)
{
    return "UPDATE " + table + " SET " + column + " = $1 WHERE " + rowid(server) + " = $2";
}

// A statement as the benchmark runs it, with a value for each parameter.
struct Finding {
    std::string table;
    std::string sql;
    std::vector<std::string> values;
};

// Every statement above as the order-load benchmark uses it.
inline std::vector<Finding> order_load_findings(bool server)
{
    const std::string key = "01P0001";
    return {
        {"st_stock_m", stock_add(server), {"1", key}},
        {"ordfeedh_m", header_mark(), {"B0000001", "B0000001"}},
        {"ordfeedd_m", keyed_rows("ordfeedd_m"), {"B0000001"}},
        {"pl_plsupp_m", keyed_rows("pl_plsupp_m"), {"S001"}},
        {"st_stock_m", keyed_read("st_stock_m", "*", server), {key}},
        {"ordfeedh_m", keyed_read("ordfeedh_m", "*", server), {"B0000001"}},
        {"st_stock_m", column_rewrite("st_stock_m", "on_order_qty", server), {"1", "1"}},
        {"ordfeedh_m", column_rewrite("ordfeedh_m", "status", server), {"B00000", "1"}},
    };
}

} // namespace rawsql

#endif

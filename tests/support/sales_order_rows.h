// Rows of the sales-order, branch and purchasing-user tables that the
// sales-order helper cases seed, each written through its generated type.
#ifndef TESTS_SUPPORT_SALES_ORDER_ROWS_H
#define TESTS_SUPPORT_SALES_ORDER_ROWS_H

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "company_rows.h"
#include "fieldtext.h"
#include "korel.h"
#include "oprecs.h"
#include "porecs.h"
#include "strecs.h"
#include "tables.h"

namespace sorows {

// Gives user a row for branch. The user and branch fields are cut out of the finished key, 8
// characters and then 2, so the row and its key cannot differ in padding.
inline void user_branch(const char *user, const char *branch)
{
    StkubrRec r;
    std::memset(&r, 0, sizeof r);
    char key[STKUBR_M_KEY1_LEN + 1];
    StkubrRecKey1(key, user, branch);
    std::memcpy(r.user_id, key, 8);
    std::memcpy(r.branch, key + 8, 2);
    testco::put_row(testco::table_path(TABLE_STKUBR), &r, sizeof r, key);
}

// Stores a single row whose branch is HighChar(2) instead of a real branch code.
inline void all_branches(const char *user) { user_branch(user, HighChar(2)); }

inline void warehouse_branch(const char *warehouse, const char *branch)
{
    StkwbrRec r;
    std::memset(&r, 0, sizeof r);
    // Both codes are copied as exactly two bytes, so a caller must pass at least two characters
    // for each.
    std::memcpy(r.branch, branch, 2);
    std::memcpy(r.warehouse, warehouse, 2);
    char key[STKWBR_M_KEY1_LEN + 1];
    StkwbrRecKey1(key, branch, warehouse);
    testco::put_row(testco::table_path(TABLE_STKWBR), &r, sizeof r, key);
}

// A sales-order line: its type, warehouse and ordered quantity.
inline OpdetRec order_line(const char *order, int number, char type, const char *warehouse, double qty)
{
    OpdetRec r;
    std::memset(&r, 0, sizeof r);
    // Padded with spaces to fill the field and copied without a terminator, which is why line_key
    // bounds its read to 10 characters.
    std::memcpy(r.order_no, fieldtext::printed("%-10.10s", order).c_str(), sizeof r.order_no);
    std::snprintf(r.line_no, sizeof r.line_no, "%4d", number);
    r.line_kind[0] = type;
    std::memcpy(r.warehouse, warehouse, 2);
    std::snprintf(r.product, sizeof r.product, "ITEM%d", number);
    r.quantity = qty;
    return r;
}

inline std::string line_key(const OpdetRec &r)
{
    return fieldtext::printed("%-10.10s%-4.4s", std::string(r.order_no, 10).c_str(), r.line_no);
}

inline void put_line(const OpdetRec &r)
{
    testco::put_row(testco::table_path(TABLE_OPDET), &r, sizeof r, line_key(r).c_str());
}

inline bool line_exists(const OpdetRec &r)
{
    return testco::row_exists(testco::table_path(TABLE_OPDET), line_key(r).c_str());
}

// The key is the warehouse in 2 characters and the product padded or cut to 20.
inline void put_stock(const StockRec &r)
{
    const std::string key = fieldtext::printed("%-2.2s%-20.20s", std::string(r.warehouse, 2).c_str(), r.product);
    testco::put_row(testco::table_path(TABLE_STOCK), &r, sizeof r, key.c_str());
}

// Only builds the row, with every quantity zero; the caller sets what it needs and passes it to
// put_stock.
inline StockRec stock_item(const char *warehouse, const char *product)
{
    StockRec r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.warehouse, warehouse, 2);
    std::snprintf(r.product, sizeof r.product, "%s", product);
    return r;
}

// A seeded line changed in place (a seed row replaces the whole row); a
// fatal failure when it is missing.
template <class Change>
void change_line(const char *order, const char *number, Change change)
{
    OpdetRec l{};
    char key[OPDET_M_KEY1_LEN + 1];
    OpdetRecKey1(key, order, number);
    const std::string path = testco::table_path(TABLE_OPDET);
    ASSERT_TRUE(testco::row_exists(path, key, &l, sizeof l)) << order << number;
    // The key was built before this call, so change must leave the order and line numbers alone,
    // and must take the row by reference to have any effect.
    change(l);
    testco::put_row(path, &l, sizeof l, key);
}

} // namespace sorows

#endif

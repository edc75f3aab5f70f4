// Another process's change: its own connection to the company's database,
// straight SQL, below everything this process keeps.
#ifndef PURCHASE_ELSEWHERE_H
#define PURCHASE_ELSEWHERE_H

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "dbihdr.h"

namespace elsewhere {

// UPDATE of the table behind path: column = value where where_column = key;
// exactly one row must change.
inline void update(const char *path, const char *column, const char *value, const char *where_column,
                   const char *key)
{
    char file[512], table[128];
    ASSERT_EQ(dbi_physical_name(path, file, sizeof file, table, sizeof table), NOERROR) << path;
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file, &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 2000);
    std::string sql = std::string("UPDATE \"") + table + "\" SET \"" + column + "\" = ?1 WHERE \"" +
                      where_column + "\" = ?2";
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_bind_text(st, 1, value, -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, key, -1, SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    EXPECT_EQ(sqlite3_changes(db), 1) << path << ": " << key;
    sqlite3_finalize(st);
    sqlite3_close(db);
}

}  // namespace elsewhere

#endif

// The rows of a table read back in the order of its first key: through the
// table layer, with room for the extension columns a read may bring, or
// straight from the database below it.
#ifndef TESTS_SUPPORT_TABLE_ROWS_H
#define TESTS_SUPPORT_TABLE_ROWS_H

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "company_rows.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"

namespace testco {

// Calls each(row) for every row of the table, row a buffer of at least room bytes.
template <typename Each>
void for_each_row(int table, size_t room, Each each)
{
    char key[FILE_KEY_LEN + 1] = " ";  // before every key: an empty one names no row
    std::vector<char> row(room, '\0');
    FileFindKey(table, 1, 'D', 1, key);
    while (FileRead(table, 1, 'N', 1, key, 0, row.data(), 0)) each(row.data());
}

inline long count_rows(int table)
{
    long n = 0;
    for_each_row(table, 2048, [&n](const char *) { ++n; });
    return n;
}

// Each row's bytes, room of them.
inline std::vector<std::vector<char>> raw_rows(int table, size_t room = 2048)
{
    std::vector<std::vector<char>> out;
    for_each_row(table, room, [&out, room](const char *row) { out.emplace_back(row, row + room); });
    return out;
}

template <typename Row>
std::vector<Row> all_rows(int table)
{
    std::vector<Row> out;
    for_each_row(table, std::max<size_t>(2048, sizeof(Row)), [&out](const char *row) {
        Row r;
        std::memcpy(&r, row, sizeof r);
        out.push_back(r);
    });
    return out;
}

// Calls each(row) for every row an open runtime handle reads from its first
// row on, in the order of its first key (and within any filters it has), row
// a buffer of room bytes. The handle stays open.
template <typename Each>
void for_each_stored(int handle, size_t room, Each each)
{
    char key[DBI_KEY_SIZE + 1] = "";
    std::vector<char> row(room, '\0');
    for (int mode = DBI_READ_F; dbi_read(handle, mode, key, 1, 0, row.data(), (int)room) >= 0; mode = DBI_READ_N)
        each(row.data());
}

// Every row an open runtime handle reads, as Row.
template <typename Row>
std::vector<Row> handle_rows(int handle)
{
    std::vector<Row> rows;
    for_each_stored(handle, sizeof(Row), [&rows](const char *row) {
        Row r;
        std::memcpy(&r, row, sizeof r);
        rows.push_back(r);
    });
    return rows;
}

// Every row as stored at a table path of the company, read through the
// runtime directly (none when the table cannot be opened).
template <typename Row>
std::vector<Row> stored_rows(const std::string &path)
{
    int h = dbi_open(path.c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (h < 0) return {};
    std::vector<Row> rows = handle_rows<Row>(h);
    dbi_close(h, 0);
    return rows;
}

// The same for a table of the catalogue.
template <typename Row>
std::vector<Row> stored_rows(int table)
{
    return stored_rows<Row>(table_path(table));
}

}  // namespace testco

#endif

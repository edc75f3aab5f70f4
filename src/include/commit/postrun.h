// What the project and resource posting runs share: their log on the system
// print channel, code look-ups, the lines of their files, and the run that
// posts a file whole or keeps it.
#ifndef COMMIT_POSTRUN_H
#define COMMIT_POSTRUN_H

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "fixedline.h"

namespace postrun {

// The names of one kind of run: its context, its log form and the ids of
// its messages.
struct RunNames {
    const char *module, *context;
    const char *form;          // "header", "errline" with "errmess", "sysend"
    const char *open_error;    // the file and the cause
    const char *bad_line;      // the line's number and the field
    const char *too_wide;      // the field
    const char *file_kept;     // the file
};

void Header(const char *form);
void Line(const char *form, const char *text);
void End(const char *form);

// The row of a table whose first key is code (width characters), read with
// room for every extension column; false when missing.
constexpr size_t kReadRoom = 1024;
bool ReadByCode(int table, int width, const char *code, std::vector<char> &record);

// The same as the table's in-memory record (a row-key table's x struct: the
// stored row with its extension columns).
template <class Rec>
bool ReadByCode(int table, int width, const char *code, Rec &record)
{
    static_assert(std::is_trivially_copyable_v<Rec> && sizeof(Rec) <= kReadRoom, "an in-memory record type");
    std::vector<char> row;
    const bool found = ReadByCode(table, width, code, row);
    std::memcpy(&record, row.data(), sizeof record);
    return found;
}

// One record as a line of the file (EOF, nothing written and a log line
// naming the field, when an amount does not fit).
int WriteLine(const RunNames &names, FILE *file, const fixedline::Column *columns, size_t count,
              const void *record);

// Every line of the file cut into records of size bytes; false (after a log
// line) when the file cannot be opened or a line cannot be read.
bool ReadLines(const RunNames &names, const char *file_name, const fixedline::Column *columns, size_t count,
               size_t size, std::vector<std::vector<char>> &records);

// The same into records of one type.
template <typename Record>
bool ReadLinesAs(const RunNames &names, const char *file_name, const fixedline::Column *columns, size_t count,
                 std::vector<Record> &lines)
{
    std::vector<std::vector<char>> records;
    const bool ok = ReadLines(names, file_name, columns, count, sizeof(Record), records);
    for (const std::vector<char> &r : records) lines.push_back(*reinterpret_cast<const Record *>(r.data()));
    return ok;
}

// Runs post in one transaction (again after a row another process held);
// the file is deleted when it posted, kept otherwise. -1 posted, 0 not.
int PostFileWhole(const RunNames &names, const char *file_name, const std::function<bool()> &before,
                  const std::function<bool()> &post, const std::function<void(bool)> &after);

}  // namespace postrun

#endif

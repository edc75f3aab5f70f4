/* A browse window over a reference table of codes: its columns, title and
 * starting key; the fiscal and excise browses are each one of these. */
#ifndef CODEBROWSE_H
#define CODEBROWSE_H

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "cbbrowse.h"
#include "cwin.h"
#include "defs.h"
#include "filea.h"
#include "korel.h"

namespace codebrowse {

struct Column {
    const char *caption;   // message id
    int width;
    void *field;           // within the row buffer
};

// Runs the window from start; true when F9 chose a row, which row then
// holds. The key pressed is not left for the caller's screen.
inline bool chosen_by(int table, int index, const char *start, int key_width, void *row, int row_size,
                      const char *title, std::initializer_list<Column> columns)
{
    std::memset(row, 0, row_size);
    int column = 0;
    for (const Column &c : columns)
        BrFormat(++column, fmsg(c.caption, (const char *)nullptr), 'S', c.width, 0, c.field, 0);
    BrTitle(fmsg(title, (const char *)nullptr));
    char from[FILE_KEY_LEN + 1];
    std::snprintf(from, sizeof from, "%s", start ? start : "");
    const int key = browse(column, FileHandle(table, 1), from, key_width, index, static_cast<char *>(row), row_size);
    *Getfnkey() = 0;
    return key == 9;
}

inline bool chosen(int table, const char *start, int key_width, void *row, int row_size, const char *title,
                   std::initializer_list<Column> columns)
{
    return chosen_by(table, 1, start, key_width, row, row_size, title, columns);
}

// The same from the code given, which F9 replaces by the chosen row's code
// (its leading field, code_width characters at most).
inline bool code(int table, char *code, int code_width, void *row, int row_size, const char *title,
                 std::initializer_list<Column> columns)
{
    if (!chosen(table, code, code_width, row, row_size, title, columns) || !code) return false;
    std::snprintf(code, code_width + 1, "%s", static_cast<const char *>(row));
    return true;
}

} // namespace codebrowse

#endif

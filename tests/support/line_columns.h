// Columns first to last (counted from 1, as a line's layout names them) of
// a fixed-width line: what the posting tests compare against.
#ifndef TESTS_SUPPORT_LINE_COLUMNS_H
#define TESTS_SUPPORT_LINE_COLUMNS_H

#include <cstddef>
#include <string>

inline std::string columns(const std::string &line, size_t first, size_t last)
{
    return line.substr(first - 1, last - first + 1);
}

#endif

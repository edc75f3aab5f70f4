// Fixed-width lines written and read column by column.
#include "fixedline.h"

#include <cstdlib>
#include <cstring>

#include "fieldtext.h"

namespace fixedline {

using fieldtext::blank;
using fieldtext::printed;

// Turns a record into one line of fixed-width columns and back, driven by a Column table that
// gives each field's offset, width, kind and decimals. Write appends the columns in table order
// and Read cuts the line at the same running widths, so both need the same table. Either stops at
// the first column it cannot handle and hands back its name.
size_t Width(const Column *columns, size_t count)
{
    size_t width = 0;
    for (size_t i = 0; i < count; ++i) width += size_t(columns[i].width);
    return width;
}

bool Write(const Column *columns, size_t count, const void *record, std::string &text, const char **too_wide)
{
    text.clear();
    const char *base = static_cast<const char *>(record);
    for (size_t i = 0; i < count; ++i) {
        const Column &c = columns[i];
        const char *field = base + c.offset;
        std::string part;
        if (c.kind == 'N' || c.kind == 'I') {
            if (c.kind == 'N') {
                double value;
                std::memcpy(&value, field, sizeof value);
                part = printed("%*.*f", c.width, c.decimals, value);
            } else {
                int value;
                std::memcpy(&value, field, sizeof value);
                part = printed("%*d", c.width, value);
            }
            // printf widths are minimums: 12345.6 at width 6 with 1 decimal prints 7 characters
            // and would shift the later columns, so it is refused.
            if (part.size() > size_t(c.width)) {
                if (too_wide) *too_wide = c.name;
                return false;
            }
        } else if (c.kind == 'M') {
            part = field[0] ? field[0] : ' ';
        } else {
            part = printed("%-*.*s", c.width, c.width, field);
        }
        text += part;
    }
    return true;
}

bool Read(const Column *columns, size_t count, const char *text, void *record, const char **bad)
{
    std::string padded = text ? text : "";
    // A short line is filled with blanks and a long one cut, so the substr below finds its full
    // column.
    padded.resize(Width(columns, count), ' ');
    char *base = static_cast<char *>(record);
    size_t at = 0;
    for (size_t i = 0; i < count; ++i) {
        const Column &c = columns[i];
        const std::string column = padded.substr(at, size_t(c.width));
        at += size_t(c.width);
        char *field = base + c.offset;
        if (c.kind == 'T') {
            std::memcpy(field, column.data(), column.size());
            // The field needs width + 1 bytes, and trailing blanks stay in it.
            field[c.width] = '\0';
            continue;
        }
        if (c.kind == 'M') {
            field[0] = column[0];
            continue;
        }
        char *end = nullptr;
        const double value = std::strtod(column.c_str(), &end);
        // Blanks may follow the number. An all-blank column passes and reads as 0, while 12x stops
        // at the x and is refused.
        if (!blank(end) || (end == column.c_str() && !blank(column.c_str()))) {
            if (bad) *bad = c.name;
            return false;
        }
        if (c.kind == 'N') {
            std::memcpy(field, &value, sizeof value);
        } else {
            const int whole = static_cast<int>(value);
            std::memcpy(field, &whole, sizeof whole);
        }
    }
    return true;
}

}  // namespace fixedline

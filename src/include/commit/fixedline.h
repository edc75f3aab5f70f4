// Text files of fixed-width lines: each field of a record at its column,
// texts left-justified and blank-padded, numbers right-justified. A number
// wider than its column is refused, never cut.
#ifndef COMMIT_FIXEDLINE_H
#define COMMIT_FIXEDLINE_H

#include <cstddef>
#include <string>

namespace fixedline {

struct Column {
    const char *name;
    size_t offset;   // of the field in the record
    int width;
    char kind;       // 'T' text (width + NUL), 'N' double, 'I' int, 'M' one mark character
    int decimals;    // of a double
};

// The line (without its line feed) into text; false names the field that
// does not fit in too_wide.
bool Write(const Column *columns, size_t count, const void *record, std::string &text, const char **too_wide);
// The fields of a line (shorter lines read as if blank-padded); false names
// the number field that holds no number in bad.
bool Read(const Column *columns, size_t count, const char *text, void *record, const char **bad);
// The width of a line of these columns.
size_t Width(const Column *columns, size_t count);

}  // namespace fixedline

#endif

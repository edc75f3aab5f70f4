// Initial values of a new record from its form.
#include "ddinit.h"

#include <algorithm>
#include <string>
#include <vector>

#include "coreupcalls.h"
#include "cwin.h"
#include "ddict.h"
#include "defs.h"
#include "korel.h"

// Calls into the libraries above go through their registered tables.
using namespace core_up;

namespace {

// How many characters of a column's initial value are read; 0 for a column
// no initial value is given to.
int read_width(const ColumnDescription &c)
{
    switch (c.type) {
    case 1: return c.width + 1;
    case 2: case 3: case 4: case 9: case 10: case 11: case 50: case 51: case 52: case 58: case 59: return 11;
    case 5: case 60: return 10;
    case 7: case 8: case 53: case 54: case 55: case 56: case 57: return 11;
    default: return 0;
    }
}

bool date_type(int type) { return type == 7 || type == 8 || (type >= 53 && type <= 57); }

// The form's initial value, with the stand-ins of a text column resolved and
// a date put in the standard form; false when the column takes nothing.
bool initial_value(const char *form, const ColumnDescription &c, std::vector<char> &text, int always)
{
    int width = read_width(c);
    if (width == 0) return false;
    getinitval(form, c.name, text.data(), std::min(width + 1, (int)text.size()));
    std::string value = text.data();
    if (c.type == 1 && (value == "?" || value == "=")) {
        gettime();
        value = value == "?" ? Getsysdate() : Getsystime();
    }
    if (date_type(c.type)) {
        if (value.empty()) return false;
        char date[16];
        if (datchk(value.c_str()) > 0) value = datconv(date, datchk(value.c_str()));
        text.assign(std::max(text.size(), value.size() + 12), '\0');
        std::copy(value.begin(), value.end(), text.begin());
        NormaliseDateText(text.data());   // no such day: blank
        return true;
    }
    if (value.empty() && !always) return false;
    text.assign(std::max(text.size(), value.size() + 1), '\0');
    std::copy(value.begin(), value.end(), text.begin());
    return true;
}

} // namespace

extern "C" {

int DdInitBufferSize(const TableDescription *desc, int first_column)
{
    int widest = 10;
    for (int i = std::max(first_column, 0); i < desc->ncols; ++i) widest = std::max(widest, desc->cols[i].width);
    return widest + 1;
}

int DdInitRecord(const char *table, const char *form, char *record, int first_column, int always)
{
    TableDescription *desc = db_describe(table, 0);
    if (!desc) {
        fpopmsg("bad_dbtable_name", table ? table : "");
        return 0;
    }
    openform(form);
    std::vector<char> text((size_t)DdInitBufferSize(desc, first_column) + 12, '\0');
    for (int i = std::max(first_column, 0); i < desc->ncols; ++i) {
        const ColumnDescription &c = desc->cols[i];
        std::fill(text.begin(), text.end(), '\0');
        if (!initial_value(form, c, text, always)) continue;
        int kind = rsl_column_kind(c.type);
        if (ColumnWriteText(&c, record, text.data(), kind) != 0)
            fpopmsg("init_value_bad", c.name, text.data());
    }
    db_undescribe(desc);
    return 1;
}

} // extern "C"

// Typed column writing: a report value into a column of a record buffer. The
// binary columns take the value as stored (a day number, seconds, an amount);
// the text columns take its text form, which must fit the column whole.
#include "colio.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "korel.h"
#include "rslstages.h"
#include "rsleval.h"

namespace {

enum class Storage { Text, Int32, Int16, Real };

Storage storage_of(const ColumnDescription *c)
{
    switch (c->type) {
    case 5: case 6: case 12: case 60:
        return c->width == 8 ? Storage::Real : Storage::Text;
    case 3: case 7: case 9: case 11: case 52: case 58: case 59:
        return c->width == 4 ? Storage::Int32 : Storage::Text;
    case 51:
        return c->width == 2 ? Storage::Int16 : Storage::Text;
    default:
        return Storage::Text;
    }
}

// The value's text for a text column of the column's type.
std::string text_form(const ColumnDescription *c, int kind, const Rval *cell)
{
    char out[64] = "";
    switch (kind) {
    case VK_STRING:
        return cell->text ? cell->text : "";
    case VK_INTEGER:
        if (c->type == 2 || c->type == 50) return cell->number ? "Y" : "N";
        return std::to_string(cell->number);
    case VK_DATE:
        if (c->type == 8) return std::to_string(cell->number);   // a day number in digits
        return datconv(out, cell->number);
    case VK_TIME:
        if (c->type == 10) return std::to_string(cell->number);  // seconds in digits
        return numtim(out, cell->number, nullptr);
    case VK_DURATION:
        return std::to_string(cell->number);
    case VK_FLOAT:
        std::snprintf(out, sizeof out, "%.15g", cell->real);
        return out;
    default:
        return "";
    }
}

int refuse(const ColumnDescription *c, const std::string &text)
{
    fpopmsg("column_value_too_long", c->name, text.c_str(), std::to_string(c->width).c_str());
    return -1;
}

} // namespace

extern "C" {

int rsl_column_kind(int type_code)
{
    switch (type_code) {
    case 1: case 61: return VK_STRING;
    case 2: case 3: case 4: case 50: case 51: case 52: return VK_INTEGER;
    case 5: case 60: case 62: return VK_FLOAT;
    case 6: return VK_MONEY;
    case 7: case 8: case 53: case 54: case 55: case 56: case 57: return VK_DATE;
    case 9: case 10: case 59: return VK_TIME;
    case 11: case 58: return VK_DURATION;
    case 12: return VK_UNIT;
    default: return -1;
    }
}

void col_read(const ColumnDescription *column, const char *record, Rval *cell)
{
    switch (rsl_column_kind(column->type)) {
    case VK_STRING: {
        // A terminated column ends at its NUL, an unterminated one fills its width.
        const char *at = record + column->offset;
        const size_t n = strnlen(at, (size_t)column->width);
        std::memcpy(cell->text, at, n);
        cell->text[n] = '\0';
        return;
    }
    case VK_INTEGER: case VK_FLOAT: case VK_DATE: case VK_TIME: case VK_DURATION:
        col_read_value(column, record, cell);
        return;
    case VK_MONEY:
        moneycol_read(column, record, cell->money);
        return;
    case VK_UNIT:
        unitcol_read(column, record, cell->unit);
        return;
    default:
        aborterr(("col_read: column " + std::string(column->name) + " of type " + std::to_string(column->type)).c_str());
        std::abort();
    }
}

int _col_write(const ColumnDescription *column, char *address, const Rval *cell)
{
    int kind = rsl_column_kind(column->type);
    if (kind < 0) {
        aborterr(("_col_write: column " + std::string(column->name) + " of type " + std::to_string(column->type)).c_str());
        std::abort();
    }
    switch (storage_of(column)) {
    case Storage::Real: {
        double v = kind == VK_MONEY ? cell->money->amount : kind == VK_UNIT ? cell->unit->quantity : cell->real;
        std::memcpy(address, &v, sizeof v);
        return 0;
    }
    case Storage::Int32: {
        int32_t v = cell->number;
        std::memcpy(address, &v, sizeof v);
        return 0;
    }
    case Storage::Int16: {
        if (cell->number < INT16_MIN || cell->number > INT16_MAX) return refuse(column, std::to_string(cell->number));
        int16_t v = (int16_t)cell->number;
        std::memcpy(address, &v, sizeof v);
        return 0;
    }
    case Storage::Text: {
        std::string text = text_form(column, kind, cell);
        if (text.size() > (size_t)column->width) return refuse(column, text);
        std::memset(address, column->terminated ? 0 : ' ', (size_t)column->width + (column->terminated ? 1 : 0));
        std::memcpy(address, text.data(), text.size());
        return 0;
    }
    }
    return -1;
}

int col_write(const ColumnDescription *column, char *record, const Rval *cell)
{
    return _col_write(column, record + column->offset, cell);
}

void col_read_value(const ColumnDescription *column, const char *record, Rval *cell)
{
    const int kind = rsl_column_kind(column->type);
    const char *at = record + column->offset;
    switch (storage_of(column)) {
    case Storage::Real: {
        double v = 0;
        std::memcpy(&v, at, sizeof v);
        if (kind == VK_FLOAT) cell->real = v;
        else cell->number = (int32_t)v;
        return;
    }
    case Storage::Int32: case Storage::Int16: {
        int32_t v = 0;
        if (storage_of(column) == Storage::Int16) {
            int16_t s = 0;
            std::memcpy(&s, at, sizeof s);
            v = s;
        } else {
            std::memcpy(&v, at, sizeof v);
        }
        if (kind == VK_FLOAT) cell->real = v;
        else cell->number = v;
        return;
    }
    case Storage::Text: {
        // A number kept as text: its value, or the kind's null when the text
        // holds none (a blank column included).
        const std::string text(at, strnlen(at, (size_t)column->width));
        Rval read{};
        const bool blank = text.find_first_not_of(' ') == std::string::npos;
        if (kind == VK_INTEGER && (column->type == 2 || column->type == 50)) {
            cell->number = text[0] == 'Y' || text[0] == 'y';
            return;
        }
        if (kind == VK_DATE && column->type == 8) {
            char *end = nullptr;
            const long day = std::strtol(text.c_str(), &end, 10);
            cell->number = blank || end == text.c_str() ? RSL_NULL_NUMBER : (int32_t)day;
            return;
        }
        if (kind == VK_TIME && column->type == 10) {
            char *end = nullptr;
            const long s = std::strtol(text.c_str(), &end, 10);
            cell->number = blank || end == text.c_str() ? RSL_NULL_NUMBER : (int32_t)s;
            return;
        }
        const bool ok = !blank && strtorslval(text.c_str(), kind, &read) == 0;
        if (kind == VK_FLOAT) cell->real = ok ? read.real : RSL_NULL_REAL;
        else cell->number = ok ? read.number : RSL_NULL_NUMBER;
        return;
    }
    }
}

} // extern "C"

namespace {
// The amount or quantity of a money or unit column, read as a float column.
double amount_of(const ColumnDescription *column, const char *record)
{
    Rval cell{};
    cell.real = RSL_NULL_REAL;
    ColumnDescription plain = *column;
    plain.type = 5;
    col_read_value(&plain, record, &cell);
    return cell.real;
}
} // namespace

extern "C" {

// The amount of a money column; its currency and type are those of a money
// value the dictionary gives no companion columns for: the base currency and
// the default currency type.
void moneycol_read(const ColumnDescription *column, const char *record, MoneyVal *money)
{
    money->amount = amount_of(column, record);
    money->currency = money_base();
    money->currency_type = money_deftype();
}

// The quantity of a unit column, with no unit and the unit's own decimals:
// this dictionary names no unit-code or decimal companion columns.
void unitcol_read(const ColumnDescription *column, const char *record, UnitVal *unit)
{
    unit->quantity = amount_of(column, record);
    unit->unit = nullptr;
    unit->decimals = -1;
}

int strtorslval(const char *text, int kind, Rval *cell)
{
    const char *t = text ? text : "";
    double value = 0;
    switch (kind) {
    case VK_STRING:
        cell->text = const_cast<char *>(t);
        return 0;
    case VK_DATE: {
        int day = t[strspn(t, " ")] ? valdat(t) : 0;   // blank is no date
        cell->number = day < 0 ? 0 : day;
        return day < 0 ? -1 : 0;
    }
    case VK_TIME: {
        long seconds = systimn(t);
        cell->number = seconds < 0 ? 0 : (int32_t)seconds;
        return seconds < 0 ? -1 : 0;
    }
    case VK_INTEGER:
    case VK_DURATION:
        if (numchk(t, &value, 0) != 0) return -1;
        cell->number = (int32_t)value;
        return 0;
    case VK_FLOAT:
        if (numchk(t, &value, -1) != 0) return -1;
        cell->real = value;
        return 0;
    default:
        return -1;
    }
}

} // extern "C"

// Column values by dictionary type, columns and keys of table descriptions,
// dictionary-row lookups, name checks and SQL status reports.
#include "dbfuncs.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "periodunits.h"
#include "typedrow.h"
#include "rwrecs.h"

namespace {

// Text is gathered up to at least this length even for a smaller output; copy_out makes the final
// cut.
constexpr int kScratchMin = 100;
constexpr int kFormatMax = DBFMT_SIZE - 1;
// Width in which ConvertDbValue right-aligns a number before locnfmt edits it.
constexpr int kNumberField = 40;
// Beyond this width, unterminated text is judged by its bytes alone in ColumnValuesDiffer.
constexpr int kWideText = 1000;

// A name in the dictionary's own tables: a key part of theirs.
constexpr int kNameWidth = RWTABLES_M_KEY1_LEN;

using fieldtext::blank;
using fieldtext::trimmed;

// The stored text of a column: at most width characters (all when width < 1).
std::string stored_text(const void *value, int width)
{
    const char *p = static_cast<const char *>(value);
    if (!p) return "";
    // A column may fill its width with no terminator, so strnlen keeps the read inside it.
    return std::string(p, width > 0 ? strnlen(p, (size_t)width) : strlen(p));
}

// These readers copy the bytes because a column may sit at an address in the row that is not
// aligned for its type.
int get_int32(const void *value)
{
    int v = 0;
    std::memcpy(&v, value, sizeof v);
    return v;
}

short get_int16(const void *value)
{
    short v = 0;
    std::memcpy(&v, value, sizeof v);
    return v;
}

double get_double(const void *value)
{
    double v = 0;
    std::memcpy(&v, value, sizeof v);
    return v;
}

// A longer text is cut to outsize - 1 characters and terminated. A null output or a size below 1
// writes nothing.
void copy_out(char *out, int outsize, const std::string &text)
{
    if (!out || outsize < 1) return;
    std::snprintf(out, (size_t)outsize, "%s", text.c_str());
}

// Gives -1, 0 or 1 without subtracting, so large values cannot overflow. A NaN on either side
// gives 0.
template <typename T>
int sign_of(T a, T b)
{
    return (a > b) - (a < b);
}

// a - b of two 32-bit values, held within the int range.
int clamped_difference(long long a, long long b)
{
    // The subtraction is done in 64 bits: -2147483648 less 1 is -2147483649, which is then held at
    // INT_MIN. A plain int would overflow there.
    long long d = a - b;
    return d > INT_MAX ? INT_MAX : d < INT_MIN ? INT_MIN : (int)d;
}

std::string time_text(long seconds)
{
    char buf[32];
    numtim(buf, seconds, nullptr);
    return buf;
}

// Splits seconds into whole units: 3725 gives 1 hour, 2 minutes and 5 seconds. Without
// with_seconds the remaining seconds are dropped, not rounded.
std::string duration_text(long seconds, bool with_seconds)
{
    char buf[256];
    long hours = seconds / 3600, minutes = seconds % 3600 / 60, secs = seconds % 60;
    // Message texts are cut to 20 characters, as their slots in the display.
    std::string h = std::string(fmsg("hours_word", 0)).substr(0, 20);
    std::string m = std::string(fmsg("minutes_word", 0)).substr(0, 20);
    if (with_seconds) {
        std::string s = std::string(fmsg("seconds_word", 0)).substr(0, 20);
        std::snprintf(buf, sizeof buf, "%ld %s %ld %s %ld %s", hours, h.c_str(), minutes, m.c_str(), secs,
                      s.c_str());
    } else {
        std::snprintf(buf, sizeof buf, "%ld %s %ld %s", hours, h.c_str(), minutes, m.c_str());
    }
    return buf;
}

// The display text of a stored value; false for a type it does not handle.
bool value_text(std::string &text, const void *value, int type, int width, const char *decimals, int limit)
{
    char buf[64];
    switch (type) {
    case 1: case 4: case 53:
        // The limit applies when the column gives no width, and also caps a column that is wider.
        text = stored_text(value, width > 0 ? std::min(width, limit) : limit);
        return true;
    // One character with no terminator, so it cannot be read as a string.
    case 2: text = std::string(1, *static_cast<const char *>(value)); return true;
    case 3: case 52: text = std::to_string(get_int32(value)); return true;
    case 51: text = std::to_string(get_int16(value)); return true;
    case 5:
        // With a blank decimals setting, encnum chooses the form of the number. A setting is held
        // to 0 to 15 places.
        if (decimals && !blank(decimals)) {
            std::snprintf(buf, sizeof buf, "%.*f", std::clamp(std::atoi(decimals), 0, 15), get_double(value));
            text = buf;
        } else {
            text = encnum(buf, get_double(value));
        }
        return true;
    case 7: text = datconv(buf, get_int32(value)); return true;
    // Type 8 holds its day number as digits in text, while type 7 holds it as a binary integer.
    case 8: text = DaySlashDate(buf, std::atoi(stored_text(value, width).c_str())); return true;
    case 9: text = time_text(get_int32(value)); return true;
    case 10: text = time_text(std::atol(stored_text(value, width).c_str())); return true;
    // Types 58 and 59 count minutes, so they are multiplied up to the seconds that the text
    // helpers expect: 90 becomes 5400.
    case 59: text = time_text(get_int32(value) * 60L); return true;
    case 11: text = duration_text(get_int32(value), true); return true;
    case 58: text = duration_text(get_int32(value) * 60L, false); return true;
    default: return false;
    }
}

// Gives '\0' when the message is empty or begins with '%'. Callers take that as no letter and keep
// the stored one.
char first_letter_of(const char *id)
{
    const char *text = fmsg(id, 0);
    return text && text[0] && text[0] != '%' ? text[0] : '\0';
}

// Entry takes the answer letter in either case, so a typed "y" is stored as
// "Y" rather than left as a value that is neither yes nor no.
bool same_letter(char a, char b)
{
    // The test of a comes first so that a missing message letter does not match the end of an
    // empty text.
    return a && std::toupper((unsigned char)a) == std::toupper((unsigned char)b);
}

void press_return_list(const char *error)
{
    poplist(error, fmsg("press_label", getlabel(31), 0));
}

// Number value of a number text; false when it is not one.
bool text_number(const std::string &text, double *value)
{
    // numval returns null for a good number and an error text otherwise.
    return numval(text.c_str(), value) == nullptr;
}

// A case_flag of 0 ignores case by raising both sides to upper case. This is done on copies, so
// the rows stay as they are.
int text_compare(const ColumnDescription *col, const void *a, const void *b, int case_flag)
{
    std::string x = stored_text(a, col->width), y = stored_text(b, col->width);
    if (!case_flag) {
        for (char &c : x) c = (char)std::toupper((unsigned char)c);
        for (char &c : y) c = (char)std::toupper((unsigned char)c);
    }
    return _scomp(x.c_str(), y.c_str());
}

// Types the comparison rules leave out compare equal there; a sort still
// orders them by what they hold, so that different values never look equal.
int compare_other(const ColumnDescription *col, const void *a, const void *b)
{
    switch (col->type) {
    // These types are stored as doubles, like type 5, but CompareDbValues has no rule for them.
    case 6: case 12: case 60: return sign_of(get_double(a), get_double(b));
    case 11: case 58: case 59: return clamped_difference(get_int32(a), get_int32(b));
    // Both shorts are widened to int first, so the difference cannot overflow.
    case 51: return get_int16(a) - get_int16(b);
    case 4: {
        std::string x = stored_text(a, col->width), y = stored_text(b, col->width);
        double u = 0, v = 0;
        // Numeric texts sort by value, so "9" comes before "10". Equal values such as "7" and "07"
        // fall through to the text comparison, which still tells them apart.
        if (text_number(x, &u) && text_number(y, &v) && u != v) return sign_of(u, v);
        return _scomp(x.c_str(), y.c_str());
    }
    default: return std::memcmp(a, b, (size_t)std::max(col->width, 0));
    }
}

// The types CompareDbValues compares; every other type compares equal there.
bool compared_by_rules(int type)
{
    // Must list the same types as the switch in CompareDbValues. DbSortCompare uses it to tell a
    // real tie from a type that was not compared.
    switch (type) {
    case 1: case 3: case 5: case 7: case 8: case 9: case 52: case 53: return true;
    default: return false;
    }
}

// Types held as text, where bytes after the terminator may differ although the value is the same.
bool is_text_like(int type)
{
    return type == 1 || type == 4 || type == 8 || type == 10 || type == 53;
}

// Scans in column order and returns the first match. A miss gives null and leaves index unset, so
// FindColumn supplies the -1 itself.
ColumnDescription *column_named(const TableDescription *desc, const char *name, int *index)
{
    if (!desc || !name) return nullptr;
    for (int i = 0; i < desc->ncols; ++i)
        if (_scomp(desc->cols[i].name, name) == 0) {
            if (index) *index = i;
            return &desc->cols[i];
        }
    return nullptr;
}

bool column_exists(const TableDescription *desc, const std::string &name)
{
    return column_named(desc, name.c_str(), nullptr) != nullptr;
}

void abort_with(const std::string &text) { aborterr(text.c_str()); }

std::string table_of(const TableDescription *desc) { return desc ? trimmed(desc->name) : ""; }

// A column name and the table it counts in. Both must match, since a name such as
// "warranty_term_unit" occurs in several tables and each pairing needs its own row.
struct RbUnitColumn {
    const char *column;
    const char *table;
};

const RbUnitColumn kRbUnitColumns[] = {
    {"allow_period_unit", "rb_price_category"},
    {"average_period_unit", "rb_allowed_usage"},
    {"buy_period_unit", "rb_equipment"},
    {"charge_lag_unit", "rb_charge"},
    {"charge_period_unit", "rb_charge"},
    {"charge_period_unit", "rb_meter_card"},
    {"charge_term_unit", "rb_charge"},
    {"effective_unit", "rb_contract"},
    {"frequency_unit", "rb_inv_def"},
    {"invoice_lag_unit", "rb_charge"},
    {"price_period_unit", "rb_charge"},
    {"price_unit", "rb_equipment"},
    {"renew_notice_unit", "rb_contract"},
    {"renewal_term_unit", "rb_contract"},
    {"tolerance_unit", "rb_usage_type"},
    {"warranty_term_unit", "rb_component"},
    {"warranty_term_unit", "rb_model"},
    {"warranty_term_unit", "rb_system"},
};

// Only rows of type S or A count as definitions. A null qualifier accepts any of them, while an
// empty one matches only rows whose qualifier is blank.
bool row_matches_definition(const RwtablesRec &row, const char *qualifier)
{
    char letter = row.table_type[0];
    if (letter != 'S' && letter != 'A') return false;
    if (!qualifier) return true;
    return trimmed(row.qualifier, sizeof row.qualifier - 1) == trimmed(qualifier);
}

const char *sql_check_message(int status)
{
    switch (status) {
    case -8: return "lock_encountered";
    case -6: return "sql_invalid_argument";
    case -5: return "sql_bad_column";
    case -4: return "sql_bad_handle";
    case -3: return "integrity_violation";
    case -2: return "sql_syntax_error";
    case -1: return "not_table";
    default: return "sql_unknown";
    }
}

// Distinguishes fewer codes than sql_check_message: -4, -5 and -6 end as "unknown_error" here.
const char *sql_abort_message(int status)
{
    switch (status) {
    case -8: return "lock_encountered";
    case -3: return "integrity_violation";
    case -2: return "syntax_error";
    case -1: return "not_table";
    default: return "unknown_error";
    }
}

// ---- key text of a row, built as the storage builds its key columns ----

enum class KeyPartForm { Text, Integer, Real, Date, Bytes };

// Chooses the text form from type and width together. A width that does not suit the binary type,
// such as 3 for type 3, falls back to Bytes, so the fixed-size copies in append_key_part never
// meet an odd width.
KeyPartForm key_part_form(const ColumnDescription &c)
{
    switch (c.type) {
    case 5: case 6: case 12: case 60:
        return c.width == 8 ? KeyPartForm::Real : KeyPartForm::Bytes;
    case 7:
        return c.width == 4 ? KeyPartForm::Date : KeyPartForm::Bytes;
    case 3: case 9: case 11: case 51: case 52: case 58: case 59:
        return c.width == 1 || c.width == 2 || c.width == 4 || c.width == 8 ? KeyPartForm::Integer
                                                                             : KeyPartForm::Bytes;
    default:
        return KeyPartForm::Text;
    }
}

// Bytes the column takes in the row.
int column_span(const ColumnDescription &c)
{
    // Terminated text takes one byte more than its width: width 10 spans 11 bytes. Other forms
    // take just their width.
    return key_part_form(c) == KeyPartForm::Text ? c.width + (c.terminated ? 1 : 0) : c.width;
}

// Lengths are fixed per form so that each part starts at a set place in the key. Integers get room
// for the longest signed value: "-32768" is 6 characters, "-2147483648" is 11, and an 8-byte value
// needs 20. A date is yyyy-mm-dd, and a raw byte takes two hex digits.
int key_part_length(const ColumnDescription &c)
{
    switch (key_part_form(c)) {
    case KeyPartForm::Text: return c.width > 0 ? c.width : column_span(c);
    case KeyPartForm::Integer: return c.width <= 2 ? 6 : (c.width == 4 ? 11 : 20);
    case KeyPartForm::Real: return 24;
    case KeyPartForm::Date: return 10;
    case KeyPartForm::Bytes: return c.width * 2;
    }
    return 0;
}

// Expects width 1, 2, 4 or 8, as key_part_form ensures for Integer; the default branch reads eight
// bytes. A single byte is read as signed, so 0xFF gives -1.
long long stored_integer(const unsigned char *v, int width)
{
    switch (width) {
    case 1: return (signed char)v[0];
    case 2: { short s; std::memcpy(&s, v, 2); return s; }
    case 4: { int i; std::memcpy(&i, v, 4); return i; }
    default: { long long l; std::memcpy(&l, v, 8); return l; }
    }
}

// Day 1 is 01/01/1900; blank (0) and days past 9999 give no text.
std::string day_iso_text(int day)
{
    if (day <= 0) return "";
    long z = day - 1 + 693901L;   // days from 01/03/0000 to 01/01/1900
    // Years are counted from 1 March, which puts the leap day at the end of a year. The calendar
    // repeats every 400 years, or 146097 days. For day 1, z is 693901, so era is 4 and doe, the
    // day within it, is 109513.
    long era = z / 146097;
    long doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. For doe 109513 this is (109513 - 75 + 2 - 0)
    // / 365 = 299, and the day of that year becomes 306.
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months run from March as 0, and 153 days cover five of them. For doy 306, mp is 10 and d is
    // 1.
    long mp = (5 * doy + 2) / 153;
    long d = doy - (153 * mp + 2) / 5 + 1;
    long m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next calendar year. In the example mp 10 gives month 1,
    // so 299 + 1600 + 1 is 1900 and the text is "1900-01-01".
    long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    if (y > 9999) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04ld-%02ld-%02ld", y, m, d);
    return buf;
}

// One part: its value as text, cut or blank-padded to the part's length.
void append_key_part(std::string &out, const ColumnDescription &c, const unsigned char *row)
{
    const unsigned char *v = row + c.offset;
    int length = key_part_length(c);
    std::string text;
    char buf[64];
    switch (key_part_form(c)) {
    case KeyPartForm::Text:
        // Reads the terminator's byte too when the column has one, but never beyond the column's
        // span.
        text.assign((const char *)v, strnlen((const char *)v, (size_t)column_span(c)));
        break;
    case KeyPartForm::Integer:
        // Zero padding goes after the sign: in a 4-byte column 42 gives "00000000042" and -42
        // gives "-0000000042".
        std::snprintf(buf, sizeof buf, "%0*lld", length, stored_integer(v, c.width));
        text = buf;
        break;
    case KeyPartForm::Real: {
        double x;
        std::memcpy(&x, v, sizeof x);
        // Only a NaN differs from itself; it is keyed as 0 so that the part stays numeric.
        if (x != x) x = 0;
        // Six decimals, padded with zeros to 24 characters: 12.5 becomes fifteen zeros followed by
        // "12.500000".
        std::snprintf(buf, sizeof buf, "%0*.6f", length, x);
        text = buf;
        break;
    }
    case KeyPartForm::Date: {
        int day;
        std::memcpy(&day, v, sizeof day);
        // A blank date gives no text here and so becomes ten blanks in the key.
        text = day_iso_text(day);
        break;
    }
    case KeyPartForm::Bytes:
        for (int i = 0; i < c.width; ++i) {
            std::snprintf(buf, sizeof buf, "%02X", v[i]);
            text += buf;
        }
        break;
    }
    // The part must come out at exactly this length, or the parts after it would shift and
    // KeyTextLength would no longer agree.
    text.resize((size_t)length, ' ');
    out += text;
}

} // namespace

extern "C" {

/* ---- dictionary types ---- */

char DictTypeClass(int type)
{
    switch (type) {
    case 2: case 50: return 'Y';
    case 3: case 4: case 5: case 12: case 51: case 52: case 60: return 'N';
    case 6: return 'M';
    case 7: case 8: case 53: case 54: case 55: case 56: case 57: return 'D';
    default: return 'S';
    }
}

int DictDisplayWidth(int type, int width)
{
    switch (type) {
    case 2: case 50: return 1;
    case 3: case 4: case 51: case 52: return 5;
    case 5: case 6: case 12: case 60: return 15;
    case 7: case 8: case 53: case 54: case 55: case 56: case 57: return 8;
    // Other types show at their own width up to 78: a width of 30 stays 30, and 200 becomes 78.
    default: return std::min(width, 78);
    }
}

// Only the types stored as real numbers take the caller's fill character. Whole-number types get
// '0' and the rest a blank, whatever was passed.
char DictFillChar(int type, char fill)
{
    switch (type) {
    case 3: case 4: case 51: case 52: return '0';
    case 5: case 6: case 12: case 60: return fill;
    default: return ' ';
    }
}

/* ---- values by dictionary type ---- */

char *DaySlashDate(char *out, int day)
{
    if (!out) return out;
    out[0] = '\0';
    if (day < 1) return out;
    datconv(out, day);
    if (std::strlen(out) >= 6) out[2] = out[5] = '/';
    return out;
}

// Returns -1 when the text was written. A null value or a type that value_text does not handle
// gives 0 and leaves out alone, a result DbValToExternal uses to decide on its unknown text.
int DbValToString(char *out, const void *value, int type, int width, const char *decimals, int outsize)
{
    if (!value) return 0;
    std::string text;
    if (!value_text(text, value, type, width, decimals, std::max(outsize, kScratchMin))) return 0;
    copy_out(out, outsize, text);
    return -1;
}

// A unit column is translated through PeriodUnitText and returns 1. Other values go through
// DbValToString and then ConvertDbValue, returning -1. A result of 0 means no text could be made;
// with unknown_flag 1 the output then gets the "unknown_value" message.
int DbValToExternal(char *out, const void *value, int type, int unit_flag, int width, const char *decimals,
                    int outsize, int unknown_flag)
{
    int result = 0;
    if (unit_flag == 1) {
        std::string code = stored_text(value, width);
        // A blank unit is a valid empty value, so it returns early and never shows as unknown.
        if (blank(code.c_str())) {
            copy_out(out, outsize, "");
            return -1;
        }
        const char *text = PeriodUnitText(code.c_str());
        copy_out(out, outsize, text);
        result = blank(text) ? 0 : 1;
    } else {
        // Has the size of the output, so the first step cuts no shorter than the final copy would,
        // and at least one byte for the terminator.
        std::string scratch(std::max(outsize, 1), '\0');
        if (DbValToString(scratch.data(), value, type, width, decimals, outsize))
            result = ConvertDbValue(out, scratch.c_str(), type, 'E', outsize);
    }
    if (result == 0 && unknown_flag == 1) copy_out(out, outsize, fmsg("unknown_value", 0));
    return result;
}

// The output must hold DBFMT_SIZE bytes. Handles fewer types than DbValToString and returns 0 for
// the others, leaving out alone. Dates are always shown with slashes.
int FormatDbValue(const ColumnDescription *col, char *out, const void *value, int decimals)
{
    if (!col || !out || !value) return 0;
    char buf[64];
    std::string text;
    switch (col->type) {
    case 1: text = stored_text(value, std::min(col->width, kFormatMax)); break;
    case 3: case 52: text = std::to_string(get_int32(value)); break;
    case 5:
        std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 15), get_double(value));
        text = buf;
        break;
    case 7: text = DaySlashDate(buf, get_int32(value)); break;
    case 8: text = DaySlashDate(buf, std::atoi(stored_text(value, col->width).c_str())); break;
    case 9: text = time_text(get_int32(value)); break;
    // Type 53 holds a date as text; it is turned into a day number first so that it prints in the
    // same form as types 7 and 8.
    case 53: text = DaySlashDate(buf, datchk(stored_text(value, std::min(col->width, kFormatMax)).c_str())); break;
    default: return 0;
    }
    copy_out(out, DBFMT_SIZE, text);
    return -1;
}

// The sign of the result gives the order. A 0 may also mean a null argument or a type without a
// rule, so it does not prove equality; DbSortCompare looks further.
int CompareDbValues(const ColumnDescription *col, const void *a, const void *b, int decimals, int case_flag)
{
    if (!col || !a || !b) return 0;
    switch (col->type) {
    case 1: case 8: return text_compare(col, a, b, case_flag);
    case 3: case 7: case 9: case 52: return clamped_difference(get_int32(a), get_int32(b));
    case 5: {
        double x = get_double(a), y = get_double(b);
        // A decimals value of -1 compares in full. With 2, the values 1.001 and 1.004 both round
        // to 1.00 and count as equal.
        if (decimals != -1) x = voskround(x, decimals), y = voskround(y, decimals);
        return sign_of(x, y);
    }
    case 53:
        // Compares the days, not the characters, so two spellings of one date are equal.
        return clamped_difference(datchk(stored_text(a, col->width).c_str()),
                                  datchk(stored_text(b, col->width).c_str()));
    default: return 0;
    }
}

// Applies CompareDbValues first, then compare_other for types it has no rule for, and last the raw
// bytes. Values that tie under rounding or ignored case, such as 1.001 and 1.004 at two decimals,
// therefore still sort in a fixed order.
int DbSortCompare(const ColumnDescription *col, const void *a, const void *b, int decimals, int case_flag)
{
    int c = CompareDbValues(col, a, b, decimals, case_flag);
    if (c != 0 || !col || !a || !b) return c;
    if (!compared_by_rules(col->type)) c = compare_other(col, a, b);
    if (c != 0) return c;
    // The terminator's byte belongs to the stored column, so it is compared as well.
    int width = col->width + (col->terminated ? 1 : 0);
    return std::memcmp(a, b, (size_t)std::max(width, 0));
}

// Returns -1 for an acceptable entry and 0 otherwise. The messages appear only when pop is set, so
// a caller can test quietly. A null text is checked as "".
int ValidateDbEntry(const ColumnDescription *col, const char *text, int pop)
{
    if (!col) return 0;
    const char *t = text ? text : "";
    double value = 0;
    switch (col->type) {
    case 1:
        // The length is taken after trimming, so padding around an entry does not make it too
        // long.
        if ((int)trimmed(t).size() <= col->width) return -1;
        if (pop) fpopmsg("too_many_characters");
        return 0;
    case 3: case 52:
        if (numchk(t, &value, 0) >= 0) return -1;
        if (pop) fpopmsg("too_many_dec");
        return 0;
    case 5:
        if (const char *error = numval(t, &value)) {
            if (pop) press_return_list(error);
            return 0;
        }
        return -1;
    case 7: case 8: case 53: {
        // Only the first eight characters are checked as a date; what follows does not affect the
        // result.
        std::string first8(t, strnlen(t, 8));
        if (datchk(first8.c_str()) >= 0) return -1;
        if (pop) fpopmsg("invalid_date");
        return 0;
    }
    default:
        if (pop) fpopmsg("cannot_valid_dbtype", t);
        return 0;
    }
}

// Direction 'I' turns typed text into its stored form; any other value turns stored text into its
// display form. Returns -1 on success and 0 after showing a message, so unlike ValidateDbEntry it
// cannot run quietly.
int ConvertDbValue(char *out, const char *in, int type, char direction, int outsize)
{
    const char *text = in ? in : "";
    const bool entry = direction == 'I';
    char buf[64];
    switch (type) {
    case 2: {
        char yes = first_letter_of("yes"), no = first_letter_of("no");
        std::string result = text;
        if (entry) {
            // The answer letters come from the message texts. If "yes" reads "Ja", a typed "j" is
            // stored as "Y", and the display branch turns "Y" back into "J". Text matching neither
            // letter is stored unchanged.
            if (same_letter(yes, text[0])) result.assign(1, 'Y');
            else if (same_letter(no, text[0])) result.assign(1, 'N');
        } else {
            if (text[0] == 'Y' && yes) result = std::string(1, yes);
            else if (text[0] == 'N' && no) result = std::string(1, no);
        }
        copy_out(out, outsize, result);
        return -1;
    }
    case 1: case 9: case 10: case 11: case 58: case 59:
        copy_out(out, outsize, text);
        return -1;
    case 3: case 4: case 5: case 51: case 52:
        if (entry) {
            double value = 0;
            // Copied before the check, so the typed text is in out even when the number is
            // refused.
            copy_out(out, outsize, text);
            if (const char *error = numval(text, &value)) {
                press_return_list(error);
                return 0;
            }
            return -1;
        } else {
            char field[kNumberField + 1];
            // Gives locnfmt a field of fixed width with the number at its right end; the blanks
            // left in front are skipped before the copy.
            std::snprintf(field, sizeof field, "%*.*s", kNumberField, kNumberField, text);
            locnfmt(field);
            const char *p = field;
            while (*p == ' ') ++p;
            copy_out(out, outsize, p);
            return -1;
        }
    case 7: case 8: case 53: {
        // Entry takes only the day from valdat and builds the text later, while fmtdat writes the
        // display text into buf itself. A negative day is a refused date in both cases.
        int day = entry ? valdat(text) : fmtdat(buf, text);
        if (day < 0) {
            copy_out(out, outsize, "");
            fpopmsg("invalid_date");
            return 0;
        }
        copy_out(out, outsize, entry ? DaySlashDate(buf, day) : buf);
        return -1;
    }
    default:
        fpopmsg("cannot_valid_dbtype", text);
        return 0;
    }
}

// Nonzero means different, not an order. Equal bytes settle it at once. For text types unequal
// bytes are not enough: two fields that both hold "AB" with different leftovers after the
// terminator count as equal.
int ColumnValuesDiffer(const ColumnDescription *col, const void *a, const void *b)
{
    if (!col || !a || !b) return 0;
    int bytes = std::memcmp(a, b, (size_t)std::max(col->width, 0));
    if (bytes == 0 || !is_text_like(col->type)) return bytes;
    // Very wide unterminated text keeps the byte result instead of being copied twice for a text
    // comparison.
    if (!col->terminated && col->width > kWideText) return bytes;
    std::string x = stored_text(a, col->width), y = stored_text(b, col->width);
    return _scomp(x.c_str(), y.c_str()) != 0 ? 1 : 0;
}

// A column number within the table compares that column alone. Any other number, such as -1,
// compares all columns in order and returns the first difference.
int DbCompareRows(const TableDescription *desc, int column, const void *a, const void *b)
{
    if (!desc || !a || !b) return 0;
    const char *x = static_cast<const char *>(a), *y = static_cast<const char *>(b);
    if (column >= 0 && column < desc->ncols) {
        const ColumnDescription &c = desc->cols[column];
        return ColumnValuesDiffer(&c, x + c.offset, y + c.offset);
    }
    // Identical rows need no column scan. Rows that differ here may still be equal, since bytes
    // outside the columns or after a terminator do not count.
    if (std::memcmp(x, y, (size_t)std::max(desc->reclen, 0)) == 0) return 0;
    for (int i = 0; i < desc->ncols; ++i) {
        const ColumnDescription &c = desc->cols[i];
        if (int d = ColumnValuesDiffer(&c, x + c.offset, y + c.offset)) return d;
    }
    return 0;
}

/* ---- columns and keys ---- */

int FindColumn(const TableDescription *desc, const char *name, ColumnDescription **col, int *index)
{
    int i = -1;
    ColumnDescription *c = column_named(desc, name, &i);
    if (col) *col = c;
    if (index) *index = c ? i : -1;
    return c ? 1 : 0;
}

// Usage ' ' accepts any type and returns -1, 'E' and 'A' return 1 for a fitting type, and an
// unknown usage returns 0. Callers must test for nonzero, not for 1. 'E' takes all that 'A' takes,
// plus types 8, 9 and 52.
int ColumnTypeFits(int type, char usage)
{
    switch (usage) {
    case ' ': return -1;
    case 'E':
        return type == 1 || type == 3 || type == 5 || type == 7 || type == 8 || type == 9 || type == 52 ||
                       type == 53
                   ? 1
                   : 0;
    case 'A': return type == 1 || type == 3 || type == 5 || type == 7 || type == 53 ? 1 : 0;
    default: return 0;
    }
}

// Returns 0 both for a missing column and for a type that does not fit. The two differ in col,
// which is null only when the column is missing.
int CheckColumnType(const TableDescription *desc, const char *name, char usage, int pop, ColumnDescription **col,
                    int *index)
{
    ColumnDescription *c = nullptr;
    if (!FindColumn(desc, name, &c, index)) {
        if (col) *col = nullptr;
        if (pop) fpopmsg("column_missing", trimmed(name).c_str(), table_of(desc).c_str());
        return 0;
    }
    if (col) *col = c;
    int fits = ColumnTypeFits(c->type, usage);
    if (fits == 0 && pop)
        fpopmsg("invalid_column_type", trimmed(name).c_str(), table_of(desc).c_str());
    return fits;
}

// Usage ' ' skips the type test, so the result is -1 when the column exists and 0 when it does
// not.
int FindColumnAnyType(const TableDescription *desc, const char *name, int pop, ColumnDescription **col)
{
    return CheckColumnType(desc, name, ' ', pop, col, nullptr);
}

ColumnDescription *ColumnOrAbort(const TableDescription *desc, const char *name)
{
    ColumnDescription *c = column_named(desc, name, nullptr);
    if (!c) abort_with(fmsg("column_missing", trimmed(name).c_str(), table_of(desc).c_str(), 0));
    return c;
}

// Finds how a series such as base1, base2 begins. The suffix also fixes the digit count that
// NextNumberedColumn keeps, so "1" and "01" start different series. It needs three bytes and is
// left empty when there is no series.
void FirstNumberedColumn(char *suffix, const TableDescription *desc, const char *base)
{
    std::string b = trimmed(base);
    if (column_exists(desc, b + "1")) std::strcpy(suffix, "1");
    else if (column_exists(desc, b + "01")) std::strcpy(suffix, "01");
    else suffix[0] = '\0';
}

// Returns -1 while the next column exists. The digit count of suffix is kept: "09" goes to "10",
// but "9" ends the series because 10 would need a second digit. An empty suffix returns 0. The
// suffix has already advanced when the column turns out to be missing.
int NextNumberedColumn(char *suffix, const TableDescription *desc, const char *base)
{
    size_t digits = std::strlen(suffix);
    int next = std::atoi(suffix) + 1;
    if (!((digits == 1 && next < 10) || (digits == 2 && next < 100))) return 0;
    std::snprintf(suffix, digits + 1, digits == 2 ? "%02d" : "%d", next);
    return column_exists(desc, trimmed(base) + suffix) ? -1 : 0;
}

// Of several names equally long the first is reported, as only a longer one replaces it. A null
// description, or one without columns, gives 0 and an empty name, whose buffer needs RT_NAME_LEN +
// 1 bytes.
int LongestColumnName(const TableDescription *desc, char *name)
{
    int longest = 0, at = -1;
    for (int i = 0; desc && i < desc->ncols; ++i) {
        int n = (int)trimmed(desc->cols[i].name).size();
        if (n > longest) longest = n, at = i;
    }
    if (name) {
        if (at >= 0) std::snprintf(name, RT_NAME_LEN + 1, "%s", trimmed(desc->cols[at].name).c_str());
        else name[0] = '\0';
    }
    return longest;
}

// Which key counts depends on the description's kind: when it is nonzero, the first key without
// duplicates, otherwise the one marked primary. Without such a key a named caller gets an abort
// message, while a null caller just gets null.
KeyDescription *FindPrimaryKey(const TableDescription *desc, const char *caller)
{
    for (int k = 0; desc && k < desc->nkeys; ++k) {
        KeyDescription &key = desc->keys[k];
        if (desc->kind ? !key.dups : key.primary) return &key;
    }
    if (caller) abort_with(std::string("failed to find primary key in ") + caller);
    return nullptr;
}

int PrimaryKeyProperties(const TableDescription *desc, int *offset, int *length, int *parts)
{
    KeyDescription *key = FindPrimaryKey(desc, "PrimaryKeyProperties");
    if (!key) return 0;
    // The offset reported is that of the first key part, looked up by name among the table's
    // columns.
    const ColumnDescription *first = key->nparts > 0 ? column_named(desc, key->parts[0].name, nullptr) : nullptr;
    if (!first) {
        abort_with("PrimaryKeyProperties can't find column");
        return 0;
    }
    if (offset) *offset = first->offset;
    if (length) *length = key->keylen;
    if (parts) *parts = key->nparts;
    return key->keylen;
}

// Returns a static buffer that the next call overwrites, so a caller comparing two rows must copy
// the first text.
char *PrimaryKeyText(const TableDescription *desc, const void *row)
{
    static char text[DBI_KEY_SIZE + 1];
    PrimaryKeyProperties(desc, nullptr, nullptr, nullptr);   // ends the run without one
    KeyTextOfRow(FindPrimaryKey(desc, nullptr), row, text, sizeof text);
    return text;
}

// The full length of the text that KeyTextOfRow builds, before any cut to the caller's buffer. It
// follows from the column descriptions alone and needs no row.
int KeyTextLength(const KeyDescription *key)
{
    int length = 0;
    for (int p = 0; key && p < key->nparts; ++p) length += key_part_length(key->parts[p]);
    return length;
}

// Joins the parts in key order and returns the characters written. A text longer than size - 1 is
// cut, and the result is always terminated. A null key or row gives "" and 0.
int KeyTextOfRow(const KeyDescription *key, const void *row, char *out, int size)
{
    if (!out || size < 1) return 0;
    std::string text;
    for (int p = 0; key && row && p < key->nparts; ++p)
        append_key_part(text, key->parts[p], static_cast<const unsigned char *>(row));
    size_t n = std::min(text.size(), (size_t)size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return (int)n;
}

int KeyHasColumn(const char *column, const KeyDescription *key)
{
    for (int p = 0; key && p < key->nparts; ++p)
        if (_scomp(key->parts[p].name, column) == 0) return 1;
    return 0;
}

// The name must be listed with its own table: "charge_lag_unit" counts in "rb_charge" but not in
// "rb_model".
int IsRbUnitColumn(const char *table, const char *column)
{
    std::string t = trimmed(table), c = column ? column : "";
    // Cuts a padded name at its first blank. Without a blank, find gives npos and the whole name
    // stays.
    c = c.substr(0, c.find(' '));
    // Tests the prefix and the ending first, which rejects most names before the list is searched.
    // A new entry must therefore fit both patterns to be found.
    if (t.rfind("rb_", 0) != 0 || c.size() < 5 || c.compare(c.size() - 5, 5, "_unit") != 0) return 0;
    for (const RbUnitColumn &u : kRbUnitColumns)
        if (c == u.column && t == u.table) return 1;
    return 0;
}

/* ---- descriptions and dictionary tables ---- */

TableDescription *DescribeTable(const char *table, const char *caller)
{
    // The description belongs to the caller, who releases it with db_undescribe.
    TableDescription *desc = db_describe(trimmed(table).c_str(), 0);
    if (!desc) abort_with(fmsg("bad_dbtable_name", trimmed(table).c_str(), caller ? caller : "", 0));
    return desc;
}

TableDescription *DescribeTableNamed(const char *table) { return DescribeTable(table, nullptr); }

// The title is copied to a static buffer because the description is released before the return. A
// table without a description gives "", and the next call overwrites the text.
char *TableTitle(const char *table)
{
    static char title[sizeof(((TableDescription *)nullptr)->title)];
    title[0] = '\0';
    if (TableDescription *desc = db_describe(trimmed(table).c_str(), 0)) {
        std::snprintf(title, sizeof title, "%s", desc->title);
        db_undescribe(desc);
    }
    return title;
}

// Returns 0 or 1, the number of matching definitions; a second match is reported through
// abort_with. On 0 the caller's row is unchanged.
int FindTableDefinition(int handle, const char *descriptor, const char *qualifier, char *row)
{
    std::string name = descriptor ? descriptor : "";
    // The first dot is taken out of the descriptor, so "ab.c" is looked up as "abc".
    if (size_t dot = name.find('.'); dot != std::string::npos) name.erase(dot, 1);
    name = trimmed(name.c_str());
    char key[FILE_KEY_LEN + 1] = {};
    RwtablesRecKey2(key, name.c_str());
    // Rows are read into scratch so the caller's row only ever holds a match.
    RwtablesRec scratch;
    int count = 0;
    // Rows with the same file name are read one after another, and the loop stops at the first
    // other name or failed read.
    for (int st = AReadRow(handle, 1, key, 2, 0, scratch);
         st >= 0 && trimmed(scratch.file_name, sizeof scratch.file_name - 1) == name;
         st = AReadRow(handle, 2, key, 2, 0, scratch)) {
        if (!row_matches_definition(scratch, qualifier)) continue;
        if (count > 0) abort_with("More than 1 table definition for " + name);
        if (row) std::memcpy(row, &scratch, sizeof scratch);
        ++count;
    }
    return count;
}

// The number picks the table: 1 for tables, 2 columns, 3 keys, 4 joins. Any other number sets the
// error code as well as returning ERROR, so callers can test either.
int OpenDictTable(int which, int mode)
{
    const char *names[] = {dbtablename, dbcolumnname, dbkeyname, dbjoinname};
    if (which < 1 || which > 4) {
        Seterrcode(ERROR);
        return ERROR;
    }
    return dbi_open(buildpath("RWDICTDD", names[which - 1]), mode, 0, 1);
}

// Tests for SQL by allocating a statement and freeing it again. The error code is saved and put
// back, so the probe does not disturb a status the caller still has to read.
int SqlAvailable(void)
{
    DBStmt stmt = 0;
    int saved = *Geterrcode();
    int ok = DBAllocStmt(&stmt) == 0;
    if (ok) DBFreeResults(stmt);
    Seterrcode(saved);
    return ok ? 1 : 0;
}

void SqlBindColumn(DBStmt stmt, int number, const TableDescription *desc, const char *column, void *buffer)
{
    const ColumnDescription *c = db_findcol(desc, column);
    // A column the description lacks is reported as such, not as a bind failure.
    if (!c) {
        SqlCheck(-5);
        return;
    }
    // Passes type, width, offset and terminator from the description, so the bound value lands in
    // the buffer in the layout the row expects.
    RtColumnLayout layout = {c->name, c->type, c->width, c->offset, c->terminated};
    SqlCheck(DBBindCol(stmt, number, DBI_BIND_RECORD, &layout, buffer, nullptr));
}

// Zero passes; any other status, positive ones included, goes to aborterr. It can therefore wrap a
// call directly, as SqlBindColumn does.
void SqlCheck(int status)
{
    if (status == 0) return;
    aborterr(fmsg(sql_check_message(status), 0));
}

// Has no test for success: a status of 0 also aborts, with "unknown_error". Call it only once a
// failure is known.
void SqlAbort(int status) { aborterr(fmsg(sql_abort_message(status), 0)); }

/* ---- name checks ---- */

int TableTypeAllowed(int type, const char *letters)
{
    if (!letters || !*letters) return -1;
    char letter = db_type_letter(type);
    if (letter == ' ') return 0;
    return std::strchr(letters, letter) ? 1 : 0;
}

// On success a caller that passed desc_out owns the description and must release it; without
// desc_out it is released here. Each failure leaves *desc_out null, so there is then nothing to
// release.
int ValidateTable(const char *table, const char *letters, int pop, TableDescription **desc_out)
{
    if (desc_out) *desc_out = nullptr;
    std::string name = trimmed(table);
    if (name.empty()) {
        if (pop) fpopmsg("table_blank");
        return 0;
    }
    TableDescription *desc = db_describe(name.c_str(), 0);
    if (!desc) {
        if (pop) fpopmsg("table_missing", name.c_str());
        return 0;
    }
    if (!TableTypeAllowed(desc->type, letters)) {
        if (pop) fpopmsg("invalid_table_type", name.c_str());
        db_undescribe(desc);
        return 0;
    }
    if (desc_out) *desc_out = desc;
    else db_undescribe(desc);
    return 1;
}

// The caller decides through blank_value what a blank name returns. The message appears only when
// that value is 0, because otherwise a blank is acceptable.
int ValidateTableName(const char *table, const char *letters, int pop, int blank_value)
{
    if (blank(table)) {
        if (blank_value == 0 && pop) fpopmsg("table_blank");
        return blank_value;
    }
    return ValidateTable(table, letters, pop, nullptr);
}

int ValidateColumn(const char *column, const char *table, char usage, const char *letters, int pop,
                   int blank_value)
{
    if (blank(column)) {
        if (blank_value == 0 && pop) fpopmsg("column_blank");
        return blank_value;
    }
    TableDescription *desc = nullptr;
    if (!ValidateTable(table, letters, pop, &desc)) return 0;
    // No column pointer is requested, since it would point into the description that is released
    // next.
    int result = CheckColumnType(desc, column, usage, pop, nullptr, nullptr);
    db_undescribe(desc);
    return result;
}

int ValidateKeyNumber(const char *keyno, const char *table, const char *letters, int pop)
{
    TableDescription *desc = nullptr;
    if (!ValidateTable(table, letters, pop, &desc)) return 0;
    double number = 0;
    int saved = *Geterrcode();
    // Accepts whole numbers from 0 up to the table's key count: with three keys, "0" to "3" pass
    // and "4" fails.
    bool ok = numchk(keyno ? keyno : "", &number, 0) == 0 && number >= 0 && number <= desc->nkeys;
    // The number check may change the global error code, so the earlier value is put back.
    Seterrcode(saved);
    if (!ok && pop) fpopmsg("keyno_missing", trimmed(keyno).c_str(), trimmed(table).c_str());
    db_undescribe(desc);
    return ok ? 1 : 0;
}

/* ---- key columns on screens ---- */

namespace {
// Held outside the functions because the address of each text is handed to AccessScreen, and
// storage local to a call would be gone afterwards.
char g_separators[RT_MAX_KEY_PARTS][2];

// Fills every row, not just the key's parts, so a shorter key clears what a longer one left
// behind. A null key clears all rows. Separators appear only when a range is asked for.
void key_column_texts(KeyColumnText *texts, const KeyDescription *key, int range)
{
    for (int row = 0; row < RT_MAX_KEY_PARTS; ++row) {
        bool part = key && row < key->nparts;
        // Pads or cuts the name to 18 characters; with " :" that makes the 20 of the "S20"
        // caption.
        if (part) std::snprintf(texts[row], sizeof texts[row], "%-18.18s :", key->parts[row].name);
        else texts[row][0] = '\0';
        std::strcpy(g_separators[row], part && range ? "-" : "");
    }
}
} // namespace

// Item numbers go in pairs, caption then separator, and blank rows use theirs too. The item
// counter therefore always moves by twice RT_MAX_KEY_PARTS, whatever the key, and ends at the next
// free number.
int ScreenKeyColumns(KeyColumnText *texts, int *item, const KeyDescription *key, int range)
{
    key_column_texts(texts, key, range);
    for (int row = 0; row < RT_MAX_KEY_PARTS; ++row) {
        AccessScreen((*item)++, "key_column_name", SA_CAPTION, texts[row], "S20");
        AccessScreen((*item)++, "range_separator", SA_CAPTION, g_separators[row], "S1");
    }
    return *item;
}

void FormKeyColumns(const char *form, KeyColumnText *texts, const KeyDescription *key, int range)
{
    key_column_texts(texts, key, range);
    for (int row = 0; row < RT_MAX_KEY_PARTS; ++row) {
        // Form arrays count from 1, the rows here from 0.
        putarray(form, "key_column_name", row + 1, texts[row]);
        putarray(form, "range_separator", row + 1, g_separators[row]);
    }
}

/* ---- browses over the dictionary ---- */

namespace {
// The browse callbacks receive only a row or a text, so the browse functions leave the type
// letters and the table name here before calling browse.
std::string g_browse_letters;
std::string g_browse_table;

int allowed_type_row(const char *row)
{
    if (g_browse_letters.empty()) return 1;
    // strchr would find a row's missing letter at the set's terminator.
    char letter = reinterpret_cast<const RwtablesRec *>(row)->table_type[0];
    return letter && std::strchr(g_browse_letters.c_str(), letter) ? 1 : 0;
}

// Builds the table name in the fixed-width form of a key part, so that anything appended starts at
// the next part.
std::string padded_name(const std::string &name)
{
    char key[RWTABLES_M_KEY1_LEN + 1];
    return RwtablesRecKey1(key, name.c_str());
}

// A typed text jumps within the browsed table's rows.
void within_table(char *text)
{
    // Puts the table's key part before the typed text, as the browsed key begins with the table
    // name. The buffer must hold DBI_KEY_SIZE + 1 bytes, because the text grows in place.
    std::string full = padded_name(g_browse_table) + text;
    std::snprintf(text, DBI_KEY_SIZE + 1, "%s", full.substr(0, DBI_KEY_SIZE).c_str());
}

void column_name_field(char *target, const char *row)
{
    const RwcolumnsRec &r = *reinterpret_cast<const RwcolumnsRec *>(row);
    std::snprintf(target, kNameWidth + 1, "%.*s", kNameWidth, r.column_name);
}

// Rows of one table in a dictionary table keyed by table name first.
void range_of_table(const std::string &table, std::string &low, std::string &high)
{
    // The low end is the table name with nothing after it, and the high end adds a full name of
    // the highest character. Every second key part of this table falls between the two.
    low = padded_name(table);
    high = low + HighChar(kNameWidth);
}

// Opens only the table asked for; the others are passed as null. A result of -1 means it did not
// open. After success the caller must close it with CloseDictionary.
int dictionary_handle(int which, int *tables, int *columns, int *keys)
{
    int status = OpenDictionary(which == 1 ? tables : nullptr, which == 2 ? columns : nullptr,
                                which == 3 ? keys : nullptr, nullptr, nullptr, DBI_MODE_ENQUIRY);
    if (status != 0) return -1;
    return which == 1 ? *tables : which == 2 ? *columns : *keys;
}
} // namespace

// Returns 1 with the chosen name when the browse ends with key 9, and otherwise 0 with table
// unchanged. The buffer must hold RT_NAME_LEN + 1 bytes. A blank name starts the browse with an
// empty key, any other at its own padded key.
int BrowseTables(char *table, const char *letters)
{
    int tables = -1;
    if (dictionary_handle(1, &tables, nullptr, nullptr) < 0) return 0;
    RwtablesRec row = {};
    g_browse_letters = letters ? letters : "";
    std::string start = blank(table) ? "" : padded_name(trimmed(table));
    BrFormat(1, "c_table_name", 'S', kNameWidth, 0, row.table_name, 0);
    BrFormat(2, "c_description", 'S', 60, 0, row.description, 0);
    BrTitle("browse_tables_title");
    BrSelrec(allowed_type_row, (void *)nullptr);
    int key = browse(2, tables, start.c_str(), kNameWidth, 1, reinterpret_cast<char *>(&row), sizeof row);
    CloseDictionary(&tables, nullptr, nullptr, nullptr, nullptr);
    if (key != 9) return 0;
    std::snprintf(table, RT_NAME_LEN + 1, "%s", trimmed(row.table_name, kNameWidth).c_str());
    return 1;
}

int BrowseColumns(char *column, const char *table)
{
    int columns = -1;
    if (dictionary_handle(2, nullptr, &columns, nullptr) < 0) return 0;
    RwcolumnsRec row = {};
    // Must be set before the browse runs, because within_table reads it for each typed text.
    g_browse_table = trimmed(table);
    std::string low, high;
    range_of_table(g_browse_table, low, high);
    char start[RWCOLUMNS_M_KEY1_LEN + 1];
    // Starts at the caller's current column within the table, while brrange keeps the browse to
    // that table's rows.
    RwcolumnsRecKey1(start, g_browse_table.c_str(), column);
    BrFormat(1, "c_column_name", 'S', kNameWidth, 0, nullptr, 0);
    // The column text comes from this callback, which is why the format above gets no field
    // address.
    brfmtfld(1, column_name_field);
    brrange(low.c_str(), high.c_str());
    BrTitle(fmsg("browse_columns_title", g_browse_table.c_str(), 0));
    WBrRepos(BrHbrowse(0), within_table);
    int key = browse(1, columns, start, RWCOLUMNS_M_KEY1_LEN, 1, reinterpret_cast<char *>(&row), sizeof row);
    CloseDictionary(nullptr, &columns, nullptr, nullptr, nullptr);
    if (key != 9) return 0;
    std::snprintf(column, RT_NAME_LEN + 1, "%s", trimmed(row.column_name, kNameWidth).c_str());
    return 1;
}

int BrowseKeysTitled(char *keyno, const char *table, const char *title)
{
    int keys = -1;
    if (dictionary_handle(3, nullptr, nullptr, &keys) < 0) return 0;
    static_assert(RT_MAX_KEY_PARTS == 8, "the key rows' part columns");
    RwkeysRec row = {};
    std::string low, high;
    range_of_table(trimmed(table), low, high);
    BrFormat(1, "c_key_name", 'S', kNameWidth, 0, row.key_name, 0);
    BrFormat(2, "c_key_number", 'S', 4, 0, row.key_number, 0);
    static const char *const kPartHeadings[RT_MAX_KEY_PARTS] = {"c_part_1", "c_part_2", "c_part_3", "c_part_4",
                                                                "c_part_5", "c_part_6", "c_part_7", "c_part_8"};
    // The addresses point into row, so the browse shows each row as it is read; row must live
    // until browse returns.
    char *const parts[RT_MAX_KEY_PARTS] = {row.part_1, row.part_2, row.part_3, row.part_4,
                                           row.part_5, row.part_6, row.part_7, row.part_8};
    for (int p = 0; p < RT_MAX_KEY_PARTS; ++p) BrFormat(3 + p, kPartHeadings[p], 'S', kNameWidth, 0, parts[p], 0);
    brrange(low.c_str(), high.c_str());
    if (title) BrTitle(title);
    int key = browse(2 + RT_MAX_KEY_PARTS, keys, low.c_str(), RWKEYS_M_KEY1_LEN, 1, reinterpret_cast<char *>(&row),
                     sizeof row);
    CloseDictionary(nullptr, nullptr, &keys, nullptr, nullptr);
    if (key != 9) return 0;
    // The four-character number field may have no terminator, so it is copied with a bound before
    // the conversion.
    int number = std::atoi(std::string(row.key_number, strnlen(row.key_number, 4)).c_str());
    // keyno takes one digit and its terminator, so only 1 to 9 are written; another number leaves
    // it as it was.
    if (number >= 1 && number <= 9) std::snprintf(keyno, 2, "%d", number);
    return 1;
}

int BrowseKeys(char *keyno, const char *table) { return BrowseKeysTitled(keyno, table, nullptr); }

} // extern "C"

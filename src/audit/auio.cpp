// Key builders and row movers of the audit key, value and note tables: the
// caller's records hold key parts of up to 78 characters; each key table
// keeps them at its own widths, the value tables at the place of their type.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audit_services.h"
#include "aurecs.h"
#include "fieldtext.h"
#include "generic.h"
#include "korel.h"

namespace {

struct KeyTableLayout {
    int nparts;          // parts inside the key text
    int widths[6];
};

// Indicator '1'..'8': the part widths inside the key text; tables 7 and 8
// keep their further parts of 22 characters behind it.
const KeyTableLayout kKeyTables[AUDIT_KEY_PARTS] = {
    {1, {30}},
    {2, {30, 22}},
    {3, {22, 22, 22}},
    {4, {22, 22, 22, 22}},
    {5, {18, 20, 20, 20, 10}},
    {6, {20, 20, 20, 10, 10, 8}},
    {6, {20, 20, 18, 10, 10, 10}},
    {6, {20, 20, 10, 10, 18, 10}},
};
constexpr int kBehindWidth = sizeof(CeaukeiRec::key_part_7) - 1;
static_assert(offsetof(CeaukseRec, key_part_7) == offsetof(CeaukeiRec, key_part_7), "part 7 alike in both");

[[noreturn]] void abort_text(const std::string &text)
{
    aborterr(text.c_str());
    std::abort();
}

char *audit_keys(int table, char *row, char *rec, char mode, int index)
{
    const KeyTableLayout &k = kKeyTables[table - 1];
    AuditKeyRec *r = reinterpret_cast<AuditKeyRec *>(rec);
    int position = 0;
    if (mode == 'I') {
        SplitKeyPart(r->table_name, row, &position, 20);
        for (int i = 0; i < k.nparts; ++i) SplitKeyPart(r->parts[i], row, &position, k.widths[i]);
        SplitKeyPart(r->reference, row, &position, AUDIT_REF_LEN);
        return row;
    }
    JoinKeyPart(row, r->table_name, &position, 20);
    for (int i = 0; i < k.nparts; ++i) JoinKeyPart(row, r->parts[i], &position, k.widths[i]);
    JoinKeyPart(row, r->reference, &position, AUDIT_REF_LEN);
    if (index == 0 || index == 1) return row;
    if (index == 2) return row + position - AUDIT_REF_LEN;
    abort_text("Invalid index for KeysCEAUK" + std::to_string(table));
}

void move_behind(char *row, AuditKeyRec *r, int part, char direction)
{
    char *at = part == 7 ? reinterpret_cast<CeaukseRec *>(row)->key_part_7
                         : reinterpret_cast<CeaukeiRec *>(row)->key_part_8;
    if (direction == 'I') std::snprintf(r->parts[part - 1], AUDIT_PART_LEN + 1, "%.*s", kBehindWidth, at);
    else std::snprintf(at, kBehindWidth + 1, "%.*s", kBehindWidth, r->parts[part - 1]);
}

// Short and long texts: value and previous value side by side.
template <class Rec>
void move_texts(Rec &row, AuditValueRec *v, char kind, char direction)
{
    constexpr int width = sizeof row.saved_value - 1;
    if (direction == 'I') {
        std::snprintf(v->value, sizeof v->value, "%.*s", width, row.saved_value);
        std::snprintf(v->previous, sizeof v->previous, "%.*s", width, row.previous_value);
        v->type = 1;
        v->text_kind = kind;
    } else {
        std::snprintf(row.saved_value, sizeof row.saved_value, "%.*s", width, v->value);
        std::snprintf(row.previous_value, sizeof row.previous_value, "%.*s", width, v->previous);
    }
}

// One place of a typed value table: type, row bytes of value and previous
// value, bytes moved, and whether the bytes are a text with its NUL.
struct TypedPlace {
    int type;
    size_t value_at;
    size_t previous_at;
    int size;
    bool text;
};

// A text place moves its characters without the terminator.
#define VALUE_PLACE(Rec, type, value, previous, text)                                                   \
    {type, offsetof(Rec, value), offsetof(Rec, previous), int(sizeof(Rec::value)) - ((text) ? 1 : 0), text}

const TypedPlace kCommon[] = {
    VALUE_PLACE(CeauvcRec, 53, date_value, date_previous, true),
    VALUE_PLACE(CeauvcRec, 7, day_value, day_previous, false),
    VALUE_PLACE(CeauvcRec, 52, int_value, int_previous, false),
    VALUE_PLACE(CeauvcRec, 3, long_value, long_previous, false),
    VALUE_PLACE(CeauvcRec, 5, double_value, double_previous, false),
};
const TypedPlace kOther[] = {
    VALUE_PLACE(CeauvoRec, 4, numtext_value, numtext_previous, true),
    VALUE_PLACE(CeauvoRec, 8, digits_value, digits_previous, true),
    VALUE_PLACE(CeauvoRec, 10, timetext_value, timetext_previous, true),
    VALUE_PLACE(CeauvoRec, 2, yn_value, yn_previous, false),
    VALUE_PLACE(CeauvoRec, 51, short_value, short_previous, false),
    VALUE_PLACE(CeauvoRec, 9, time_value, time_previous, false),
    VALUE_PLACE(CeauvoRec, 59, timemin_value, timemin_previous, false),
    VALUE_PLACE(CeauvoRec, 11, seconds_value, seconds_previous, false),
    VALUE_PLACE(CeauvoRec, 58, minutes_value, minutes_previous, false),
};
#undef VALUE_PLACE

void move_one(char *at, char *field, const TypedPlace &p, char direction)
{
    if (p.text) {
        if (direction == 'I') std::snprintf(field, 81, "%.*s", p.size, at);
        else std::snprintf(at, (size_t)p.size + 1, "%.*s", p.size, field);
    } else if (direction == 'I') {
        std::memcpy(field, at, (size_t)p.size);
    } else {
        std::memcpy(at, field, (size_t)p.size);
    }
}

// The typed tables: the value's type, then its value and previous value at
// the places of that type.
template <class Rec, size_t N>
void move_typed(Rec &row, AuditValueRec *v, const TypedPlace (&places)[N], char direction)
{
    static_assert(offsetof(CeauvcRec, value_type) == offsetof(CeauvoRec, value_type), "one type column");
    char *bytes = reinterpret_cast<char *>(&row);
    if (direction == 'I') {
        v->type = std::atoi(row.value_type);
        std::memset(v->value, 0, sizeof v->value);
        std::memset(v->previous, 0, sizeof v->previous);
    } else {
        std::snprintf(row.value_type, sizeof row.value_type, "%*d", int(sizeof row.value_type - 1), v->type);
    }
    for (const TypedPlace &p : places) {
        if (p.type != v->type) continue;
        move_one(bytes + p.value_at, v->value, p, direction);
        move_one(bytes + p.previous_at, v->previous, p, direction);
    }
}

// The archive pass's key pieces in the stored row of "cearc.m": each group
// of pieces ends with a NUL, so each key is a text of its own.
constexpr int kArcDayDigits = sizeof(CearcRow::archive_day) - 1;

// An unterminated piece: the field's text cut on a character boundary and
// blank-padded to the piece's width.
template <size_t N, size_t W>
void put_piece(char (&piece)[W], const char (&field)[N])
{
    fieldtext::fill(piece, fieldtext::trimmed(field, N).c_str());
}

template <size_t N, size_t W>
void take_piece(char (&field)[N], const char (&piece)[W], size_t width = W)
{
    fieldtext::copy(field, fieldtext::trimmed(piece, width).c_str());
}

void build_archive_key(CearcRow &row, const CearcRec *r)
{
    put_piece(row.archive_name, r->archive_name);
    put_piece(row.text_2, r->text_2);
    fieldtext::pad(row.archive_seq, fieldtext::trimmed(r->archive_seq, sizeof r->archive_seq).c_str());
    put_piece(row.table_name, r->table_name);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*ld", kArcDayDigits, (long)r->archive_date);
    fieldtext::copy(row.archive_day, digits);
    char reference[AUDIT_REF_LEN + 1];
    fieldtext::copy(reference, fieldtext::stripped(r->super_reference, sizeof r->super_reference).c_str());
    std::snprintf(row.super_reference, sizeof row.super_reference, "%*s", AUDIT_REF_LEN, reference);
    // The archive file name may fill its nine bytes without a NUL: moved whole.
    static_assert(sizeof row.archive_file == sizeof r->archive_file, "archive file");
    std::memcpy(row.archive_file, r->archive_file, sizeof r->archive_file);
}

void split_archive_key(const CearcRow &row, CearcRec *r)
{
    take_piece(r->archive_name, row.archive_name);
    take_piece(r->text_2, row.text_2);
    take_piece(r->archive_seq, row.archive_seq, sizeof row.archive_seq - 1);
    take_piece(r->table_name, row.table_name);
    r->archive_date = (int32_t)std::atol(std::string(row.archive_day, kArcDayDigits).c_str());
    fieldtext::copy(r->super_reference, fieldtext::stripped(row.super_reference, AUDIT_REF_LEN).c_str());
    std::memcpy(r->archive_file, row.archive_file, sizeof r->archive_file);
}

} // namespace

extern "C" {

char *KeysCEAH(char *row, char *rec, char mode, int index)
{
    static const size_t kIndexPlace[] = {offsetof(CearcRow, archive_seq),    offsetof(CearcRow, archive_seq),
                                         offsetof(CearcRow, archive_name),   offsetof(CearcRow, table_name),
                                         offsetof(CearcRow, super_reference), offsetof(CearcRow, archive_file)};
    if (index < 0 || index > 5) abort_text("Invalid index for KeysCEAH");
    CearcRec *r = reinterpret_cast<CearcRec *>(rec);
    auto &stored = *reinterpret_cast<CearcRow *>(row);
    if (mode == 'I') split_archive_key(stored, r);
    else build_archive_key(stored, r);
    // An archive file name of all nine places has no NUL in the row: its key
    // is handed out terminated, never running on into the columns after it.
    if (index == 5 && !std::memchr(stored.archive_file, '\0', sizeof stored.archive_file)) {
        static char file_key[sizeof r->archive_file + 1];
        std::memcpy(file_key, stored.archive_file, sizeof r->archive_file);
        file_key[sizeof r->archive_file] = '\0';
        return file_key;
    }
    return row + kIndexPlace[index];
}

char *KeysCEAUK1(char *row, char *rec, char mode, int index) { return audit_keys(1, row, rec, mode, index); }
char *KeysCEAUK2(char *row, char *rec, char mode, int index) { return audit_keys(2, row, rec, mode, index); }
char *KeysCEAUK3(char *row, char *rec, char mode, int index) { return audit_keys(3, row, rec, mode, index); }
char *KeysCEAUK4(char *row, char *rec, char mode, int index) { return audit_keys(4, row, rec, mode, index); }
char *KeysCEAUK5(char *row, char *rec, char mode, int index) { return audit_keys(5, row, rec, mode, index); }
char *KeysCEAUK6(char *row, char *rec, char mode, int index) { return audit_keys(6, row, rec, mode, index); }
char *KeysCEAUK7(char *row, char *rec, char mode, int index) { return audit_keys(7, row, rec, mode, index); }
char *KeysCEAUK8(char *row, char *rec, char mode, int index) { return audit_keys(8, row, rec, mode, index); }

char *AudRefColNameKey(char *key, char *reference, char *column, char mode, int index)
{
    int position = 0;
    if (mode == 'I') {
        SplitKeyPart(reference, key, &position, AUDIT_REF_LEN);
        SplitKeyPart(column, key, &position, 20);
        return key;
    }
    JoinKeyPart(key, reference, &position, AUDIT_REF_LEN);
    JoinKeyPart(key, column, &position, 20);
    if (index != 0 && index != 1) abort_text("Invalid index in AudRefColNameKey");
    return key;
}

// The value and note records share their leading reference and column.
char *KeysCEAUV(char *row, char *rec, char mode, int index)
{
    AuditValueRec *v = reinterpret_cast<AuditValueRec *>(rec);
    return AudRefColNameKey(row, v->reference, v->column, mode, index);
}

void XferCEAUK7(char *row, char *rec, char direction)
{
    move_behind(row, reinterpret_cast<AuditKeyRec *>(rec), 7, direction);
}

void XferCEAUK8(char *row, char *rec, char direction)
{
    move_behind(row, reinterpret_cast<AuditKeyRec *>(rec), 7, direction);
    move_behind(row, reinterpret_cast<AuditKeyRec *>(rec), 8, direction);
}

void XferCEAUVF(char *row, char *rec, char direction)
{
    move_texts(*reinterpret_cast<CeauvfRec *>(row), reinterpret_cast<AuditValueRec *>(rec), 'F', direction);
}

void XferCEAUVM(char *row, char *rec, char direction)
{
    move_texts(*reinterpret_cast<CeauvmRec *>(row), reinterpret_cast<AuditValueRec *>(rec), 'M', direction);
}

void XferCEAUVC(char *row, char *rec, char direction)
{
    move_typed(*reinterpret_cast<CeauvcRec *>(row), reinterpret_cast<AuditValueRec *>(rec), kCommon, direction);
}

void XferCEAUVO(char *row, char *rec, char direction)
{
    move_typed(*reinterpret_cast<CeauvoRec *>(row), reinterpret_cast<AuditValueRec *>(rec), kOther, direction);
}

}

// Key builders and row movers of the audit key, value and note tables: the
// caller's records hold key parts of up to 78 characters; each key table
// keeps them at its own widths, the value tables at the place of their type.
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
constexpr int kBehindWidth = 22;
constexpr int kBehindFirst = 121;   // row byte of part 7; part 8 follows 23 bytes on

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
    char *at = row + kBehindFirst + (part - 7) * (kBehindWidth + 1);
    if (direction == 'I') std::snprintf(r->parts[part - 1], AUDIT_PART_LEN + 1, "%.*s", kBehindWidth, at);
    else std::snprintf(at, kBehindWidth + 1, "%.*s", kBehindWidth, r->parts[part - 1]);
}

// Short and long texts: value and previous value side by side from byte 33.
void move_texts(char *row, AuditValueRec *v, int width, char kind, char direction)
{
    char *value = row + 33, *previous = row + 33 + width + 1;
    if (direction == 'I') {
        std::snprintf(v->value, sizeof v->value, "%.*s", width, value);
        std::snprintf(v->previous, sizeof v->previous, "%.*s", width, previous);
        v->type = 1;
        v->text_kind = kind;
    } else {
        std::snprintf(value, (size_t)width + 1, "%.*s", width, v->value);
        std::snprintf(previous, (size_t)width + 1, "%.*s", width, v->previous);
    }
}

// One place of a typed value table: type, row bytes of value and previous
// value, bytes moved, and whether the bytes are a text with its NUL.
struct TypedPlace {
    int type;
    int value_at;
    int previous_at;
    int size;
    bool text;
};

const TypedPlace kCommon[] = {
    {53, 38, 49, 10, true}, {7, 60, 64, 4, false}, {52, 68, 72, 4, false},
    {3, 76, 80, 4, false},  {5, 84, 92, 8, false},
};
const TypedPlace kOther[] = {
    {4, 38, 47, 8, true},    {8, 56, 63, 6, true},     {10, 70, 76, 5, true},
    {2, 82, 83, 1, false},   {51, 84, 86, 2, false},   {9, 88, 92, 4, false},
    {59, 96, 100, 4, false}, {11, 104, 108, 4, false}, {58, 112, 116, 4, false},
};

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

template <size_t N>
void move_typed(char *row, AuditValueRec *v, const TypedPlace (&places)[N], char direction)
{
    if (direction == 'I') {
        v->type = std::atoi(row + 33);
        std::memset(v->value, 0, sizeof v->value);
        std::memset(v->previous, 0, sizeof v->previous);
    } else {
        std::snprintf(row + 33, 5, "%*d", 4, v->type);
    }
    for (const TypedPlace &p : places) {
        if (p.type != v->type) continue;
        move_one(row + p.value_at, v->value, p, direction);
        move_one(row + p.previous_at, v->previous, p, direction);
    }
}

// Places of the archive pass's key pieces in the stored row of "cearc.m":
// each group of pieces ends with a NUL, so each key is a text of its own.
constexpr int kArcName = 0, kArcText2 = 8, kArcSeq = 14;
constexpr int kArcTable = 21, kArcDay = 41;
constexpr int kArcSuper = 48, kArcFile = 61;
constexpr int kArcDayDigits = 6;

// A left-justified piece: the field's text cut on a character boundary,
// blank-padded to width, then a NUL (the next piece may write over it).
template <size_t N>
void put_piece(char *row, int at, const char (&field)[N], int width)
{
    fieldtext::pad(row + at, fieldtext::trimmed(field, N).c_str(), (size_t)width);
}

template <size_t N>
void take_piece(char (&field)[N], const char *row, int at, int width)
{
    fieldtext::copy(field, fieldtext::trimmed(row + at, (size_t)width).c_str());
}

void build_archive_key(char *row, const CearcRec *r)
{
    put_piece(row, kArcName, r->archive_name, kArcText2 - kArcName);
    put_piece(row, kArcText2, r->text_2, kArcSeq - kArcText2);
    put_piece(row, kArcSeq, r->archive_seq, kArcDayDigits);
    put_piece(row, kArcTable, r->table_name, kArcDay - kArcTable);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%0*ld", kArcDayDigits, (long)r->archive_date);
    fieldtext::copy(row + kArcDay, kArcDayDigits + 1, digits);
    char reference[AUDIT_REF_LEN + 1];
    fieldtext::copy(reference, fieldtext::stripped(r->super_reference, sizeof r->super_reference).c_str());
    std::snprintf(row + kArcSuper, AUDIT_REF_LEN + 1, "%*s", AUDIT_REF_LEN, reference);
    // The archive file name may fill its nine bytes without a NUL: moved whole.
    std::memcpy(row + kArcFile, r->archive_file, sizeof r->archive_file);
}

void split_archive_key(const char *row, CearcRec *r)
{
    take_piece(r->archive_name, row, kArcName, kArcText2 - kArcName);
    take_piece(r->text_2, row, kArcText2, kArcSeq - kArcText2);
    take_piece(r->archive_seq, row, kArcSeq, kArcDayDigits);
    take_piece(r->table_name, row, kArcTable, kArcDay - kArcTable);
    r->archive_date = (int32_t)std::atol(std::string(row + kArcDay, kArcDayDigits).c_str());
    fieldtext::copy(r->super_reference, fieldtext::stripped(row + kArcSuper, AUDIT_REF_LEN).c_str());
    std::memcpy(r->archive_file, row + kArcFile, sizeof r->archive_file);
}

} // namespace

extern "C" {

char *KeysCEAH(char *row, char *rec, char mode, int index)
{
    static const int kIndexPlace[] = {kArcSeq, kArcSeq, kArcName, kArcTable, kArcSuper, kArcFile};
    if (index < 0 || index > 5) abort_text("Invalid index for KeysCEAH");
    CearcRec *r = reinterpret_cast<CearcRec *>(rec);
    if (mode == 'I') split_archive_key(row, r);
    else build_archive_key(row, r);
    // An archive file name of all nine places has no NUL in the row: its key
    // is handed out terminated, never running on into the columns after it.
    if (index == 5 && !std::memchr(row + kArcFile, '\0', sizeof r->archive_file)) {
        static char file_key[sizeof r->archive_file + 1];
        std::memcpy(file_key, row + kArcFile, sizeof r->archive_file);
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
    move_texts(row, reinterpret_cast<AuditValueRec *>(rec), 32, 'F', direction);
}

void XferCEAUVM(char *row, char *rec, char direction)
{
    move_texts(row, reinterpret_cast<AuditValueRec *>(rec), 80, 'M', direction);
}

void XferCEAUVC(char *row, char *rec, char direction)
{
    move_typed(row, reinterpret_cast<AuditValueRec *>(rec), kCommon, direction);
}

void XferCEAUVO(char *row, char *rec, char direction)
{
    move_typed(row, reinterpret_cast<AuditValueRec *>(rec), kOther, direction);
}

}

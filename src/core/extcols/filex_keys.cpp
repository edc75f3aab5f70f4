// Key builders of the tables kept in row-key form, their transfer callback,
// and the extension-key function of the purchase-ledger cross-references.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cerecs.h"
#include "fieldtext.h"
#include "filex.h"
#include "generic.h"
#include "korel.h"

namespace {

// One key field of the in-memory record: place, characters, and whether the
// key text holds it right-justified.
struct KeyField {
    int offset;
    int width;
    bool right;
};

struct KeyLayout {
    const char *name;
    int nfields;
    KeyField fields[6];
    bool strict;        // other modes than 'I' and 'O' and other indexes end the run
};

[[noreturn]] void abort_text(const std::string &text)
{
    aborterr(text.c_str());
    std::abort();
}

// A text key part: the field's first width characters (cut on a character
// boundary, never read past the field), blank-padded to width.
int put_part(char *row, int at, const char *field, int field_size, int width)
{
    char part[64];
    fieldtext::copy(part, sizeof part, field, (size_t)std::min(field_size, width));
    fieldtext::pad(row + at, part, (size_t)width);
    return at + width;
}

// Writes the key text at the row's start; answers its length.
int build(const KeyLayout &k, char *row, const char *rec)
{
    int at = 0;
    for (int i = 0; i < k.nfields; ++i) {
        const KeyField &f = k.fields[i];
        if (f.right) at += std::sprintf(row + at, "%*.*s", f.width, f.width, rec + f.offset);
        else at = put_part(row, at, rec + f.offset, f.width, f.width);
    }
    return at;
}

void split(const KeyLayout &k, const char *row, char *rec)
{
    int position = 0;
    for (int i = 0; i < k.nfields; ++i)
        SplitKeyPart(rec + k.fields[i].offset, row, &position, k.fields[i].width);
}

// The KeysCURR family of the currency-conversion tables: one builder over
// each table's layout, refusing a mode other than 'I' and 'O'.
char *KeysCURR(const KeyLayout &k, char *row, char *rec, char mode, int index)
{
    if (mode == 'I') {
        split(k, row, rec);
        return nullptr;
    }
    if (mode != 'O') abort_text(std::string("Invalid mode for ") + k.name);
    build(k, row, rec);
    if (index != 0 && index != 1) abort_text(std::string("Invalid index for ") + k.name);
    return row;
}

// The pair tables build on every mode but 'I', whatever the index.
char *pair_keys(const KeyLayout &k, char *row, char *rec, char mode)
{
    if (mode == 'I') split(k, row, rec);
    else build(k, row, rec);
    return row;
}

const KeyLayout kCurrTb = {"KeysCURRTB", 1, {{0, 20, false}}, true};
const KeyLayout kCurrC = {"KeysCURRC", 2, {{0, 20, false}, {21, 20, false}}, true};
const KeyLayout kCurrJ = {"KeysCURRJ", 3, {{0, 20, false}, {21, 20, false}, {42, 3, false}}, true};
const KeyLayout kCurrF = {"KeysCURRF", 3, {{0, 20, true}, {21, 20, false}, {42, 3, false}}, true};
const KeyLayout kCurrD = {"KeysCURRD", 1, {{0, 20, false}}, true};
const KeyLayout kCurrBH = {"KeysCURRBH", 2, {{0, 20, false}, {21, 3, false}}, true};
const KeyLayout kCurrBD = {"KeysCURRBD", 3, {{0, 20, false}, {21, 20, false}, {42, 3, false}}, true};
const KeyLayout kCuop = {"KeysCUOP", 2,
                         {{offsetof(CecuopRec, first_currency), 3, false},
                          {offsetof(CecuopRec, second_currency), 3, false}},
                         false};
const KeyLayout kCupai = {"KeysCUPAI", 2,
                          {{offsetof(CecupaiRec, first_currency), 3, false},
                           {offsetof(CecupaiRec, second_currency), 3, false}},
                          false};

// The audit of converted values in memory: fields 1 to 6 (key 1) with their
// NULs, then the 100 characters of field 7, whose NUL field 8 takes. Stored,
// key 1 leads the row and key 2 (field 4 and field 7) follows it.
struct CurrAuditFields {
    char part_1[2];
    char part_2[2];
    char part_3[17];
    char part_4[21];
    char part_5[21];
    char part_6[7];
    char part_7[100];
    char part_8[21];
};
static_assert(offsetof(CurrAuditFields, part_7) == 70 && sizeof(CurrAuditFields) == 191);
static_assert(sizeof(CurrAuditFields::part_7) == sizeof(CecuraudRec::part_7) &&
              sizeof(CurrAuditFields::part_8) == sizeof(CecuraudRec::part_8));

const KeyLayout kCurrA1 = {"KeysCURRA", 6,
                           {{offsetof(CurrAuditFields, part_1), 1, false},
                            {offsetof(CurrAuditFields, part_2), 1, false},
                            {offsetof(CurrAuditFields, part_3), 16, false},
                            {offsetof(CurrAuditFields, part_4), 20, false},
                            {offsetof(CurrAuditFields, part_5), 20, false},
                            {offsetof(CurrAuditFields, part_6), 6, false}},
                           true};
// The letter items: four key fields of 2, 10, 12 and 4 bytes, of which the key
// text takes 1, 8, 10 and 3 characters.
const KeyLayout kCmilt = {"KeysCMILT", 4, {{0, 1, false}, {2, 8, false}, {12, 10, false}, {24, 3, false}}, true};

// The tax-authority payments: key fields of 3, 5 and 3 bytes, 2, 4 and 2
// characters of the key text.
const KeyLayout kIp = {"KeysIP", 3, {{0, 2, false}, {3, 4, false}, {8, 2, false}}, true};

constexpr int kDocLead = 20, kDocGroup = 370, kDocSequence = 380, kDocPart = 10;

// Two base tables whose rows share one extension file: a tag letter before the
// base key keeps a row of one from overwriting the row of the other that has
// the same key.
constexpr int kNlrdefKey = 11, kStkaudKey = 11;
const char *tagged_key(char tag, const char *base, int key_length)
{
    static char key[64];
    key[0] = tag;
    fieldtext::copy(key + 1, sizeof key - 1, base, (size_t)key_length);
    return key;
}

// Key builders with no mode check: any mode but 'I' builds, and an index other
// than 0 or 1 ends the run after the key is written.
char *any_mode_keys(const KeyLayout &k, char *row, char *rec, char mode, int index)
{
    if (mode == 'I') {
        split(k, row, rec);
        return nullptr;
    }
    build(k, row, rec);
    if (index != 0 && index != 1) abort_text(std::string("Invalid index for ") + k.name);
    return row;
}

// The MA employee's five weekly arrays hold 34 entries in the x struct; the
// second extension file has room for 30, the third row takes entries 31 to 34.
struct WeekArray {
    int xoffset;    // entry 1 in the x struct
    int roffset;    // entry 31 in the third file's row
    int entry;      // bytes of one entry
    bool text;
};
constexpr int kWeekInRow = 30, kWeekOverflow = 4;
const WeekArray kWeekArrays[] = {
    {27, 16, 12, true}, {435, 64, 2, true}, {503, 72, 2, true}, {571, 80, 8, false}, {843, 112, 8, false},
};

// The sales-analysis key: three text parts, a six-digit number and a text of
// at most six characters; 42 characters at most, so it stays in the row's 43
// key bytes. A number or a last part that would not fit is refused.
struct SadRecordKey {
    char part1[10];
    char part2[4];
    char part3[22];
    std::int32_t number;
    char part5[7];
};
static_assert(offsetof(SadRecordKey, number) == 36 && offsetof(SadRecordKey, part5) == 40);
constexpr size_t kSadKeyBytes = offsetof(SadRecordKey, part5) + sizeof(SadRecordKey::part5);
constexpr int kSadNumberDigits = 6, kSadLastPart = 6;

void build_sad_key(char *row, const char *rec)
{
    SadRecordKey k;
    std::memcpy(&k, rec, kSadKeyBytes);
    if (k.number < 0 || k.number > 999999)
        abort_text("KeysSAD: key field 4 (" + std::to_string(k.number) + ") does not fit its " +
                   std::to_string(kSadNumberDigits) + " digits");
    const size_t last = strnlen(k.part5, sizeof k.part5);
    if (last > (size_t)kSadLastPart)
        abort_text("KeysSAD: key field 5 holds more than " + std::to_string(kSadLastPart) + " characters");
    int at = put_part(row, 0, k.part1, sizeof k.part1, 8);
    at = put_part(row, at, k.part2, sizeof k.part2, 2);
    at = put_part(row, at, k.part3, sizeof k.part3, 20);
    at += std::snprintf(row + at, kSadNumberDigits + 1, "%0*d", kSadNumberDigits, (int)k.number);
    std::memcpy(row + at, k.part5, last);
    row[at + last] = '\0';
}

void split_sad_key(const char *row, char *rec)
{
    SadRecordKey k = {};
    int position = 0;
    SplitKeyPart(k.part1, row, &position, 8);
    SplitKeyPart(k.part2, row, &position, 2);
    SplitKeyPart(k.part3, row, &position, 20);
    char digits[kSadNumberDigits + 1];
    SplitKeyPart(digits, row, &position, kSadNumberDigits);
    k.number = (std::int32_t)std::atol(digits);
    SplitKeyPart(k.part5, row, &position, kSadLastPart);
    std::memcpy(rec, &k, kSadKeyBytes);
}

} // namespace

extern "C" {

// The NL transaction's extension rows: the record's first 20 characters, its
// transaction group and its sequence, 40 characters.
const char *BuildDocKey(const char *base)
{
    static char key[41];
    int at = put_part(key, 0, base, kDocLead, kDocLead);
    at = put_part(key, at, base + kDocGroup, kDocPart, kDocPart);
    put_part(key, at, base + kDocSequence, kDocPart, kDocPart);
    return key;
}

const char *BuildNlrdefhKey(const char *base) { return tagged_key('H', base, kNlrdefKey); }
const char *BuildNlrdefh1Key(const char *base) { return tagged_key('1', base, kNlrdefKey); }
const char *BuildStkaudKey(const char *base) { return tagged_key('A', base, kStkaudKey); }
const char *BuildStkaudhKey(const char *base) { return tagged_key('H', base, kStkaudKey); }
const char *BuildScaudKey(const char *base) { return tagged_key('S', base, kStkaudKey); }
const char *BuildScaudhKey(const char *base) { return tagged_key('T', base, kStkaudKey); }

char *KeysCMILT(char *row, char *rec, char mode, int index) { return any_mode_keys(kCmilt, row, rec, mode, index); }
char *KeysIP(char *row, char *rec, char mode, int index) { return any_mode_keys(kIp, row, rec, mode, index); }

void XferMAPEMPX3(char *row, char *rec, char direction)
{
    for (const WeekArray &a : kWeekArrays) {
        for (int e = 0; e < kWeekOverflow; ++e) {
            char *in_rec = rec + a.xoffset + (kWeekInRow + e) * a.entry;
            char *in_row = row + a.roffset + e * a.entry;
            char *to = direction == 'I' ? in_rec : in_row;
            const char *from = direction == 'I' ? in_row : in_rec;
            if (a.text) fieldtext::copy(to, (size_t)a.entry, from, (size_t)a.entry - 1);
            else std::memcpy(to, from, (size_t)a.entry);
        }
    }
}

char *KeysSAD(char *row, char *rec, char mode, int index)
{
    if (mode == 'I') {
        split_sad_key(row, rec);
        return nullptr;
    }
    build_sad_key(row, rec);
    if (index != 0 && index != 1) abort_text("Invalid index for KeysSAD");
    return row;
}

char *KeysCURRTB(char *row, char *rec, char mode, int index) { return KeysCURR(kCurrTb, row, rec, mode, index); }
char *KeysCURRC(char *row, char *rec, char mode, int index) { return KeysCURR(kCurrC, row, rec, mode, index); }
char *KeysCURRJ(char *row, char *rec, char mode, int index) { return KeysCURR(kCurrJ, row, rec, mode, index); }
char *KeysCURRF(char *row, char *rec, char mode, int index) { return KeysCURR(kCurrF, row, rec, mode, index); }
char *KeysCURRD(char *row, char *rec, char mode, int index) { return KeysCURR(kCurrD, row, rec, mode, index); }
char *KeysCURRBH(char *row, char *rec, char mode, int index) { return KeysCURR(kCurrBH, row, rec, mode, index); }
char *KeysCURRBD(char *row, char *rec, char mode, int index) { return KeysCURR(kCurrBD, row, rec, mode, index); }
char *KeysCUOP(char *row, char *rec, char mode, int) { return pair_keys(kCuop, row, rec, mode); }
char *KeysCUPAI(char *row, char *rec, char mode, int) { return pair_keys(kCupai, row, rec, mode); }

char *KeysCURRA(char *row, char *rec, char mode, int index)
{
    auto *stored = reinterpret_cast<CecuraudRec *>(row);
    auto *fields = reinterpret_cast<CurrAuditFields *>(rec);
    if (mode == 'I') {
        split(kCurrA1, row, rec);
        std::memcpy(fields->part_7, stored->part_7, sizeof fields->part_7);
        return nullptr;
    }
    if (mode != 'O') abort_text("Invalid mode for KeysCURRA");
    build(kCurrA1, row, rec);
    // Key 2's text, and its NUL in field 8's first byte.
    char key2[CECURAUD_M_KEY2_LEN + 1];
    CecuraudRecKey2(key2, fields->part_4, fields->part_7);
    std::memcpy(stored->key2_part_4, key2, sizeof stored->key2_part_4);
    std::memcpy(stored->part_7, key2 + sizeof stored->key2_part_4, sizeof stored->part_7);
    stored->part_8[0] = '\0';
    if (index == 0 || index == 1) return row;
    if (index == 2) return stored->key2_part_4;
    abort_text("Invalid index for KeysCURRA");
}

void XferCURRA(char *row, char *rec, char direction)
{
    auto *stored = reinterpret_cast<CecuraudRec *>(row);
    auto *fields = reinterpret_cast<CurrAuditFields *>(rec);
    if (direction == 'I') std::snprintf(fields->part_8, sizeof fields->part_8, "%s", stored->part_8);
    else std::snprintf(stored->part_8, sizeof stored->part_8, "%s", fields->part_8);
}

const char *BuildPlxrefKey(const char *base)
{
    static char key[34];
    std::snprintf(key, sizeof key, "%-*.*s%-5.5s%-*.*s", 18, 18, base, "", 10, 10, base + 20);
    return key;
}

}

// Calendar patterns: the header and detail tables through one selector, and
// the browse over the headers by kind and code.
#include <cstdlib>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "keyformats.h"
#include "korel.h"
#include "scopes.h"
#include "tables.h"
#include "typedrow.h"
#include "worksrecs.h"
#include "wsroutes.h"

namespace {

using fieldtext::trimmed;

// Reads and writes calendar-pattern rows and lets a user pick a header from a list. A caller names
// a kind; the helpers turn it into a table, then a handle, then the record length, and pass those
// to the table layer, reporting success as 1 and failure as 0. The browse builds keys with the
// same layout the column functions take apart again, and shares one row buffer with them.
const char *const kNone = nullptr;
constexpr int kSlot = 2;

// The table of a pattern kind, or -1 after the member's own pop-up.
int table_of(int kind, const char *member)
{
    if (kind == WS_PATTERN_HEADER) return TABLE_WSPATTH;
    if (kind == WS_PATTERN_DETAIL) return TABLE_WSPATTD;
    pop_a("%s Error", member);
    return -1;
}

// Gives -1 for an unknown kind, after table_of has shown its pop-up; a table that cannot be opened
// also comes back negative, so callers test only for a value below zero.
int handle_of(int kind, const char *member)
{
    const int table = table_of(kind, member);
    return table < 0 ? -1 : FileHandle(table, kSlot);
}

int length_of(int handle)
{
    const char *name = nullptr;
    return handle < 0 ? 0 : typedrow::handle_length(handle, &name);
}

// The negative-handle test comes first, so neither the length lookup nor ARead runs without an
// open table. ARead's result of zero or above becomes 1.
int read(int kind, const char *member, int mode, char *key, int lock, void *record)
{
    const int h = handle_of(kind, member);
    if (h < 0) return 0;
    return ARead(h, mode, key, 1, lock, record, length_of(h)) >= 0 ? 1 : 0;
}

int write(int kind, const char *member, const void *record, int lock)
{
    const int h = handle_of(kind, member);
    return h >= 0 && AWrite(h, record, length_of(h), lock) >= 0 ? 1 : 0;
}

// The header key: "H", the kind character, the code (10), the start day
// (6 digits) and a sequence (3 digits).
std::string header_key(char kind_char, const std::string &code, const char *day, const char *sequence)
{
    // Zeroing the parts keeps part2 terminated, since only its first character is set below.
    WsPatternKeyParts parts{};
    fieldtext::copy(parts.part1, "H");
    parts.part2[0] = kind_char;
    fieldtext::copy(parts.part3, code.c_str());
    fieldtext::copy(parts.part4, day);
    fieldtext::copy(parts.part5, sequence);
    char key[WSPATTERNKEY_SIZE];
    WsPatternKeyBuild(key, &parts);
    return key;
}

WsPatternKeyParts header_key_parts(const WspatthRec &r)
{
    // The stored key may have lost its trailing blanks, so it is padded back to full length before
    // being split by position. strnlen stops at the field's end if no terminator is found there.
    char key[WSPATTERNKEY_SIZE];
    fieldtext::pad(key, std::string(r.pattern_key, strnlen(r.pattern_key, sizeof r.pattern_key)).c_str(),
                   WSPATTERNKEY_LEN);
    WsPatternKeyParts parts{};
    WsPatternKeySplit(key, &parts);
    return parts;
}

// Shared by every browse: browse() fills it, the description column points into it, and the chosen
// row is copied out of it. Two browses must therefore not overlap.
WspatthRec g_row;

void code_column(char *target, const char *bytes)
{
    const WsPatternKeyParts parts = header_key_parts(typedrow::record_of<WspatthRec>(bytes));
    // The kind character, a blank and the code.
    fieldtext::copy(target, 14, (std::string(parts.part2) + " " + parts.part3).c_str());
}

// The day's six digits go through atoi, so "050301" reaches datform as 50301.
void start_column(char *target, const char *bytes)
{
    const WsPatternKeyParts parts = header_key_parts(typedrow::record_of<WspatthRec>(bytes));
    char shown[16] = "";
    datform(shown, std::atoi(parts.part4));
    fieldtext::copy(target, 16, shown);
}

void cycle_column(char *target, const char *bytes)
{
    const WspatthRec r = typedrow::record_of<WspatthRec>(bytes);
    fieldtext::copy(target, 16, fieldtext::printed("%8d", r.cycle).c_str());
}

}  // namespace

extern "C" {

// Returns the open handle, not the table number, and shows its own pop-up for an unknown kind.
int WsPatternTable(int kind)
{
    const int table = kind == WS_PATTERN_HEADER ? TABLE_WSPATTH : kind == WS_PATTERN_DETAIL ? TABLE_WSPATTD : -1;
    if (table < 0) {
        pop_a("FileType Error");
        return -1;
    }
    return FileHandle(table, kSlot);
}

int ReadPA(int kind, char *key, int lock, void *record) { return read(kind, "ReadPA", DBI_READ_D, key, lock, record); }
int ReadNEXTPA(int kind, char *key, int lock, void *record)
{
    return read(kind, "ReadNEXTPA", DBI_READ_N, key, lock, record);
}
int ReadPREVPA(int kind, char *key, int lock, void *record)
{
    read(kind, "ReadPREVPA", DBI_READ_P, key, lock, record);
    return 0;
}
int WritePA(int kind, const void *record) { return write(kind, "WritePA", record, 1); }
int WritePANoLock(int kind, const void *record) { return write(kind, "WritePA", record, 0); }
int ReWritePA(int kind, const void *record)
{
    const int h = handle_of(kind, "ReWritePA");
    return h >= 0 && ARewrite(h, record, length_of(h), 1) >= 0 ? 1 : 0;
}
// Passes no record buffer and asks for no lock, so the caller learns only whether the read
// succeeded.
int WsPatternFind(int kind, char *key) { return read(kind, "WsPatternFind", DBI_READ_D, key, 0, nullptr); }
int WsPatternFindNext(int kind, char *key) { return read(kind, "WsPatternFindNext", DBI_READ_N, key, 0, nullptr); }
int WsPatternErase(int kind)
{
    const int h = handle_of(kind, "WsPatternErase");
    if (h >= 0) AErase(h);
    return 0;
}
int WsPatternUnlock(int kind)
{
    const int h = handle_of(kind, "WsPatternUnlock");
    if (h >= 0) dbi_unlock(h, 0);
    return 0;
}

// The code only sets where the list opens; the range still covers every code of the kind, so
// earlier ones stay within reach. A null code counts as blank.
int WsPatternBrowse(char kind_char, const char *code, void *record)
{
    AppContextScope scope("st", "works_scheduling");
    const int h = FileHandle(TABLE_WSPATTH, kSlot);
    if (h < 0 || !record) return 0;
    const std::string typed = trimmed(code ? code : "");
    WspatthRec start = typedrow::record_of<WspatthRec>(record);
    std::string low, high;
    const std::string top = HighChar(1), top10 = HighChar(10);
    if (kind_char == ' ' || kind_char == '\0') {
        // Every kind: a record that holds a header key already starts there.
        if (start.pattern_key[0] != 'H') {
            // With no header key to resume from, the start is built from a blank kind and the
            // typed code.
            std::memset(&start, 0, sizeof start);
            fieldtext::copy(start.pattern_key, header_key(' ', typed, "000000", "000").c_str());
        }
        low = header_key(' ', "", "000000", "000");
        // High characters fill the kind and the ten-character code, so the range spans all "H"
        // keys whatever their kind.
        high = "H" + top + top10 + "999999" + "000";
    } else {
        // For a single kind the key passed in record is dropped, and the list opens at the typed
        // code.
        std::memset(&start, 0, sizeof start);
        fieldtext::copy(start.pattern_key, header_key(kind_char, typed, "000000", "000").c_str());
        low = header_key(kind_char, "", "000000", "000");
        high = std::string("H") + kind_char + top10 + "999999" + "000";
    }
    std::memset(&g_row, 0, sizeof g_row);
    // The titles are kept in named strings so the pointers handed to BrFormat stay valid until
    // browse() returns.
    const std::string c1 = fmsg("pattern_code", kNone), c2 = fmsg("start_date", kNone), c3 = fmsg("cycle", kNone),
                      c4 = fmsg("description", kNone);
    // The first three columns have no field of their own; brfmtfld gives each a function that
    // builds its text from the row's bytes.
    BrFormat(1, c1.c_str(), 'S', 13, 0, nullptr, kNone);
    brfmtfld(1, code_column);
    BrFormat(2, c2.c_str(), 'S', 8, 0, nullptr, kNone);
    brfmtfld(2, start_column);
    BrFormat(3, c3.c_str(), 'S', 9, 0, nullptr, kNone);
    brfmtfld(3, cycle_column);
    BrFormat(4, c4.c_str(), 'S', 41, 0, g_row.description, kNone);
    brrange(low.c_str(), high.c_str());
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, start.pattern_key);
    const int got = browse(4, h, key, WSPATTH_M_KEY1_LEN, 1, reinterpret_cast<char *>(&g_row), sizeof g_row);
    // Any result other than 9 leaves the caller's record untouched.
    if (got != 9) return 0;
    std::memcpy(record, &g_row, sizeof g_row);
    return 1;
}

int WsPatternSelect(char kind_char, const char *code, void *record)
{
    return WsPatternBrowse(kind_char, code, record) == 1 ? 1 : 0;
}

}  // extern "C"

// Tables by dictionary name: open, rows, columns and keys by name, reads and
// writes by mode letter, creation from a description.
#include "ddtables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "generic.h"
#include "korel.h"

namespace {

// Resolves tables, columns and keys by their dictionary names and hands the reads and writes on to
// storage calls that work on handles. A TableDescription supplies the offsets, widths and record
// length used throughout, so a row and the description passed with it must belong to the same
// table. EDBOpen prefers the catalogue's handle and opens the file itself otherwise; EDBClose
// repeats that test to decide whether the handle is really closed. The calls that read, write,
// position or create take their result from the shared error code, not from the storage call's
// return value.
constexpr int kMaxKeyPairs = 16;   // as many as the storage reads

// Shared by every open and close: while it is off, catalogue_number gives -1, so EDBOpen goes by
// the description and EDBClose closes whatever handle it gets.
bool g_catalogue = true;

using fieldtext::blank;
using fieldtext::trimmed;

int catalogue_number(const char *table)
{
    return g_catalogue ? TableFile(trimmed(table).c_str(), 0) : -1;
}

const KeyDescription *key_of(const TableDescription *desc, int keyno)
{
    // Key numbers start at 1, so key 1 is keys[0]; 0, a negative number or one above nkeys gives
    // null, which the callers test.
    if (!desc || keyno < 1 || keyno > desc->nkeys) return nullptr;
    return &desc->keys[keyno - 1];
}

// Where a key's first part lies in the row: at the column of that name.
int key_offset(const TableDescription *desc, const KeyDescription &key)
{
    if (key.nparts < 1) return 0;
    const ColumnDescription *c = FindDescColumn(desc, key.parts[0].name);
    // The column's own offset wins; the offset stored in the key part serves only when the
    // description has no column of that name.
    return c ? c->offset : key.parts[0].offset;
}

// The table's file in its directory of the company, for a call without a path.
std::string default_path(const TableDescription *desc)
{
    if (desc->location[0]) return buildpath(desc->location, desc->descriptor);
    return desc->descriptor;
}

// Zero and positive codes count as success. The code is shared state, so this has to run straight
// after the storage call it judges.
int ok_status() { return *Geterrcode() >= 0 ? 1 : 0; }

} // namespace

extern "C" {

void EDBSetCatalogue(int flag) { g_catalogue = flag != 0; }

char *EDBRowAlloc(const TableDescription *desc)
{
    std::string tag = std::string("EDBRowAlloc - ") + desc->name;
    // At least one byte is requested even for a record length of 0. The caller owns the row;
    // EDBCloseWithRow releases it with free.
    return static_cast<char *>(SafeAlloc(1, std::max(desc->reclen, 1), tag.c_str()));
}

char *EDBColAlloc(const TableDescription *desc, const char *column)
{
    const ColumnDescription *c = FindDescColumn(desc, column);
    if (!c || c->type != 1) return nullptr;
    std::string tag = std::string("EDBColAlloc - ") + trimmed(column);
    // The extra byte holds the terminator: a text column of width 20 gets 21 bytes.
    return static_cast<char *>(SafeAlloc(1, c->width + 1, tag.c_str()));
}

ColumnDescription *FindDescColumn(const TableDescription *desc, const char *column)
{
    // The loop condition also covers a null description or column name, which ends in null just
    // like a name that isn't found.
    for (int i = 0; desc && column && i < desc->ncols; ++i)
        if (_scomp(desc->cols[i].name, column) == 0) return &desc->cols[i];
    return nullptr;
}

int EDBColOffset(const TableDescription *desc, const char *column)
{
    const ColumnDescription *c = FindDescColumn(desc, column);
    // Not found is -1 because 0 is a valid offset, that of a column at the start of the row.
    return c ? c->offset : -1;
}

int EDBTextColWidth(const TableDescription *desc, const char *column)
{
    const ColumnDescription *c = FindDescColumn(desc, column);
    return c && c->type == 1 ? c->width : 0;
}

char *EDBColStart(char *row, const char *column, const TableDescription *desc)
{
    const ColumnDescription *c = FindDescColumn(desc, column);
    if (!c) {
        pop_a("EDBColStart passed invalid column %s.%s", trimmed(desc ? desc->name : "").c_str(),
              column ? column : "");
        return nullptr;
    }
    return row + c->offset;
}

char *EDBKeyStart(char *row, int keyno, const TableDescription *desc)
{
    const KeyDescription *key = key_of(desc, keyno);
    return key ? row + key_offset(desc, *key) : nullptr;
}

char *EDBKeyText(const char *row, int keyno, const TableDescription *desc)
{
    // One buffer serves all calls, so the next call overwrites the text; a caller that needs two
    // keys at once must copy the first.
    static char text[DBI_KEY_SIZE + 1];
    text[0] = '\0';
    const KeyDescription *key = key_of(desc, keyno);
    if (!key) return text;
    KeyTextOfRow(key, row, text, sizeof text);
    return text;
}

int EDBKeyIsPrimary(const TableDescription *desc, int keyno)
{
    const KeyDescription *key = key_of(desc, keyno);
    return key && key->primary ? -1 : 0;
}

int EDBKeyNotPrimary(const TableDescription *desc, int keyno)
{
    const KeyDescription *key = key_of(desc, keyno);
    // Not the plain opposite of EDBKeyIsPrimary: for a key number out of range both return 0.
    return key && !key->primary ? -1 : 0;
}

int EDBOpen(const char *table, int mode, int slot, const char *path)
{
    if (blank(path)) {
        int file = catalogue_number(table);
        // On this route the mode is not used; slot matters only here.
        if (file >= 0) return FileHandle(file, slot);
    }
    TableDescription *desc = db_describe(trimmed(table).c_str(), 0);
    if (!desc) {
        Seterrcode(MISSING);
        return -1;
    }
    std::string where = blank(path) ? default_path(desc) : std::string(path);
    int handle = dbi_genopen(where.c_str(), desc->name, mode, desc->kind ? 1 : 0, 0);
    // A negative handle doubles as the error code, so the caller gets a plain -1 and finds the
    // reason in the shared code.
    Seterrcode(handle < 0 ? handle : NOERROR);
    db_undescribe(desc);
    return handle < 0 ? -1 : handle;
}

void EDBClose(const char *table, int handle, int force, const char *path)
{
    // A failed open's -1 would make dbi_close close every handle of the run.
    if (handle < 0) return;
    // A handle that came from the catalogue stays open here unless force is set; a path, a table
    // outside the catalogue or a switched-off catalogue leads to a real close.
    if (!g_catalogue || !blank(path) || force || catalogue_number(table) < 0) dbi_close(handle, 0);
}

int EDBOpenWithRow(const char *table, char **row, TableDescription **desc, int mode, int slot, const char *path)
{
    *row = nullptr;
    *desc = db_describe(trimmed(table).c_str(), 0);
    if (!*desc) return -1;
    int handle = EDBOpen(table, mode, slot, path);
    if (handle < 0) {
        // After a failed open both outputs are null, so the caller has nothing to release.
        db_undescribe(*desc);
        *desc = nullptr;
        return -1;
    }
    *row = EDBRowAlloc(*desc);
    return handle;
}

void EDBCloseWithRow(int handle, TableDescription *desc, char *row, const char *path)
{
    // The close comes before db_undescribe because the table name is read from the description.
    if (handle >= 0) EDBClose(desc ? desc->name : "", handle, 1, path);
    if (desc) db_undescribe(desc);
    free(row);
}

int EDBRead(int handle, char mode, int index, char *key, int lock, char *row, const TableDescription *desc)
{
    int number = ModeNumber(mode);
    if (number) ARead(handle, number, key, index, lock, row, desc->reclen);
    return ok_status();
}

int EDBReadForUpdate(int handle, char *key, char *row, const TableDescription *desc)
{
    // The operator's acknowledgement of each pop-up paces the retries.
    const std::string table = trimmed(desc->name);
    // The wait structure holds bare pointers into these two strings, so they must live until
    // FileWaitForRow returns.
    const std::string shown = key ? key : "";
    const LockWait wait = {-1, shown.c_str(), LOCK_RETRY_ON_KEY, "rec_locked_table_key", table.c_str(),
                           shown.c_str()};
    FileWaitForRow(wait, [&] { return ARead(handle, 1, key, 1, 1, row, desc->reclen); });
    return ok_status();
}

int EDBWrite(int handle, const char *row, const TableDescription *desc, int lock)
{
    // Only a lock of exactly 1 is passed on; any other value becomes 0.
    AWrite(handle, row, desc->reclen, lock == 1 ? 1 : 0);
    return ok_status();
}

int EDBRewrite(int handle, const char *row, const TableDescription *desc)
{
    ARewrite(handle, row, desc->reclen, 0);
    return ok_status();
}

int EDBPosition(int handle, char mode, int index, char *key)
{
    // Any letter other than N or P falls back to 1. No row buffer goes with the call, so only the
    // position and the status matter.
    int number = mode == 'N' ? 2 : mode == 'P' ? 3 : 1;
    dbi_read(handle, number, key, index, 0, nullptr, 0);
    return ok_status();
}

int EDBCreate(const TableDescription *desc, const char *location)
{
    // Every key is passed: a key left out would be missing from the table.
    int pairs[2 * (kMaxKeyPairs + 1)] = {};
    // With at most 16 keys in an array of 17 pairs, the last pair stays 0, 0.
    int n = std::min(desc->nkeys, kMaxKeyPairs);
    for (int k = 0; k < n; ++k) {
        // Offsets sit at even places and lengths at odd ones: keys at offset 0 for 6 bytes and
        // offset 6 for 4 give 0, 6, 6, 4, then zeros.
        pairs[2 * k] = key_offset(desc, desc->keys[k]);
        pairs[2 * k + 1] = desc->keys[k].keylen;
    }
    const int *p = pairs;
    // All 34 values are written out one by one, so a change to kMaxKeyPairs must change this list
    // too.
    dbi_gencreate(location, desc->name, desc->kind, desc->reclen, 0, 0, p[0], p[1], p[2], p[3], p[4], p[5], p[6],
                  p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], p[15], p[16], p[17], p[18], p[19], p[20],
                  p[21], p[22], p[23], p[24], p[25], p[26], p[27], p[28], p[29], p[30], p[31], p[32], p[33]);
    return ok_status();
}

} // extern "C"

// The engine of the per-table access families: each operation forwards to the
// table layer by table number, with the slot, mode and flag its caller gave.
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "family.h"
#include "filea.h"
#include "fieldtext.h"
#include "filex.h"
#include "narrative.h"
#include "predicates.h"
#include "rowconvert.h"

namespace {

// Handles of the extension operations: the slot's own.
constexpr int kSlotHandle = -1;

// A zero flag makes no call here, so it does not clear a selection that an earlier call put in
// force.
void select_every_extension(int table, int every_extension)
{
    if (every_extension) SelectExtensions(table, -1);
}

} // namespace

extern "C" {

// Mode 3 alone yields the slot's handle; any other mode answers -1 before the table layer is
// asked.
int FamilyHandle(int table, int mode, int slot)
{
    if (mode != 3) return -1;
    return FileHandle(table, slot);
}

int FamilyDelete(int table, int slot) { return FileErase(table, slot); }

int FamilyFindKey(int table, char *key, int slot, char mode, int index)
{
    return FileFindKey(table, slot, mode, index, key);
}

int FamilyRead(int table, int every_extension, void *record, int lock, int slot, char mode, int index,
               char *key)
{
    // The selection is made before the read, since FileRead is given no extension argument of its
    // own.
    select_every_extension(table, every_extension);
    return FileRead(table, slot, mode, index, key, lock, record, 0);
}

int FamilyRewrite(int table, int every_extension, const void *record, int slot)
{
    select_every_extension(table, every_extension);
    return FileRewrite(table, slot, record);
}

int FamilyUnlock(int table, int slot)
{
    // The raw result is kept because the status word needs it, while the caller gets only 1 or 0:
    // a result of -2 is stored as -2 and answered as 0.
    const int result = dbi_unlock(FileHandle(table, slot), 0);
    *Geterrcode() = result;
    return result >= 0 ? 1 : 0;
}

int FamilyWrite(int table, int every_extension, const void *record, int slot, int flag)
{
    select_every_extension(table, every_extension);
    return FileWrite(table, slot, record, flag);
}

int FamilyRowRead(int table, const RowLayout *layout, void *record, int lock, int slot, char mode, int index,
                  char *key)
{
    // Without Ansisql() the caller's record goes straight to the table layer, and the 0 leaves the
    // extension selection alone.
    if (!Ansisql()) return FamilyRead(table, 0, record, lock, slot, mode, index, key);
    // The table layer reads a whole record: the row is its leading bytes.
    std::vector<char> row((size_t)layout->record_size, '\0');
    // The read fills the local row, not the caller's record, so a read that finds nothing leaves
    // that record as it was.
    const int found = FileRead(table, slot, mode, index, key, lock, row.data(), 0);
    // Entries beyond those the row keeps stay as the caller had them.
    if (found) RowCopyKept(layout, 0, row.data(), record);
    return found;
}

int FamilyRowRewrite(int table, const RowLayout *layout, const void *record, int slot)
{
    if (!Ansisql()) return FamilyRewrite(table, 0, record, slot);
    // The row starts zero-filled, so a byte the conversion does not set is stored as zero and not
    // as stray memory.
    std::vector<char> row((size_t)layout->record_size, '\0');
    // Here the record is the source and the row the target, the reverse of the read. The cast is
    // needed because the parameter is not const.
    RowConvert(layout, 1, row.data(), const_cast<void *>(record));
    return FileRewrite(table, slot, row.data());
}

int FamilyRowWrite(int table, const RowLayout *layout, const void *record, int slot, int flag)
{
    if (!Ansisql()) return FamilyWrite(table, 0, record, slot, flag);
    std::vector<char> row((size_t)layout->record_size, '\0');
    RowConvert(layout, 1, row.data(), const_cast<void *>(record));
    return FileWrite(table, slot, row.data(), flag);
}

// The predicate is asked on every call. When it answers no, ext and row_key are ignored and the
// plain erase is used.
int FamilySwitchedDelete(int table, int ext, int slot, const char *row_key)
{
    if (!IsDa0789Installed()) return FileErase(table, slot);
    return FamilyExtensionDelete(table, ext, slot, row_key);
}

// On the plain path xstruct is never touched, so a caller must not count on it being filled.
int FamilySwitchedRead(int table, int ext, void *record, int lock, int slot, char mode, int index, char *key,
                       void *xstruct)
{
    if (!IsDa0789Installed()) return FileRead(table, slot, mode, index, key, lock, record, 0);
    return FamilyExtensionRead(table, ext, record, xstruct, lock, slot, mode, index, key);
}

int FamilySwitchedRewrite(int table, int ext, const void *record, int slot, const void *xstruct)
{
    if (!IsDa0789Installed()) return FileRewrite(table, slot, record);
    return FamilyExtensionRewrite(table, ext, record, xstruct, slot);
}

int FamilySwitchedWrite(int table, int ext, const void *record, int slot, int flag, const void *xstruct)
{
    if (!IsDa0789Installed()) return FileWrite(table, slot, record, flag);
    return FamilyExtensionWrite(table, ext, record, xstruct, slot, flag);
}

int FamilyExtensionDelete(int table, int ext, int slot, const char *row_key)
{
    SelectExtensions(table, ext);
    return FileEraseX(table, slot, kSlotHandle, row_key, -1);
}

// Here xstruct follows record, while FamilySwitchedRead takes it last. Both are void pointers, so
// the compiler will not notice if they are swapped.
int FamilyExtensionRead(int table, int ext, void *record, void *xstruct, int lock, int slot, char mode,
                        int index, char *key)
{
    SelectExtensions(table, ext);
    return FileReadX(table, slot, kSlotHandle, mode, index, key, lock, record, xstruct, 0, 0, 0);
}

int FamilyExtensionRewrite(int table, int ext, const void *record, const void *xstruct, int slot)
{
    SelectExtensions(table, ext);
    // The last two zeros stand where porecp.cpp passes its record and extension sizes along with a
    // handle of its own.
    return FileRewriteX(table, slot, kSlotHandle, record, xstruct, nullptr, 0, 0);
}

int FamilyExtensionWrite(int table, int ext, const void *record, const void *xstruct, int slot, int flag)
{
    SelectExtensions(table, ext);
    return FileWriteX(table, slot, kSlotHandle, record, xstruct, flag, 0, 0);
}

// No table is read: the key argument is the narrative code itself, and the unnamed lock, slot,
// mode and index exist only to match the other read operations.
int FamilyNarrativeRead(const char *type, void *record, int, int, char, int, const char *code)
{
    const int accepted = CheckNarrativeCode(type, code, 0, 0);
    // A refused code leaves the record untouched and sets a negative status, as a failed read
    // would.
    if (!accepted) {
        *Geterrcode() = -2;
        return 0;
    }
    // Only the description is written; the record's other fields keep what the caller had in them.
    fieldtext::copy(static_cast<NarrativeCodeRecord *>(record)->description, NarrativeCodeDescription(type, code));
    return accepted;
}

}

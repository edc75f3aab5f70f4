// The spool work files of the letter runs: three families, one a directory,
// doing the same work through one implementation over the family's state.
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "spoolfiles.h"
#include "typedrow.h"

namespace {

// A family's directory, the file its handle opens and the handle.
struct SpoolFiles {
    // The key that buildpath turns into the directory, not a path itself.
    const char *dir_key;
    // The name last given to a create or a named open. A later plain open uses it, and a drop
    // compares against it.
    std::string name;
    // -1 stands for no open file; the open operation relies on this to know whether there is work
    // to do.
    int handle = -1;
};

SpoolFiles g_op{"OPFILESDD", "", -1}, g_rb{"RBFILESDD", "", -1}, g_sb{"SBFILESDD", "", -1};

const char *const kSpoolDescriptor = "letter_spool_work";

std::string spool_path(const SpoolFiles &f, const char *name)
{
    return buildpath(f.dir_key, name ? name : "");
}

// The record's fields may fill their whole width without a terminator, so strnlen bounds each one
// before it becomes a string.
std::string key_of(const LetterSpoolRec &row)
{
    char key[FILE_KEY_LEN + 1];
    LetterSpoolRecKey1(key, std::string(row.job_code, strnlen(row.job_code, sizeof row.job_code)).c_str(),
                       std::string(row.letter_no, strnlen(row.letter_no, sizeof row.letter_no)).c_str());
    return key;
}

int open_file(const SpoolFiles &f, int mode)
{
    return dbi_genopen(spool_path(f, f.name.c_str()).c_str(), kSpoolDescriptor, mode, 0, 1);
}

// The handle is returned whatever the operation, so an unknown operation serves as a query. An
// open while a file is already open keeps that file and its mode; value is the mode for an open
// and the handle itself for a set.
int spool_handle(SpoolFiles &f, int operation, int value)
{
    switch (operation) {
    case LETTER_HANDLE_OPEN:
        if (f.handle < 0) f.handle = open_file(f, value);
        // The error value of a failed open is reduced to -1, so the state holds one mark for
        // closed.
        if (f.handle < 0) f.handle = -1;
        break;
    case LETTER_HANDLE_CLOSE:
        if (f.handle >= 0) dbi_close(f.handle, 0);
        f.handle = -1;
        break;
    // The handle held before is replaced, not closed; closing it stays with the caller.
    case LETTER_HANDLE_SET: f.handle = value; break;
    default: break;
    }
    return f.handle;
}

// The family's handle is closed first: one left open would stay on the
// table that the create replaces.
int spool_create(SpoolFiles &f, const char *name)
{
    spool_handle(f, LETTER_HANDLE_CLOSE, 0);
    // The name is kept even if the create fails. The family has no open file afterwards, so rows
    // can be written only after an open, which then finds this name.
    f.name = name ? name : "";
    const int status = dbi_gencreate(spool_path(f, name).c_str(), kSpoolDescriptor, 0, sizeof(LetterSpoolRec), 0,
                                     0, 0, LSPOOLWK_KEY1_LEN, 0, 0);
    // The status goes to the error code as well as to the caller, so either can be tested.
    Seterrcode(status);
    return status;
}

// Replaces whatever file the family had open. The caller gets the raw negative result of a failed
// open, while the state keeps only -1.
int spool_open_named(SpoolFiles &f, const char *name, int mode)
{
    spool_handle(f, LETTER_HANDLE_CLOSE, 0);
    f.name = name ? name : "";
    const int handle = open_file(f, mode);
    f.handle = handle < 0 ? -1 : handle;
    return handle;
}

// The stored row of row's key under lock, for a rewrite or an erase.
bool read_stored(const SpoolFiles &f, const LetterSpoolRec &row, LetterSpoolRec &stored)
{
    std::string key = key_of(row);
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    return AReadRow(f.handle, DBI_READ_D, k, 1, 1, stored) >= 0;
}

// Mode '1' adds the row, '2' rewrites it and '3' erases it; the result is 1 or 0. The last two
// first read the stored row under lock, so both fail when the key has no row.
int spool_write(const SpoolFiles &f, const LetterSpoolRec *row, char mode)
{
    LetterSpoolRec stored{};
    switch (mode) {
    case '1': return AWriteRow(f.handle, *row, 0) >= 0 ? 1 : 0;
    case '2':
        if (!read_stored(f, *row, stored)) return 0;
        // An identical row needs no rewrite, but the lock taken by read_stored must still be given
        // back, since no rewrite follows.
        if (std::memcmp(&stored, row, sizeof stored) == 0) {
            dbi_unlock(f.handle, 0);
            return 1;
        }
        return ARewriteRow(f.handle, *row, 0) >= 0 ? 1 : 0;
    case '3':
        if (!read_stored(f, *row, stored)) return 0;
        // The erase takes no key: it acts on the row that read_stored has just read, so no other
        // read on this handle may come between.
        return AErase(f.handle) >= 0 ? 1 : 0;
    default: Seterrcode(ERROR); return 0;
    }
}

// The key is split into job and letter number and built again, which brings it into the file's own
// layout. A null key is read as an empty one.
int spool_read(const SpoolFiles &f, const char *key, int lock, LetterSpoolRec *row)
{
    char job[sizeof row->job_code + 1], letter_no[sizeof row->letter_no + 1], k[FILE_KEY_LEN + 1];
    LetterSpoolRecSplitKey1(key ? key : "", job, letter_no);
    LetterSpoolRecKey1(k, job, letter_no);
    return AReadRow(f.handle, DBI_READ_D, k, 1, lock, *row) >= 0 ? 1 : 0;
}

// The row is both the position and the result: a blank job code starts at the job's first row,
// otherwise the row after the given one is read. A caller clears it once and then passes it back
// unchanged. After a 0 it may hold the first row of another job, so its contents must not be used.
int spool_read_next(const SpoolFiles &f, const char *job, LetterSpoolRec *row)
{
    char key[FILE_KEY_LEN + 1];
    if (fieldtext::blank(row->job_code, sizeof row->job_code)) {
        // Put the file just before the job's first row: no letter number is
        // blank.
        LetterSpoolRecKey1(key, job, "");
        LetterSpoolRec scratch{};
        // The result is ignored because no row is expected; the read serves only to place the
        // file.
        AReadRow(f.handle, DBI_READ_D, key, 1, 0, scratch);
        // The key is built again so that the read for the next row starts from a known value,
        // whatever the first read left in the buffer.
        LetterSpoolRecKey1(key, job, "");
    } else {
        fieldtext::copy(key, key_of(*row).c_str());
    }
    if (AReadRow(f.handle, DBI_READ_N, key, 1, 0, *row) < 0) return 0;
    return fieldtext::same_padded(row->job_code, job, sizeof row->job_code) ? 1 : 0;
}

int spool_drop(SpoolFiles &f, const char *name)
{
    // Only the file that is open under this very name is closed first; dropping another name
    // leaves the family's open file alone.
    if (f.handle >= 0 && f.name == (name ? name : "")) spool_handle(f, LETTER_HANDLE_CLOSE, 0);
    return dbi_drop(spool_path(f, name).c_str(), 0, 0);
}

// Any type other than 'R' and 'B' falls to the first family. SpoolFamilyOfType makes the same
// choice, and the two must stay in step, or a file opened by name would not be the one the
// family's members use.
SpoolFiles &files_of_type(char type)
{
    return type == 'R' ? g_rb : type == 'B' ? g_sb : g_op;
}

} // namespace

extern "C" {

// Every family's members are the same six over the family's state.
#define SPOOL_FAMILY(prefix, handle_name, files)                                                                   \
    int prefix##SpoolCreate(const char *name) { return spool_create(files, name); }                                \
    int handle_name(int operation, int value) { return spool_handle(files, operation, value); }                    \
    int prefix##SpoolWrite(const LetterSpoolRec *row, char mode) { return spool_write(files, row, mode); }          \
    int prefix##SpoolRead(const char *key, int lock, LetterSpoolRec *row) { return spool_read(files, key, lock, row); } \
    int prefix##SpoolReadNext(const char *job, LetterSpoolRec *row) { return spool_read_next(files, job, row); }    \
    int prefix##SpoolDrop(const char *name) { return spool_drop(files, name); }

// The empty prefix gives this family the plain names, such as SpoolCreate and SpoolWrite.
SPOOL_FAMILY(, SpoolFileHandle, g_op)
SPOOL_FAMILY(Rb, RbSpoolHandle, g_rb)
SPOOL_FAMILY(Sb, SbSpoolHandle, g_sb)

#undef SPOOL_FAMILY

const SpoolFamily *SpoolFamilyOfType(char type)
{
    // The tables are static, so a caller may keep the returned pointer for the whole run.
    static const SpoolFamily op{SpoolCreate, SpoolFileHandle, SpoolWrite, SpoolRead, SpoolReadNext, SpoolDrop};
    static const SpoolFamily rb{RbSpoolCreate, RbSpoolHandle, RbSpoolWrite, RbSpoolRead, RbSpoolReadNext,
                                RbSpoolDrop};
    static const SpoolFamily sb{SbSpoolCreate, SbSpoolHandle, SbSpoolWrite, SbSpoolRead, SbSpoolReadNext,
                                SbSpoolDrop};
    return type == 'R' ? &rb : type == 'B' ? &sb : &op;
}

// Sets the same state that the family's members work on, so they can be used right after a
// successful open.
int SpoolOpenNamed(char type, const char *name, int mode)
{
    return spool_open_named(files_of_type(type), name, mode);
}

} // extern "C"

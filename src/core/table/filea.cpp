// Record operations by table number and by handle, and the registry of the
// handles whose rows need the table layer's services.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fileaudit.h"
#include "filea.h"
#include "korel.h"

namespace {

[[noreturn]] void abort_text(const std::string &text)
{
    // The std::abort after aborterr keeps the noreturn promise even if aborterr comes back;
    // callers use their arguments as valid after this check.
    aborterr(text.c_str());
    std::abort();
}

/* ---- handle registry ---- */

struct Registered {
    int handle;
    int table;
    // Zero filled and sized to the table's record length at registration. CurrentRow hands out its
    // address, which holds until the handle is closed or registered for another table.
    std::vector<char> row;   // current-row image
    // What FileOtherCompanyOpen() gave at registration, kept because that state can have changed
    // when the handle is used later.
    int other_company;
};

using Bucket = std::vector<Registered>;
// A bucket is allocated with its first handle and freed with its last, so a null pointer means
// that no handle is registered there.
std::array<std::unique_ptr<Bucket>, HANDLE_BUCKETS> g_buckets;

// The result points into the bucket's vector: registering or closing a handle of the same bucket
// can make it stale, so look it up again after either.
Registered *find_registered(int handle)
{
    if (handle < 0) return nullptr;
    Bucket *b = g_buckets[handle % HANDLE_BUCKETS].get();
    if (!b) return nullptr;
    for (Registered &r : *b)
        if (r.handle == handle) return &r;
    return nullptr;
}

// Runs when a registered handle is closed. Without it a handle number given out again would be
// found here with the previous table and its row image.
void on_handle_closed(int handle)
{
    if (handle < 0) return;
    auto &slot = g_buckets[handle % HANDLE_BUCKETS];
    if (!slot) return;
    auto it = std::find_if(slot->begin(), slot->end(),
                           [handle](const Registered &r) { return r.handle == handle; });
    if (it != slot->end()) slot->erase(it);
    if (slot->empty()) slot.reset();
}

bool adi_all()
{
    // Minus one means not read yet. The environment is read once per process, so a later change of
    // ADI_ALL has no effect.
    static int cached = -1;
    if (cached < 0) {
        const char *v = std::getenv("ADI_ALL");
        cached = v && std::strcmp(v, "1") == 0;
    }
    return cached != 0;
}

/* ---- key buffer ---- */

struct KeyBuffer {
    // A zero-filled copy of the caller's key, cut to FILE_KEY_LEN characters; a null key becomes
    // an empty one.
    char text[FILE_KEY_LEN + 1] = {};
    explicit KeyBuffer(const char *key)
    {
        if (key) std::snprintf(text, sizeof text, "%s", key);
    }
    void hand_back(char *key, char mode) const
    {
        // Mode 'D' and a failed read leave the caller's key as it was. Otherwise the caller's
        // buffer must have room for FILE_KEY_LEN + 1 bytes. The test uses the current error code,
        // so call this before anything that may change it.
        if (key && mode != 'D' && *Geterrcode() >= 0) std::strcpy(key, text);
    }
};

bool valid_mode(char mode) { return ModeNumber(mode) != 0; }

int record_length(int file) { return FileRecordLength(file); }

// The audit hook keeps a whole record of the table; a caller's shorter row is
// handed over padded, so the hook never reads past the caller's buffer.
const void *whole_row(int handle, const void *record, int length, std::vector<char> &padded)
{
    // Without a registration there is no table to take a record length from, so the record passes
    // through as it is.
    if (!record || !find_registered(handle)) return record;
    int reclen = record_length(HandleFile(handle));
    if (length >= reclen) return record;
    // With a record length of 100 and a row of 80, the result is the 80 bytes followed by 20
    // zeros. The caller owns padded and must keep it for as long as the returned pointer is used.
    padded.assign((size_t)reclen, '\0');
    if (length > 0) std::memcpy(padded.data(), record, (size_t)length);
    return padded.data();
}

// An audited change and its audit rows are written in one transaction: the
// caller's, or one of their own when none is open. Notes the operator is asked
// for are taken before that transaction begins, never while it holds the
// database's write lock; a change whose required notes could not be had is
// refused before anything is written.
class AuditTransaction {
public:
    AuditTransaction(int file, int handle, char letter, const void *record)
    {
        // Here both flags stay false, so end() passes the status on and leaves commit and rollback
        // to whoever opened the transaction.
        if (dbi_in_transaction() != 0 || !FileAuditWanted(file, handle)) return;
        // AuditNotesFirst gives 0 just for a refusal; -1 covers both notes in hand and no notes
        // needed.
        refused_ = AuditNotesFirst(file, handle, letter, record) == 0;
        own_ = !refused_ && dbi_beginx() >= 0;
    }
    bool refused() const { return refused_; }
    // The operation's status once its audit rows are written (or not).
    int end(int status, int audit)
    {
        // Dropped whatever the outcome, so that notes left over from this change cannot be taken
        // by a later one.
        AuditNotesForget();
        // A failed audit turns a successful operation into ERROR; an operation that had already
        // failed keeps its own code.
        if (audit < 0 && status >= 0) status = ERROR;
        if (!own_) return status;
        if (status < 0) dbi_abortx();
        else if (dbi_commitx() < 0) status = ERROR;
        return status;
    }

private:
    bool own_ = false;
    bool refused_ = false;
};

// A refused change: nothing written, the operation fails.
int refused_operation()
{
    AuditNotesForget();
    // The handle-level functions read the error code and not the return value of the disk step, so
    // the refusal has to be set here too.
    Seterrcode(ERROR);
    return 0;
}

} // namespace

extern "C" {

/* ---- registry ---- */

int RegisterOpenedHandle(const char *descriptor, int table, int mode, int handle, int force)
{
    if (table < 0) return 0;
    // Loading the control rows and writing the event below can change the error code; the caller's
    // is put back at the end.
    int keep = *Geterrcode();
    FXContext *fx = FXContextIfAny(table);
    // LoadAuditControl stands last so that no control rows are read when one of the cheaper tests
    // has already decided. A handle opened with mode 0 is not registered on account of auditing.
    bool audited = !FileOtherCompanyOpen() && mode != 0 && AuditOn() && LoadAuditControl(table) > 0;
    // Another company's handle is always kept with its mark: an unregistered
    // handle would read as ours and its rows be audited here.
    bool wanted = audited || FileOtherCompanyOpen() || ExtensionFileCount(table) != 0 ||
                  (fx && FXHasRollBuffer(fx)) || (fx && FXRowKeyMode(fx) && !FXCopyBase(fx)) ||
                  force || adi_all();
    if (wanted) AssociateHandle(handle, table);
    size_t dlen = descriptor ? std::strlen(descriptor) : 0;
    // audit_loaded is still 0 when LoadAuditControl was not reached above or turned the table
    // away. The 'X' event notes the opening of such a table, except for numbers 164 to 177 and
    // descriptors ending in 'a'.
    if (AuditSwitchAll() && mode != 0 && !(table >= 164 && table <= 177) &&
        !(dlen > 0 && descriptor[dlen - 1] == 'a') && !filedef[table].rt.audit_loaded)
        WriteTableEvent(descriptor, 'X', table);
    Seterrcode(keep);
    return wanted ? 1 : 0;
}

void AssociateHandle(int handle, int table)
{
    // Aborts on a negative handle, so the bucket index below is within the array.
    int slot = HandleListAddress(handle);
    auto &bucket = g_buckets[slot];
    if (!bucket) bucket = std::make_unique<Bucket>();
    int other = FileOtherCompanyOpen();
    Registered *r = find_registered(handle);
    // Registering again for the same table keeps the current-row image and does not ask for a
    // second close callback.
    if (r && r->table == table) return;
    size_t length = (size_t)std::max(0, record_length(table));
    // The handle number now belongs to another table: the image gets that table's length and is
    // zeroed, so nothing of the old table's row shows through.
    if (r) {
        r->table = table;
        r->other_company = other;
        r->row.assign(length, '\0');
    } else {
        bucket->push_back(Registered{handle, table, std::vector<char>(length, '\0'), other});
    }
    // Ties the entry's life to the handle: on_handle_closed takes it out of its bucket.
    onclose_file(on_handle_closed, handle, 1);
}

int HandleFile(int handle)
{
    // Minus one means not registered, which the A... functions take as the sign to go straight to
    // the database library.
    Registered *r = find_registered(handle);
    return r ? r->table : -1;
}

char *CurrentRow(int handle, const char *caller)
{
    Registered *r = find_registered(handle);
    // With a caller's name a missing registration ends the program; with null the caller gets
    // nullptr and must test for it.
    if (!r && caller) {
        char text[120];
        std::snprintf(text, sizeof text, "%.20s error : no current row for file %d handle %d",
                      caller, HandleFile(handle), handle);
        abort_text(text);
    }
    return r ? r->row.data() : nullptr;
}

int HandleOtherCompany(int handle)
{
    Registered *r = find_registered(handle);
    return r ? r->other_company : 0;
}

int HandleListAddress(int handle)
{
    if (handle < 0) abort_text("Invalid handle in HandleListAddress");
    return handle % HANDLE_BUCKETS;
}

// Null when the bucket is empty. The pointer dies with the bucket, that is, when its last handle
// is closed.
void *HandleList(int handle) { return g_buckets[HandleListAddress(handle)].get(); }

/* ---- modes ---- */

int ModeNumber(char letter)
{
    // The numbers are the modes dbi_read takes; 0 marks an unknown letter, which valid_mode relies
    // on.
    switch (letter) {
    case 'D': return 1;
    case 'N': return 2;
    case 'P': return 3;
    case 'F': return 4;
    case 'L': return 5;
    default: return 0;
    }
}

char ModeLetter(int number)
{
    // The order must match ModeNumber: number 3 picks letters[2], 'P', and ModeNumber('P') is 3
    // again.
    static const char letters[] = "DNPFL";
    return number >= 1 && number <= 5 ? letters[number - 1] : '?';
}

/* ---- disk-level steps ---- */

int FileReadDisk(int file, int handle, char mode, int index, char *key, int lock, void *record,
                 int length, int pending, long shown_row)
{
    // Checked before the read, because ModeNumber would hand dbi_read a mode of 0.
    if (!valid_mode(mode)) abort_text("FileReadDisk : Invalid Mode");
    dbi_read(handle, ModeNumber(mode), key, index, lock, (char *)record, length);
    // Saved at once: tracing and the audit hook may change the error code, and it is put back
    // before returning.
    int status = *Geterrcode();
    // Without pending the flag keeps its value; with it, the flag records whether this read
    // succeeded.
    if (pending) filedef[file].rt.pending_clear = status >= 0;
    TraceFileOp('R', file, handle, mode, index, key, lock, record, shown_row);
    std::vector<char> padded;
    // No audit row is written for 'R'. The call is there to copy the row just read into the
    // handle's current-row image, which later changes and deletions are audited against.
    FileAudit(nullptr, 'R', 0, file, handle, whole_row(handle, record, length, padded));
    Seterrcode(status);
    return status >= 0;
}

int FileRewriteDisk(int file, int handle, const void *record, int length)
{
    std::vector<char> padded;
    // Made before the transaction object, since the notes pass in its constructor already compares
    // this row with the current one.
    const void *row = whole_row(handle, record, length, padded);
    AuditTransaction audit(file, handle, 'C', row);
    if (audit.refused()) return refused_operation();
    dbi_rewrt(handle, (char *)record, length, 1);
    int status = *Geterrcode();
    TraceFileOp('C', file, handle, ' ', 0, nullptr, 0, record, 0);
    // FileAudit runs first, as the argument: it compares the new row with the old image before
    // replacing that image. Then end() commits the change and its audit rows together, or rolls
    // both back.
    status = audit.end(status, FileAudit(nullptr, 'C', 0, file, handle, row));
    Seterrcode(status);
    return status >= 0;
}

int FileWriteDisk(int file, int handle, const void *record, int length, int lock)
{
    std::vector<char> padded;
    const void *row = whole_row(handle, record, length, padded);
    AuditTransaction audit(file, handle, 'A', row);
    if (audit.refused()) return refused_operation();
    dbi_write(handle, (char *)record, length, lock);
    int status = *Geterrcode();
    TraceFileOp('A', file, handle, ' ', 0, nullptr, lock, record, 0);
    // Unlike a rewrite, an added row does not become the handle's current-row image.
    status = audit.end(status, FileAudit(nullptr, 'A', 0, file, handle, row));
    Seterrcode(status);
    return status >= 0;
}

int FileEraseDisk(int file, int handle)
{
    // No record is passed: the audit takes the deleted row from the handle's current-row image, so
    // the row has to be read through this handle first.
    AuditTransaction audit(file, handle, 'D', nullptr);
    if (audit.refused()) return refused_operation();
    dbi_erase(handle, 1);
    int status = *Geterrcode();
    TraceFileOp('D', file, handle, ' ', 0, nullptr, 0, nullptr, 0);
    status = audit.end(status, FileAudit(nullptr, 'D', 0, file, handle, nullptr));
    Seterrcode(status);
    return status >= 0;
}

/* ---- handle-level cores ---- */

int FileReadHandle(int file, int handle, char mode, int index, char *key, int lock, void *record,
                   int pending, long shown_row)
{
    KeyBuffer kb(key);
    FXContext *fx = FXContextIfAny(file);
    // The extended core has two record arguments: the second is filled in row-key mode, the first
    // for a table that just has a roll buffer, and the other one is null.
    if (fx && (FXRowKeyMode(fx) || FXHasRollBuffer(fx))) {
        FileReadXCore(file, handle, mode, index, kb.text, lock,
                      FXRowKeyMode(fx) ? nullptr : record, FXRowKeyMode(fx) ? record : nullptr,
                      pending);
    } else {
        FileReadDisk(file, handle, mode, index, kb.text, lock, record, record_length(file),
                     pending, shown_row);
    }
    // Has to come before ResetSelections, as hand_back tests the error code of the read.
    kb.hand_back(key, mode);
    int status = *Geterrcode();
    ResetSelections(file);
    Seterrcode(status);
    return status >= 0;
}

int HandleFileFindKey(int file, int handle, char mode, int index, char *key)
{
    KeyBuffer kb(key);
    if (!valid_mode(mode)) abort_text("HandleFileFindKey : Invalid Mode");
    int length = record_length(file);
    // The whole row is read though the caller wants just the key, so that the current-row image
    // follows the position. At least one byte keeps data() usable for a length of 0.
    std::vector<char> row((size_t)std::max(length, 1), '\0');
    dbi_read(handle, ModeNumber(mode), kb.text, index, 0, row.data(), length);
    int status = *Geterrcode();
    kb.hand_back(key, mode);
    TraceFileOp('F', file, handle, mode, index, kb.text, 0, nullptr, 0);
    FileAudit(nullptr, 'R', 0, file, handle, row.data());
    Seterrcode(status);
    return status >= 0;
}

int FileRewriteHandle(int file, int handle, const void *record)
{
    FXContext *fx = FXContextIfAny(file);
    if (fx && (FXRowKeyMode(fx) || FXHasRollBuffer(fx))) {
        std::string oldkey;
        // Fetched before FileRewriteXCore changes the row. Tables without extension files, and an
        // empty key, pass null.
        if (ExtensionFileCount(file)) oldkey = FXCurrentPrimaryKey(file, handle);
        FileRewriteXCore(file, handle, FXRowKeyMode(fx) ? nullptr : record,
                         FXRowKeyMode(fx) ? record : nullptr,
                         oldkey.empty() ? nullptr : oldkey.c_str());
    } else {
        FileRewriteDisk(file, handle, record, record_length(file));
    }
    int status = *Geterrcode();
    ResetSelections(file);
    Seterrcode(status);
    return status >= 0;
}

int FileWriteHandle(int file, int handle, const void *record, int lock)
{
    FXContext *fx = FXContextIfAny(file);
    // Row-key mode is tested first and so wins for a table that has a roll buffer as well.
    if (fx && FXRowKeyMode(fx))
        FileWriteXCore(file, handle, nullptr, record, lock);
    else if (fx && FXHasRollBuffer(fx))
        FileWriteXCore(file, handle, record, nullptr, lock);
    else
        FileWriteDisk(file, handle, record, record_length(file), lock);
    int status = *Geterrcode();
    ResetSelections(file);
    Seterrcode(status);
    return status >= 0;
}

int FileEraseHandle(int file, int handle)
{
    if (ExtensionFileCount(file)) {
        // A handle with no current row has no key to offer, and the core is then given null.
        const char *key = CurrentRow(handle, nullptr) ? FXCurrentPrimaryKey(file, handle) : nullptr;
        std::string k = key ? key : "";
        FileEraseXCore(file, handle, key ? k.c_str() : nullptr);
    } else {
        FileEraseDisk(file, handle);
    }
    int status = *Geterrcode();
    ResetSelections(file);
    Seterrcode(status);
    return status >= 0;
}

/* ---- by table number ---- */

int FileRead(int file, int slot, char mode, int index, char *key, int lock, void *record, int pending)
{
    // A negative handle returns 0 without setting the error code, so after a 0 that code may
    // belong to an earlier operation. The same holds for the other functions by table number.
    int h = FileHandle(file, slot);
    if (h < 0) return 0;
    return FileReadHandle(file, h, mode, index, key, lock, record, pending, 0);
}

int FileFindKey(int file, int slot, char mode, int index, char *key)
{
    int h = FileHandle(file, slot);
    if (h < 0) return 0;
    return HandleFileFindKey(file, h, mode, index, key);
}

int FileRewrite(int file, int slot, const void *record)
{
    int h = FileHandle(file, slot);
    if (h < 0) return 0;
    return FileRewriteHandle(file, h, record);
}

int FileWrite(int file, int slot, const void *record, int lock)
{
    int h = FileHandle(file, slot);
    if (h < 0) return 0;
    return FileWriteHandle(file, h, record, lock);
}

int FileErase(int file, int slot)
{
    int h = FileHandle(file, slot);
    if (h < 0) return 0;
    return FileEraseHandle(file, h);
}

int FileUnlock(int file, int slot)
{
    int h = FileHandle(file, slot);
    if (h < 0) return 0;
    dbi_unlock(h, 0);
    int status = *Geterrcode();
    // An unlock changes no row, so it is traced but passes neither the audit hook nor
    // ResetSelections.
    TraceFileOp('U', file, h, ' ', 0, nullptr, 0, nullptr, 0);
    Seterrcode(status);
    return status >= 0;
}

/* ---- by handle ---- */

int ARead(int handle, int mode, char *key, int index, int lock, void *record, int length)
{
    // Returns the error code itself, negative on failure, where the File... functions return 1 or
    // 0.
    int file = HandleFile(handle);
    if (file < 0) {
        // The library gets a real buffer even when the caller passes no key; a key it writes there
        // is lost.
        char empty[FILE_KEY_LEN + 1] = "";
        dbi_read(handle, mode, key ? key : empty, index, lock, (char *)record, length);
        // Traced as well: handles of no registered table do most of the work.
        TraceFileOp('R', -1, handle, ModeLetter(mode), index, key, lock, record, 0);
        return *Geterrcode();
    }
    KeyBuffer kb(key);
    char letter = ModeLetter(mode);
    if (!record) {
        HandleFileFindKey(file, handle, letter, index, kb.text);
    } else {
        FXContext *fx = FXContextIfAny(file);
        // In row-key mode the caller's record is filled directly and length is not consulted.
        if (fx && FXRowKeyMode(fx)) {
            FileReadHandle(file, handle, letter, index, kb.text, lock, record, 0, 0);
        } else {
            // The full record goes to a local row and the shorter of the two lengths is copied:
            // asking for 40 bytes of a 100-byte record gives 40, asking for 200 gives 100 and
            // leaves the rest of the buffer untouched.
            int reclen = record_length(file);
            std::vector<char> row((size_t)std::max(reclen, 1), '\0');
            if (FileReadHandle(file, handle, letter, index, kb.text, lock, row.data(), 0, 0))
                std::memcpy(record, row.data(), (size_t)std::min(length, reclen));
        }
    }
    // The same rule as KeyBuffer::hand_back, with mode 1 being letter 'D'.
    if (key && mode != 1 && *Geterrcode() >= 0) std::strcpy(key, kb.text);
    return *Geterrcode();
}

int AWrite(int handle, const void *record, int length, int lock)
{
    int file = HandleFile(handle);
    if (file < 0) {
        dbi_write(handle, (char *)record, length, lock);
        TraceFileOp('A', -1, handle, ' ', 0, nullptr, lock, record, 0);
    } else {
        // length is not passed on for a registered handle: the plain path writes the table's full
        // record length from record, which must be that long.
        FileWriteHandle(file, handle, record, lock);
    }
    return *Geterrcode();
}

int ARewrite(int handle, const void *record, int length, int lock)
{
    int file = HandleFile(handle);
    if (file < 0) {
        dbi_rewrt(handle, (char *)record, length, lock);
        TraceFileOp('C', -1, handle, ' ', 0, nullptr, 0, record, 0);
    } else {
        // Neither length nor lock is used for a registered handle; FileRewriteDisk takes the
        // length from the table.
        FileRewriteHandle(file, handle, record);
    }
    return *Geterrcode();
}

int AErase(int handle)
{
    int file = HandleFile(handle);
    if (file < 0) {
        dbi_erase(handle, 1);
        TraceFileOp('D', -1, handle, ' ', 0, nullptr, 0, nullptr, 0);
    } else {
        FileEraseHandle(file, handle);
    }
    return *Geterrcode();
}

int AConfirmErase(int handle, int erase, int option)
{
    int yes = confdel(handle, 0, option);
    if (yes && erase) AErase(handle);
    // This is the answer to the question and not the outcome of the erase; a failed erase shows in
    // the error code.
    return yes;
}

}

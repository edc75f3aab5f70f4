// The table layer's hooks into auditing, extension records and the
// file-operation trace. What every operation needs is here: the current-row
// image and the decisions that auditing, extensions and the trace are off.
// Where one of them is switched on, the run ends naming the missing function
// rather than silently skipping it.
#include <cstdlib>
#include <cstring>
#include <string>

#include "defs.h"
#include "filea.h"
#include "korel.h"
#include "syskeys.h"

namespace {

// Remembers which optional table features are switched on and keeps a handle's current row in step
// with the last operation. FileAudit is the hook for row operations and TraceFileOp the one for
// the trace; extension calls ask FileExtensionsDefined first where they can still go on without
// extensions. Switch answers are cached, so a setting changed later in the run is not noticed.
// Code that looks up a setting puts the status back, because the caller still needs the result of
// its own operation. The abort after aborterr guarantees no return, which is why functions ending
// here have no return value.
[[noreturn]] void not_available(const char *function, const char *what)
{
    std::string text = std::string(function) + " : " + what + " is not available in this build";
    aborterr(text.c_str());
    std::abort();
}

// Shared by AuditOn and AuditOnCachedOnly; whichever runs first fixes the answer.
int g_audit_on = -1;   // -1 not read yet

bool env_is(const char *name, const char *value)
{
    const char *v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

// The system key or an environment variable of the same name set to exactly "Y" turns the switch
// on.
bool switch_on(const char *name)
{
    int keep = *Geterrcode();
    bool on = IsSysKeyYes(name, "00") || env_is(name, "Y");
    Seterrcode(keep);
    return on;
}

// Copies the table's full record length, so record must be at least that long. A negative handle,
// a null record or a handle without a row buffer leaves things as they are.
void refresh_current_row(int file, int handle, const void *record)
{
    char *row = handle >= 0 && record ? CurrentRow(handle, nullptr) : nullptr;
    if (!row) return;
    int length = FileRecordLength(HandleFile(handle));
    std::memcpy(row, record, (size_t)length);
}

} // namespace

extern "C" {

/* ---- audit ---- */

int AuditOn(void)
{
    if (g_audit_on < 0) {
        int keep = *Geterrcode();
        g_audit_on = IsSysKeyYes("AU_ON", "00") ? 1 : 0;
        Seterrcode(keep);
    }
    return g_audit_on;
}

// Never reads the system key. If the answer is not known yet it is stored as 0, and AuditOn then
// returns 0 as well.
int AuditOnCachedOnly(void)
{
    if (g_audit_on < 0) g_audit_on = 0;
    return g_audit_on;
}

int AuditSwitchAll(void)
{
    static int cached = -1;
    if (cached < 0) cached = switch_on("AUALL");
    return cached;
}

// AUALL implies this switch, even when AUDUP itself is off.
int AuditSwitchDup(void)
{
    static int cached = -1;
    if (cached < 0) cached = switch_on("AUDUP");
    return cached || AuditSwitchAll();
}

int LoadAuditControl(int file)
{
    not_available("LoadAuditControl", "auditing (AU_ON is YES)");
}

void SetDupAuditKeyTables(void)
{
    not_available("SetDupAuditKeyTables", "auditing all tables (AUALL/AUDUP)");
}

void WriteTableEvent(const char *name, char letter, int file)
{
    not_available("WriteTableEvent", "writing table audit events");
}

// Acts on the letters R, A, C and D. Status, fnkey and gotkey are saved first and put back last,
// so the caller sees them as its own operation left them.
int FileAudit(const char *event, char letter, int batch, int file, int handle, const void *record)
{
    int keep = *Geterrcode();
    int fnkey = *Getfnkey();
    int gotkey = *Getgotkey();
    bool row_op = std::strchr("RACD", letter) != nullptr;
    // A row operation that failed, with a negative status, changed no row, so there is nothing to
    // audit or keep.
    if (!row_op || keep >= 0) {
        bool other = handle >= 0 ? HandleOtherCompany(handle) : FileOtherCompanyOpen();
        // Reads are not audited, nor are tables opened for another company.
        if (letter != 'R' && AuditOn() && !other) not_available("DoFileAudit", "auditing (AU_ON is YES)");
        // Keeping the written row as well: a rewrite or erase that follows a
        // write must take this row's key, not the one read before it.
        if (letter == 'R' || letter == 'C' || letter == 'A') refresh_current_row(file, handle, record);
    }
    *Getfnkey() = fnkey;
    *Getgotkey() = gotkey;
    Seterrcode(keep);
    return 0;
}

/* ---- extension records ---- */

// The per-table extension definitions come with the extension columns
// themselves; until then no table has one.
int FXDefineFile(int file, FXContext *fx)
{
    if (!fx) return 0;
    std::string text = std::string("No file extension definition specified for ") + FileName(file);
    aborterr(text.c_str());
    std::abort();
}

// The answer is kept per table as 'Y' or 'N', with zero meaning not asked yet. The file number
// indexes filedef directly and must be valid.
int FileExtensionsDefined(int file)
{
    FileDef &d = filedef[file];
    if (!d.rt.ext_defined) d.rt.ext_defined = FXDefineFile(file, nullptr) ? 'Y' : 'N';
    return d.rt.ext_defined == 'Y';
}

// Null tells the caller that the table has no extensions; as FXDefineFile answers 0, that is the
// result for a table not yet marked 'Y'.
FXContext *FXContextIfAny(int file)
{
    if (!FileExtensionsDefined(file)) return nullptr;
    not_available("Fxi", "extension records");
}

int ExtensionFileCount(int file)
{
    if (!FileExtensionsDefined(file)) return 0;
    not_available("ExtensionFileCount", "extension records");
}

int FXRowKeyMode(const FXContext *fx) { not_available("FXRowKeyMode", "extension records"); }
int FXCopyBase(const FXContext *fx) { not_available("FXCopyBase", "extension records"); }
int FXHasRollBuffer(const FXContext *fx) { not_available("FXHasRollBuffer", "extension records"); }

void ResetSelections(int file)
{
    if (FileExtensionsDefined(file)) not_available("ResetSelections", "extension records");
}

int FileReadXCore(int file, int handle, char mode, int index, char *key, int lock, void *base,
                  void *xstruct, int pending)
{
    not_available("FileReadX", "extension records");
}

int FileWriteXCore(int file, int handle, const void *base, const void *xstruct, int lock)
{
    not_available("FileWriteX", "extension records");
}

int FileRewriteXCore(int file, int handle, const void *base, const void *xstruct, const char *oldkey)
{
    not_available("FileRewriteX", "extension records");
}

int FileEraseXCore(int file, int handle, const char *key)
{
    not_available("FileEraseX", "extension records");
}

const char *FXCurrentPrimaryKey(int file, int handle)
{
    not_available("FXCurrentPrimaryKey", "extension records");
}

int FXOpenGroups(int file, int slot, int pop) { not_available("FileOpen", "extension files"); }
int FXCloseGroups(int file, int slot) { not_available("FileClose", "extension files"); }

/* ---- trace ---- */

int FileTraceMode(int keep)
{
    static int value = -1;
    if (!keep) value = 0;
    if (value < 0) {
        const char *v = std::getenv("POP_FILE");
        value = v ? std::atoi(v) : 0;
    }
    return (value % 2 ? 1 : 0) | (value > 1 ? 2 : 0);
}

void TraceFileOp(char letter, int file, int handle, char mode, int index, const char *key, int lock,
                 const void *record, long row)
{
    if (FileTraceMode(1)) not_available("ShowFileOp", "the file-operation trace (POP_FILE)");
}

}

extern "C" int CompanyModulePath(const char *company, const char *keyname, char *path)
{
    not_available("CompanyModulePath", "opening tables of another company");
}

// Stock audit trail: the layout of the company's audit rows, kept for the run,
// and the services that let callers hold whole rows in either layout.
#include "stkaudit.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "runstate.h"
#include "scopes.h"
#include "stkaudrecs.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

int g_converted = -1;   // not yet asked

constexpr int kKeyChars = STAUDIT_SUPP_KEY - 1;
constexpr int kTail = STAUDIT_ROW_SIZE - STAUDIT_HEAD_SIZE;   // 1012
static_assert(STAUDIT_SUPP_KEY + kTail == STAUDIT_SUPP_SIZE, "supplement layout");
static_assert(sizeof(StkaudRec) == STAUDIT_ROW_SIZE && sizeof(StkaudhRec) == STAUDIT_HEAD_SIZE &&
                  sizeof(StkaudsRec) == STAUDIT_SUPP_SIZE, "audit layouts");
static_assert(offsetof(StkaudsRec, filler_1) == STAUDIT_SUPP_KEY && sizeof(StkaudsRec::filler_1) == kTail,
              "supplement layout");

struct SplitRow {
    StkaudhRec header;
    StkaudsRec supplement;
};

// The audit key of a row: its first text, at most 11 characters.
template <class Rec>
std::string audit_key(const Rec &row)
{
    return std::string(row.audit_key, strnlen(row.audit_key, kKeyChars));
}

// Extension columns of the audit tables move only where the table layer
// knows their definition; elsewhere the base row alone is read and written.
bool has_extensions(int file) { return FileExtensionsDefined(file) != 0; }

char read_mode_letter(int type)
{
    return type == STAUDIT_READ_X ? 'D' : type == STAUDIT_NEXT_X ? 'N' : 'P';
}

// One read of the base table: by key, next or previous, with the extension
// record when asked for and defined (cleared otherwise).
void read_base(int file, int size, int type, int handle, char *key, int lock, void *row,
               void *ext)
{
    const bool plain = type == STAUDIT_READ || type == STAUDIT_NEXT;
    if (plain || !has_extensions(file)) {
        const int mode = type == STAUDIT_READ || type == STAUDIT_READ_X ? DBI_READ_D
                         : type == STAUDIT_PREV_X                        ? DBI_READ_P
                                                                         : DBI_READ_N;
        ARead(handle, mode, key, 1, lock, row, size);
        if (!plain && ext && *Geterrcode() >= 0) std::memset(ext, 0, STAUDIT_EXT_SIZE);
        return;
    }
    SelectExtensions(file, -1);
    FileReadX(file, -1, handle, read_mode_letter(type), 1, key, lock, row, ext, -1, size,
              STAUDIT_EXT_SIZE);
}

// One write or rewrite of the base table, with its extension record when asked
// for and defined.
void store_base(int file, int size, int type, int handle, const void *row, const void *ext)
{
    const bool with_ext = (type == STAUDIT_WRITE_X || type == STAUDIT_REWRITE_X) &&
                          has_extensions(file);
    const bool rewrite = type == STAUDIT_REWRITE || type == STAUDIT_REWRITE_X;
    if (!with_ext) {
        if (rewrite) ARewrite(handle, row, size, 1);
        else AWrite(handle, row, size, 1);
        return;
    }
    SelectExtensions(file, -1);
    if (rewrite) FileRewriteX(file, -1, handle, row, ext, nullptr, size, STAUDIT_EXT_SIZE);
    else FileWriteX(file, -1, handle, row, ext, 1, size, STAUDIT_EXT_SIZE);
}

int supplement_handle() { return FileHandle(TABLE_STKAUDS, 2); }

// Reads the supplement of key; the status word says how it went.
int read_supplement(const std::string &key, int lock, StkaudsRec &supplement)
{
    int h = supplement_handle();
    if (h < 0) return *Geterrcode();
    char k[FILE_KEY_LEN + 1];
    StkaudsRecKey1(k, key.c_str());
    return AReadRow(h, DBI_READ_D, k, 1, lock, supplement);
}

// Joins the supplement of the header just read into the caller's row (and
// hands over the extension record); without it the caller keeps what it had.
void finish_split_read(const StkaudhRec &header, const char *work_ext, void *row, void *ext)
{
    if (*Geterrcode() < 0) return;
    StkaudsRec supplement;
    if (read_supplement(audit_key(header), 0, supplement) < 0) return;
    StAuditJoinRow(&header, &supplement, row);
    if (ext && work_ext) std::memcpy(ext, work_ext, STAUDIT_EXT_SIZE);
    Seterrcode(NOERROR);
}

void read_split(int type, int handle, char *key, int lock, void *row, void *ext)
{
    StkaudhRec header;
    char work_ext[STAUDIT_EXT_SIZE];
    std::memset(work_ext, 0, sizeof work_ext);
    read_base(TABLE_STKAUDH, sizeof header, type, handle, key, lock, &header, work_ext);
    const bool plain = type == STAUDIT_READ || type == STAUDIT_NEXT;
    finish_split_read(header, plain ? nullptr : work_ext, row, ext);
}

// The supplement written, or rewritten when a row of its key is there.
int store_supplement(const StkaudsRec &supplement, bool rewrite)
{
    int h = supplement_handle();
    if (h < 0) return *Geterrcode();
    if (!rewrite) return AWriteRow(h, supplement, 1);
    StkaudsRec current;
    int status = read_supplement(audit_key(supplement), 1, current);
    if (status == MISSING) return AWriteRow(h, supplement, 1);
    if (status < 0) return status;
    return ARewriteRow(h, supplement, 1);
}

void store_split(int type, int handle, const void *row, const void *ext)
{
    SplitRow parts;
    StAuditSplitRow(row, &parts.header, &parts.supplement);
    TransactionScope tx;  // both parts or neither: a row half written is worse than none
    tx.begin();
    store_base(TABLE_STKAUDH, sizeof parts.header, type, handle, &parts.header, ext);
    int status = *Geterrcode();
    const bool header_stored = status >= 0;
    if (header_stored)
        status = store_supplement(parts.supplement,
                                  type == STAUDIT_REWRITE || type == STAUDIT_REWRITE_X);
    // Undo only a pair left half stored: undoing also ends the caller's own
    // transaction, which a refused header (a duplicate key, say) must not do.
    if (!tx.end(status >= 0 || !header_stored) && status >= 0) status = ERROR;
    Seterrcode(status);
}

// Erases the current row of the handle with its transaction-time row; in the
// split layout its supplement goes with it.
void erase_row(int handle, const char *key, bool split)
{
    const int file = split ? TABLE_STKAUDH : TABLE_STKAUD;
    TransactionScope tx;
    if (split) tx.begin();
    if (has_extensions(file)) {
        SelectExtensions(file, TABLE_STKAUDT);
        FileEraseX(file, -1, handle, key, 1);
    } else {
        AErase(handle);
    }
    int status = *Geterrcode();
    const bool header_erased = status >= 0;
    if (split && header_erased) {
        StkaudsRec supplement;
        status = read_supplement(key ? std::string(key, strnlen(key, kKeyChars)) : "", 1,
                                 supplement);
        if (status >= 0) status = AErase(supplement_handle());
        else if (status == MISSING) status = NOERROR;
    }
    if (!tx.end(status >= 0 || !header_erased) && status >= 0) status = ERROR;
    Seterrcode(status);
}

}  // namespace

extern "C" {

int IsStAuditConverted(void)
{
    if (g_converted < 0) {
        std::string value = GetSysKey("STAUDITNT", "10");
        while (!value.empty() && value.back() == ' ') value.pop_back();
        g_converted = value == "CONVERTED" ? 1 : 0;
    }
    return g_converted;
}

void ResetStAuditConverted(void) { g_converted = -1; }

void StAuditSplitRow(const void *row, void *header, void *supplement)
{
    const char *from = static_cast<const char *>(row);
    auto *supp = static_cast<StkaudsRec *>(supplement);
    std::memcpy(header, from, sizeof(StkaudhRec));
    std::memset(supp->audit_key, 0, sizeof supp->audit_key);
    std::memcpy(supp->audit_key, from, strnlen(from, kKeyChars));
    std::memcpy(supp->filler_1, from + sizeof(StkaudhRec), sizeof supp->filler_1);
}

void StAuditJoinRow(const void *header, const void *supplement, void *row)
{
    char *to = static_cast<char *>(row);
    const auto *supp = static_cast<const StkaudsRec *>(supplement);
    std::memcpy(to, header, sizeof(StkaudhRec));
    std::memcpy(to + sizeof(StkaudhRec), supp->filler_1, sizeof supp->filler_1);
}

int StAuditOpen(const char *directory, int open_mode)
{
    char dotted[32];
    DottedFileName(dotted, IsStAuditConverted() ? "stkaudhm" : "stkaudm");
    std::string path = evalpath(directory ? directory : "", dotted);
    int handle = -1;
    AOpen(path.c_str(), nullptr, open_mode, 0, &handle, open_mode == DBI_MODE_EXCLUSIVE ? 0 : 1, 0);
    return handle;
}

void StAuditIO(int type, int handle, char *key, int lock, void *row, void *ext)
{
    if (type < STAUDIT_WRITE_X || type > STAUDIT_ERASE_X) aborterr(fmsg("invalid_audit_type", nullptr));
    const bool split = IsStAuditConverted() != 0;
    switch (type) {
    case STAUDIT_READ_X:
    case STAUDIT_READ:
    case STAUDIT_NEXT:
    case STAUDIT_NEXT_X:
    case STAUDIT_PREV_X:
        if (split) read_split(type, handle, key, lock, row, ext);
        else read_base(TABLE_STKAUD, STAUDIT_ROW_SIZE, type, handle, key, lock, row, ext);
        break;
    case STAUDIT_ERASE_X:
        erase_row(handle, key, split);
        break;
    default:
        if (split) store_split(type, handle, row, ext);
        else store_base(TABLE_STKAUD, STAUDIT_ROW_SIZE, type, handle, row, ext);
        break;
    }
}

}  // extern "C"

// ---- conversion to the split layout ----

namespace {

bool failed(const char *step, const std::string &what)
{
    int status = *Geterrcode() < 0 ? *Geterrcode() : ERROR;
    printlog(fmsg("audit_convert_failed", step, what.c_str(), ErrcodeName(status), nullptr));
    Seterrcode(status);
    return false;
}

// An empty table of the dictionary layout; one left by an earlier attempt goes.
bool fresh_table(const std::string &path, const char *dicttable, int reclen)
{
    int h = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
    if (h >= 0) {
        dbi_close(h, 0);
        if (dbi_drop(path.c_str(), 0, 0) < 0) return failed("drop", path);
    }
    if (dbi_gencreate(path.c_str(), dicttable, 0, reclen, 0, 0, 0, 0) < 0)
        return failed("create", path);
    return true;
}

struct Handles {
    int from = -1, header = -1, supplement = -1;
    ~Handles()
    {
        KeepStatus k;
        for (int h : {from, header, supplement})
            if (h >= 0) dbi_close(h, 0);
    }
};

// Every whole row of the old table, split into the new ones.
bool copy_rows(const std::string &directory)
{
    Handles h;
    std::string old_path = evalpath(directory.c_str(), "stkaud.m");
    h.from = dbi_open(old_path.c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (h.from == MISSING) return true;   // nothing was ever audited here
    if (h.from < 0) return failed("open", old_path);
    std::string head_path = evalpath(directory.c_str(), "stkaudh.m");
    std::string supp_path = evalpath(directory.c_str(), "stkauds.m");
    h.header = dbi_open(head_path.c_str(), DBI_MODE_UPDATE, 0, 1);
    if (h.header < 0) return failed("open", head_path);
    h.supplement = dbi_open(supp_path.c_str(), DBI_MODE_UPDATE, 0, 1);
    if (h.supplement < 0) return failed("open", supp_path);
    StkaudRec row;
    SplitRow parts;
    char key[DBI_KEY_SIZE + 1] = "";
    int mode = DBI_READ_F;
    while (AReadRow(h.from, mode, key, 1, 0, row) >= 0) {
        mode = DBI_READ_N;
        StAuditSplitRow(&row, &parts.header, &parts.supplement);
        if (AWriteRow(h.header, parts.header) < 0)
            return failed("write", head_path + " " + audit_key(row));
        if (AWriteRow(h.supplement, parts.supplement) < 0)
            return failed("write", supp_path + " " + audit_key(row));
    }
    if (*Geterrcode() != ENDFILE && *Geterrcode() != MISSING) return failed("read", old_path);
    return true;
}

// STAUDITNT "CONVERTED", written new or over an older value.
bool record_layout()
{
    int h = dbi_open("sysdir.m", DBI_MODE_UPDATE, 0, 1);
    if (h < 0) return failed("open", "sysdir.m");
    SysdirRec rec;
    std::memset(&rec, 0, sizeof rec);
    char key[DBI_KEY_SIZE + 1];
    SysdirRecKey1(key, "STAUDITNT");
    int status = AReadRow(h, DBI_READ_D, key, 1, 1, rec);
    bool exists = status >= 0;
    if (!exists && status != MISSING) {
        dbi_close(h, 0);
        return failed("read", "sysdir.m STAUDITNT");
    }
    // One byte short of each field, as the row has always been stored.
    fieldtext::pad(rec.key_name, "STAUDITNT", sizeof rec.key_name - 2);
    fieldtext::pad(rec.key_value, "CONVERTED", sizeof rec.key_value - 2);
    fieldtext::pad(rec.description, fmsg("audit_key_desc", nullptr), sizeof rec.description - 2);
    status = exists ? ARewriteRow(h, rec) : AWriteRow(h, rec);
    {
        KeepStatus k;
        dbi_close(h, 0);
    }
    if (status < 0) return failed("write", "sysdir.m STAUDITNT");
    return true;
}

}  // namespace

extern "C" int StAuditConvertTables(const char *directory)
{
    // Converted companies keep their split tables: dropping them would lose
    // every audit row while STAUDITNT still names the split layout.
    if (IsStAuditConverted()) return 1;
    std::string dir = directory ? directory : "";
    TransactionScope tx;
    tx.begin();
    bool ok = fresh_table(evalpath(dir.c_str(), "stkaudh.m"), "st_audit_trail_h",
                          STAUDIT_HEAD_SIZE) &&
              fresh_table(evalpath(dir.c_str(), "stkauds.m"), "st_audit_trail_s",
                          STAUDIT_SUPP_SIZE) &&
              copy_rows(dir) && record_layout();
    if (!tx.end(ok)) return 0;
    ResetStAuditConverted();
    Seterrcode(NOERROR);
    return 1;
}

namespace {
[[maybe_unused]] const int kRunStateKept = RegisterRunState(ResetStAuditConverted);
}

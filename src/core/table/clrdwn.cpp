// Clear-down and archive to disk.
//
// The runtime removes, at the end of a clear-down, every row read through its
// handle and not kept. So a row whose archive copy (or audit) could not be
// written is kept explicitly: it stays, is logged and counted in the control
// row, and the operator hears of it once the pass is over. When the archive
// file is in the table's own database, control row, archive rows and removal
// are one transaction: a killed pass leaves the table as it was and no
// archive. Otherwise the archive rows are stored first and the control row
// says "Y" only after they all are, so a half archive is never taken whole.
#include "clrdwn.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "aurecs.h"
#include "cwin.h"
#include "dbihdr.h"
#include "ddict.h"
#include "fieldtext.h"
#include "filea.h"
#include "fileaudit.h"
#include "filex.h"
#include "generic.h"
#include "korel.h"
#include "runstate.h"
#include "tables.h"

namespace {

constexpr int kClearSlot = 0;
constexpr int kControlSlot = 2;
constexpr int kSequenceWidth = 6;
constexpr int kLoggedKeyMax = 50;

// What one archive pass keeps beside its control row.
struct ArchivePass {
    bool own_txn = false;     // the pass opened the transaction it ends
    int no_current = 0;       // 'D' or 'A' without a row to copy
};

std::map<int, ArchivePass> g_passes;
bool g_row_kept = false;   // the last 'D' step kept its row

void forget_passes() { g_passes.clear(); }
[[maybe_unused]] const int kPassesKept = RegisterRunState(forget_passes);

FileDefState &state(int file) { return filedef[file].rt; }

CearcRec *control(int file) { return reinterpret_cast<CearcRec *>(state(file).archive_state); }

std::string table_path(int file) { return std::string(FilePrefix(file)) + FileName(file); }

int slot_handle(int file) { return state(file).handles[kClearSlot]; }

void trace(char letter, int file) { TraceFileOp(letter, file, slot_handle(file), ' ', 0, nullptr, 0, nullptr, 0); }

std::vector<int> extension_files(int file)
{
    std::vector<int> files;
    FXContext *fx = FileExtensionsDefined(file) ? Fxi(file) : nullptr;
    for (int g = 0; fx && g < fx->ngroups; ++g) {
        const FXGroup &grp = fx->groups[g];
        if (grp.present && !grp.special) files.push_back(grp.table);
    }
    return files;
}

// Both paths' rows are in one database.
bool same_database(const std::string &a, const std::string &b)
{
    char da[1024], db[1024], ta[128], tb[128];
    dbi_physical_name(a.c_str(), da, sizeof da, ta, sizeof ta);
    dbi_physical_name(b.c_str(), db, sizeof db, tb, sizeof tb);
    return std::strcmp(da, db) == 0;
}

// A text for a control-row field, or a refusal naming the field.
bool fits(const std::string &text, size_t room, const char *field)
{
    if (text.size() <= room) return true;
    fpopmsg("archive_field_too_long", field, text.c_str(), std::to_string(room).c_str());
    return false;
}

bool open_archive_file(int file, const std::string &path)
{
    const TableDescription *dbt = FileDbt(file);
    int open_flag = filedef[file].open_variant;
    int h = dbi_genopen(path.c_str(), dbt->name, 1, open_flag, 0);
    if (h < 0) {
        int pairs[16] = {0};
        for (int k = 0; k < dbt->nkeys && k < 8; ++k) {
            const KeyDescription &key = dbt->keys[k];
            if (key.nparts < 1 || !db_findcol(dbt, key.parts[0].name))
                aborterr("BeginArchiveDisk can't find column");
            pairs[2 * k] = key.parts[0].offset;
            pairs[2 * k + 1] = key.keylen;
        }
        dbi_gencreate(path.c_str(), dbt->name, open_flag, dbt->reclen, -1, 1, pairs[0], pairs[1], pairs[2],
                      pairs[3], pairs[4], pairs[5], pairs[6], pairs[7], pairs[8], pairs[9], pairs[10], pairs[11],
                      pairs[12], pairs[13], pairs[14], pairs[15], 0, 0);
        h = dbi_genopen(path.c_str(), dbt->name, 1, open_flag, 0);
    }
    if (h < 0) aborterr(fmsg("archive_fail_open", path.c_str(), 0));
    state(file).archive_handle = h;
    return true;
}

// Writes the control row under the next free sequence number.
bool write_control_row(int file)
{
    CearcRec *row = control(file);
    char key[FILE_KEY_LEN + 1] = "";
    long next = FileFindKey(TABLE_CEARC, kControlSlot, 'L', 1, key) ? std::atol(key) + 1 : 1;
    for (;; ++next) {
        if (next > SixDigitMax()) return false;
        std::snprintf(row->archive_seq, sizeof row->archive_seq, "%s", EncodeSequenceNumber((double)next, kSequenceWidth));
        if (FileWrite(TABLE_CEARC, kControlSlot, row, 0)) return true;
        if (*Geterrcode() != DUPLICATE) return false;
    }
}

void release_archive_state(int file)
{
    FileDefState &s = state(file);
    if (s.archive_handle >= 0) dbi_close(s.archive_handle, 0);
    s.archive_handle = -1;
    std::free(s.archive_state);
    s.archive_state = nullptr;
}

// Leaves a pass's transaction: committed when ok, else rolled back.
bool end_transaction(int file, bool ok)
{
    ArchivePass &pass = g_passes[file];
    if (!pass.own_txn) return ok;
    pass.own_txn = false;
    if (ok) return dbi_commitx() == NOERROR;
    dbi_abortx();
    return false;
}

// The operator hears of what the pass could not archive once nothing is held.
void report_pass(int file, int written, int failed)
{
    ArchivePass pass = g_passes[file];
    g_passes.erase(file);
    if (pass.no_current > 0)
        poplist(fmsg("archive_no_current", FileName(file), 0), fmsg("press_label", getlabel(1), 0));
    if (failed > 0)
        fpopmsg("archive_rows_kept", std::to_string(failed).c_str(), FileName(file), std::to_string(written).c_str());
}

// The archive pass ends: control row "Y" with its counts, archive closed.
bool finish_archive(int file, bool ok)
{
    CearcRec *row = control(file);
    if (!row) return end_transaction(file, ok);
    int written = row->rows_written, failed = row->rows_missed;
    if (state(file).archive_handle >= 0) dbi_close(state(file).archive_handle, 0);
    state(file).archive_handle = -1;
    if (ok) {
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", row->archive_seq);
        CearcRec stored;
        ok = FileRead(TABLE_CEARC, kControlSlot, 'D', 1, key, 1, &stored, 0);
        if (ok) {
            const char *super = SuperAuditRef(file);
            if (super && super[0]) std::snprintf(stored.super_reference, sizeof stored.super_reference, "%s", super);
            std::snprintf(stored.completed, sizeof stored.completed, "Y");
            stored.rows_written = written;
            stored.rows_missed = failed;
            ok = FileRewrite(TABLE_CEARC, kControlSlot, &stored);
            FileUnlock(TABLE_CEARC, kControlSlot);
        }
    }
    ok = end_transaction(file, ok);
    release_archive_state(file);
    report_pass(file, written, failed);
    return ok;
}

// Binds and registers the slot's handle as a clear-down or archive pass needs.
void bind_slot(int file, int handle, const char *caller, const char *archive_name)
{
    state(file).handles[kClearSlot] = handle;
    SetOnCloseReset(&state(file).handles[kClearSlot], caller);
    RegisterOpenedHandle(FileName(file), file, 2, handle, !fieldtext::blank(archive_name));
}

bool archived(int file, const char *archive_name)
{
    return !fieldtext::blank(archive_name) && ArchivePrefix(file) != nullptr;
}

// The batch audit opens with a pass that began and closes with one that ended.
int begun(int file, int ok)
{
    trace('G', file);
    if (ok) FileAudit("", 'B', 1, file, -1, nullptr);
    return ok;
}

int ended(int file, int ok)
{
    trace('E', file);
    if (ok) EndSuperAudit(file);
    return ok;
}

// One table's step of a clear-down.
int clear_step(int op, int file, const char *work, int flag, const char *dir, const char *name, bool keep_only)
{
    int ok = 1;
    bool pending = PendingClrDwn(file);
    switch (op) {
    case 'B':
        ok = begun(file, GenBeginClrDwnDisk(file, work, flag, dir, name));
        break;
    case 'K':
        if (pending) ok = KeepClrDwnDisk(file, flag);
        break;
    case 'D':
        if (!pending) break;
        if (keep_only) {
            ok = KeepClrDwnDisk(file, flag);
            g_row_kept = true;
            break;
        }
        {
            bool copied = !control(file) || WriteArchiveDisk(file);
            trace('B', file);
            bool audited = copied && FileAudit("", 'B', 0, file, slot_handle(file), nullptr) == 0;
            // A row that lost its archive copy or its audit stays.
            if (!audited) {
                KeepClrDwnDisk(file, flag);
                g_row_kept = true;
            }
        }
        break;
    case 'E':
        ok = ended(file, EndClrDwnDisk(file, flag));
        break;
    default:
        ok = 0;
    }
    SetPendingClrDwn(file, 0);
    return ok;
}

} // namespace

extern "C" {

void SetPendingClrDwn(int file, int flag) { state(file).pending_clear = flag ? 1 : 0; }
int PendingClrDwn(int file) { return state(file).pending_clear; }

int ClrDwnNeededNoExt(int file, const char *archive_name)
{
    return !fieldtext::blank(archive_name) || BatchDeleteAudited(file, 0);
}

int ClrDwnNeeded(int file, const char *archive_name)
{
    return ExtensionFileCount(file) > 0 || !fieldtext::blank(archive_name) || BatchDeleteAudited(file, 1);
}

int BeginArchiveDisk(int file, const char *archive_dir, const char *archive_name)
{
    std::string name = fieldtext::stripped(archive_name);
    std::string dir = fieldtext::stripped(archive_dir);
    std::string prefix = ArchivePrefix(file) ? ArchivePrefix(file) : "";
    std::string file_name = prefix + name + "r";
    CearcRec probe;
    if (!fits(name, sizeof probe.archive_name - 1, "archive_name") ||
        !fits(dir, sizeof probe.archive_path - 1, "archive_path") ||
        !fits(file_name, sizeof probe.archive_file, "archive_file"))
        return 0;
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += file_name;
    open_archive_file(file, path);

    auto *row = static_cast<CearcRec *>(SafeAlloc(1, sizeof(CearcRec), "BeginArchiveDisk"));
    state(file).archive_state = reinterpret_cast<char *>(row);
    std::snprintf(row->archive_name, sizeof row->archive_name, "%s", name.c_str());
    std::snprintf(row->table_name, sizeof row->table_name, "%s", FileDbt(file)->name);
    row->archive_date = rt_today();
    std::memcpy(row->archive_file, file_name.data(), file_name.size());
    std::snprintf(row->archive_path, sizeof row->archive_path, "%s", dir.c_str());
    std::snprintf(row->archive_user, sizeof row->archive_user, "%s", ch_getuser());
    gettime();
    row->archive_time = (int32_t)systimn(Getsystime());
    std::snprintf(row->completed, sizeof row->completed, "N");

    ArchivePass &pass = g_passes[file];
    pass = ArchivePass{};
    int h = slot_handle(file);
    if (h >= 0 && same_database(table_path(file), path)) {
        // Take the write lock before anything is written: a busy database is
        // found now, with nothing held.
        dbi_beginx();
        pass.own_txn = true;
        if (dbi_write_lock(h) != NOERROR) {
            end_transaction(file, false);
            release_archive_state(file);
            return 0;
        }
    }
    if (!write_control_row(file)) {
        end_transaction(file, false);
        release_archive_state(file);
        return 0;
    }
    return 1;
}

int WriteArchiveDisk(int file)
{
    CearcRec *row = control(file);
    if (!row) return 1;
    int h = slot_handle(file);
    const char *current = h >= 0 ? CurrentRow(h, nullptr) : nullptr;
    if (!current) {
        row->rows_missed++;
        g_passes[file].no_current++;
        printlog(fmsg("archive_no_current", FileName(file), 0));
        return 0;
    }
    const TableDescription *dbt = FileDbt(file);
    if (dbi_write(state(file).archive_handle, current, dbt->reclen, 0) >= 0) {
        row->rows_written++;
        return 1;
    }
    row->rows_missed++;
    int keylen = dbt->nkeys > 0 ? std::min(dbt->keys[0].keylen, kLoggedKeyMax) : 0;
    int at = dbt->nkeys > 0 ? dbt->keys[0].parts[0].offset : 0;
    std::string key(current + at, strnlen(current + at, (size_t)keylen));
    printlog(fmsg("archive_write_failed", FileName(file), key.c_str(), 0));
    return 0;
}

int EndArchiveDisk(int file) { return finish_archive(file, true) ? 1 : 0; }

int EndArchiveX(int file) { return EndArchiveDisk(file); }

int GenBeginClrDwnDisk(int file, const char *work, int flag, const char *archive_dir, const char *archive_name)
{
    (void)flag;
    std::string path = table_path(file);
    std::string work_name = work && work[0] ? work : FileName(file);
    if (!(work && work[0])) work_name.back() = 't';
    std::string work_path = std::string(FilePrefix(file)) + work_name;
    FileCloseSlot(file, kClearSlot);
    int h = dbi_genbeginclrdwn(path.c_str(), FileDbt(file)->name, work_path.c_str(), filedef[file].open_variant, 1);
    int status = *Geterrcode();
    if (h < 0) return 0;
    bind_slot(file, h, "GenBeginClrDwnDisk", archive_name);
    if (archived(file, archive_name) && !BeginArchiveDisk(file, archive_dir, archive_name)) {
        // No clear-down is left behind a begin that failed: nothing was read,
        // so closing removes nothing.
        FileCloseSlot(file, kClearSlot);
        Seterrcode(ERROR);
        return 0;
    }
    Seterrcode(status);
    return 1;
}

int KeepClrDwnDisk(int file, int flag) { return dbi_keepclrdwn(slot_handle(file), flag) >= 0; }

int EndClrDwnDisk(int file, int flag)
{
    int status = dbi_endclrdwn(slot_handle(file), flag);
    bool ok = finish_archive(file, status >= 0);
    if (status >= 0 && !ok) status = ERROR;
    Seterrcode(status);
    return status >= 0;
}

int BeginArchiveX(int file, int flag, const char *archive_dir, const char *archive_name)
{
    (void)flag;
    FileCloseSlot(file, kClearSlot);
    int h = FileHandle(file, kClearSlot);
    if (h < 0) return 0;
    bind_slot(file, h, "BeginArchiveX", archive_name);
    if (archived(file, archive_name) && !BeginArchiveDisk(file, archive_dir, archive_name)) return 0;
    return 1;
}

int FileClrDwn(int op, int file, const char *work, int flag, const char *archive_dir, const char *archive_name)
{
    g_row_kept = false;
    int ok = clear_step(op, file, work, flag, archive_dir, archive_name, false);
    // The extension rows share their base row's fate.
    bool keep = op == 'D' && g_row_kept;
    for (int ext : extension_files(file)) {
        if (!ok) break;
        ok = clear_step(op, ext, nullptr, flag, archive_dir, archive_name, keep);
    }
    return ok;
}

int ArchiveX(int op, int file, int flag, const char *archive_dir, const char *archive_name)
{
    int ok = 1;
    switch (op) {
    case 'B':
        ok = begun(file, BeginArchiveX(file, flag, archive_dir, archive_name));
        break;
    case 'A':
        WriteArchiveDisk(file);
        trace('B', file);
        FileAudit("", 'B', 0, file, slot_handle(file), nullptr);
        break;
    case 'E':
        ok = ended(file, EndArchiveX(file));
        break;
    default:
        ok = 0;
    }
    SetPendingClrDwn(file, 0);
    return ok;
}

int FileDrop(int file)
{
    std::string path = table_path(file);
    int status = dbi_drop(path.c_str(), -1, 1);
    trace('I', file);
    FileAudit("", 'B', 1, file, -1, nullptr);
    EndSuperAudit(file);
    Seterrcode(status);
    return status;
}

int I_Clear(int file, const char *archive_dir, const char *archive_name)
{
    int result;
    if (ClrDwnNeededNoExt(file, archive_name)) {
        result = FileClrDwn('B', file, nullptr, 1, archive_dir, archive_name) ? NOERROR : ERROR;
        if (result == NOERROR) {
            // A row-key table reads into its whole in-memory record.
            const FXContext *fx = FXContextIfAny(file);
            int length = std::max(FileRecordLength(file), fx ? fx->x_size : 0);
            std::vector<char> row((size_t)length + 1, '\0');
            char key[FILE_KEY_LEN + 1] = "";
            if (FileRead(file, kClearSlot, 'D', 1, key, 0, row.data(), 1))
                FileClrDwn('D', file, nullptr, 1, archive_dir, archive_name);
            while (FileRead(file, kClearSlot, 'N', 1, key, 0, row.data(), 1))
                FileClrDwn('D', file, nullptr, 1, archive_dir, archive_name);
            result = FileClrDwn('E', file, nullptr, 1, archive_dir, archive_name) ? NOERROR : ERROR;
        }
    } else {
        result = FileDrop(file);
        for (int ext : extension_files(file)) result |= FileDrop(ext);
    }
    ResetSelections(file);
    Seterrcode(result);
    return result >= 0;
}

// Another company's table: its tables are opened there while the pass
// begins; the rows are read and removed through the slot bound then. Another
// company's rows are never archived here.
int FileBeginClrDwnCompany(const char *company, int file, const char *work, int flag, const char *,
                           const char *)
{
    FileBeginOtherCompany(company);
    int ok = FileClrDwn('B', file, work, flag, "", "");
    int status = *Geterrcode();
    FileEndOtherCompany();
    Seterrcode(status);
    return ok;
}

int I_ClearCompany(const char *company, int file, const char *, const char *)
{
    FileBeginOtherCompany(company);
    int ok = I_Clear(file, "", "");
    int status = *Geterrcode();
    FileEndOtherCompany();
    Seterrcode(status);
    return ok;
}

} // extern "C"

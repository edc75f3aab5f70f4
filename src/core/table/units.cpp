// The table catalogue: first-use check, accessors, and opening and closing
// tables by number, by path and as work tables.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "fileslots.h"
#include "korel.h"
#include "runstate.h"
#include "syskeys.h"
#include "cwin.h"

// Points into g_master_path once ensure_catalogue has run and is empty before that.
const char *filedef_master_path = "";

namespace {

constexpr int kStrSaveLen = 401;   // part of Get_str the open functions keep
// Indexed by slot: the mode open_slot hands to the open call, so slot 0 opens with mode 2.
constexpr int kSlotMode[FILE_SLOTS] = {2, 0, 1, 0, 1};

bool g_checked = false;
// Which tables are audited through their own audit key table follows the
// audit switches of the run: a new run (or company) marks them again.
bool g_audit_marked = false;
void forget_audit_marks() { g_audit_marked = false; }
[[maybe_unused]] const int kAuditMarksKept = RegisterRunState(forget_audit_marks);
std::string g_master_path;
char g_company[9];           // another company's code while its tables open
int g_other_company = 0;
std::string g_tablefile_name;
int g_tablefile_number = -1;

[[noreturn]] void abort_text(const std::string &text)
{
    aborterr(text.c_str());
    std::abort();   // aborterr does not come back
}

[[noreturn]] void abort_invalid_call()
{
    abort_text(fmsg("invalid_call_file", 0));
}

// Has two parts with different lives: the catalogue is sorted and checked once per process, while
// the audit marks are made again after each run reset. Everything that indexes filedef by number
// relies on this having run first.
void ensure_catalogue()
{
    if (!g_checked) {
        g_checked = true;
        g_master_path = Get_mdpath();
        filedef_master_path = g_master_path.c_str();
        FileDefSortAndCheck(filedef, FILEDEF_COUNT);
        // A handle of 0 or more counts as open, so a closed slot has to be -1 and not 0.
        for (FileDef &d : filedef) {
            for (int &h : d.rt.handles) h = -1;
            d.rt.audit_row_handle = -1;
            d.rt.archive_handle = -1;
        }
    }
    if (g_audit_marked) return;
    // Set before the marking: an accessor used during it would come through here again and must
    // not start it over.
    g_audit_marked = true;
    if (AuditSwitchAll() || AuditSwitchDup()) SetDupAuditKeyTables();
}

// Catalogue numbers by descriptor, sorted by name, built once the catalogue
// is sorted. A name listed more than once keeps its lowest number and is
// marked so that callers can refuse it.
struct NameIndex {
    const char *name;
    int table;
    bool listed_twice;
};

std::vector<NameIndex> build_name_index()
{
    std::vector<NameIndex> index;
    index.reserve(FILEDEF_COUNT);
    for (int i = 0; i < FILEDEF_COUNT; ++i) index.push_back({filedef[i].descriptor, i, false});
    // The sort has to be stable: equal names then stay in catalogue order, so the first of them,
    // which is the one kept, has the lowest number.
    std::stable_sort(index.begin(), index.end(), [](const NameIndex &a, const NameIndex &b) {
        return std::strcmp(a.name, b.name) < 0;
    });
    std::vector<NameIndex> unique;
    unique.reserve(index.size());
    for (const NameIndex &n : index) {
        if (!unique.empty() && std::strcmp(unique.back().name, n.name) == 0)
            unique.back().listed_twice = true;
        else
            unique.push_back(n);
    }
    return unique;
}

// Exact, case-sensitive match; null when no entry has that descriptor.
const NameIndex *find_descriptor(const char *name)
{
    ensure_catalogue();
    // Built after ensure_catalogue, because the sort there settles which number each entry has.
    // The index is never rebuilt.
    static const std::vector<NameIndex> index = build_name_index();
    auto it = std::lower_bound(index.begin(), index.end(), name, [](const NameIndex &n, const char *key) {
        return std::strcmp(n.name, key) < 0;
    });
    // The search gives the first name not below the key, which may be a different one, hence the
    // comparison.
    if (it == index.end() || std::strcmp(it->name, name) != 0) return nullptr;
    return &*it;
}

// Accessors share one entry check.
FileDef &entry(int file, const char *accessor)
{
    ensure_catalogue();
    if (!FileNumberValid(file))
        abort_text(std::string("Invalid call of ") + accessor + " : file = " + std::to_string(file));
    return filedef[file];
}

FileDef &slot_entry(int file, int slot)
{
    ensure_catalogue();
    if (!FileNumberValid(file) || slot < 0 || slot >= FILE_SLOTS) abort_invalid_call();
    return filedef[file];
}

// The open functions may use the runtime's work string; callers keep theirs.
struct WorkStringGuard {
    char saved[kStrSaveLen];
    WorkStringGuard() { std::memcpy(saved, Get_str(), sizeof saved); }
    ~WorkStringGuard() { std::memcpy(Get_str(), saved, sizeof saved); }
};

bool da0848_active()
{
    static int cached = -1;
    if (cached < 0) cached = IsDa0848Active() ? 1 : 0;
    return cached != 0;
}

// The error code ends up equal to the handle, so 0 or more means open and a negative value is the
// status of a failed open. A slot already open is returned as it is, whatever locking asks for.
int open_slot(int file, int slot, int locking)
{
    FileDef &d = slot_entry(file, slot);
    WorkStringGuard keep;
    int *var = &d.rt.handles[slot];
    if (*var >= 0) {
        Seterrcode(*var);
        return *var;
    }
    // Copied into a string of its own at once, because FilePrefix returns a buffer that its next
    // call overwrites.
    std::string path = std::string(FilePrefix(file)) + d.descriptor;
    int mode = kSlotMode[slot];
    if (d.open_variant)
        locking ? cdopen(path.c_str(), mode, var) : cdopenr(path.c_str(), mode, var);
    else
        locking ? copen(path.c_str(), mode, var) : copenr(path.c_str(), mode, var);
    if (*Geterrcode() >= 0) RegisterOpenedHandle(d.descriptor, file, mode, *var, 0);
    // Set again after the registration, which could have left another code.
    Seterrcode(*var);
    return *var;
}

// Descriptor of a resolved table path: the last path element, at most 20
// characters, with the dot the dictionary's file names leave out.
std::string descriptor_of(const char *resolved)
{
    const char *base = resolved;
    for (const char *p = resolved; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    std::string name(base, strnlen(base, 20));
    // The last character is split off by a dot: "/data/custd" gives "cust.d", while "cust.d"
    // already has it and stays as it is.
    if (name.size() >= 2 && name[name.size() - 2] != '.') {
        const char last = name.back();
        name.back() = '.';
        name += last;
    }
    return name;
}

// Dictionary handles: tables, columns, keys, joins, tables by file name.
int g_dict[5] = {-1, -1, -1, -1, -1};

void open_dictionary()
{
    // The five handles are opened together, so the first one stands for them all.
    if (g_dict[0] >= 0) return;
    if (OpenDictionary(&g_dict[0], &g_dict[1], &g_dict[2], &g_dict[3], &g_dict[4], 0) != 0)
        abort_text(fmsg("dbthandle_failed", 0));
    for (int &h : g_dict) SetOnCloseReset(&h, "dictionary");
}

// Table descriptions go back to the dictionary when the run ends.
void release_state()
{
    // FileDbt registers this function for each table it describes, so it may be run more than
    // once; the flag lets the first run alone do the work.
    static bool done = false;
    if (done) return;
    done = true;
    for (FileDef &d : filedef) {
        if (d.rt.dbt) db_undescribe(d.rt.dbt);
        d.rt.dbt = nullptr;
        d.rt.pending_clear = 0;
        d.rt.audit_loaded = 0;
    }
}

void register_release() { onfinish(1, release_state); }

// A null or empty code and the working company's own code all count as no other company.
bool is_other_company(const char *company)
{
    return company && company[0] && std::strcmp(company, Get_wdname()) != 0;
}

} // namespace

extern "C" {

// After sorting, each number must equal its index, since the accessors use the number directly as
// an index. Numbers 0, 1 and 3 therefore end the run at index 2, and a duplicate number does so as
// well.
void FileDefSortAndCheck(FileDef *defs, int count)
{
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int i = 0; i + 1 < count; ++i)
            if (defs[i].number > defs[i + 1].number) {
                std::swap(defs[i], defs[i + 1]);
                swapped = true;
            }
    }
    for (int i = 0; i < count; ++i) {
        const FileDef &d = defs[i];
        if (d.number != i || !d.descriptor || (d.dir_from_key && !d.directory))
            abort_text("filedef array is wrongly set up");
    }
}

int FileNumberValid(int file) { return file >= 0 && file < FILEDEF_COUNT; }

const char *FileName(int file) { return entry(file, "FileName").descriptor; }

// Gives the name of the system key that holds the directory, or null when the entry names its
// directory directly.
const char *FileKeyDir(int file)
{
    const FileDef &d = entry(file, "FileKeyDir");
    return d.dir_from_key ? *d.directory : nullptr;
}

const char *ArchivePrefix(int file) { return entry(file, "ArchivePrefix").archive_prefix; }

// The path needs one spare byte. An empty path stays empty, as a lone slash would turn it into the
// root directory.
void AppendSlash(char *path)
{
    size_t n = std::strlen(path);
    if (n > 0 && path[n - 1] != '/') {
        path[n] = '/';
        path[n + 1] = '\0';
    }
}

// The directory comes from one of three places: the entry itself, the other company's module path
// while g_company is set, or a system key. The result is a shared buffer, valid until the next
// call. An entry without a directory gives an empty prefix.
const char *FilePrefix(int file)
{
    static char prefix[512];
    const FileDef &d = entry(file, "FilePrefix");
    prefix[0] = '\0';
    if (!d.directory || !*d.directory) return prefix;
    if (!d.dir_from_key) {
        // One byte less than the buffer holds, which leaves room for the slash AppendSlash may
        // add.
        std::snprintf(prefix, sizeof prefix - 1, "%s", *d.directory);
    } else if (g_company[0]) {
        if (!CompanyModulePath(g_company, *d.directory, prefix))
            abort_text(std::string("Failed to obtain path for company ") + g_company);
    } else {
        std::snprintf(prefix, sizeof prefix - 1, "%s", GetSysKey(*d.directory, "00"));
    }
    AppendSlash(prefix);
    return prefix;
}

// Five buffers are used in turn, so a result survives four further calls. The error code is kept,
// so an id can be built while an error is being reported.
const char *FileMsgId(int file, const char *kind)
{
    static char ring[5][64];
    static int next = 0;
    const FileDef &d = entry(file, "FileMsgId");
    int keep = *Geterrcode();
    char *out = ring[next];
    next = (next + 1) % 5;
    int klen = kind ? (int)std::strlen(kind) : 0;
    // Kind and descriptor share 15 characters: the kind "key" leaves 12 for the descriptor. A kind
    // of 15 or more leaves none.
    if (klen > 0)
        std::snprintf(out, sizeof ring[0], "file_%s_%-.*s", kind, 15 - klen < 0 ? 0 : 15 - klen, d.descriptor);
    else
        std::snprintf(out, sizeof ring[0], "file_%-.*s", 15, d.descriptor);
    Seterrcode(keep);
    return out;
}

void FilePopNotDefined(const char *caller, int number, int *flag)
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", number);
    poplist(caller ? caller : "", "File not defined", text);
    if (flag) *flag = 0;
}

// Puts a dot before the last character, so "custd" becomes "cust.d" and "d" becomes ".d". The
// output needs two bytes more than the name's length.
void DottedFileName(char *out, const char *name)
{
    size_t n = std::strlen(name);
    if (n == 0) {
        out[0] = '\0';
        return;
    }
    std::memcpy(out, name, n - 1);
    out[n - 1] = '.';
    out[n] = name[n - 1];
    out[n + 1] = '\0';
}

int FileOtherCompanyOpen(void) { return g_other_company; }
void FileSetOtherCompany(int on) { g_other_company = on ? 1 : 0; }

// The description is fetched once and kept in the entry until release_state gives it back, so
// callers must not release it themselves. A table the dictionary does not know ends the run.
TableDescription *FileDbt(int file)
{
    FileDef &d = entry(file, "FileDbt");
    if (d.rt.dbt) return d.rt.dbt;
    const RtTableLayout *layout = db_layout_for(d.descriptor);
    TableDescription *dbt = layout ? db_describe(layout->name, 0) : nullptr;
    if (!dbt) abort_text(std::string("FileDbt can't find table for ") + d.descriptor);
    d.rt.dbt = dbt;
    register_release();
    return dbt;
}

int FileRecordLength(int file) { return FileDbt(file)->reclen; }

int TableFile(const char *table, int must)
{
    ensure_catalogue();
    std::string name = table ? table : "";
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // Remembers just the last name found, which pays off for repeated calls with the same table.
    // Names that were not found are looked up each time.
    if (g_tablefile_number >= 0 && name == g_tablefile_name) return g_tablefile_number;
    const RtTableLayout *layout = db_layout(name.c_str());
    const NameIndex *match = layout ? find_descriptor(layout->descriptor) : nullptr;
    int found = match ? match->table : -1;
    if (found < 0) {
        // Only the value 1 makes an unknown name fatal; with any other value the caller has to
        // handle -1.
        if (must == 1) {
            char text[80];
            std::snprintf(text, sizeof text, "Invalid table name (%.30s) passed to TableFile", name.c_str());
            abort_text(text);
        }
        return -1;
    }
    g_tablefile_name = name;
    g_tablefile_number = found;
    return found;
}

// Returns 1 when the variable was registered. On failure a given name ends the run, while a null
// name leaves it to the caller to check for 0.
int SetOnCloseReset(int *handle_var, const char *name)
{
    if (onclose(handle_var) == 0) return 1;
    if (name) abort_text(fmsg("setonclose_failed", name, 0));
    return 0;
}

int DbtHandle(void)
{
    open_dictionary();
    return g_dict[0];
}

int DbjHandle(void)
{
    open_dictionary();
    return g_dict[3];
}

/* ---- opening and closing ---- */

int FileHandle(int file, int slot)
{
    slot_entry(file, slot);
    // For table 66 this returns before any open is tried, so -1 comes without a new error code.
    if (file == 66 && da0848_active()) return -1;
    return open_slot(file, slot, 1);
}

// pop does two things: any nonzero value shows a message on failure, but only 1 chooses the
// locking form of the open.
int FileOpenSlot(int file, int slot, int pop)
{
    int h = open_slot(file, slot, pop == 1);
    // Read before the trace and the message, either of which could change it.
    int status = *Geterrcode();
    TraceFileOp('O', file, h, ' ', 0, nullptr, 0, nullptr, 0);
    if (status < 0 && pop) {
        fpopmsg("file_not_available", fmsg(FileMsgId(file, ""), 0));
        Seterrcode(status);
    }
    return h;
}

// Closing a slot that is not open is allowed and returns 0. The trace entry is written either way.
int FileCloseSlot(int file, int slot)
{
    FileDef &d = slot_entry(file, slot);
    int result = 0;
    if (d.rt.handles[slot] >= 0) {
        int h = d.rt.handles[slot];
        result = dbi_close(h, 0);
        d.rt.handles[slot] = -1;   // the runtime's binding does the same
    }
    int status = *Geterrcode();
    TraceFileOp('L', file, -1, ' ', 0, nullptr, 0, nullptr, 0);
    Seterrcode(status);
    return result;
}

int FileCloseAllSlots(void)
{
    ensure_catalogue();
    int result = 0;
    // The results are or-ed together: nonzero says that some close returned nonzero, not which one
    // or with what code.
    for (int file = 0; file < FILEDEF_COUNT; ++file)
        for (int slot = 0; slot < FILE_SLOTS; ++slot)
            if (filedef[file].rt.handles[slot] >= 0) result |= FileCloseSlot(file, slot);
    return result;
}

int FileOpen(int file, int slot, int pop)
{
    // A negative slot means the default: the table itself uses slot 0, while the extension groups
    // are given the original value.
    int base_slot = slot < 0 ? 0 : slot;
    int h = FileOpenSlot(file, base_slot, pop);
    int status = *Geterrcode();
    int ext_status = 0;
    if (status >= 0 && FileExtensionsDefined(file)) {
        FXOpenGroups(file, slot, pop);
        ext_status = *Geterrcode() < 0 ? *Geterrcode() : 0;
    }
    // A table whose extension groups failed to open is closed again. The error code, not the
    // returned number, therefore tells whether the open succeeded.
    if (status < 0 || ext_status < 0) FileClose(file, base_slot);
    ResetSelections(file);
    Seterrcode(ext_status < 0 ? ext_status : status);
    return h;
}

int FileOpenDefault(int file, int pop) { return FileOpen(file, -1, pop); }

// Unlike FileOpen this needs a real slot: a negative one ends the run in slot_entry.
int FileClose(int file, int slot)
{
    int result = FileCloseSlot(file, slot);
    if (FileExtensionsDefined(file)) result |= FXCloseGroups(file, slot);
    ResetSelections(file);
    Seterrcode(result);
    return result;
}

// From here until FileEndOtherCompany, FilePrefix takes key-based directories from the other
// company. For the working company nothing is changed and 0 is returned.
int FileBeginOtherCompany(const char *company)
{
    bool other = is_other_company(company);
    if (other) {
        std::snprintf(g_company, sizeof g_company, "%.8s", company);
        g_other_company = 1;
    }
    return other ? 1 : 0;
}

void FileEndOtherCompany(void)
{
    g_other_company = 0;
    g_company[0] = '\0';
}

struct FileSlotsAside {
    std::vector<int> handles;   // every table's slots in catalogue order
};

// The tables stay open: their handles move into the returned object and each slot reads as closed,
// so later opens get handles of their own. The object must go back to FileBringSlotsBack, which
// deletes it.
FileSlotsAside *FileSetSlotsAside(void)
{
    ensure_catalogue();
    FileSlotsAside *aside = new FileSlotsAside;
    aside->handles.reserve((size_t)FILEDEF_COUNT * FILE_SLOTS);
    for (FileDef &d : filedef)
        for (int &h : d.rt.handles) {
            aside->handles.push_back(h);
            h = -1;
        }
    return aside;
}

void FileBringSlotsBack(FileSlotsAside *aside)
{
    if (!aside) return;
    // Tables opened in the meantime are closed first; overwriting their slots would leave the
    // handles open with nothing pointing to them.
    FileCloseAllSlots();
    size_t i = 0;
    // The saved handles carry no labels, so this has to walk tables and slots in the same order as
    // FileSetSlotsAside.
    for (FileDef &d : filedef)
        for (int &h : d.rt.handles) h = aside->handles[i++];
    delete aside;
}

int FileOpenCompany(const char *company, int file, int slot, int pop)
{
    // The slot may hold the working company's table of the same number.
    if (is_other_company(company)) FileClose(file, slot < 0 ? 0 : slot);
    FileBeginOtherCompany(company);
    int h = FileOpen(file, slot, pop);
    // Taken before the company is reset, so the caller sees the status of the open itself.
    int status = *Geterrcode();
    FileEndOtherCompany();
    Seterrcode(status);
    return h;
}

int FileOpenCompanyDefault(const char *company, int file, int pop)
{
    return FileOpenCompany(company, file, -1, pop);
}

// Without once a new handle is opened on every call and replaces the old value. With once the open
// is bound to the caller's variable, and a handle already there is used again. A dictionary table
// name selects the forms that take the layout from that table.
int AOpen(const char *path, const char *dicttable, int mode, int dvariant, int *handle,
          int locking, int once)
{
    ensure_catalogue();
    WorkStringGuard keep;
    bool dict = dicttable && dicttable[0];
    // A handle that is already open is tried with a read, and the return value is the error code
    // of that read, not the handle.
    if (once && *handle >= 0) {
        char key[FILE_KEY_LEN + 1] = "";
        dbi_read(*handle, 1, key, 1, 0, nullptr, 0);
        return *Geterrcode();
    }
    if (!once) {
        *handle = dict ? dbi_genopen(path, dicttable, mode, dvariant, locking)
                       : dbi_open(path, mode, dvariant, locking);
        Seterrcode(*handle);
    } else if (!dict) {
        if (dvariant) locking ? cdopen(path, mode, handle) : cdopenr(path, mode, handle);
        else locking ? copen(path, mode, handle) : copenr(path, mode, handle);
    } else {
        if (dvariant) locking ? cgdopen(path, dicttable, mode, handle) : cgdopenr(path, dicttable, mode, handle);
        else locking ? cgopen(path, dicttable, mode, handle) : cgopenr(path, dicttable, mode, handle);
    }
    if (*handle >= 0) {
        std::string name = descriptor_of(rmc(path));
        const NameIndex *match = find_descriptor(name.c_str());
        // A name listed twice cannot be tied to one table number, so the run ends here. A name not
        // in the catalogue is fine and is registered with -1.
        if (match && match->listed_twice) abort_text("AOpen duplicate file name " + name);
        int table = match ? match->table : -1;
        RegisterOpenedHandle(name.c_str(), table, mode, *handle, 0);
    }
    Seterrcode(*handle);
    return *handle;
}

// The handle also carries the state: 0 or more is open, -1 is closed and -2 is dropped. Action 'D'
// drops the table, 'C' drops it and opens it anew, and any other action opens it if it is not
// open.
int WorkFile(const char *path, int *handle, int action)
{
    if (action == 'D') {
        // The -2 left behind makes a second 'D' do nothing.
        if (*handle != -2) {
            if (*handle >= 0) dbi_close(*handle, 0);
            dbi_drop(path, 0, 1);
            *handle = -2;
        }
        return *handle;
    }
    // After a 'D' there is nothing left to close or drop, so 'C' goes straight on to the open
    // below.
    if (action == 'C' && *handle != -2) {
        if (*handle >= 0) dbi_close(*handle, 0);
        *handle = -1;
        dbi_drop(path, -1, 1);
    }
    if (*handle < 0) copen(path, 1, handle);
    return *handle;
}

}

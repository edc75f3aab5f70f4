// Tables of other companies. The cache follows the last company asked for,
// so a run that works through one other company reads its "sysdir.m" once.
#include "company.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cbbrowse.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "sysrecs.h"
#include "tables.h"
#include "workdirrecs.h"

namespace fs = std::filesystem;

namespace {

using fieldtext::stripped;

constexpr int kModuleCount = 8;
// Buffers for a value add one byte for the terminator. The limit also bounds the entries of the
// POPLCOMP list.
constexpr int kDirMax = 31;

struct ModuleKey {
    const char *prefix;   // descriptor prefix
    const char *key;
};
// Read from "sysdir.m" in this order.
const ModuleKey kModules[kModuleCount] = {
    {"nl", "NLFILESDD"}, {"pl", "PLFILESDD"}, {"sl", "SLFILESDD"}, {"ce", "CEFILESDD"},
    {"po", "POFILESDD"}, {"op", "OPFILESDD"}, {"st", "STFILESDD"}, {"bm", "BMFILESDD"},
};

// The state of one company, filled by load_company and read by CompanyPath, CompanyModuleDir and
// CompanyTablePath. dirs[i] belongs to kModules[i], so both must keep the same order. An empty
// name means nothing is loaded: a key from cache_key holds at least a newline and so never equals
// it.
struct CompanyCache {
    std::string name;   // with the working root: a name is relative to it
    std::string root;
    char dirs[kModuleCount][kDirMax + 1] = {};
};
CompanyCache g_cache;

// Set at the first attempt, even when "sysdir.m" does not open, so the list is read at most once
// in a run and a failed open leaves it empty.
bool g_po_list_loaded = false;
std::vector<std::string> g_po_list;

// Trailing slashes go, because filename() of "/data/co1/" is empty while that of "/data/co1" is
// "co1". A lone "/" is kept.
std::string working_root()
{
    std::string wd = stripped(Get_wdname());
    while (wd.size() > 1 && wd.back() == '/') wd.pop_back();
    return wd;
}

// The working company has three spellings: blank, its whole root, or the root's last directory.
// With the root "/data/co1", the names "", "/data/co1" and "co1" all match.
bool is_working(const std::string &name)
{
    std::string wd = working_root();
    return name.empty() || name == wd || name == fs::path(wd).filename().string();
}

// A name from outside must never lead out of the installation's company area.
bool name_is_safe(const std::string &name)
{
    return name.find('/') == std::string::npos && name.find("..") == std::string::npos &&
           name.find('\\') == std::string::npos;
}

// Gives -1 for a null or unlisted key, so a caller with a key from elsewhere must test the result
// before indexing dirs.
int module_index(const char *keyname)
{
    for (int i = 0; i < kModuleCount; ++i)
        if (keyname && std::strcmp(keyname, kModules[i].key) == 0) return i;
    return -1;
}

// The company's own value of a directory key; "" when it has none.
std::string read_company_key(const std::string &root, const char *keyname)
{
    int h = -1;
    if (!OpenCompanySysdir(root.c_str(), &h, 0)) return "";
    // Starts empty, so a key that the read does not fill comes back as "".
    char value[kDirMax + 1] = "";
    t_rdsys(h, keyname, value, 0, 1);
    dbi_close(h, 0);
    return stripped(value);
}

// The working root is part of the key, so a change of root forces a reload even for the same name.
// The newline keeps the two parts apart: "co2" under "/data/co1" gives "co2", a newline, then
// "/data/co1".
std::string cache_key(const std::string &name) { return name + '\n' + working_root(); }

// The cache is replaced only after the lookup and the open have both succeeded; a failure leaves
// the entry of the former company whole.
bool load_company(const std::string &name)
{
    CompanyRecord record{};
    int h = -1;
    if (!CompanyDetails(name.c_str(), &record) || !OpenCompanySysdir(record.root, &h, 0)) return false;
    g_cache = CompanyCache{};
    for (int i = 0; i < kModuleCount; ++i) {
        char value[kDirMax + 1] = "";
        t_rdsys(h, kModules[i].key, value, 0, 1);
        // An empty entry records that the company does not name this directory; CompanyPath turns
        // that into a failure.
        std::snprintf(g_cache.dirs[i], sizeof g_cache.dirs[i], "%s", stripped(value).c_str());
    }
    dbi_close(h, 0);
    g_cache.name = cache_key(name);
    g_cache.root = record.root;
    return true;
}

// Directory values are relative to the company root unless absolute.
std::string join_root(const std::string &root, const std::string &dir)
{
    if (!dir.empty() && dir[0] == '/') return dir;
    return evalpath(root.c_str(), dir.c_str());
}

void load_po_list()
{
    g_po_list_loaded = true;
    int h = -1;
    AOpen("sysdir.m", nullptr, DBI_MODE_ENQUIRY, 0, &h, 1, 0);
    if (h < 0) return;
    char key[DBI_KEY_SIZE] = {};
    SysdirRecKey1(key, "POPLCOMP");
    SysdirRec &rec = *reinterpret_cast<SysdirRec *>(Getsyrec());
    // Positions on the heading row, from which the loop steps forward with DBI_READ_N.
    int status = dbi_read(h, DBI_READ_D, key, 1, 0, &rec, sizeof rec);
    // The key POPLCOMP itself heads the list; the companies follow it.
    while (true) {
        status = dbi_read(h, DBI_READ_N, key, 1, 0, &rec, sizeof rec);
        // The companies end at the first row whose name does not begin with POPLCOMP, or when a
        // read fails. Only eight characters are compared, so longer names with that beginning
        // belong to the list too.
        if (status < 0 || std::strncmp(rec.key_name, "POPLCOMP", 8) != 0) break;
        g_po_list.push_back(stripped(rec.key_value, kDirMax));
    }
    dbi_close(h, 0);
}

// Browse formatting of the path column: the full path on a master database.
bool master_database() { return ismasterdb() != 0; }


} // namespace

extern "C" {

// Finds a company's name and root without opening its tables. Other companies are sibling
// directories of the working root: from "/data/co1", "co2" becomes "/data/co2". On 0 the record is
// untouched; on 1 its module fields are still at their defaults, as ReadComp fills those.
int CompanyDetails(const char *company, CompanyRecord *record)
{
    std::string name = stripped(company);
    if (!record || !name_is_safe(name)) return 0;
    std::string root;
    if (is_working(name)) {
        root = working_root();
        name = fs::path(root).filename().string();
    } else {
        std::string wd = working_root();
        if (wd.empty()) return 0;
        root = (fs::path(wd).parent_path() / name).string();
        // With an error code, is_directory answers false for an unreadable path instead of
        // throwing out of a C function.
        std::error_code ec;
        if (!fs::is_directory(root, ec)) return 0;
    }
    // The root must fit with its terminator, since a cut path could name a different directory.
    if (root.empty() || root.size() >= sizeof record->root) return 0;
    *record = CompanyRecord{};
    std::snprintf(record->name, sizeof record->name, "%s", name.c_str());
    std::snprintf(record->root, sizeof record->root, "%s", root.c_str());
    return 1;
}

// A company's modules are those whose data directory it names.
int ReadComp(const char *company, CompanyRecord *record)
{
    if (!CompanyDetails(company, record)) return 0;
    int h = -1;
    if (!OpenCompanySysdir(record->root, &h, 0)) return 0;
    std::string codes;
    for (const ModuleKey &m : kModules) {
        char value[kDirMax + 1] = "";
        // Codes are joined without separators, as in "nlpo", and CompanyUsesPo relies on each
        // being two letters long.
        if (t_rdsys(h, m.key, value, 0, 1) >= 0 && !stripped(value).empty()) codes += m.prefix;
    }
    dbi_close(h, 0);
    // Marks the module list as read; CompanyUsesPo answers 0 for a record without this mark.
    record->modules_flag = 'Y';
    std::snprintf(record->modules, sizeof record->modules, "%s", codes.c_str());
    return 1;
}

const char *GetModules(const CompanyRecord *record) { return record ? record->modules : ""; }

// Only a write value of exactly 1 opens for update. Success is judged by the handle, which is
// preset to -1, and the caller must close it with dbi_close.
int OpenCompanySysdir(const char *root, int *handle, int write)
{
    std::string path = evalpath(root, "sysdir.m");
    *handle = -1;
    AOpen(path.c_str(), nullptr, write == 1 ? DBI_MODE_UPDATE : DBI_MODE_ENQUIRY, 0, handle, 0, 0);
    return *handle >= 0 ? 1 : 0;
}

// Answers from the cache and loads nothing: the directory belongs to the company last loaded
// through CompanyPath. An unknown key, or a call before any load, gives "". The next call
// overwrites the static buffer.
const char *CompanyModuleDir(const char *keyname)
{
    static char dir[kDirMax + 1];
    int i = module_index(keyname);
    std::snprintf(dir, sizeof dir, "%s", i >= 0 ? g_cache.dirs[i] : "");
    return dir;
}

// The first two letters of the descriptor choose the module, whose cached directory is put before
// it. A descriptor with no known prefix is returned as it stands. The cache must already hold the
// wanted company, which CompanyPath sees to.
const char *CompanyTablePath(const char *descriptor)
{
    static char path[512];
    const char *d = descriptor ? descriptor : "";
    for (const ModuleKey &m : kModules) {
        if (std::strncmp(d, m.prefix, 2) == 0) {
            int i = module_index(m.key);
            s_joinstr(path, sizeof path, g_cache.dirs[i], d);
            return path;
        }
    }
    std::snprintf(path, sizeof path, "%s", d);
    return path;
}

// Returns -1 with the path written, or 0. A null directory means the table in descriptor; an empty
// one, or one with as_is set, is used literally; any other is a key to look up. The path buffer
// must hold 512 bytes.
int CompanyPath(char *company, const char *directory, int as_is, char *path, CompanyCheckFn check,
                const char *descriptor)
{
    std::string name = stripped(company);
    if (name.empty()) {
        name = fs::path(working_root()).filename().string();
        // Writes the working company's name back to the caller, whose buffer must hold nine bytes.
        if (company) std::snprintf(company, 9, "%.8s", name.c_str());
    }
    if (cache_key(name) != g_cache.name) {
        // The check can refuse another company before its "sysdir.m" is opened. The working
        // company is not put to it.
        if (check && !is_working(name) && !check(name.c_str())) return 0;
        if (!load_company(name)) return 0;
    }
    std::string dir;
    if (directory && !as_is && *directory) {
        // A named directory the company does not have is a failure: falling
        // back to its root would read some other module's tables.
        int i = module_index(directory);
        // A key outside kModules is not cached, so each request for one opens the company's
        // "sysdir.m" again.
        dir = i >= 0 ? g_cache.dirs[i] : read_company_key(g_cache.root, directory);
        if (dir.empty()) return 0;
    } else if (directory) {
        dir = directory;
    } else {
        dir = CompanyTablePath(descriptor);
    }
    std::snprintf(path, 512, "%s", join_root(g_cache.root, dir).c_str());
    return -1;
}

// The name is copied because CompanyPath may write to it. A null keyname becomes "", since a null
// directory would send CompanyPath to the descriptor.
int CompanyModulePath(const char *company, const char *keyname, char *path)
{
    char name[33];
    std::snprintf(name, sizeof name, "%s", company ? company : "");
    return CompanyPath(name, keyname ? keyname : "", 0, path, nullptr, nullptr);
}

// Passes as_is as 1, so the directory is taken literally and never looked up as a key.
int CompanyDirPath(const char *company, const char *directory, char *path)
{
    char name[33];
    std::snprintf(name, sizeof name, "%s", company ? company : "");
    return CompanyPath(name, directory ? directory : "", 1, path, nullptr, nullptr);
}

// Returns the global error code, with the handle set to -1 when that is negative. An abort_flag of
// 1 raises a message through aborterr instead.
int AOpenCompany(const char *company, CompanyCheckFn check, const char *descriptor, int mode,
                 int *handle, int abort_flag, int variant)
{
    char name[33];
    std::snprintf(name, sizeof name, "%s", company ? company : "");
    char path[512];
    if (CompanyPath(name, nullptr, 0, path, check, descriptor)) {
        // The other-company mark keeps the handle's rows out of this company's audit.
        bool other = !is_working(stripped(name));
        if (other) FileSetOtherCompany(1);
        AOpen(path, nullptr, mode, variant ? 1 : 0, handle, 0, 0);
        if (other) FileSetOtherCompany(0);
    } else {
        if (abort_flag == 1) aborterr(fmsg("missing_company", name, 0));
        // Makes an unresolved company look like a failed open to the status test that follows.
        Seterrcode(ERROR);
    }
    int status = *Geterrcode();
    if (status < 0) {
        if (abort_flag == 1) aborterr(fmsg("file_missing_from_co", name, descriptor ? descriptor : "", 0));
        *handle = -1;
    }
    return status;
}

int CompanyInPoList(const char *company)
{
    std::string name = stripped(company);
    // The working company counts as listed without a lookup. The second test is needed because
    // is_working also accepts a blank name.
    if (is_working(name) && !name.empty()) return 1;
    if (!g_po_list_loaded) load_po_list();
    for (const std::string &entry : g_po_list)
        if (_scomp(name.c_str(), entry.c_str()) == 0) return 1;
    return 0;
}

int CompanyModulesFlag(const CompanyRecord *record) { return record && record->modules_flag == 'Y' ? 1 : 0; }

// The company needs both the "po" module and a place in the POPLCOMP list. The record must come
// from ReadComp, which sets the flag tested first.
int CompanyUsesPo(const CompanyRecord *record)
{
    if (!CompanyModulesFlag(record)) return 0;
    const char *codes = GetModules(record);
    bool has_po = false;
    // Steps by whole codes, so letters of two neighbouring codes cannot read as "po": "nlpo" is
    // tested as "nl", then "po".
    for (size_t i = 0; codes[i] && codes[i + 1]; i += 2)
        if (codes[i] == 'p' && codes[i + 1] == 'o') has_po = true;
    return has_po && CompanyInPoList(record->name) ? 1 : 0;
}

int CompanyNameUsesPo(const char *company)
{
    CompanyRecord record{};
    return ReadComp(company, &record) ? CompanyUsesPo(&record) : 0;
}

// Returns -1 with the name copied when the browse ends with key 9; otherwise 0, with company left
// alone. The company buffer must hold nine bytes.
int BrowseCompanies(char *company, CompanyRowFilterFn filter)
{
    int handle = FileHandle(TABLE_WORKDIR, 1);
    if (handle < 0) return 0;
    // The browse keeps the fields' addresses: the row outlives the call.
    static WorkdirRec row;
    std::memset(&row, 0, sizeof row);
    BrFormat(1, fmsg("directory_name", 0), 'S', 8, 0, row.directory_name, 0);
    BrFormat(2, fmsg("directory_title", 0), 'S', 30, 0, row.directory_title, 0);
    if (master_database()) BrFormat(3, fmsg("path", 0), 'S', 64, 0, row.full_path, 0);
    else BrFormat(3, fmsg("path", 0), 'S', 33, 0, row.short_path, 0);
    if (filter) BrSelrec(filter, 0);
    int key = browse(3, handle, "", 10, 1, reinterpret_cast<char *>(&row), sizeof row);
    if (key != 9) return 0;
    if (company) std::snprintf(company, 9, "%s", stripped(row.directory_name, 8).c_str());
    return -1;
}

} // extern "C"

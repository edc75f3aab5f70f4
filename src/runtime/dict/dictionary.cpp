// The company's stored dictionary and its system keys: opening the dictionary
// tables, describing tables added at run time, and reading "sysdir.m".
#include "ddict.h"
#include "dbihdr.h"
#include "dbikept.h"
#include "defs.h"
#include "korel.h"
#include "rtuser.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kSysRecLen = 96;
constexpr int kSysValueOffset = 12;
constexpr int kSysValueMax = 31;

const char *dict_file(int which)
{
    switch (which) {
    case 1: return dbtablename;
    case 2: return dbcolumnname;
    case 3: return dbkeyname;
    case 4: return dbjoinname;
    default: return nullptr;
    }
}

std::string padded(const char *text, int width)
{
    std::string s(text ? text : "");
    while (!s.empty() && s.back() == ' ') s.pop_back();
    s.resize(width, ' ');
    return s;
}

void set_key(char *key, const std::string &text)
{
    memset(key, 0, DBI_KEY_SIZE);
    memcpy(key, text.data(), std::min<size_t>(text.size(), DBI_KEY_SIZE - 1));
}

// Rows of one table from a dictionary table whose key begins with the
// 20-character table name, in key order.
std::vector<std::string> rows_of(int handle, const std::string &name20, int rowlen)
{
    std::vector<std::string> rows;
    std::string row(rowlen, '\0');
    char key[DBI_KEY_SIZE];
    set_key(key, name20);
    dbi_deffltr(handle, 1, DBI_FLT_EQ, name20.c_str());
    for (int mode = DBI_READ_F;; mode = DBI_READ_N) {
        if (dbi_read(handle, mode, key, 1, 0, row.data(), rowlen) < 0) break;
        if (row.compare(0, 20, name20) == 0) rows.push_back(row);
    }
    dbi_clrfltr(handle);
    return rows;
}

int column_sequence(const std::string &row)
{
    char num[5] = {};
    memcpy(num, row.data() + 58, 4);
    return atoi(num);
}

int column_offset(const std::string &row)
{
    char num[5] = {};
    memcpy(num, row.data() + 46, 4);
    return atoi(num);
}

int key_number(const std::string &row)
{
    char num[5] = {};
    memcpy(num, row.data() + 43, 4);
    return atoi(num);
}

// The bound handle of the working company's "sysdir.m" and the company it
// belongs to; reopened when the company changes.
int g_sys_handle = -1;
std::string g_sys_company;

// Answers of "sysdir.m" (a missing key's too) per handle while the table's
// data version stays the same: system keys are read on hot paths all over
// the library, and a change committed by any process still shows at the
// next read.
struct SysKeyAnswer {
    int status;
    std::string value;
};
// A change to the table (another process's commit, a rollback, an insert)
// drops every answer kept; the keys asked before are then read back
// together, in one round trip on a server, at the first of them asked
// again, rather than one trip each. This process's rewrite of a key (a
// counter's) drops that key's answer alone: a job that numbers orders
// rewrites one under the counter's lock, where a read of the others would
// hold up every job waiting for it.
struct SysKeyCache {
    DbiKept<SysKeyAnswer> kept;
    std::vector<std::string> asked;
};
std::unordered_map<int, SysKeyCache> g_sys_cache;

// At most this many keys are read back together.
constexpr size_t kMaxKeysReadBack = 256;

unsigned long g_kept_key_reads = 0;

int sysdir_handle()
{
    if (g_sys_handle >= 0 && g_sys_company == Get_wdname()) return g_sys_handle;
    if (g_sys_handle >= 0) dbi_close(g_sys_handle, 0);
    g_sys_handle = -1;
    g_sys_company = Get_wdname();
    g_sys_cache.clear();
    copenr("sysdir.m", DBI_MODE_ENQUIRY, &g_sys_handle);
    return g_sys_handle;
}

int read_syskey(const char *key, char *value, int size)
{
    int status = 0;
    const char *text = syskey(key, 5, 0, &status);
    snprintf(value, size, "%s", text);
    return status;
}

// A company lets ORDFEED_USER name the user only when its ENVUSER key says
// "YES"; without a company nobody may. The status word is left as it was.
int user_override_allowed()
{
    if (!Get_wdname()[0]) return 0;
    const int saved = *Geterrcode();
    int status = 0;
    std::string value = syskey("ENVUSER", 5, 0, &status);
    Seterrcode(saved);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return status == 0 && value == "YES" ? 1 : 0;
}

const RtTableLayout *layout_provider(const char *dicttable)
{
    return db_layout(dicttable);
}

} // namespace

// Tables added at run time, described from the company's stored dictionary.
TableDescription *dd_describe_stored(const char *table_name)
{
    if (!Get_wdname()[0]) return nullptr;
    int saved = *Geterrcode();
    int tables = -1, columns = -1, keys = -1;
    TableDescription *desc = nullptr;
    if (OpenDictionary(&tables, &columns, &keys, nullptr, nullptr, DBI_MODE_ENQUIRY) == 0) {
        std::string name20 = padded(table_name, 20);
        char key[DBI_KEY_SIZE];
        set_key(key, name20);
        char table_row[DD_TABLE_ROW];
        if (dbi_read(tables, DBI_READ_D, key, 1, 0, table_row, DD_TABLE_ROW) >= 0) {
            auto cols = rows_of(columns, name20, DD_COLUMN_ROW);
            auto krows = rows_of(keys, name20, DD_KEY_ROW);
            // Leading columns carry sequence 0; the rest keep their place.
            std::stable_sort(cols.begin(), cols.end(), [](const std::string &a, const std::string &b) {
                int sa = column_sequence(a), sb = column_sequence(b);
                return sa != sb ? sa < sb : column_offset(a) < column_offset(b);
            });
            std::stable_sort(krows.begin(), krows.end(), [](const std::string &a, const std::string &b) {
                return key_number(a) < key_number(b);
            });
            std::string colbuf, keybuf;
            for (auto &r : cols) colbuf += r;
            for (auto &r : krows) keybuf += r;
            desc = dd_describe_rows(table_row, colbuf.data(), int(cols.size()), keybuf.data(),
                                    int(krows.size()));
        }
        CloseDictionary(&tables, &columns, &keys, nullptr, nullptr);
    }
    Seterrcode(saved);
    return desc;
}

namespace {

bool was_asked(const SysKeyCache &cache, const std::string &name)
{
    return std::find(cache.asked.begin(), cache.asked.end(), name) != cache.asked.end();
}

// The value text of a system-key record, as t_rdsys gives it.
std::string value_of(const char *rec)
{
    return std::string(rec + kSysValueOffset, strnlen(rec + kSysValueOffset, kSysValueMax));
}

void keep_found(void *context, const char *key, const void *record, int length)
{
    if (length < kSysRecLen) return;
    auto *found = static_cast<std::map<std::string, std::string> *>(context);
    std::string name(key, strnlen(key, DBI_KEY_SIZE));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    (*found)[name] = value_of(static_cast<const char *>(record));
}

// Reads back every key asked before (a key without a row kept as missing);
// the answer for name, or nullptr when the read failed.
const SysKeyAnswer *read_back(int handle, SysKeyCache &cache, const std::string &name)
{
    std::vector<std::array<char, DBI_KEY_SIZE>> keys(cache.asked.size());
    std::vector<const char *> list;
    for (size_t i = 0; i < keys.size(); ++i) {
        set_key(keys[i].data(), cache.asked[i]);
        list.push_back(keys[i].data());
    }
    std::map<std::string, std::string> found;
    ++g_kept_key_reads;
    if (dbi_read_rows(handle, list.data(), (int)list.size(), keep_found, &found) != NOERROR) return nullptr;
    for (const std::string &asked : cache.asked) {
        std::string trimmed = asked;
        while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
        auto it = found.find(trimmed);
        cache.kept.keep(asked, it == found.end() ? SysKeyAnswer{MISSING, ""} : SysKeyAnswer{NOERROR, it->second});
    }
    return cache.kept.find(handle, name);
}

} // namespace

extern "C" {

void rt_dict_init(void)
{
    dbi_set_layout_provider(layout_provider);
    dbi_set_syskey_reader(read_syskey);
    rt_set_user_override_rule(user_override_allowed);
}

const char *dd_table_path(int which)
{
    static std::string path;
    const char *file = dict_file(which);
    if (!file) return nullptr;
    int status = 0;
    std::string dir = syskey("RWDICTDD", 5, 0, &status);
    if (status != 0 || dir.empty()) return nullptr;
    path = evalpath(dir.c_str(), file);
    return path.c_str();
}

int OpenDictionary(int *tables, int *columns, int *keys, int *joins, int *tables_by_file, int mode)
{
    int *handles[5] = {tables, columns, keys, joins, tables_by_file};
    const int which[5] = {1, 2, 3, 4, 1};
    for (int *h : handles)
        if (h) *h = -1;
    for (int i = 0; i < 5; ++i) {
        if (!handles[i]) continue;
        const char *path = dd_table_path(which[i]);
        int status = path ? dbi_open(path, mode, 0, 1) : MISSING;
        if (status < 0) {
            CloseDictionary(tables, columns, keys, joins, tables_by_file);
            Seterrcode(status);
            return status;
        }
        *handles[i] = status;
    }
    Seterrcode(NOERROR);
    return 0;
}

void CloseDictionary(int *tables, int *columns, int *keys, int *joins, int *tables_by_file)
{
    for (int *h : {tables, columns, keys, joins, tables_by_file}) {
        if (h && *h >= 0) dbi_close(*h, 0);
        if (h) *h = -1;
    }
}

int t_rdsys(int handle, const char *key, char *value, int lock, int index)
{
    char rec[kSysRecLen] = {};
    char keybuf[DBI_KEY_SIZE];
    set_key(keybuf, key ? key : "");
    int status = dbi_read(handle, DBI_READ_D, keybuf, index > 0 ? index : 1, lock, rec, kSysRecLen);
    if (status >= 0) {
        snprintf(value, kSysValueMax + 1, "%.*s", kSysValueMax, rec + kSysValueOffset);
        status = NOERROR;
    } else {
        value[0] = '\0';
    }
    Seterrcode(status);
    return status;
}

unsigned long t_rdsys_kept_reads(void) { return g_kept_key_reads; }

int t_rdsys_kept(int handle, const char *key, char *value)
{
    const std::string name = key ? key : "";
    SysKeyCache &cache = g_sys_cache[handle];
    const SysKeyAnswer *answer = cache.kept.find_row(handle, name);
    if (!answer && cache.kept.size() == 0 && was_asked(cache, name)) answer = read_back(handle, cache, name);
    if (answer) {
        // A kept value was read into the same room; copied as it stands.
        const size_t length = std::min(answer->value.size(), (size_t)kSysValueMax);
        memcpy(value, answer->value.data(), length);
        value[length] = '\0';
        Seterrcode(answer->status);
        return answer->status;
    }
    ++g_kept_key_reads;
    const int result = t_rdsys(handle, name.c_str(), value, 0, 1);
    if (result == NOERROR || result == MISSING) {
        cache.kept.keep(name, SysKeyAnswer{result, value});
        if (cache.asked.size() < kMaxKeysReadBack && !was_asked(cache, name)) cache.asked.push_back(name);
    }
    return result;
}

} // extern "C"

namespace {

// The flag asking for the value as it stands in the table at this moment.
constexpr int kSysKeyAsStored = 16;

int cached_rdsys(int handle, const char *name, char *out, bool as_stored)
{
    return as_stored ? t_rdsys(handle, name, out, 0, 1) : t_rdsys_kept(handle, name, out);
}

} // namespace

extern "C" {

char *syskey(const char *name, int flags, int section, int *status)
{
    static char ring[8][kSysValueMax + 1];
    static int next = 0;
    char *out = ring[next];
    next = (next + 1) % 8;
    out[0] = '\0';
    int handle = sysdir_handle();
    int result = handle >= 0 ? cached_rdsys(handle, name ? name : "", out, (flags & kSysKeyAsStored) != 0) : handle;
    if (result != NOERROR) out[0] = '\0';
    if (status) *status = result;
    Seterrcode(result);
    return out;
}

} // extern "C"

namespace {
// Hand the storage its layouts and system keys as soon as this library is in.
const bool g_installed = (rt_dict_init(), true);
}

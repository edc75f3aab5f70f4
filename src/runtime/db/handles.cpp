// Handles: opening tables by path, the bound handle variables and close
// hooks, closing one or all handles, and the path helpers.
#include <unistd.h>

#include <array>
#include <cstring>

#include "db_internal.h"
#include "korel.h"

namespace rtdb {

namespace {

// Constant-initialised, so that a handle's look-up at every call needs no
// guard and the table is there before any static constructor opens a file.
std::array<Handle *, DBI_MAX_HANDLES> g_table{};

std::array<Handle *, DBI_MAX_HANDLES> &table() { return g_table; }

DbiSysKeyReader g_syskey_reader = nullptr;

int bound_open(const char *path, const char *dict, int mode, int *var)
{
    int h = open_handle(path, dict, mode);
    if (var) {
        *var = h;
        if (h >= 0) table()[(size_t)h]->bound_vars.push_back(var);
    }
    return set_status(h);
}

}  // namespace

int set_status(int code)
{
    Seterrcode(code);
    return code;
}

Handle *handle_of(int id)
{
    if (id < 0 || id >= DBI_MAX_HANDLES) return nullptr;
    return table()[(size_t)id];
}

void forget_handles_after_fork()
{
    // Their connections belong to the parent. Variables bound to them must
    // not keep a number that a later open in this process hands out again.
    // Like the connections, the handles are kept, never destroyed (their
    // statements are the parent's), and so stay reachable to the end.
    static auto *abandoned = new std::vector<Handle *>();
    for (auto &h : table()) {
        if (h) {
            for (int *var : h->bound_vars)
                if (*var == h->id) *var = -1;
            abandoned->push_back(h);
        }
        h = nullptr;
    }
}

int open_handle(const char *path, const char *dicttable, int mode)
{
    (void)dicttable;  // the database keeps the layout under the table's own name
    std::string abs = absolute_path(path);
    if (abs.empty()) return ERROR;
    std::string sqlname;
    Connection *c = connection_for_path(abs, false, &sqlname);
    if (!c) return MISSING;
    refresh_table_cache(c);
    auto def = load_table(c, sqlname);
    if (!def) return MISSING;
    size_t slot = 0;
    while (slot < table().size() && table()[slot]) slot++;
    if (slot == table().size()) return ERROR;
    int st = c->locks->open_table(sqlname, mode == DBI_MODE_EXCLUSIVE);
    if (st != NOERROR) return st;
    auto *h = new Handle;
    h->id = (int)slot;
    h->conn = c;
    h->def = def;
    h->path = abs;
    h->mode = mode;
    h->image.assign((size_t)def->reclen, 0);
    table()[slot] = h;
    return h->id;
}

void reset_cursor(Handle *h)
{
    if (h->stream) {
        h->stream->reset();
        h->stream = nullptr;
        h->conn->streaming.erase(h);
    }
}

void stop_streams(Connection *c)
{
    auto copy = c->streaming;
    for (Handle *h : copy) reset_cursor(h);
}

// Outside the connection's transaction a stream holds SQLite's read
// snapshot, which a write (or the BEGIN before it) could not move past;
// inside it only the rows of the table changed go stale.
void stop_streams_before_change(Connection *c, const std::string *table)
{
    if (c->streaming.empty()) return;
    if (!c->in_txn || !table) return stop_streams(c);
    auto copy = c->streaming;
    for (Handle *h : copy)
        if (h->def->sqlname == *table) reset_cursor(h);
}

std::vector<Handle *> handles_on(Connection *c, const std::string &sqlname)
{
    std::vector<Handle *> v;
    for (auto *h : table())
        if (h && h->conn == c && h->def->sqlname == sqlname) v.push_back(h);
    return v;
}

void close_handles_on(Connection *c, const std::string &sqlname)
{
    for (auto *h : handles_on(c, sqlname)) close_handle(h);
}

void close_handle(Handle *h)
{
    reset_cursor(h);
    h->along = nullptr;
    h->stmts.clear();
    h->conn->locks->unlock_handle(h->id);
    h->conn->locks->close_table(h->def->sqlname, h->mode == DBI_MODE_EXCLUSIVE);
    int id = h->id;
    table()[(size_t)id] = nullptr;
    for (int *var : h->bound_vars)
        if (*var == id) *var = -1;
    auto hooks = h->hooks;
    delete h;
    for (auto hook : hooks) hook(id);
}

}  // namespace rtdb

using namespace rtdb;

extern "C" {

int dbi_open(const char *path, int mode, int dvariant, int locking)
{
    (void)dvariant;
    (void)locking;
    return set_status(open_handle(path, nullptr, mode));
}

int dbi_genopen(const char *path, const char *dicttable, int mode, int dvariant, int locking)
{
    (void)dvariant;
    (void)locking;
    return set_status(open_handle(path, dicttable, mode));
}

int copen(const char *path, int mode, int *v) { return bound_open(path, nullptr, mode, v); }
int copenr(const char *path, int mode, int *v) { return bound_open(path, nullptr, mode, v); }
int cdopen(const char *path, int mode, int *v) { return bound_open(path, nullptr, mode, v); }
int cdopenr(const char *path, int mode, int *v) { return bound_open(path, nullptr, mode, v); }
int cgopen(const char *path, const char *d, int mode, int *v) { return bound_open(path, d, mode, v); }
int cgopenr(const char *path, const char *d, int mode, int *v) { return bound_open(path, d, mode, v); }
int cgdopen(const char *path, const char *d, int mode, int *v) { return bound_open(path, d, mode, v); }
int cgdopenr(const char *path, const char *d, int mode, int *v) { return bound_open(path, d, mode, v); }

int dbi_close(int handle, int flag)
{
    (void)flag;
    if (handle == -1) {
        for (auto *h : table())
            if (h) close_handle(h);
        return set_status(NOERROR);
    }
    Handle *h = handle_of(handle);
    if (!h) return set_status(ERROR);
    close_handle(h);
    return set_status(NOERROR);
}

int onclose(int *handle_var)
{
    Handle *h = handle_var ? handle_of(*handle_var) : nullptr;
    if (!h) return -1;
    for (int *v : h->bound_vars)
        if (v == handle_var) return 0;
    h->bound_vars.push_back(handle_var);
    return 0;
}

int onclose_file(DbiCloseHook hook, int handle, int flag)
{
    Handle *h = handle_of(handle);
    if (!h || !hook) return -1;
    auto &v = h->hooks;
    for (size_t i = 0; i < v.size(); i++)
        if (v[i] == hook) {
            if (!flag) v.erase(v.begin() + (long)i);
            return 0;
        }
    if (flag) v.push_back(hook);
    return 0;
}

const char *rmc(const char *path)
{
    static std::string buf;
    buf = absolute_path(path);
    return buf.c_str();
}

const char *evalpath(const char *directory, const char *name)
{
    static std::string buf;
    std::string d = directory ? directory : "";
    while (!d.empty() && d.back() == ' ') d.pop_back();
    std::string n = name ? name : "";
    while (!n.empty() && n.front() == '/' && !d.empty()) n.erase(0, 1);
    buf = d.empty() ? n : (d.back() == '/' ? d + n : d + "/" + n);
    return buf.c_str();
}

void dbi_set_syskey_reader(DbiSysKeyReader reader) { g_syskey_reader = reader; }

const char *buildpath(const char *syskey, const char *name)
{
    if (!g_syskey_reader) aborterr("buildpath: no system-key reader is registered");
    char value[256] = {0};
    if (g_syskey_reader(syskey, value, (int)sizeof value) < 0) value[0] = 0;
    return evalpath(value, name);
}

int dbi_layout_of(int handle, const RtTableLayout **out)
{
    Handle *h = handle_of(handle);
    if (!h || !out) return set_status(ERROR);
    *out = &h->def->view;
    return set_status(NOERROR);
}

int dbi_scroll(int handle, int on)
{
    Handle *h = handle_of(handle);
    if (!h) return set_status(ERROR);
    h->scroll = on != 0;
    return set_status(NOERROR);
}

int dbi_bindkey(int handle, int index, int flag)
{
    Handle *h = handle_of(handle);
    if (!h || !h->def->key(index)) return set_status(ERROR);
    (void)flag;  // every read already follows its index; nothing to hold
    return set_status(NOERROR);
}

}  // extern "C"

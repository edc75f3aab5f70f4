// Creating, dropping and renaming tables, work tables and clear-downs.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>

#include "db_internal.h"
#include "korel.h"

namespace rtdb {

namespace {

// Stays null until a provider is set; dbi_gencreate tests it before the call and then builds the
// table from the key pairs instead.
DbiLayoutProvider g_layout_provider = nullptr;
const int kMaxKeyPairs = 16;

// Reads offset and length pairs up to one whose length is 0, or kMaxKeyPairs of them. Both ints
// are taken before the test, so the closing pair needs an offset too: 0, 8, 8, 4, 0, 0 gives {0,
// 8} and {8, 4}. The caller owns the va_list and ends it.
std::vector<std::pair<int, int>> read_pairs(va_list ap)
{
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < kMaxKeyPairs; i++) {
        int off = va_arg(ap, int);
        int len = va_arg(ap, int);
        if (len == 0) break;
        pairs.push_back({off, len});
    }
    return pairs;
}

// No other process may have the table open while it is replaced or removed.
int claim_table(Connection *c, const std::string &sqlname)
{
    int st = c->locks->open_table(sqlname, true);
    if (st == NOERROR) c->locks->close_table(sqlname, true);
    return st;
}

// The shared path of the create calls: make turns the table's SQL name into a definition. It runs
// before anything is changed, so a null definition or a record length of 0 or less returns ERROR
// with an existing table untouched.
template <typename Make>
int create_with(const char *path, Make make)
{
    std::string abs = absolute_path(path);
    if (abs.empty()) return ERROR;
    std::string sqlname;
    Connection *c = connection_for_path(abs, true, &sqlname);
    if (!c) return ERROR;
    std::shared_ptr<TableDef> def = make(sqlname);
    if (!def || def->reclen <= 0) return ERROR;
    refresh_table_cache(c);
    // Called without a table name, this forgets the connection's kept rows and marks the
    // transaction so that a rollback also clears the cached definitions. It returns ERROR inside a
    // transaction already aborted.
    int st = before_write(c);
    if (st != NOERROR) return st;
    if (load_table(c, sqlname)) {
        // Creating over a table replaces it with an empty one.
        st = claim_table(c, sqlname);
        if (st != NOERROR) return st;
        // Handles still open on the old table would refer to a definition that is about to go, so
        // they are closed before the drop.
        close_handles_on(c, sqlname);
        st = drop_table(c, sqlname);
        if (st != NOERROR) return st;
    }
    return create_table(c, *def);
}

// What a path leads to. With c null there is no connection; with c set and def null the database
// was reached but the table was not found. A set def implies a set c, so callers that need the
// table test def alone.
struct Located {
    Connection *c = nullptr;
    std::string sqlname;
    std::shared_ptr<TableDef> def;
};

Located locate(const char *path)
{
    Located l;
    std::string abs = absolute_path(path);
    if (abs.empty()) return l;
    l.c = connection_for_path(abs, false, &l.sqlname);
    if (l.c) {
        refresh_table_cache(l.c);
        l.def = load_table(l.c, l.sqlname);
    }
    return l;
}

}  // namespace

}  // namespace rtdb

using namespace rtdb;

extern "C" {

void dbi_set_layout_provider(DbiLayoutProvider provider) { g_layout_provider = provider; }

int dbi_create(const char *path, int dups, int reclen, int /* reserved */, int reserved2, ...)
{
    va_list ap;
    va_start(ap, reserved2);
    auto pairs = read_pairs(ap);
    va_end(ap);
    return set_status(create_with(path, [&](const std::string &name) {
        return def_from_pairs(name, "", reclen, dups != 0, pairs);
    }));
}

int dbi_gencreate(const char *path, const char *dicttable, int dvariant, int reclen,
                  int /* reserved */, int reserved2, ...)
{
    va_list ap;
    va_start(ap, reserved2);
    auto pairs = read_pairs(ap);
    va_end(ap);
    // The layout is looked up once, ahead of create_with; a null dicttable or no provider leaves
    // it null.
    const RtTableLayout *layout = g_layout_provider && dicttable ? g_layout_provider(dicttable) : nullptr;
    return set_status(create_with(path, [&](const std::string &name) {
        std::shared_ptr<TableDef> d;
        // The layout is used only if its record length agrees or the caller gave none: with a
        // layout of 120 bytes, a reclen of 120 or 0 takes it, while 100 falls back to the key
        // pairs.
        if (layout && (layout->reclen == reclen || reclen <= 0)) d = def_from_layout(layout, name);
        else d = def_from_pairs(name, dicttable, reclen, false, pairs);
        if (d) {
            d->dvariant = dvariant;
            if (dicttable) d->dictname = dicttable;
        }
        return d;
    }));
}

int dbi_create_layout(const char *path, const RtTableLayout *layout)
{
    if (!layout) return set_status(ERROR);
    return set_status(create_with(path, [&](const std::string &name) { return def_from_layout(layout, name); }));
}

// Fills in the names even where the table does not exist: the status is then MISSING, but both
// buffers hold what the path maps to. A null buffer or a size of 0 skips that name, and a name too
// long for its buffer is cut short and still terminated.
int dbi_physical_name(const char *path, char *dbfile, int dbsize, char *table, int tsize)
{
    Located l = locate(path);
    if (!l.c) {
        std::string abs = absolute_path(path);
        if (abs.empty()) return set_status(ERROR);
        l.c = connection_for_path(abs, true, &l.sqlname);
        if (!l.c) return set_status(ERROR);
    }
    if (dbfile && dbsize > 0) snprintf(dbfile, (size_t)dbsize, "%s", l.c->file.c_str());
    if (table && tsize > 0) snprintf(table, (size_t)tsize, "%s", l.sqlname.c_str());
    return set_status(l.def ? NOERROR : MISSING);
}

// A flag of -1 empties the table and leaves it and its handles in place; other values close the
// handles and remove the table.
int dbi_drop(const char *path, int flag, int reserved)
{
    (void)reserved;
    Located l = locate(path);
    if (!l.def) return set_status(MISSING);
    int st = claim_table(l.c, l.sqlname);
    if (st != NOERROR) return set_status(st);
    st = before_write(l.c);
    if (st != NOERROR) return set_status(st);
    if (flag == -1) {
        // The rows under these handles are about to go, so their cursors are reset and they stand
        // at the start with no current row.
        for (Handle *h : handles_on(l.c, l.sqlname)) {
            reset_cursor(h);
            h->pos = Pos::Start;
            h->has_current = false;
        }
        return set_status(exec_sql(l.c, "DELETE FROM " + quote_ident(l.sqlname)));
    }
    close_handles_on(l.c, l.sqlname);
    return set_status(drop_table(l.c, l.sqlname));
}

// A nonzero flag lets the new name replace an existing table; with 0 that case returns DUPLICATE
// before anything is changed.
int dbi_rename(const char *from, const char *to, int flag)
{
    Located a = locate(from);
    if (!a.def) return set_status(MISSING);
    std::string abs = absolute_path(to), bname;
    Connection *bc = abs.empty() ? nullptr : connection_for_path(abs, false, &bname);
    // Also catches an empty or unreachable target, since bc is then null and a.c is not.
    if (bc != a.c) return set_status(ERROR);  // both names must lie in one database
    int st = claim_table(a.c, a.sqlname);
    if (st == NOERROR && load_table(a.c, bname)) {
        if (!flag) return set_status(DUPLICATE);
        st = claim_table(a.c, bname);
        if (st == NOERROR) {
            close_handles_on(a.c, bname);
            st = drop_table(a.c, bname);
        }
    }
    if (st == NOERROR) st = before_write(a.c);
    if (st != NOERROR) return set_status(st);
    close_handles_on(a.c, a.sqlname);
    // A copy, because a.def is shared: changing the name in place would alter the definition for
    // its other holders too.
    TableDef def = *a.def;
    def.sqlname = bname;
    // The table, its indexes and its stored definition change name inside one savepoint, and the
    // first failure skips the remaining steps and is handed to sp.end.
    Savepoint sp(a.c, "dbi_rename");
    st = sp.status();
    if (st == NOERROR) st = exec_sql(a.c, "ALTER TABLE " + quote_ident(a.sqlname) + " RENAME TO " + quote_ident(bname));
    if (st == NOERROR && a.c->dialect.postgres) {
        // The names of the row number's index (and of the sequence of a
        // table made before the schema's one sequence) follow the table,
        // so that the old name can be created again.
        st = exec_sql(a.c, "ALTER INDEX IF EXISTS " + quote_ident(a.sqlname + "_pkey") + " RENAME TO " +
                               quote_ident(bname + "_pkey"));
        if (st == NOERROR)
            st = exec_sql(a.c, "ALTER INDEX IF EXISTS " + quote_ident(rowid_index_name(a.sqlname, a.c)) +
                                   " RENAME TO " + quote_ident(rowid_index_name(bname, a.c)));
        if (st == NOERROR)
            st = exec_sql(a.c, "ALTER SEQUENCE IF EXISTS " + quote_ident(a.sqlname + "__rowid_seq") + " RENAME TO " +
                                   quote_ident(bname + "__rowid_seq"));
    }
    // Key indexes carry the table's name, as in table__column, and keep it when the table is
    // renamed. They are dropped under the old name and built again under the new one.
    for (auto &k : def.keys) {
        if (st != NOERROR) break;
        st = exec_sql(a.c, "DROP INDEX IF EXISTS " + quote_ident(a.sqlname + "__" + k.column));
        if (st == NOERROR) st = exec_sql(a.c, index_ddl(a.c, bname, k));
    }
    if (st == NOERROR) st = forget_table_def(a.c, a.sqlname);
    if (st == NOERROR) st = store_table_def(a.c, def);
    st = sp.end(st);
    // Both cached entries go whatever the outcome, so that the next lookup of either name does not
    // find a definition from before the rename.
    a.c->tables.erase(a.sqlname);
    a.c->tables.erase(bname);
    return set_status(st);
}

// The process id and a counter keep names apart: process 4711 gets wk4711_1.t, then wk4711_2.t.
// The single key covers the first keylen bytes. Returns the handle, or a status if the table could
// not be made.
int wk_create(int reclen, int rows, int keylen)
{
    (void)rows;
    static int seq = 0;
    std::string name = "wk" + std::to_string(getpid()) + "_" + std::to_string(++seq) + ".t";
    std::string path = absolute_path(name.c_str());
    std::vector<std::pair<int, int>> pairs{{0, keylen}};
    int st = create_with(path.c_str(), [&](const std::string &name) {
        return def_from_pairs(name, "", reclen, false, pairs);
    });
    if (st != NOERROR) return set_status(st);
    int h = open_handle(path.c_str(), nullptr, DBI_MODE_UPDATE);
    // wk_remove refuses a handle without this path and uses it to find the table to drop.
    if (h >= 0) handle_of(h)->work_path = path;
    return set_status(h);
}

int wk_remove(int handle)
{
    Handle *h = handle_of(handle);
    if (!h || h->work_path.empty()) return set_status(ERROR);
    // Copied first, as the path must outlast the handle that holds it.
    std::string path = h->work_path;
    close_handle(h);
    return dbi_drop(path.c_str(), 0, 0);
}

// Opens a clear-down, which dbi_endclrdwn finishes; the clrdwn mark is what the keep and end calls
// check before they accept the handle.
int dbi_genbeginclrdwn(const char *path, const char *dicttable, const char *workpath, int dvariant, int flag)
{
    (void)dvariant;
    (void)flag;
    int h = open_handle(path, dicttable, DBI_MODE_UPDATE);
    if (h >= 0) {
        handle_of(h)->clrdwn = true;
        handle_of(h)->work_path = workpath ? workpath : "";
    }
    return set_status(h);
}

int dbi_keepclrdwn(int handle, int flag)
{
    (void)flag;
    Handle *h = handle_of(handle);
    if (!h || !h->clrdwn) return set_status(ERROR);
    // Keeps the row the handle stands on; without a current row the call succeeds and keeps
    // nothing.
    if (h->has_current) h->kept.insert(h->cur_rowid);
    return set_status(NOERROR);
}

// Deletes the rows in seen that are not in kept: with 1, 2 and 3 seen and 2 kept, 1 and 3 go. The
// handle is closed even if a delete fails, so the clear-down cannot be tried again on it.
int dbi_endclrdwn(int handle, int flag)
{
    (void)flag;
    Handle *h = handle_of(handle);
    if (!h || !h->clrdwn) return set_status(ERROR);
    Connection *c = h->conn;
    int st = before_write(c);
    if (st == NOERROR) {
        // Only rows read during the clear-down and not kept go; rows that
        // other users added meanwhile stay.
        std::string sql = "DELETE FROM " + quote_ident(h->def->sqlname) + " WHERE " + c->dialect.rowid + " = " +
                          c->dialect.param(1);
        Savepoint sp(c, "dbi_clrdwn");
        st = sp.status();
        // One statement serves the whole loop, bound afresh for each row. It stays null if the
        // savepoint failed, which is why the loop tests st before touching it.
        auto del = st == NOERROR ? query(c, sql, &st) : nullptr;
        for (int64_t id : h->seen) {
            if (st != NOERROR) break;
            if (h->kept.count(id)) continue;
            del->reset();
            del->bind_int(1, id);
            st = del->run();
        }
        // Releases the statement itself, unlike del->reset() above, so that it is gone before the
        // savepoint ends.
        del.reset();
        st = sp.end(st);
    }
    close_handle(h);
    return set_status(st);
}

}  // extern "C"

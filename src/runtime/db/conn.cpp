// Connections: which database file a table path lives in, its SQL name, and
// the catalogue of tables kept inside each database.
#include <pthread.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <algorithm>

#include "db_internal.h"
#include "korel.h"
#include "rtfiles.h"

namespace rtdb {

std::map<std::string, std::unique_ptr<Connection>> &connections()
{
    static std::map<std::string, std::unique_ptr<Connection>> c;
    return c;
}

bool file_exists(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

namespace {

std::string parent_dir(const std::string &p)
{
    auto slash = p.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return p.substr(0, slash);
}

std::string trim_right(const char *s)
{
    std::string r = s ? s : "";
    while (!r.empty() && (r.back() == ' ' || r.back() == '\t' || r.back() == '\n')) r.pop_back();
    return r;
}

// Lexical normalisation: no ".", "..", or doubled slashes.
std::string normalise(const std::string &p)
{
    std::vector<std::string> parts;
    std::stringstream ss(p);
    std::string item;
    while (std::getline(ss, item, '/')) {
        if (item.empty() || item == ".") continue;
        if (item == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(item);
    }
    std::string r;
    for (auto &s : parts) r += "/" + s;
    return r.empty() ? "/" : r;
}

}  // namespace

void mkdirs(const std::string &dir)
{
    std::string cur;
    std::stringstream ss(dir);
    std::string item;
    while (std::getline(ss, item, '/')) {
        if (item.empty()) continue;
        cur += "/" + item;
        rt_make_dir(cur.c_str());
    }
}

namespace {

const char *kCatalogueDdl =
    "CREATE TABLE IF NOT EXISTS ordfeed_tables ("
    " sqlname TEXT PRIMARY KEY, dictname TEXT, descriptor TEXT,"
    " reclen INTEGER, dvariant INTEGER, generated INTEGER, layout TEXT)";

bool has_database(const std::string &d)
{
    return connections().count(d + "/" DBI_DATABASE_FILE) || connections().count(d + "/" DBI_SETTINGS_FILE) ||
           file_exists(d + "/" DBI_DATABASE_FILE) || file_exists(d + "/" DBI_SETTINGS_FILE);
}

// failure, when given, takes the reason a server setting cannot be used
// instead of ending the run.
Connection *open_connection(const std::string &dir, std::string *failure = nullptr)
{
    auto c = std::make_unique<Connection>();
    c->dir = dir;
    std::string settings = dir + "/" DBI_SETTINGS_FILE;
    if (file_exists(settings)) {
        // A company on a database server: a setting that cannot be used ends
        // the run, since carrying on would mean a company of its own here.
        std::string why;
        c->file = settings;
        c->be = open_postgres(settings, &why);
        if (!c->be && failure) {
            *failure = why;
            return nullptr;
        }
        if (!c->be) aborterr(why.c_str());
    } else {
        c->file = dir + "/" DBI_DATABASE_FILE;
        c->be = open_sqlite(dir, c->file);
        if (!c->be) return nullptr;
    }
    c->dialect = c->be->dialect();
    if (c->be->exec(kCatalogueDdl) != NOERROR) return nullptr;
    c->locks = std::make_unique<LockManager>(c->be->locks(), c->be->lock_scope());
    ensure_shutdown_hook();
    Connection *raw = c.get();
    connections()[c->file] = std::move(c);
    recover_interrupted_commits(raw);
    return raw;
}

// A child of fork must not touch its parent's connections or lock file
// description: it starts with no database open.
void forget_after_fork()
{
    // Destroying them would disturb the parent's state: they are kept, never
    // destroyed, for the rest of the child's life (and so stay reachable for
    // a leak check at its end).
    static auto *abandoned = new std::vector<Connection *>();
    for (auto &kv : connections()) {
        kv.second->be->abandon();
        kv.second->locks.reset();
        abandoned->push_back(kv.second.release());
    }
    connections().clear();
    forget_handles_after_fork();
}

}  // namespace

void storage_failed(const std::string &where, const std::string &cause)
{
    const std::string text = "storage failed: " + where + ": " + cause;
    if (rt_ending()) {
        printlog("database:", text.c_str());
        return;
    }
    rt_abort_with_status(text.c_str(), RT_STORAGE_STATUS);
}

Connection::~Connection()
{
    locks.reset();
}

std::vector<Connection *> all_connections()
{
    std::vector<Connection *> v;
    for (auto &kv : connections()) v.push_back(kv.second.get());
    return v;
}

std::string absolute_path(const char *path)
{
    std::string p = trim_right(path);
    if (p.empty()) return p;
    if (p[0] != '/') {
        std::string base = trim_right(Get_wdname());
        if (base.empty() || base[0] != '/') {
            char cwd[PATH_MAX];
            std::string here = getcwd(cwd, sizeof cwd) ? cwd : "/";
            base = base.empty() ? here : here + "/" + base;
        }
        p = base + "/" + p;
    }
    return normalise(p);
}

std::string sql_table_name(const std::string &relative)
{
    std::string r;
    for (char ch : relative) {
        unsigned char u = (unsigned char)ch;
        r += (isalnum(u) || ch == '_') ? (char)tolower(u) : '_';
    }
    if (r.empty() || isdigit((unsigned char)r[0])) r = "t_" + r;
    return r;
}

std::string quote_ident(const std::string &name)
{
    std::string r = "\"";
    for (char ch : name) {
        if (ch == '"') r += '"';
        r += ch;
    }
    return r + "\"";
}

Connection *connection_for_path(const std::string &abspath, bool create, std::string *sqlname)
{
    static bool atfork = (pthread_atfork(nullptr, nullptr, forget_after_fork), true);
    (void)atfork;
    std::string dir = parent_dir(abspath);
    std::string found;
    for (std::string d = dir;; d = parent_dir(d)) {
        if (has_database(d)) {
            found = d;
            break;
        }
        if (d == "/") break;
    }
    if (found.empty()) {
        if (!create) return nullptr;
        std::string wd = absolute_path(Get_wdname());
        bool under_wd = !trim_right(Get_wdname()).empty() &&
                        abspath.compare(0, wd.size() + 1, wd + "/") == 0;
        found = under_wd ? wd : dir;
        mkdirs(found);
    }
    if (sqlname) {
        std::string rel = abspath.substr(found == "/" ? 1 : found.size() + 1);
        *sqlname = sql_table_name(rel);
    }
    for (const char *name : {DBI_SETTINGS_FILE, DBI_DATABASE_FILE}) {
        auto it = connections().find(found + "/" + name);
        if (it != connections().end()) return it->second.get();
    }
    return open_connection(found);
}

bool reachable(const std::string &dir, std::string *why)
{
    if (connections().count(dir + "/" DBI_SETTINGS_FILE)) return true;
    return open_connection(dir, why) != nullptr;
}

namespace {

// Shared by every connection of the process, so a number is never given
// twice, not even by a connection opened after another was closed.
uint64_t g_last_data_version = 0;

}  // namespace

void note_local_change(Connection *c) { c->data_version = ++g_last_data_version; }

void OwnRewrites::note(uint64_t version, const std::string *row)
{
    if (!row || row->empty() || rows.size() >= kMaxRows) {
        rows.clear();
        floor = version;
        return;
    }
    rows.emplace_back(version, *row);
}

void note_table_change(Connection *c, const std::string &table, const std::string *row)
{
    const uint64_t version = ++g_last_data_version;
    c->table_versions[table] = version;
    c->own_rewrites[table].note(version, row);
}

uint64_t data_version_mark() { return g_last_data_version; }

// A rollback changes what caches saw of the tables the transaction wrote,
// and of nothing else: a transaction that only read or locked (a job's
// claim of a row another holds) leaves every cache as it was.
void note_undone(Connection *c, uint64_t since, bool txn_ended)
{
    if (c->txn_untabled) note_local_change(c);
    else
        for (auto &t : c->table_versions)
            if (t.second > since) {
                t.second = ++g_last_data_version;
                c->own_rewrites[t.first].note(t.second, nullptr);
            }
    if (txn_ended) c->txn_untabled = false;
}

// The backend counts only other connections' commits; this process's own
// writes and rollbacks are numbered by note_local_change. While an SQLite
// connection holds the write lock nobody else can commit, so one question
// per transaction is enough; on a server what is kept inside a transaction
// stays as read there, and another process's change counts from the next
// transaction on, as on SQLite, where that process waits for this one's end.
uint64_t data_version(Connection *c)
{
    if (c->in_txn && c->version_txn == c->txn_serial && c->data_version != 0) return c->data_version;
    int64_t seen = c->be->others_data_version();
    if (seen < 0 || seen != c->others_version || c->data_version == 0) note_local_change(c);
    c->others_version = seen;
    if (c->in_txn) c->version_txn = c->txn_serial;
    return c->data_version;
}

// All numbers come from one rising series, so the largest changes whenever
// any does. A backend that tells others' changes per table spares a cache
// of one table the commits of others to the rest.
uint64_t data_version(Connection *c, const std::string &table)
{
    uint64_t whole;
    const int64_t others = c->be->others_table_version(table, c->in_txn);
    if (others >= 0) {
        if (c->data_version == 0) note_local_change(c);
        whole = c->data_version;
        auto &mark = c->others_table_marks[table];
        if (mark.second == 0 || mark.first != others) mark = {others, ++g_last_data_version};
        whole = std::max(whole, mark.second);
    } else {
        whole = data_version(c);
    }
    auto it = c->table_versions.find(table);
    return it == c->table_versions.end() ? whole : std::max(whole, it->second);
}

// Every other source of a new number (the connection's whole version,
// others' changes of the table) must have stood still since then.
bool own_rewrites_since(Connection *c, const std::string &table, uint64_t since, std::vector<std::string> *rows)
{
    if (c->data_version > since) return false;
    const auto others = c->others_table_marks.find(table);
    if (others != c->others_table_marks.end() && others->second.second > since) return false;
    const auto own = c->own_rewrites.find(table);
    if (own == c->own_rewrites.end()) return true;  // nothing written here
    if (own->second.floor > since) return false;
    for (const auto &[version, row] : own->second.rows)
        if (version > since) rows->push_back(row);
    return true;
}

int exec_sql(Connection *c, const std::string &sql)
{
    return c->be->exec(sql);
}

std::unique_ptr<Query> query(Connection *c, const std::string &sql, int *status)
{
    int st = NOERROR;
    auto q = c->be->prepare(sql, false, &st);
    if (status) *status = st;
    return q;
}

// SQLite opens a transaction for a savepoint outside one; PostgreSQL wants
// the transaction first.
Savepoint::Savepoint(Connection *c, const char *name) : c_(c), name_(name), mark_(data_version_mark())
{
    own_txn_ = c->dialect.postgres && !c->in_txn;
    status_ = exec_sql(c, own_txn_ ? "BEGIN" : "SAVEPOINT " + name_);
    if (status_ != NOERROR) ended_ = true;
}

int Savepoint::end(int st)
{
    if (ended_) return st;
    ended_ = true;
    if (st != NOERROR) note_undone(c_, mark_, own_txn_);  // whatever was changed under it is undone
    if (own_txn_) {
        int done = exec_sql(c_, st == NOERROR ? "COMMIT" : "ROLLBACK");
        return st == NOERROR ? done : st;
    }
    if (st != NOERROR) exec_sql(c_, "ROLLBACK TO " + name_);
    int released = exec_sql(c_, "RELEASE " + name_);
    return st == NOERROR ? released : st;
}

Savepoint::~Savepoint() { end(ERROR); }

namespace {

std::string serialise(const TableDef &d)
{
    std::ostringstream o;
    for (auto &c : d.cols)
        o << "C " << c.name << ' ' << c.type << ' ' << c.width << ' ' << c.offset << ' '
          << c.terminated << ' ' << c.span << ' ' << (int)c.storage << '\n';
    for (auto &k : d.keys) {
        o << "K " << k.number << ' ' << k.primary << ' ' << k.dups << ' ' << k.length << ' '
          << k.parts.size();
        for (auto &p : k.parts) o << ' ' << p.col << ' ' << p.offset << ' ' << p.length;
        o << '\n';
    }
    return o.str();
}

void deserialise(TableDef &d, const std::string &text)
{
    std::istringstream in(text);
    std::string tag;
    while (in >> tag) {
        if (tag == "C") {
            ColDef c;
            int storage = 0;
            in >> c.name >> c.type >> c.width >> c.offset >> c.terminated >> c.span >> storage;
            c.storage = (Storage)storage;
            d.cols.push_back(c);
        } else if (tag == "K") {
            KeyDef k;
            size_t n = 0;
            in >> k.number >> k.primary >> k.dups >> k.length >> n;
            for (size_t i = 0; i < n; i++) {
                KeyPart p;
                in >> p.col >> p.offset >> p.length;
                k.parts.push_back(p);
            }
            k.column = "_k" + std::to_string(k.number);
            d.keys.push_back(k);
        }
    }
}

}  // namespace

int store_table_def(Connection *c, const TableDef &def)
{
    const char *sql = c->dialect.postgres
        ? "INSERT INTO ordfeed_tables(sqlname, dictname, descriptor, reclen, dvariant, generated, layout)"
          " VALUES($1,$2,$3,$4,$5,$6,$7) ON CONFLICT (sqlname) DO UPDATE SET dictname=EXCLUDED.dictname,"
          " descriptor=EXCLUDED.descriptor, reclen=EXCLUDED.reclen, dvariant=EXCLUDED.dvariant,"
          " generated=EXCLUDED.generated, layout=EXCLUDED.layout"
        : "INSERT OR REPLACE INTO ordfeed_tables(sqlname, dictname, descriptor, reclen, dvariant,"
          " generated, layout) VALUES(?,?,?,?,?,?,?)";
    auto st = query(c, sql);
    if (!st) return ERROR;
    st->bind_string(1, def.sqlname);
    st->bind_string(2, def.dictname);
    st->bind_string(3, def.descriptor);
    st->bind_int(4, def.reclen);
    st->bind_int(5, def.dvariant);
    st->bind_int(6, def.generated_keys ? 1 : 0);
    st->bind_string(7, serialise(def));
    int rc = st->run();
    if (rc == NOERROR) c->be->note_schema_change();
    return rc;
}

int forget_table_def(Connection *c, const std::string &sqlname)
{
    auto del = query(c, "DELETE FROM ordfeed_tables WHERE sqlname = " + c->dialect.param(1));
    if (!del) return ERROR;
    del->bind_string(1, sqlname);
    int rc = del->run();
    if (rc == NOERROR) c->be->note_schema_change();
    return rc;
}

void refresh_table_cache(Connection *c)
{
    // Another process may have dropped, re-created or renamed a table since
    // its definition was cached here.
    int64_t version = c->be->schema_version();
    if (version < 0 || version != c->schema_version) c->tables.clear();
    c->schema_version = version;
}

std::shared_ptr<TableDef> load_table(Connection *c, const std::string &sqlname)
{
    auto it = c->tables.find(sqlname);
    if (it != c->tables.end()) return it->second;
    auto st = query(c, "SELECT dictname, descriptor, reclen, dvariant, generated, layout FROM ordfeed_tables"
                       " WHERE sqlname = " + c->dialect.param(1));
    if (!st) return nullptr;
    st->bind_string(1, sqlname);
    std::shared_ptr<TableDef> def;
    if (st->step() == Query::kRow) {
        def = std::make_shared<TableDef>();
        def->sqlname = sqlname;
        def->dictname = st->text_of(0);
        def->descriptor = st->text_of(1);
        def->reclen = (int)st->int64(2);
        def->dvariant = (int)st->int64(3);
        def->generated_keys = st->int64(4) != 0;
        deserialise(*def, st->text_of(5));
        def->build_view();
        c->tables[sqlname] = def;
    }
    return def;
}

}  // namespace rtdb

extern "C" unsigned long long dbi_data_version(int handle)
{
    rtdb::Handle *h = rtdb::handle_of(handle);
    return h && h->conn && h->def ? rtdb::data_version(h->conn, h->def->sqlname) : 0;
}

extern "C" int dbi_own_rewrites_since(int handle, unsigned long long since, DbiRowNamed each, void *context)
{
    rtdb::Handle *h = rtdb::handle_of(handle);
    std::vector<std::string> rows;
    if (!h || !h->conn || !h->def || !rtdb::own_rewrites_since(h->conn, h->def->sqlname, since, &rows)) return -1;
    for (const std::string &row : rows) each(context, row.c_str());
    return (int)rows.size();
}

extern "C" int dbi_disconnect(void)
{
    rtdb::reset_transactions();
    dbi_close(-1, 0);
    rtdb::connections().clear();
    Seterrcode(NOERROR);
    return NOERROR;
}

extern "C" int dbi_reachable(const char *dir, char *why, int size)
{
    std::string failure;
    if (rtdb::reachable(rtdb::absolute_path(dir), &failure)) return 1;
    std::snprintf(why, size_t(size), "%s", failure.c_str());
    return 0;
}

extern "C" int dbi_sync(void)
{
    int st = NOERROR;
    for (rtdb::Connection *c : rtdb::all_connections()) {
        const int one = c->be->sync_committed();
        if (one != NOERROR) st = one;
    }
    return rtdb::set_status(st);
}

extern "C" int dbi_use_server(const char *dir, const char *dsn, const char *schema, char *err, int errsize)
{
    auto fail = [&](const std::string &why) {
        if (err && errsize > 0) snprintf(err, (size_t)errsize, "%s", why.c_str());
        return rtdb::set_status(ERROR);
    };
    std::string d = rtdb::absolute_path(dir);
    if (d.empty() || !dsn || !*dsn) return fail("a server company needs a directory and a connection string");
    std::string name = schema && *schema ? schema : rtdb::sql_table_name(d.substr(d.rfind('/') + 1));
    std::string settings = d + "/" DBI_SETTINGS_FILE;
    if (rtdb::file_exists(d + "/" DBI_DATABASE_FILE))
        return fail(d + ": holds an embedded database (" DBI_DATABASE_FILE "); a company lives in one place");
    bool made = !rtdb::file_exists(settings);
    if (made) {
        rtdb::mkdirs(d);
        // It may hold a password: readable by its owner only.
        int fd = open(settings.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) return fail(settings + ": " + strerror(errno));
        std::string text = "# This directory's tables are on a PostgreSQL server.\ndsn=" + std::string(dsn) +
                           "\nschema=" + name + "\n";
        bool written = write(fd, text.data(), text.size()) == (ssize_t)text.size();
        close(fd);
        if (!written) return fail(settings + ": cannot be written");
    }
    std::string why;
    if (!rtdb::open_postgres(settings, &why)) {
        if (made) unlink(settings.c_str());  // so that a corrected retry writes it again
        return fail(why);
    }
    return rtdb::set_status(NOERROR);
}

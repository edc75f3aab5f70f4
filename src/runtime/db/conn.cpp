// Connections: which database file a table path lives in, its SQL name, and
// the catalogue of tables kept inside each database.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "db_internal.h"
#include "korel.h"

namespace rtdb {

std::map<std::string, std::unique_ptr<Connection>> &connections()
{
    static std::map<std::string, std::unique_ptr<Connection>> c;
    return c;
}

namespace {

bool file_exists(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0;
}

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

void mkdirs(const std::string &dir)
{
    std::string cur;
    std::stringstream ss(dir);
    std::string item;
    while (std::getline(ss, item, '/')) {
        if (item.empty()) continue;
        cur += "/" + item;
        mkdir(cur.c_str(), 0777);
    }
}

int busy_timeout_ms()
{
    const char *v = getenv("ORDFEED_DB_BUSY_MS");
    return v && *v ? atoi(v) : 5000;
}

const char *kCatalogueDdl =
    "CREATE TABLE IF NOT EXISTS ordfeed_tables ("
    " sqlname TEXT PRIMARY KEY, dictname TEXT, descriptor TEXT,"
    " reclen INTEGER, dvariant INTEGER, generated INTEGER, layout TEXT)";

// SQLite's memory statistics take a global mutex on every allocation and
// nothing here reads them. Only possible before SQLite starts; later it is
// refused and harmless.
void switch_off_memory_statistics()
{
    static const bool done = (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0), true);
    (void)done;
}

Connection *open_connection(const std::string &dir)
{
    switch_off_memory_statistics();
    auto c = std::make_unique<Connection>();
    c->dir = dir;
    c->file = dir + "/" DBI_DATABASE_FILE;
    int rc = sqlite3_open_v2(c->file.c_str(), &c->db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) return nullptr;
    sqlite3_busy_timeout(c->db, busy_timeout_ms());
    sqlite3_exec(c->db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    sqlite3_exec(c->db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    sqlite3_exec(c->db, "PRAGMA wal_autocheckpoint=10000", nullptr, nullptr, nullptr);
    if (sqlite3_exec(c->db, kCatalogueDdl, nullptr, nullptr, nullptr) != SQLITE_OK) return nullptr;
    std::string lock = dir + "/" DBI_LOCK_FILE;
    c->lockfd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (c->lockfd < 0) return nullptr;
    c->locks = std::make_unique<LockManager>(c->lockfd);
    ensure_shutdown_hook();
    Connection *raw = c.get();
    connections()[c->file] = std::move(c);
    return raw;
}

// A child of fork must not touch its parent's SQLite connections or lock
// file description: it starts with no database open.
void forget_after_fork()
{
    for (auto &kv : connections()) {
        Connection *c = kv.second.release();
        if (c->lockfd >= 0) close(c->lockfd);
        (void)c;  // deliberately leaked: closing would disturb the parent's state
    }
    connections().clear();
    forget_handles_after_fork();
}

}  // namespace

Connection::~Connection()
{
    if (db) sqlite3_close_v2(db);
    if (lockfd >= 0) close(lockfd);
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
        if (connections().count(d + "/" DBI_DATABASE_FILE) || file_exists(d + "/" DBI_DATABASE_FILE)) {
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
    auto it = connections().find(found + "/" DBI_DATABASE_FILE);
    if (it != connections().end()) return it->second.get();
    return open_connection(found);
}

int status_of(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return NOERROR;
    case SQLITE_CONSTRAINT:
        return DUPLICATE;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return LOCKED;
    default:
        return ERROR;
    }
}

int exec_sql(Connection *c, const char *sql)
{
    return status_of(sqlite3_exec(c->db, sql, nullptr, nullptr, nullptr));
}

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
    sqlite3_stmt *st = nullptr;
    const char *sql =
        "INSERT OR REPLACE INTO ordfeed_tables(sqlname, dictname, descriptor, reclen, dvariant,"
        " generated, layout) VALUES(?,?,?,?,?,?,?)";
    if (sqlite3_prepare_v2(c->db, sql, -1, &st, nullptr) != SQLITE_OK) return ERROR;
    std::string layout = serialise(def);
    sqlite3_bind_text(st, 1, def.sqlname.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, def.dictname.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, def.descriptor.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 4, def.reclen);
    sqlite3_bind_int(st, 5, def.dvariant);
    sqlite3_bind_int(st, 6, def.generated_keys ? 1 : 0);
    sqlite3_bind_text(st, 7, layout.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? NOERROR : status_of(rc);
}

void refresh_table_cache(Connection *c)
{
    // Another process may have dropped, re-created or renamed a table since
    // its definition was cached here.
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(c->db, "PRAGMA schema_version", -1, &st, nullptr) != SQLITE_OK) {
        c->tables.clear();
        return;
    }
    int version = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
    sqlite3_finalize(st);
    if (version < 0 || version != c->schema_version) c->tables.clear();
    c->schema_version = version;
}

std::shared_ptr<TableDef> load_table(Connection *c, const std::string &sqlname)
{
    auto it = c->tables.find(sqlname);
    if (it != c->tables.end()) return it->second;
    sqlite3_stmt *st = nullptr;
    const char *sql =
        "SELECT dictname, descriptor, reclen, dvariant, generated, layout FROM ordfeed_tables"
        " WHERE sqlname = ?";
    if (sqlite3_prepare_v2(c->db, sql, -1, &st, nullptr) != SQLITE_OK) return nullptr;
    sqlite3_bind_text(st, 1, sqlname.c_str(), -1, SQLITE_TRANSIENT);
    std::shared_ptr<TableDef> def;
    if (sqlite3_step(st) == SQLITE_ROW) {
        def = std::make_shared<TableDef>();
        def->sqlname = sqlname;
        auto text = [&](int i) {
            const unsigned char *t = sqlite3_column_text(st, i);
            return std::string(t ? (const char *)t : "");
        };
        def->dictname = text(0);
        def->descriptor = text(1);
        def->reclen = sqlite3_column_int(st, 2);
        def->dvariant = sqlite3_column_int(st, 3);
        def->generated_keys = sqlite3_column_int(st, 4) != 0;
        deserialise(*def, text(5));
        def->build_view();
        c->tables[sqlname] = def;
    }
    sqlite3_finalize(st);
    return def;
}

}  // namespace rtdb

extern "C" int dbi_disconnect(void)
{
    rtdb::reset_transactions();
    dbi_close(-1, 0);
    rtdb::connections().clear();
    Seterrcode(NOERROR);
    return NOERROR;
}

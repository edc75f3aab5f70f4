// The embedded backend: one SQLite file per database in WAL mode, and row and
// table locks as open-file-description byte locks on the lock files beside it.
// The kernel drops the locks when the process ends, so a crashed process
// never leaves one behind; all handles of a process share one description,
// so a process never conflicts with itself.
// Row changes of a transaction are kept, while asked, through the
// pre-update hook (the distribution's SQLite has it, for its sessions).
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "db_internal.h"
#include "rtfiles.h"

namespace rtdb {

namespace {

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

bool is_storage_failure(int rc)
{
    switch (rc & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
        return true;
    default:
        return false;
    }
}

// The system's error behind a storage failure: SQLite keeps it with the
// file that failed, the database's or its log's; it reports a full disk
// (ENOSPC) as its own code and keeps no error for it. 0 when none is known.
int system_error_of(sqlite3 *db, int rc)
{
    if ((rc & 0xff) == SQLITE_FULL) return ENOSPC;
    int os = sqlite3_system_errno(db);
    if (os == 0) sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &os);
    sqlite3_file *log = nullptr;
    if (os == 0 && sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log &&
        log->pMethods)
        log->pMethods->xFileControl(log, SQLITE_FCNTL_LAST_ERRNO, &os);
    return os;
}

// A code the storage answered (disk full, I/O error, a file it cannot open
// or write) ends the run naming the database and the system's own words;
// any other code is the caller's to handle. Answers rc.
int check_storage(sqlite3 *db, int rc)
{
    if (!is_storage_failure(rc)) return rc;
    const char *file = sqlite3_db_filename(db, "main");
    std::string cause = sqlite3_errmsg(db);
    if (cause.empty() || cause == "not an error") cause = sqlite3_errstr(rc);
    const int os = system_error_of(db, rc);
    if (os) cause += std::string(" (") + std::strerror(os) + ")";
    storage_failed(file && *file ? file : "database", cause);
    return rc;
}

class SqliteQuery : public Query {
public:
    SqliteQuery(sqlite3 *db, sqlite3_stmt *st) : db_(db), st_(st) {}
    ~SqliteQuery() override { sqlite3_finalize(st_); }
    void bind_text(int n, const char *t, int len) override { sqlite3_bind_text(st_, n, t, len, SQLITE_TRANSIENT); }
    void bind_int(int n, int64_t v) override { sqlite3_bind_int64(st_, n, v); }
    void bind_real(int n, double v) override { sqlite3_bind_double(st_, n, v); }
    void bind_blob(int n, const void *d, int len) override { sqlite3_bind_blob(st_, n, d, len, SQLITE_TRANSIENT); }
    void bind_text_in_place(int n, const char *t, int len) override
    {
        sqlite3_bind_text(st_, n, t, len, SQLITE_STATIC);
    }
    void bind_blob_in_place(int n, const void *d, int len) override
    {
        sqlite3_bind_blob(st_, n, d, len, SQLITE_STATIC);
    }
    void bind_null(int n) override { sqlite3_bind_null(st_, n); }
    void clear_bindings() override { sqlite3_clear_bindings(st_); }
    int step() override
    {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return kRow;
        if (rc == SQLITE_DONE) {
            changes_ = sqlite3_changes64(db_);
            return kDone;
        }
        int st = status_of(check_storage(db_, rc));
        return st == NOERROR ? ERROR : st;
    }
    void reset() override { sqlite3_reset(st_); }
    int columns() override { return sqlite3_column_count(st_); }
    bool is_null(int i) override { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
    // Columns are read through their values: one look-up of the column for
    // its bytes and their length, where sqlite3_column_* takes one each.
    // A connection opened without its mutex may use the unprotected values.
    const char *text(int i, int *len) override
    {
        sqlite3_value *v = sqlite3_column_value(st_, i);
        const char *t = (const char *)sqlite3_value_text(v);
        *len = t ? sqlite3_value_bytes(v) : 0;
        return t;
    }
    int64_t int64(int i) override { return sqlite3_value_int64(sqlite3_column_value(st_, i)); }
    double real(int i) override { return sqlite3_value_double(sqlite3_column_value(st_, i)); }
    const void *blob(int i, int *len) override
    {
        sqlite3_value *v = sqlite3_column_value(st_, i);
        const void *b = sqlite3_value_blob(v);
        *len = b ? sqlite3_value_bytes(v) : 0;
        return b;
    }
    int64_t changes() override { return changes_; }
    int64_t inserted_rowid() override { return sqlite3_last_insert_rowid(db_); }
    bool returns_rows() override { return sqlite3_stmt_readonly(st_) && sqlite3_column_count(st_) > 0; }

private:
    sqlite3 *db_;
    sqlite3_stmt *st_;
    int64_t changes_ = 0;
};

// A value as kept for replay: its type letter, then its bytes (a double
// as its own 8 bytes, so that it comes back exactly).
void put_value(std::string &out, sqlite3_value *v)
{
    // Appended rather than joined with +: GCC 12 at -O3 misreads the copy
    // into a string made from a literal as an overlapping one.
    std::string f;
    auto set = [&f](char type, const char *bytes, size_t size) {
        f.push_back(type);
        f.append(bytes, size);
    };
    switch (v ? sqlite3_value_type(v) : SQLITE_NULL) {
    case SQLITE_INTEGER: {
        const std::string digits = std::to_string(sqlite3_value_int64(v));
        set('i', digits.data(), digits.size());
        break;
    }
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(v);
        set('r', (const char *)&d, sizeof d);
        break;
    }
    case SQLITE_TEXT:
        set('t', (const char *)sqlite3_value_text(v), (size_t)sqlite3_value_bytes(v));
        break;
    case SQLITE_BLOB:
        set('b', (const char *)sqlite3_value_blob(v), (size_t)sqlite3_value_bytes(v));
        break;
    default:
        f.push_back('n');
    }
    redo_put(out, f.data(), f.size());
}

void bind_value(sqlite3_stmt *st, int n, const std::string &f)
{
    const char *b = f.data() + 1;
    const int len = (int)f.size() - 1;
    switch (f.empty() ? 'n' : f[0]) {
    case 'i':
        sqlite3_bind_int64(st, n, strtoll(b, nullptr, 10));
        break;
    case 'r': {
        double d = 0;
        if (len == (int)sizeof d) memcpy(&d, b, sizeof d);
        sqlite3_bind_double(st, n, d);
        break;
    }
    case 't':
        sqlite3_bind_text(st, n, b, len, SQLITE_TRANSIENT);
        break;
    case 'b':
        sqlite3_bind_blob(st, n, b, len, SQLITE_TRANSIENT);
        break;
    default:
        sqlite3_bind_null(st, n);
    }
}

int set_lock(int fd, uint64_t off, short type, off_t len = 1)
{
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = (off_t)off;
    fl.l_len = len;
    fl.l_pid = 0;
    if (fcntl(fd, F_OFD_SETLK, &fl) == 0) return 0;
    return (errno == EAGAIN || errno == EACCES) ? 1 : -1;
}

// A lock file opened (made with the company's modes when missing); a disk
// that refuses ends the run naming it. -1 otherwise on failure.
int open_lock_file(const std::string &path)
{
    const int fd = rt_open_file(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) return fd;
    const int os = errno;
    if (os == ENOSPC || os == EIO || os == EROFS || os == EDQUOT) storage_failed(path, std::strerror(os));
    errno = os;
    return -1;
}

// Rows are spread by their key over the files of a directory beside the lock
// file: the kernel walks every lock an inode holds for each lock taken or let
// go there, so the rows of a large transaction all on one file made each new
// lock dearer than the last. A row keeps its key's offset within its file.
// The lock file itself keeps the table locks (above 2^62).
constexpr int kRowLockFiles = 256;

class FileLocks : public LockPort {
public:
    FileLocks(int fd, std::string row_dir) : fd_(fd), row_dir_(std::move(row_dir)) {}
    ~FileLocks() override
    {
        if (fd_ >= 0) close(fd_);
        for (RowFile &f : rows_)
            if (f.fd >= 0) close(f.fd);
    }
    int take_row(uint64_t key) override
    {
        RowFile *f = row_file(key);
        if (!f) return -1;
        const int r = set_lock(f->fd, row_offset(key), F_WRLCK);
        if (r == 0) f->held++;
        return r;
    }
    void give_row(uint64_t key) override
    {
        RowFile &f = rows_[file_of(key)];
        if (f.fd < 0) return;
        set_lock(f.fd, row_offset(key), F_UNLCK);
        if (f.held > 0) f.held--;
    }
    // A file whose every row goes lets them go with one unlock of its range.
    void give_rows(const std::vector<uint64_t> &keys) override
    {
        size_t going[kRowLockFiles] = {};
        for (uint64_t k : keys) going[file_of(k)]++;
        bool whole[kRowLockFiles];
        for (int i = 0; i < kRowLockFiles; i++) whole[i] = rows_[i].fd >= 0 && going[i] > 0 && going[i] >= rows_[i].held;
        for (uint64_t k : keys)
            if (!whole[file_of(k)]) give_row(k);
        for (int i = 0; i < kRowLockFiles; i++) {
            if (!whole[i]) continue;
            set_lock(rows_[i].fd, row_offset(0), F_UNLCK, (off_t)(1ULL << 61));
            rows_[i].held = 0;
        }
    }
    bool row_held_elsewhere(uint64_t key) override
    {
        RowFile *f = row_file(key);
        if (!f) return false;
        struct flock fl {};
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = (off_t)row_offset(key);
        fl.l_len = 1;
        if (fcntl(f->fd, F_OFD_GETLK, &fl) != 0) return false;
        return fl.l_type != F_UNLCK;
    }
    int set_table(uint64_t key, int, int, int shared, int excl) override
    {
        short type = excl > 0 ? F_WRLCK : (shared > 0 ? F_RDLCK : F_UNLCK);
        return set_lock(fd_, (1ULL << 62) + (key & ((1ULL << 40) - 1)), type);
    }
    void forget()
    {
        fd_ = -1;
        for (RowFile &f : rows_) f.fd = -1;
    }

private:
    struct RowFile {
        int fd = -1;
        size_t held = 0;   // the manager takes a row once and gives it once
    };
    static uint64_t row_offset(uint64_t key) { return (key & ((1ULL << 61) - 1)) + 1; }
    static int file_of(uint64_t key) { return (int)((key ^ (key >> 29)) % kRowLockFiles); }
    RowFile *row_file(uint64_t key)
    {
        RowFile &f = rows_[file_of(key)];
        if (f.fd >= 0) return &f;
        char name[16];
        snprintf(name, sizeof name, "/%02x", file_of(key));
        if (rt_make_dir(row_dir_.c_str()) != 0) return nullptr;
        f.fd = open_lock_file(row_dir_ + name);
        return f.fd >= 0 ? &f : nullptr;
    }
    int fd_;
    std::string row_dir_;
    RowFile rows_[kRowLockFiles];
};

class SqliteBackend : public Backend {
public:
    SqliteBackend(sqlite3 *db, int lockfd, std::string row_lock_dir)
        : db_(db), locks_(lockfd, std::move(row_lock_dir))
    {
    }
    ~SqliteBackend() override
    {
        if (db_) {
            if (data_version_) sqlite3_finalize(data_version_);
            for (auto &kept : transaction_statements_) sqlite3_finalize(kept.second);
            sqlite3_close_v2(db_);
        }
    }
    std::unique_ptr<Query> prepare(const std::string &sql, bool persistent, int *status) override
    {
        sqlite3_stmt *st = nullptr;
        const char *tail = nullptr;
        int rc = sqlite3_prepare_v3(db_, sql.c_str(), (int)sql.size() + 1,
                                    persistent ? SQLITE_PREPARE_PERSISTENT : 0, &st, &tail);
        if (rc != SQLITE_OK) {
            check_storage(db_, rc);
            *status = rc == SQLITE_ERROR ? MISSING : (status_of(rc) == NOERROR ? ERROR : status_of(rc));
            return nullptr;
        }
        // A second statement behind the first would be silently dropped.
        while (tail && (*tail == ' ' || *tail == '\t' || *tail == '\n' || *tail == '\r' || *tail == ';')) tail++;
        if (!st || (tail && *tail)) {
            sqlite3_finalize(st);
            *status = MISSING;
            return nullptr;
        }
        *status = NOERROR;
        return std::make_unique<SqliteQuery>(db_, st);
    }
    int exec(const std::string &sql) override
    {
        if (sqlite3_stmt *st = transaction_statement(sql)) {
            sqlite3_step(st);
            return status_of(check_storage(db_, sqlite3_reset(st)));
        }
        const int st = status_of(check_storage(db_, sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr)));
        // Savepoints and their rollbacks too, so that the rows they undid
        // are undone again in the same place.
        if (recording_ && st == NOERROR) {
            redo_.append("S");
            redo_put(redo_, sql.data(), sql.size());
        }
        return st;
    }
    // Each row change as it is made: what the row held and holds, by rowid.
    // Statements other than row changes (a table made, a savepoint) by
    // their text.
    void record_changes(bool on) override
    {
        recording_ = on;
        redo_.clear();
        sqlite3_preupdate_hook(db_, on ? &SqliteBackend::row_changing : nullptr, on ? this : nullptr);
    }
    bool recorded_changes(std::string *redo) override
    {
        redo->swap(redo_);
        redo_.clear();
        return true;
    }
    int replay(const std::string &redo) override;
    // A passive checkpoint syncs the log, copies it into the database and
    // syncs that: what the run committed is then on the disk, and a disk
    // that refuses is known before the run says it ended well.
    int sync_committed() override
    {
        const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        return status_of(check_storage(db_, rc));
    }
    int64_t schema_version() override
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, "PRAGMA schema_version", -1, &st, nullptr) != SQLITE_OK) return -1;
        int64_t v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
        sqlite3_finalize(st);
        return v;
    }
    void note_schema_change() override {}  // SQLite counts its own
    int64_t others_data_version() override
    {
        if (!data_version_ &&
            sqlite3_prepare_v3(db_, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &data_version_, nullptr) !=
                SQLITE_OK)
            return -1;
        int64_t v = sqlite3_step(data_version_) == SQLITE_ROW ? sqlite3_column_int64(data_version_, 0) : -1;
        sqlite3_reset(data_version_);
        return v;
    }
    LockPort &locks() override { return locks_; }
    const Dialect &dialect() const override { return dialect_; }
    void abandon() override
    {
        db_ = nullptr;  // deliberately leaked: closing would disturb the parent's state
        locks_.forget();
    }

private:
    // Every order begins and commits: those few texts are parsed once.
    sqlite3_stmt *transaction_statement(const std::string &sql)
    {
        static const char *const kKept[] = {"BEGIN IMMEDIATE", "BEGIN", "COMMIT", "ROLLBACK"};
        for (const char *text : kKept) {
            if (sql != text) continue;
            auto it = transaction_statements_.find(text);
            if (it != transaction_statements_.end()) return it->second;
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v3(db_, text, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) return nullptr;
            transaction_statements_[text] = st;
            return st;
        }
        return nullptr;
    }

    static void row_changing(void *self, sqlite3 *db, int op, const char *schema, const char *table, sqlite3_int64 old_rowid,
                             sqlite3_int64 new_rowid)
    {
        if (strcmp(schema, "main") != 0 || strncmp(table, "sqlite_", 7) == 0) return;
        std::string &out = static_cast<SqliteBackend *>(self)->redo_;
        out.append(op == SQLITE_INSERT ? "I" : op == SQLITE_DELETE ? "D" : "U");
        redo_put(out, table, strlen(table));
        const std::string ids = std::to_string(old_rowid) + " " + std::to_string(new_rowid);
        redo_put(out, ids.data(), ids.size());
        const int n = sqlite3_preupdate_count(db);
        redo_put(out, std::to_string(n).c_str(), std::to_string(n).size());
        for (int i = 0; i < n; i++) {
            sqlite3_value *before = nullptr, *after = nullptr;
            if (op != SQLITE_INSERT) sqlite3_preupdate_old(db, i, &before);
            if (op != SQLITE_DELETE) sqlite3_preupdate_new(db, i, &after);
            put_value(out, before);
            put_value(out, after);
        }
    }
    int replay_row(char op, const std::string &table, const std::string &ids, std::vector<std::string> &values);

    sqlite3 *db_;
    sqlite3_stmt *data_version_ = nullptr;
    bool recording_ = false;
    std::string redo_;
    std::map<std::string, sqlite3_stmt *> transaction_statements_;
    FileLocks locks_;
    Dialect dialect_;
};

// A kept row change made again: where the row still is as the change found
// it (its rowid free for an insert), else the replay stops (REFUSED), so that
// nothing another process changed since is overwritten. Columns are those
// stored, in the order the hook gives them: the table's own, generated ones
// left to SQLite.
int SqliteBackend::replay_row(char op, const std::string &table, const std::string &ids, std::vector<std::string> &values)
{
    std::vector<std::string> cols;
    std::vector<bool> own;
    {
        sqlite3_stmt *info = nullptr;
        const std::string sql = "SELECT name, hidden FROM pragma_table_xinfo(?)";
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &info, nullptr) != SQLITE_OK) return ERROR;
        sqlite3_bind_text(info, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        std::vector<std::string> virtual_cols;
        while (sqlite3_step(info) == SQLITE_ROW) {
            const std::string name = (const char *)sqlite3_column_text(info, 0);
            const int hidden = sqlite3_column_int(info, 1);
            if (hidden == 2) {
                virtual_cols.push_back(name);
                continue;
            }
            cols.push_back(name);
            own.push_back(hidden == 0);
        }
        sqlite3_finalize(info);
        for (const std::string &v : virtual_cols) {
            cols.push_back(v);
            own.push_back(false);
        }
    }
    if (cols.size() * 2 != values.size()) return REFUSED;
    const long long old_rowid = strtoll(ids.c_str(), nullptr, 10);
    const long long new_rowid = strtoll(ids.c_str() + ids.find(' ') + 1, nullptr, 10);
    std::string sql, where = " WHERE rowid = ?";
    std::vector<const std::string *> binds;
    std::string set, names, marks;
    for (size_t i = 0; i < cols.size(); i++) {
        if (!own[i]) continue;
        if (op != 'I') {
            where += " AND " + quote_ident(cols[i]) + " IS ?";
            binds.push_back(&values[2 * i]);
        }
        set += (set.empty() ? "" : ", ") + quote_ident(cols[i]) + " = ?";
        names += ", " + quote_ident(cols[i]);
        marks += ", ?";
    }
    std::vector<const std::string *> after;
    for (size_t i = 0; i < cols.size(); i++)
        if (own[i]) after.push_back(&values[2 * i + 1]);
    if (op == 'I') sql = "INSERT INTO " + quote_ident(table) + "(rowid" + names + ") VALUES(?" + marks + ")";
    else if (op == 'D') sql = "DELETE FROM " + quote_ident(table) + where;
    else sql = "UPDATE " + quote_ident(table) + " SET rowid = ?" + (set.empty() ? "" : ", " + set) + where;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return ERROR;
    int n = 1;
    if (op == 'I') {
        sqlite3_bind_int64(st, n++, new_rowid);
        for (const std::string *v : after) bind_value(st, n++, *v);
    } else {
        if (op == 'U') {
            sqlite3_bind_int64(st, n++, new_rowid);
            for (const std::string *v : after) bind_value(st, n++, *v);
        }
        sqlite3_bind_int64(st, n++, old_rowid);
        for (const std::string *v : binds) bind_value(st, n++, *v);
    }
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return status_of(check_storage(db_, rc)) == DUPLICATE ? REFUSED : ERROR;
    return sqlite3_changes(db_) == 1 ? NOERROR : REFUSED;
}

int SqliteBackend::replay(const std::string &redo)
{
    std::string table, ids, count, field;
    std::vector<std::string> values;
    for (size_t pos = 0; pos < redo.size();) {
        const char op = redo[pos++];
        if (op == 'S') {
            if (!redo_next(redo, pos, field)) return ERROR;
            const int st = exec(field);
            if (st != NOERROR) return st;
            continue;
        }
        if (!redo_next(redo, pos, table) || !redo_next(redo, pos, ids) || !redo_next(redo, pos, count)) return ERROR;
        values.clear();
        for (long i = 0, n = 2 * strtol(count.c_str(), nullptr, 10); i < n; i++) {
            if (!redo_next(redo, pos, field)) return ERROR;
            values.push_back(field);
        }
        const int st = replay_row(op, table, ids, values);
        if (st != NOERROR) return st;
    }
    return NOERROR;
}

}  // namespace

constexpr int kLookasideSlot = 1024, kLookasideSlots = 1024;   // a megabyte per connection

std::unique_ptr<Backend> open_sqlite(const std::string &dir, const std::string &file)
{
    configure_sqlite_memory();
    // Made here, not by SQLite, so that its mode is ours and not the umask's;
    // its log files take the database's mode.
    const int made = rt_open_file(file.c_str(), O_RDWR);
    if (made >= 0) close(made);
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             sqlite_log_vfs());
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    // The statements kept prepared hold on to lookaside slots for good; with
    // the default few left, every value a statement makes costs a malloc.
    // Only taken before the connection has allocated from the slots.
    sqlite3_db_config(db, SQLITE_DBCONFIG_LOOKASIDE, nullptr, kLookasideSlot, kLookasideSlots);
    sqlite3_busy_timeout(db, busy_timeout_ms());
    // A new database is written here first (its log mode): a disk that
    // refuses ends the run naming it, not later as a table that is missing.
    check_storage(db, sqlite3_exec(db, dbi_sqlite_settings(), nullptr, nullptr, nullptr));
    const int fd = open_lock_file(dir + "/" DBI_LOCK_FILE);
    if (fd < 0) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    return std::make_unique<SqliteBackend>(db, fd, dir + "/" DBI_ROW_LOCK_DIR);
}

}  // namespace rtdb

extern "C" const char *dbi_sqlite_vfs(void)
{
    return rtdb::sqlite_log_vfs();
}

extern "C" const char *dbi_sqlite_settings(void)
{
    return "PRAGMA page_size=1024; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=10000;";
}

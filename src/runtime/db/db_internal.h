// Internal structures of the database runtime. The backend boundary is the
// Connection (one SQLite database file per process), its statements, the
// transaction state and the lock manager; everything above works on handles.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbihdr.h"

namespace rtdb {

// How one column of the record is stored in its SQL column.
enum class Storage { Text, Int, Real, Date, Blob };

struct ColDef {
    std::string name;
    int type = 1;
    int width = 0;
    int offset = 0;
    int terminated = 0;
    int span = 0;           // bytes occupied in the record
    Storage storage = Storage::Text;
};

struct KeyPart {
    int col = -1;           // column index, -1 for a raw byte range
    int offset = 0;
    int length = 0;
};

struct KeyDef {
    int number = 1;
    bool primary = false;
    bool dups = false;
    std::vector<KeyPart> parts;
    int length = 0;         // key text length (sum of part widths)
    std::string column;     // "_k<number>"
};

struct TableDef {
    std::string sqlname;
    std::string dictname;
    std::string descriptor;
    int reclen = 0;
    int dvariant = 0;
    bool generated_keys = true;   // false: key columns computed by the runtime
    std::vector<ColDef> cols;
    std::vector<KeyDef> keys;
    // Read-only view handed out by dbi_layout_of.
    RtTableLayout view{};
    std::vector<RtColumnLayout> view_cols;
    std::vector<RtKeyLayout> view_keys;

    const KeyDef *key(int number) const;
    const KeyDef *primary() const;
    void build_view();
};

class LockManager;

struct Connection {
    sqlite3 *db = nullptr;
    std::string dir;        // directory holding the database file
    std::string file;
    int lockfd = -1;
    bool in_txn = false;    // BEGIN issued for the open transaction
    int schema_version = -1; // of the cached table definitions
    std::map<std::string, std::shared_ptr<TableDef>> tables;
    std::set<struct Handle *> streaming;  // handles with a cursor in progress
    std::unique_ptr<LockManager> locks;
    ~Connection();
};

struct Filter {
    int index;
    int op;
    std::string value;
};

struct Stmt {
    sqlite3_stmt *st = nullptr;
    ~Stmt() { if (st) sqlite3_finalize(st); }
};

enum class Pos { Start, Row, Between, End };

struct Handle {
    int id = -1;
    Connection *conn = nullptr;
    std::shared_ptr<TableDef> def;
    std::string path;
    int mode = 0;
    // Position along pos_index: between rows, on a row, at an end.
    Pos pos = Pos::Start;
    int pos_index = 1;
    std::string pos_key;
    int64_t next_rowid = 0;    // N continues after (pos_key, next_rowid)
    int64_t prev_rowid = 0;    // P continues before (pos_key, prev_rowid)
    bool has_current = false;
    int64_t cur_rowid = 0;
    std::string cur_pkey;      // primary key text of the current row
    // Streaming cursor for runs of N reads.
    sqlite3_stmt *stream = nullptr;
    int stream_index = 0;
    // Cached statements by (kind, index).
    std::map<int, std::unique_ptr<Stmt>> stmts;
    std::string where;         // DBFilter clause
    std::vector<Filter> filters;
    std::vector<int *> bound_vars;
    std::vector<DbiCloseHook> hooks;
    std::vector<unsigned char> scratch;  // record of the table's length
    std::vector<unsigned char> scratch2;
    bool clrdwn = false;       // handle of a clear-down
    std::set<int64_t> seen;    // rows read during a clear-down
    std::set<int64_t> kept;    // rows kept during a clear-down
    std::string work_path;     // work table path of a clear-down / wk_create
    bool scroll = false;
};

// ---- connections and paths (conn.cpp) ----
Connection *connection_for_path(const std::string &abspath, bool create, std::string *sqlname);
std::string absolute_path(const char *path);
std::string sql_table_name(const std::string &relative);
int status_of(int sqlite_rc);
void ensure_shutdown_hook();
std::vector<Connection *> all_connections();
std::shared_ptr<TableDef> load_table(Connection *c, const std::string &sqlname);
// Forget cached definitions when any connection has changed the schema.
void refresh_table_cache(Connection *c);
int exec_sql(Connection *c, const char *sql);
int store_table_def(Connection *c, const TableDef &def);
void forget_handles_after_fork();
std::string quote_ident(const std::string &name);

// ---- schema (schema.cpp) ----
ColDef make_coldef(const RtColumnLayout &lc);
std::shared_ptr<TableDef> def_from_layout(const RtTableLayout *layout, const std::string &sqlname);
std::shared_ptr<TableDef> def_from_pairs(const std::string &sqlname, const char *dictname,
                                         int reclen, bool dups,
                                         const std::vector<std::pair<int, int>> &pairs);
int create_table(Connection *c, const TableDef &def);
int drop_table(Connection *c, const std::string &sqlname);
std::string key_from_record(const TableDef &def, const KeyDef &key, const unsigned char *rec);
std::string pad_key(const std::string &key, int length, bool *overflow);

// ---- record conversion (convert.cpp) ----
// Binds the record's columns (and runtime-computed keys) from parameter 1;
// returns the next free parameter number.
int bind_record(sqlite3_stmt *st, const TableDef &def, const unsigned char *rec,
                std::vector<unsigned char> &work, std::string &rest, std::vector<std::string> &keys);
void row_to_record(sqlite3_stmt *st, const TableDef &def, unsigned char *rec);
void column_to_bytes(sqlite3_stmt *st, int i, const ColDef &c, unsigned char *out);
std::string day_to_sql(long day);
long sql_to_day(const char *text, int len);

// ---- transactions (txn.cpp) ----
int before_write(Connection *c);   // joins the open transaction; NOERROR or status
void stop_streams(Connection *c);
bool txn_open();
bool txn_doomed();
void reset_transactions();

// ---- locks (locks.cpp) ----
class LockManager {
public:
    explicit LockManager(int fd) : fd_(fd) {}
    // Row locks: held by the process, remembered per handle.
    int lock_row(const std::string &table, const std::string &pkey, int handle, bool in_txn);
    bool row_locked_elsewhere(const std::string &table, const std::string &pkey);
    bool holds_row(const std::string &table, const std::string &pkey) const;
    void unlock_handle(int handle);
    void unlock_row_for(int handle, const std::string &table, const std::string &pkey);
    void unlock_txn_locks();
    // A held row lock that must now last until the transaction ends.
    void hold_until_txn_end(const std::string &table, const std::string &pkey);
    // Table locks: shared for every open, exclusive for mode 2.
    int open_table(const std::string &table, bool exclusive);
    void close_table(const std::string &table, bool exclusive);

private:
    struct Row { std::set<int> handles; bool txn = false; };
    struct Table { int shared = 0; int exclusive = 0; };
    int apply_table(uint64_t off, const Table &t);
    // Forgets the handle's claim on the row and lets the row go when no
    // handle and no open transaction needs it.
    void drop_handle(std::map<uint64_t, Row>::iterator it, int handle);
    int fd_;
    std::map<uint64_t, Row> rows_;
    std::map<uint64_t, Table> tables_;
};

// ---- handles (handles.cpp) ----
Handle *handle_of(int id);
int open_handle(const char *path, const char *dicttable, int mode);
void close_handle(Handle *h);
void close_handles_on(Connection *c, const std::string &sqlname);
std::vector<Handle *> handles_on(Connection *c, const std::string &sqlname);
void reset_cursor(Handle *h);
void invalidate_statements(Handle *h);
int set_status(int code);

}  // namespace rtdb

// Internal structures of the database runtime. The backend boundary is the
// Connection (one database per process: an SQLite file or a PostgreSQL
// schema), its statements (Query), the transaction state and the lock
// manager with its LockPort; everything above works on handles.
#pragma once

#include <cstdint>
#include <cstdlib>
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

// One statement of a backend. Texts bound are copied unless bound in place;
// columns count from 0, parameters from 1.
class Query {
public:
    enum { kRow = 1, kDone = 0 };
    virtual ~Query() = default;
    virtual void bind_text(int n, const char *text, int len) = 0;
    virtual void bind_int(int n, int64_t v) = 0;
    virtual void bind_real(int n, double v) = 0;
    virtual void bind_blob(int n, const void *data, int len) = 0;
    // Bytes the caller keeps unchanged until the step has run and binds again
    // before any later step: a backend may read them where they are instead
    // of copying them.
    virtual void bind_text_in_place(int n, const char *text, int len) { bind_text(n, text, len); }
    virtual void bind_blob_in_place(int n, const void *data, int len) { bind_blob(n, data, len); }
    virtual void bind_null(int n) = 0;
    virtual void clear_bindings() = 0;
    // kRow, kDone, or a negative status.
    virtual int step() = 0;
    // Back to before the first step; the bindings stay.
    virtual void reset() = 0;
    virtual int columns() = 0;
    virtual bool is_null(int i) = 0;
    virtual const char *text(int i, int *len) = 0;
    virtual int64_t int64(int i) = 0;
    virtual double real(int i) = 0;
    virtual const void *blob(int i, int *len) = 0;
    virtual int64_t changes() = 0;         // rows the statement changed
    virtual int64_t inserted_rowid() = 0;  // of the row an insert added
    virtual bool returns_rows() = 0;       // a query rather than a change
    // A change inside the open transaction sent without waiting for its
    // answer (a server backend: see Dialect::defers_writes); its failure, found
    // at the connection's next statement that is waited for, spoils the
    // transaction. what names the row for that message. false when not
    // sent: the caller steps it as usual.
    virtual bool send_deferred(std::string what)
    {
        (void)what;
        return false;
    }
    // A read sent with the connection's next round trip instead of one of
    // its own (a server backend), its bindings as they are now; its answer
    // is the next step's. false when not sent: the caller steps it as usual.
    virtual bool send_along() { return false; }
    // Sent along, or waiting to go, and not yet stepped or reset.
    virtual bool along_open() const { return false; }
    void bind_string(int n, const std::string &s) { bind_text(n, s.data(), (int)s.size()); }
    std::string text_of(int i)
    {
        int len = 0;
        const char *t = text(i, &len);
        return std::string(t ? t : "", t ? (size_t)len : 0);
    }
    // text_of into a string whose room is used again.
    void text_into(int i, std::string &out)
    {
        int len = 0;
        const char *t = text(i, &len);
        out.assign(t ? t : "", t ? (size_t)len : 0);
    }
    // Steps to the end; NOERROR or the status of the failure.
    int run()
    {
        int rc;
        while ((rc = step()) == kRow) {}
        return rc == kDone ? 0 : rc;
    }
};

// The busy wait: how long a lock held by another process is waited for (ms).
int busy_timeout_ms();

// The primitive inter-process locks of a backend, on 64-bit keys.
class LockPort {
public:
    virtual ~LockPort() = default;
    // 0 taken, 1 held by another process, -1 failure.
    virtual int take_row(uint64_t key) = 0;
    virtual void give_row(uint64_t key) = 0;
    // Several at once; a server backend lets them go in one round trip.
    virtual void give_rows(const std::vector<uint64_t> &keys)
    {
        for (uint64_t k : keys) give_row(k);
    }
    // take_row, with the statement read sent right after it; its first step
    // then sees what the lock's last holder committed. A server backend sends
    // both in one round trip and, given the row's table and key column
    // (`exists`), takes the lock only when such a row is there: 2 when
    // there was none, so that a missing row costs no release.
    struct RowProbe {
        std::string table, column, key;
    };
    virtual int take_row_reading(uint64_t key, Query &read, const RowProbe *exists)
    {
        (void)read;
        (void)exists;
        return take_row(key);
    }
    // Several rows at once: each lock tried only where its row (rows[i] in
    // the key column) is there, then the statement read sent, which sees
    // what the locks' last holders committed. taken[i]: 0 taken, 1 held by
    // another process, 2 no row. false when the backend does not (or the
    // statement failed: nothing then taken).
    virtual bool take_rows_reading(const std::vector<uint64_t> &keys, const std::vector<std::string> &rows,
                                   const RowProbe &where, Query &read, std::vector<int> &taken)
    {
        (void)keys;
        (void)rows;
        (void)where;
        (void)read;
        (void)taken;
        return false;
    }
    virtual bool row_held_elsewhere(uint64_t key) = 0;
    // Outside a transaction: waits until no other process holds the row,
    // at most the busy wait. 0 free, 1 still held, -1 failure. Here by short
    // polls; a server backend waits on the server, woken by the release.
    virtual int wait_row_free(uint64_t key);
    // Inside a transaction: takes the row's lock, waiting for another
    // process's release at most the busy wait where the wait stops nobody
    // else's commit (a server backend: woken by the release, a timeout not
    // spoiling the transaction). Here only tried: an SQLite transaction may
    // hold the database's write lock, which the holder needs to finish.
    // 0 taken, 1 held by another process, -1 failure.
    virtual int take_row_waiting(uint64_t key) { return take_row(key); }
    // take_row_waiting, with the statement read sent right after the lock
    // (as take_row_reading sends it): true when it was, false when the
    // backend does not (the lock then taken or not as take_row_waiting does).
    virtual bool take_row_waiting_reading(uint64_t key, Query &read, int *taken)
    {
        (void)read;
        *taken = take_row_waiting(key);
        return false;
    }
    // Table locks: from the counts before to the counts after (shared, exclusive).
    virtual int set_table(uint64_t key, int shared_before, int excl_before, int shared_after, int excl_after) = 0;
};

// What one SQL dialect spells differently.
struct Dialect {
    bool postgres = false;
    const char *rowid = "rowid";            // the column keeping insertion order
    const char *begin = "BEGIN IMMEDIATE";
    int stream_batch = 0;                   // rows a streaming read fetches at most at once (0: all)
    const char *row_lock_fn = nullptr;      // an SQL function trying a row lock by its key, if any
    bool defers_writes = false;             // Query::send_deferred can send changes ahead
    std::string param(int n) const { return std::string(postgres ? "$" : "?").append(std::to_string(n)); }
};

class Backend {
public:
    virtual ~Backend() = default;
    // A statement of one SQL text; persistent ones are kept prepared. On
    // failure nullptr and *status MISSING (the text is wrong) or the error.
    virtual std::unique_ptr<Query> prepare(const std::string &sql, bool persistent, int *status) = 0;
    virtual int exec(const std::string &sql) = 0;
    // Changes whenever any process alters the tables' definitions.
    virtual int64_t schema_version() = 0;
    virtual void note_schema_change() = 0;
    virtual LockPort &locks() = 0;
    virtual const Dialect &dialect() const = 0;
    // Told apart from other companies sharing the backend's lock space.
    virtual std::string lock_scope() const { return std::string(); }
    // Forget the server side without telling it (a child after fork).
    virtual void abandon() = 0;
    // Changes whenever another connection committed; -1 when the backend
    // cannot tell (every call then counts as a change).
    virtual int64_t others_data_version() { return -1; }
    // Changes whenever another connection committed a change to the table;
    // -1 when the backend cannot tell for it (others_data_version then
    // speaks for the whole database). Inside a transaction the answer of
    // its start may stand for the whole of it.
    virtual int64_t others_table_version(const std::string &table, bool in_txn)
    {
        (void)table;
        (void)in_txn;
        return -1;
    }
    // NOERROR, or the status the open transaction's commit will answer
    // since a write of it answered late has failed.
    virtual int txn_failure() const { return NOERROR; }
    // Whether the write answered late that failed the transaction begun
    // last was refused as a duplicate key (kept after its end).
    virtual bool refused_duplicate() const { return false; }
    // Ends the open transaction (a commit that fails rolls back) and then
    // lets go of the row locks it held, whatever the outcome; NOERROR or the
    // commit's failure. A server does both in one round trip.
    virtual int end_transaction(bool commit, const std::vector<uint64_t> &held)
    {
        int st = exec(commit ? "COMMIT" : "ROLLBACK");
        if (commit && st != NOERROR) exec("ROLLBACK");
        if (!held.empty()) locks().give_rows(held);
        return st;
    }
    // Everything committed made durable (SQLite: its log checkpointed into
    // the database and both synced); NOERROR, or a storage failure ends the
    // run.
    virtual int sync_committed() { return NOERROR; }

    // ---- a transaction of several databases (commits.cpp) ----
    // Keeps, from now on, what the open transaction changes, so that it can
    // be carried out again should its commit be cut short.
    virtual void record_changes(bool on) { (void)on; }
    // What was kept, for replay; false when a change could not be kept.
    virtual bool recorded_changes(std::string *redo)
    {
        (void)redo;
        return false;
    }
    // Carries out kept changes inside the open transaction.
    virtual int replay(const std::string &redo)
    {
        (void)redo;
        return ERROR;
    }
    // Other transactions' changes of the tables counted so far (with the
    // open transaction's own), -1 when the backend does not count them: kept
    // changes are made again only where nobody changed their tables since.
    virtual int64_t changes_counted(const std::vector<std::string> &tables)
    {
        (void)tables;
        return -1;
    }
    // NOERROR when the open transaction's commit can no longer be refused
    // (the checks deferred to it have run).
    virtual int ready_to_commit() { return txn_failure(); }
    // Where prepared transactions can be kept (the server's database), ""
    // when they cannot; the schema names this company there.
    virtual std::string two_phase_place() { return std::string(); }
    virtual std::string schema() const { return std::string(); }
    // PREPARE TRANSACTION: the open transaction ends, kept by the server
    // under gid; refused, it is rolled back.
    virtual int prepare_transaction(const std::string &gid)
    {
        (void)gid;
        return ERROR;
    }
    // COMMIT PREPARED or ROLLBACK PREPARED.
    virtual int end_prepared(const std::string &gid, bool commit)
    {
        (void)gid;
        (void)commit;
        return ERROR;
    }
};

// Kept changes (Backend::recorded_changes) are fields one after another,
// each its length in decimal, ':' and its bytes.
inline void redo_put(std::string &out, const char *bytes, size_t n)
{
    out.append(std::to_string(n)).append(1, ':').append(bytes, n);
}
inline bool redo_next(const std::string &in, size_t &pos, std::string &field)
{
    const size_t colon = in.find(':', pos);
    if (colon == std::string::npos) return false;
    const size_t n = (size_t)std::strtoull(in.c_str() + pos, nullptr, 10);
    if (colon + 1 + n > in.size()) return false;
    field.assign(in, colon + 1, n);
    pos = colon + 1 + n;
    return true;
}

// Rows read whole inside the open transaction while this process holds
// their locks until it ends (keptrows.cpp). No other process changes a row
// it cannot lock, and every change of this process forgets what it touches,
// so a second read of such a row by its primary key is answered from here
// (the stock row an order locks at its start and changes at its line).
struct KeptRow {
    const TableDef *def = nullptr;
    std::string pkey;          // the primary key as its column gives it
    int64_t rowid = 0;
    std::vector<unsigned char> image;
    std::vector<int> overflows;
};

class KeptRows {
public:
    const KeptRow *find(const std::string &table, const std::string &pkey, uint64_t txn) const;
    void keep(const std::string &table, uint64_t txn, KeptRow row);
    void forget_row(const std::string &table, const std::string &pkey);
    void forget_table(const std::string &table);
    void clear();

private:
    uint64_t txn_ = 0;
    std::map<std::pair<std::string, std::string>, KeptRow> rows_;
};

// This process's rewrites and removals of single rows of one table, each
// with the number the table's own version took for it; floor is the number
// of its last change of no one row (an insert, SQL, a rollback), or of the
// oldest rows let go once the list was full.
struct OwnRewrites {
    static constexpr size_t kMaxRows = 64;
    uint64_t floor = 0;
    std::vector<std::pair<uint64_t, std::string>> rows;
    void note(uint64_t version, const std::string *row);
};

struct Connection {
    std::unique_ptr<Backend> be;
    Dialect dialect;
    std::string dir;        // directory holding the database (file or settings)
    std::string file;
    bool in_txn = false;    // BEGIN issued for the open transaction
    bool txn_joined_later = false;  // another database was in the transaction first
    int64_t schema_version = -1; // of the cached table definitions
    std::map<std::string, std::shared_ptr<TableDef>> tables;
    std::set<struct Handle *> streaming;  // handles with a cursor in progress
    std::unique_ptr<LockManager> locks;
    // What the connection sees, numbered for caches above (dbi_data_version).
    uint64_t data_version = 0;        // 0: not asked yet
    // This process's own writes, numbered per table from the same series:
    // a cache of one table's rows needs not drop for writes to others.
    std::map<std::string, uint64_t> table_versions;
    // Per table, the rows behind its own numbers since the last change of
    // no one row (OwnRewrites): a cache of rows by key drops only those.
    std::map<std::string, OwnRewrites> own_rewrites;
    // What the open transaction's rollback undoes: the tables whose own
    // version passed txn_mark (the series' number at its start), or every
    // one after a change of no one table (as a table's creation).
    uint64_t txn_mark = 0;
    bool txn_untabled = false;
    // Per table, the backend's last answer about others' changes and the
    // number from the series it was given.
    std::map<std::string, std::pair<int64_t, uint64_t>> others_table_marks;
    int64_t others_version = -1;      // the backend's last answer
    uint64_t txn_serial = 0;          // transactions begun here
    uint64_t version_txn = 0;         // txn_serial when last asked inside a write transaction
    KeptRows kept_rows;
    ~Connection();
};

struct Filter {
    int index;
    int op;
    std::string value;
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
    Query *stream = nullptr;
    int stream_index = 0;
    int stream_rows = 0;       // rows the cursor has handed out
    int stream_batch = 0;      // rows it fetched at most (0: all)
    int stream_next_batch = 0; // of the next one, after a batch was spent
    uint64_t stream_txn = 0;   // txn_number() when the stream began
    // Cached statements by (kind, index).
    std::map<int, std::unique_ptr<Query>> stmts;
    std::string where;         // DBFilter clause, its '?' marks not numbered
    std::vector<std::string> where_values;  // bound to those marks in order
    std::vector<Filter> filters;
    std::vector<int *> bound_vars;
    std::vector<DbiCloseHook> hooks;
    // The current row as its read converted it: a rewrite stores only the
    // columns the caller changed, so a value its field cannot hold (and
    // every other column left alone) stays in the row as it is.
    std::vector<unsigned char> image;
    bool image_valid = false;
    std::vector<int> overflows;  // columns of the row read whose values do not fit
    // Rewrite statements by the columns they set ('1': a column set).
    std::map<std::string, std::unique_ptr<Query>> rewrites;
    std::vector<unsigned char> scratch2;
    bool clrdwn = false;       // handle of a clear-down
    std::set<int64_t> seen;    // rows read during a clear-down
    std::set<int64_t> kept;    // rows kept during a clear-down
    std::string work_path;     // work table path of a clear-down / wk_create
    bool scroll = false;
    bool defer_writes = false; // dbi_defer_writes
    // The D read dbi_read_along sent ahead, and what it was for: it answers
    // the handle's next D read only if that asks the same in the same
    // transaction, the table unchanged here since.
    Query *along = nullptr;
    std::string along_key;
    int along_index = 0;
    bool along_run = false;
    uint64_t along_txn = 0;
    uint64_t along_version = 0;
};

// ---- SQL texts (sql.cpp) ----
// text with its '?' marks outside literals and quoted names numbered from
// first in the dialect's parameter syntax (PostgreSQL's typed as text).
std::string numbered_marks(const std::string &text, int first, const Dialect &dl);

// ---- connections and paths (conn.cpp) ----
Connection *connection_for_path(const std::string &abspath, bool create, std::string *sqlname);
std::string absolute_path(const char *path);
bool file_exists(const std::string &path);
void mkdirs(const std::string &dir);
std::string sql_table_name(const std::string &relative);
void ensure_shutdown_hook();
// The storage refused a write, a read or a sync (disk full, I/O error, a
// damaged file): the run ends at once naming where and why, its transaction
// rolled back. While the run is already ending, the failure is only logged.
void storage_failed(const std::string &where, const std::string &cause);
std::vector<Connection *> all_connections();
std::shared_ptr<TableDef> load_table(Connection *c, const std::string &sqlname);
// Forget cached definitions when any connection has changed the schema.
void refresh_table_cache(Connection *c);
int exec_sql(Connection *c, const std::string &sql);
// A one-off statement; nullptr with *status set when it cannot be prepared.
std::unique_ptr<Query> query(Connection *c, const std::string &sql, int *status = nullptr);
// A group of changes made whole or not at all, inside or outside a transaction.
class Savepoint {
public:
    Savepoint(Connection *c, const char *name);
    int status() const { return status_; }
    // Keeps the changes when st is NOERROR, undoes them otherwise; returns st.
    int end(int st);
    ~Savepoint();
private:
    Connection *c_;
    std::string name_;
    bool own_txn_ = false, ended_ = false;
    int status_;
    uint64_t mark_;   // the data-version series' number at its start
};
int store_table_def(Connection *c, const TableDef &def);
// This process changed (or rolled back) rows of the connection's database,
// or of one of its tables.
void note_local_change(Connection *c);
// row: the primary key of the one row a rewrite or removal changed; none
// (or empty) when the change may touch any row of the table.
void note_table_change(Connection *c, const std::string &table, const std::string *row = nullptr);
// The last number of the data-version series.
uint64_t data_version_mark();
// The tables written since the series stood at since count as changed again.
void note_undone(Connection *c, uint64_t since, bool txn_ended);
// What the connection sees of the database, and of one table of it.
uint64_t data_version(Connection *c);
uint64_t data_version(Connection *c, const std::string &table);
// The rows of the table this process rewrote or removed since its data
// version stood at since, when nothing else changed it: false otherwise.
bool own_rewrites_since(Connection *c, const std::string &table, uint64_t since, std::vector<std::string> *rows);
int forget_table_def(Connection *c, const std::string &sqlname);
void forget_handles_after_fork();
std::string quote_ident(const std::string &name);

// ---- schema (schema.cpp) ----
ColDef make_coldef(const RtColumnLayout &lc);
std::shared_ptr<TableDef> def_from_layout(const RtTableLayout *layout, const std::string &sqlname);
std::shared_ptr<TableDef> def_from_pairs(const std::string &sqlname, const char *dictname,
                                         int reclen, bool dups,
                                         const std::vector<std::pair<int, int>> &pairs);
int create_table(Connection *c, const TableDef &def);
std::string index_ddl(const Connection *c, const std::string &table, const KeyDef &k);
// The index of a server table's row numbers.
std::string rowid_index_name(const std::string &table, const Connection *c);
// The sequence of a schema giving its tables' row numbers on the server.
inline constexpr const char *kRowNumbers = "ordfeed_rowids";
int drop_table(Connection *c, const std::string &sqlname);
std::string key_from_record(const TableDef &def, const KeyDef &key, const unsigned char *rec);
std::string pad_key(const std::string &key, int length, bool *overflow);

// ---- record conversion (convert.cpp) ----
// Binds the record's columns (only those marked '1' in only, when given),
// "_rest" and the runtime-computed keys from parameter 1; returns the next
// free parameter number. Bound in place: rec, rest and keys stay as they are
// until the statement has run.
int bind_record(Query &st, const TableDef &def, const unsigned char *rec, std::vector<unsigned char> &work,
                std::string &rest, std::vector<std::string> &keys, const std::string *only = nullptr);
// The record of a row; the numbers of the columns whose values do not fit
// their fields (left as a NULL would leave them) go to overflows.
void row_to_record(Query &st, const TableDef &def, unsigned char *rec, std::vector<int> &overflows);
// false (and nothing written) when the value does not fit the field.
bool column_to_bytes(Query &st, int i, const ColDef &c, unsigned char *out);
// Bytes a column's field holds (a terminated text: without its NUL).
int column_room(const ColDef &c);
// Texts as a PostgreSQL array parameter ("{\"t1\",...}"), each quoted.
std::string text_array(const std::vector<std::string> &texts);
std::string day_to_sql(long day);
long sql_to_day(const char *text, int len);
// The integer of a binary field of 1, 2, 4 or 8 bytes.
long read_int(const unsigned char *v, int width);

// ---- transactions (txn.cpp) ----
// Joins the open transaction before a change to the table (nullptr: to any
// table of the database); NOERROR or status. row: the primary key of the
// only row the change touches ("" for an insert, which changes none).
int before_write(Connection *c, const std::string *table = nullptr, const std::string *row = nullptr);
// Joins the open transaction without changing anything (the write lock).
int join_transaction(Connection *c);
void stop_streams(Connection *c);
bool txn_open();
// Numbers the outermost transactions of the process; 0 outside one.
uint64_t txn_number();
// Ends the streams that must not outlive a change to the table (nullptr:
// to any table): all of them when the change begins the connection's
// transaction or commits on its own.
void stop_streams_before_change(Connection *c, const std::string *table);
bool txn_doomed();
void reset_transactions();

// ---- a transaction of several databases (commits.cpp) ----
// Commits the transaction's databases all or none; the first joined comes
// first in parts and decides. NOERROR or the failure (all rolled back).
int commit_across(const std::vector<Connection *> &parts);
// A commit across databases that a process left unfinished, found in (or
// through) a database just opened: completed or undone, and said so. Put
// off until no transaction is open.
void recover_interrupted_commits(Connection *c);
void recover_put_off_commits();

// ---- locks (locks.cpp) ----
// A key text as locks and kept rows know it: padded or not, the same row.
std::string key_without_trailing_blanks(const std::string &k);
class LockManager {
public:
    // scope tells apart tables of the same name that share one lock space.
    LockManager(LockPort &port, std::string scope) : port_(port), scope_(std::move(scope)) {}
    // Row locks: held by the process, remembered per handle.
    int lock_row(const std::string &table, const std::string &pkey, int handle, bool in_txn);
    // lock_row inside a transaction, to its end, waiting where the backend
    // can (LockPort::take_row_waiting).
    // read (when given) is sent with the lock where the backend can; *read_sent
    // tells whether it was, so that its step answers the row.
    int lock_row_waiting(const std::string &table, const std::string &pkey, int handle, Query *read = nullptr,
                         bool *read_sent = nullptr);
    // The key of a row's lock, and a lock the backend took inside a statement.
    uint64_t row_lock_key(const std::string &table, const std::string &pkey) const { return row_key(table, pkey); }
    void note_row_taken(const std::string &table, const std::string &pkey, int handle, bool in_txn);
    // lock_row of a row not held yet, with its read (see LockPort::take_row_reading);
    // MISSING when no lock was taken for want of the row (key_column names it).
    int lock_row_reading(const std::string &table, const std::string &pkey, int handle, Query &read,
                         const std::string &key_column);
    bool row_locked_elsewhere(const std::string &table, const std::string &pkey);
    bool holds_row(const std::string &table, const std::string &pkey) const;
    // Held, and let go only when the open transaction ends.
    bool holds_row_to_txn_end(const std::string &table, const std::string &pkey) const;
    void unlock_handle(int handle);
    void unlock_row_for(int handle, const std::string &table, const std::string &pkey);
    void unlock_txn_locks();
    // The locks that last until the transaction ends, forgotten here for
    // the caller to let go (Backend::end_transaction).
    std::vector<uint64_t> take_txn_locks();
    // A held row lock that must now last until the transaction ends.
    void hold_until_txn_end(const std::string &table, const std::string &pkey);
    // Table locks: shared for every open, exclusive for mode 2.
    int open_table(const std::string &table, bool exclusive);
    void close_table(const std::string &table, bool exclusive);

private:
    struct Row { std::set<int> handles; bool txn = false; };
    struct Table { int shared = 0; int exclusive = 0; };
    uint64_t row_key(const std::string &table, const std::string &pkey) const;
    uint64_t table_key(const std::string &table) const;
    LockPort &port_;
    std::string scope_;
    // Forgets the handle's claim on the row and lets the row go when no
    // handle and no open transaction needs it.
    void drop_handle(std::map<uint64_t, Row>::iterator it, int handle);
    // The handle's claim on a row, remembered both ways.
    void claim(uint64_t key, Row &row, int handle);
    // A row gone from rows_: no handle claims it any more.
    void forget_claims(uint64_t key, const Row &row);
    std::map<uint64_t, Row> rows_;
    // The rows each handle claims, so that a handle let go costs its own
    // rows, not a pass over every row a long transaction holds.
    std::map<int, std::set<uint64_t>> claimed_;
    std::map<uint64_t, Table> tables_;
};

// ---- backends (sqlite.cpp, postgres.cpp) ----
// SQLite's allocator and statistics (sqlitemem.cpp); before SQLite starts.
void configure_sqlite_memory();
// The VFS that gathers a transaction's log writes (walwrites.cpp); null: SQLite's own.
const char *sqlite_log_vfs();
std::unique_ptr<Backend> open_sqlite(const std::string &dir, const std::string &file);
// settings: the company's connection settings file. On failure nullptr and
// *why says what is wrong (never the password).
std::unique_ptr<Backend> open_postgres(const std::string &settings, std::string *why);
std::string mask_password(const std::string &dsn);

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

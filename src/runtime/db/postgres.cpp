// The server backend: a company is a schema of a PostgreSQL database, reached
// over libpq with the connection named in the company's settings file. Row
// and table locks are session advisory locks, so the server drops them when
// the process ends or its connection goes. Texts travel byte for byte: the
// database is SQL_ASCII, so no byte of a text is refused or converted.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include <unistd.h>

#include "db_internal.h"
#include "korel.h"

namespace rtdb {

// Texts as an array parameter, each quoted: a key may hold any byte but NUL.
std::string text_array(const std::vector<std::string> &texts)
{
    std::string list = "{";
    for (const std::string &t : texts) {
        list += list.size() > 1 ? ",\"" : "\"";
        for (char ch : t) {
            if (ch == '"' || ch == '\\') list += '\\';
            list += ch;
        }
        list += '"';
    }
    return list + "}";
}

namespace {

const Oid kByteaOid = 17;

std::string first_line(const char *text)
{
    std::string s = text ? text : "";
    size_t nl = s.find('\n');
    return nl == std::string::npos ? s : s.substr(0, nl);
}

bool starts_with_word(const std::string &sql, const char *word)
{
    size_t i = sql.find_first_not_of(" \t\r\n(");
    size_t n = strlen(word);
    return i != std::string::npos && strncasecmp(sql.c_str() + i, word, n) == 0 &&
           (i + n == sql.size() || !isalnum((unsigned char)sql[i + n]));
}

// Whether a failed statement may pass when its work is tried again: the
// server's transaction rollbacks (serialization, deadlock), a lock not had
// in time, a cancelled statement, resources, the connection, no answer at
// all. Anything else (a constraint, a trigger's error, a value the server
// won't take) refuses the row however often it is tried.
bool may_pass(const char *sqlstate)
{
    if (!sqlstate || !*sqlstate || strcmp(sqlstate, "55P03") == 0) return true;
    for (const char *cls : {"40", "53", "57", "58", "08"})
        if (strncmp(sqlstate, cls, 2) == 0) return true;
    return false;
}

// The server's storage refused: disk full, an I/O error, a damaged file.
// (Not its memory or its lock table: those are settings, named as errors.)
bool storage_state(const std::string &code)
{
    return code == "53100" || code.compare(0, 2, "58") == 0 || code == "XX001" || code == "XX002";
}

// What the server said of a refused row: the table when it names one, the
// message and its detail (a constraint's detail names the key).
std::string refusal_text(const PGresult *r)
{
    const char *table = PQresultErrorField(r, PG_DIAG_TABLE_NAME);
    const char *detail = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL);
    std::string s = table ? std::string("table ") + table + ": " : "";
    s += first_line(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
    if (detail) s += " (" + first_line(detail) + ")";
    return s;
}

class PgBackend;

// Lets go of the advisory locks whose keys are in the array parameter.
const std::string kUnlockMany = "SELECT pg_advisory_unlock(k) FROM unnest($1::bigint[]) AS k";

// Lock keys as an array parameter ("{k1,k2,...}").
std::string key_array(const std::vector<uint64_t> &keys)
{
    std::string list = "{";
    for (uint64_t k : keys) {
        if (list.size() > 1) list += ',';
        list += std::to_string((int64_t)k);
    }
    return list + "}";
}

// The parameters of one statement as libpq takes them.
struct Params {
    int n = 0;
    const char *const *values = nullptr;
    const int *lengths = nullptr;
    const int *formats = nullptr;
};

// One statement of a pipeline: a prepared one by name, else its text.
struct Send {
    const std::string &name;
    const std::string &sql;
    Params p;
};

class PgQuery : public Query {
public:
    PgQuery(PgBackend &be, std::string sql, std::string name);
    ~PgQuery() override;
    void bind_text(int n, const char *t, int len) override { put(n, std::string(t, (size_t)len), 0); }
    void bind_int(int n, int64_t v) override { put(n, std::to_string(v), 0); }
    void bind_real(int n, double v) override
    {
        char buf[40];
        snprintf(buf, sizeof buf, "%.17g", v);
        put(n, buf, 0);
    }
    void bind_blob(int n, const void *d, int len) override { put(n, std::string((const char *)d, (size_t)len), 1); }
    void bind_null(int n) override
    {
        put(n, std::string(), 0);
        nulls_[(size_t)n - 1] = 1;
    }
    void clear_bindings() override
    {
        for (size_t i = 0; i < vals_.size(); i++) nulls_[i] = 1;
    }
    int step() override;
    void reset() override
    {
        if (along_ == Along::Queued) cancel_along();
        along_ = Along::No;
        if (res_) PQclear(res_);
        res_ = nullptr;
        row_ = -1;
        pending_ = NOERROR;
    }
    int columns() override { return res_ ? PQnfields(res_) : 0; }
    bool is_null(int i) override { return !on_row(i) || PQgetisnull(res_, row_, i); }
    const char *text(int i, int *len) override
    {
        if (is_null(i)) {
            *len = 0;
            return nullptr;
        }
        *len = PQgetlength(res_, row_, i);
        return PQgetvalue(res_, row_, i);
    }
    int64_t int64(int i) override { return is_null(i) ? 0 : strtoll(PQgetvalue(res_, row_, i), nullptr, 10); }
    double real(int i) override { return is_null(i) ? 0 : strtod(PQgetvalue(res_, row_, i), nullptr); }
    const void *blob(int i, int *len) override;
    int64_t changes() override { return changes_; }
    int64_t inserted_rowid() override { return rowid_; }
    bool returns_rows() override;
    void guard(bool on) { guarded_ = on; }
    bool send_deferred(std::string what) override;
    bool send_along() override;
    bool along_open() const override { return along_ != Along::No; }
    // Sent along with a pipeline: its answer, or none (the pipeline stopped
    // before it), the step then asking the server itself.
    void took_along(PGresult *r, int status);
    void along_unanswered() { along_ = Along::No; }
    // The statement with its bindings, to be sent along with others.
    Send to_send();
    // Takes the result of the statement sent elsewhere: the next step
    // starts on it instead of asking the server.
    void adopt(PGresult *r, int status);

private:
    void put(int n, std::string v, int fmt)
    {
        if ((size_t)n > vals_.size()) {
            vals_.resize((size_t)n);
            nulls_.resize((size_t)n, 1);
            fmts_.resize((size_t)n, 0);
        }
        vals_[(size_t)n - 1] = std::move(v);
        nulls_[(size_t)n - 1] = 0;
        fmts_[(size_t)n - 1] = fmt;
    }
    bool on_row(int i) const { return res_ && row_ >= 0 && row_ < PQntuples(res_) && i >= 0 && i < PQnfields(res_); }
    void cancel_along();

    PgBackend &be_;
    std::string sql_, name_;     // name_ empty: executed unprepared
    bool guarded_ = false;       // inside a transaction, a failure must not spoil it
    bool reads_ = false;         // a SELECT: changes nothing
    std::vector<std::string> vals_;
    std::vector<char> nulls_;
    std::vector<int> fmts_;
    std::vector<const char *> ptrs_;
    std::vector<int> lens_;
    int pending_ = NOERROR;      // the failure of an adopted result
    enum class Along { No, Queued, Answered } along_ = Along::No;  // send_along
    PGresult *res_ = nullptr;
    int row_ = -1;
    int64_t changes_ = 0, rowid_ = 0;
    std::string blob_;
};

class PgLocks : public LockPort {
public:
    explicit PgLocks(PgBackend &be) : be_(be) {}
    int take_row(uint64_t key) override;
    void give_row(uint64_t key) override;
    void give_rows(const std::vector<uint64_t> &keys) override;
    int take_row_reading(uint64_t key, Query &read, const RowProbe *exists) override;
    bool take_rows_reading(const std::vector<uint64_t> &keys, const std::vector<std::string> &rows,
                           const RowProbe &where, Query &read, std::vector<int> &taken) override;
    bool row_held_elsewhere(uint64_t key) override;
    int wait_row_free(uint64_t key) override;
    int take_row_waiting(uint64_t key) override;
    bool take_row_waiting_reading(uint64_t key, Query &read, int *taken) override;
    int set_table(uint64_t key, int shared_before, int excl_before, int shared_after, int excl_after) override;

private:
    int ask(const char *sql, uint64_t key);  // 1 true, 0 false, -1 failure
    PgBackend &be_;
};

// A statement sent ahead: what it is, for the message should it fail, and
// whether its answer is the others' changes read with BEGIN.
struct Queued {
    std::string what;
    bool changes = false;
};

class PgBackend : public Backend {
public:
    PgBackend(PGconn *conn, std::string schema, std::string where)
        : conn_(conn), schema_(std::move(schema)), where_(std::move(where)), locks_(*this)
    {
        dialect_.postgres = true;
        dialect_.rowid = "_rowid";
        dialect_.begin = "BEGIN";
        dialect_.stream_batch = 256;
        dialect_.row_lock_fn = "pg_try_advisory_lock";
        dialect_.defers_writes = true;
    }
    ~PgBackend() override
    {
        if (conn_) PQfinish(conn_);
    }
    std::unique_ptr<Query> prepare(const std::string &sql, bool persistent, int *status) override
    {
        *status = NOERROR;
        std::string name;
        if (persistent) {
            // Prepared once per session: handles opened again and again
            // reuse the statements of the ones before.
            auto known = prepared_.find(sql);
            if (known == prepared_.end()) {
                name = "q" + std::to_string(++seq_);
                settle();
                forget_unused_statements();
                PGresult *r = PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr);
                int st = result_status(r, true);
                PQclear(r);
                if (st != NOERROR) {
                    *status = st;
                    return nullptr;
                }
                known = prepared_.emplace(sql, Prepared{name, 0, 0}).first;
            }
            name = known->second.name;
            known->second.users++;
            known->second.last_used = ++uses_;
        }
        auto q = std::make_unique<PgQuery>(*this, sql, name);
        // Reads never spoil a transaction; the row inserts of the runtime
        // report duplicates as no row added.
        q->guard(!starts_with_word(sql, "SELECT") && sql.find(" ON CONFLICT DO NOTHING") == std::string::npos);
        return q;
    }
    int exec(const std::string &sql) override
    {
        if (lost_) return ERROR;
        const bool ends = starts_with_word(sql, "COMMIT") || starts_with_word(sql, "ROLLBACK");
        const bool rollback = starts_with_word(sql, "ROLLBACK") && !starts_with_word(sql, "ROLLBACK TO");
        const bool commit = starts_with_word(sql, "COMMIT");
        if (ends) drop_along();
        // A transaction that lost a deferred write commits and changes
        // nothing more: every statement answers the failure's status.
        if (!failure_.empty() && !rollback) {
            const int st = failure_status_;
            if (ends) exec("ROLLBACK");
            return st;
        }
        // Its server side was rolled back when the failure was found.
        if (rollback && !failure_.empty() && !in_transaction()) {
            changes_read_in_txn_ = false;
            return ended(NOERROR);
        }
        if (sql == dialect_.begin) refused_duplicate_ = false;
        if (sql == dialect_.begin && queue_.empty() && begin_ahead()) return NOERROR;
        if (sql == dialect_.begin && watching_tables()) return begin_reading_changes();
        if (ends) changes_read_in_txn_ = false;
        PGresult *r = exec_now(sql);
        const int st = commit ? commit_status(r) : result_status(r, false);
        PQclear(r);
        if (st == NOERROR && commit) after_commit();
        if (st == NOERROR && !commit && !rollback) keep_change({std::string(), sql, {}});
        if (rollback) failure_.clear();
        return st;
    }
    // The end and the release of the row locks in one round trip: the
    // unlock follows the end, so the rows are let go only once the
    // changes are visible (or undone). Deferred writes still queued go
    // first: one that fails spoils the transaction, so its COMMIT is not
    // carried out.
    int end_transaction(bool commit, const std::vector<uint64_t> &held) override
    {
        drop_along();
        const bool spoiled = !failure_.empty();
        const int spoiled_status = failure_status_;
        failure_.clear();
        if (spoiled) commit = false;
        if (spoiled && !in_transaction()) {
            // Rolled back on the server when the failure was found: only
            // the row locks are left to go, as at any end.
            changes_read_in_txn_ = false;
            if (!held.empty() && !lost_) locks_.give_rows(held);
            return ended(spoiled_status);
        }
        if (held.empty() || lost_) {
            const int st = Backend::end_transaction(commit, held);
            return ended(spoiled ? spoiled_status : st);
        }
        changes_read_in_txn_ = false;
        static const std::string none, commit_sql = "COMMIT", rollback_sql = "ROLLBACK",
                                 commit_unsynced = "SET LOCAL synchronous_commit = off",
                                 synced_after = "SELECT pg_catalog.txid_current()";
        const std::string list = key_array(held);
        const char *values[1] = {list.c_str()};
        Params unlock;
        unlock.n = 1;
        unlock.values = values;
        // A durable commit holds the transaction's locks, the server's and
        // ours, until its log is on disk: rows that programs take in turns
        // (a counter) would pass from one to the next one disk sync at a
        // time. So the commit is answered at once, the locks go, and then a
        // transaction of its own that is synced (its id makes it write to
        // the log) waits for the log up to and past this commit; the server
        // syncs the log once for the programs waiting together. The answer
        // still comes only once the commit is on disk. Another session may
        // see the changes a moment before: whatever it commits after them
        // comes later in the log, so a crash of the server keeps both or
        // neither.
        const bool synced_apart = commit && synchronous_;
        std::vector<Send> sends;
        if (synced_apart) sends.push_back({none, commit_unsynced, {}});
        sends.push_back({none, commit ? commit_sql : rollback_sql, {}});
        sends.push_back({statement_name(kUnlockMany), kUnlockMany, unlock});
        if (synced_apart) sends.push_back({statement_name(synced_after), synced_after, {}});
        std::vector<PGresult *> r = pipeline(sends);
        const size_t end = synced_apart ? 1 : 0;
        const int st = commit ? commit_status(r[end]) : result_status(r[end], false);
        const bool released = r[end + 1] && result_status(r[end + 1], false) == NOERROR;
        // Committed, but the wait for the disk failed (a lost connection
        // ends the run as any does): the log says so.
        if (synced_apart && st == NOERROR && result_status(r.back(), false) != NOERROR)
            printlog("database:", "a commit's sync to the server's disk could not be confirmed", "");
        for (PGresult *one : r) PQclear(one);
        if (commit && st == NOERROR) after_commit();
        // Still open when the end itself did not run.
        if (st != NOERROR && !lost_ && in_transaction()) PQclear(PQexec(conn_, "ROLLBACK"));
        failure_.clear();
        if (!released) locks_.give_rows(held);  // the pipeline stopped at a failed end
        return ended(spoiled ? spoiled_status : st);
    }
    int64_t schema_version() override
    {
        // Inside a transaction the version read with its BEGIN, beside the
        // others' changes, stands until a change of its own: a table opened
        // there costs no round trip.
        if (changes_ahead_) settle();
        if (changes_read_in_txn_ && schema_read_ >= 0 && !pending_change_ && in_transaction()) return schema_read_;
        PGresult *r = exec_now("SELECT last_value FROM ordfeed_schema_version");
        int64_t v = result_status(r, false) == NOERROR && PQntuples(r) == 1 ? strtoll(PQgetvalue(r, 0, 0), nullptr, 10) : -1;
        PQclear(r);
        return v;
    }
    void note_schema_change() override
    {
        PGresult *r = exec_now("SELECT nextval('ordfeed_schema_version')");
        PQclear(r);
        pending_change_ = in_transaction();
    }
    // Others' changes of a table are counted by its trigger (see
    // kChangesSetup), per session; this session's own are left out, the
    // connection numbers those itself. Asked once per transaction, with its
    // BEGIN.
    int64_t others_table_version(const std::string &table, bool in_txn) override
    {
        if (lost_) return -1;
        // The changes read with BEGIN, taken in before another table is watched.
        if (changes_ahead_) settle();
        auto t = watched_.find(table);
        if (t == watched_.end()) t = watched_.emplace(table, has_change_trigger(table)).first;
        if (!t->second) return -1;
        if (!(in_txn && changes_read_in_txn_ && changes_.count(table))) {
            PGresult *r = exec_now(changes_sql());
            if (!take_changes(r)) return -1;
            changes_read_in_txn_ = in_txn;
        }
        return changes_[table];
    }
    int txn_failure() const override { return failure_.empty() ? NOERROR : failure_status_; }
    bool refused_duplicate() const override { return refused_duplicate_; }
    LockPort &locks() override { return locks_; }
    const Dialect &dialect() const override { return dialect_; }
    std::string lock_scope() const override { return schema_ + '\0'; }
    void abandon() override { conn_ = nullptr; }  // the parent's session: no goodbye from here

    // ---- a transaction of several databases ----
    // Changes kept by their statements and values, each with the rows it
    // changed when that was waited for; replayed, a statement must change
    // as many rows again.
    void record_changes(bool on) override
    {
        recording_ = on;
        redo_.clear();
    }
    bool recorded_changes(std::string *redo) override
    {
        redo->swap(redo_);
        redo_.clear();
        return true;
    }
    void keep_change(const Send &x, const char *rows = "")
    {
        if (!recording_) return;
        redo_put(redo_, x.sql.data(), x.sql.size());
        redo_put(redo_, rows, strlen(rows));
        const std::string n = std::to_string(x.p.n);
        redo_put(redo_, n.data(), n.size());
        for (int i = 0; i < x.p.n; i++) {
            const bool null = !x.p.values[i];
            const bool binary = x.p.formats && x.p.formats[i];
            const std::string v = std::string(null ? "n" : binary ? "b" : "t") +
                                  (null ? std::string() : binary ? std::string(x.p.values[i], (size_t)x.p.lengths[i])
                                                                 : std::string(x.p.values[i]));
            redo_put(redo_, v.data(), v.size());
        }
    }
    int replay(const std::string &redo) override
    {
        std::string sql, rows, count, field;
        for (size_t pos = 0; pos < redo.size();) {
            if (!redo_next(redo, pos, sql) || !redo_next(redo, pos, rows) || !redo_next(redo, pos, count)) return ERROR;
            const int n = atoi(count.c_str());
            std::vector<std::string> vals((size_t)n);
            std::vector<const char *> ptrs((size_t)n);
            std::vector<int> lens((size_t)n), fmts((size_t)n);
            for (int i = 0; i < n; i++) {
                if (!redo_next(redo, pos, field) || field.empty()) return ERROR;
                vals[(size_t)i] = field.substr(1);
                ptrs[(size_t)i] = field[0] == 'n' ? nullptr : vals[(size_t)i].c_str();
                lens[(size_t)i] = (int)vals[(size_t)i].size();
                fmts[(size_t)i] = field[0] == 'b';
            }
            PGresult *r = n == 0 ? exec_now(sql) : run(std::string(), sql, {n, ptrs.data(), lens.data(), fmts.data()});
            int st = result_status(r, false);
            const char *changed = r ? PQcmdTuples(r) : "";
            if (st == NOERROR && !rows.empty() && rows != changed) st = REFUSED;
            PQclear(r);
            if (st != NOERROR) return st == MISSING || st == DUPLICATE ? REFUSED : st;
        }
        return NOERROR;
    }
    // The checks deferred to the commit run now: once they pass, only the
    // server or the connection can fail the commit.
    int ready_to_commit() override
    {
        if (!settle()) return failure_status_;
        PGresult *r = exec_now("SET CONSTRAINTS ALL IMMEDIATE");
        const int st = commit_status_of_check(r);
        PQclear(r);
        return st;
    }
    std::string two_phase_place() override
    {
        if (!two_phase_ || lost_) return std::string();
        if (max_prepared_ < 0) {
            PGresult *r = exec_now("SELECT current_setting('max_prepared_transactions')::int");
            max_prepared_ = result_status(r, false) == NOERROR && PQntuples(r) == 1 ? atoi(PQgetvalue(r, 0, 0)) : 0;
            PQclear(r);
        }
        if (max_prepared_ <= 0) return std::string();
        const char *host = PQhost(conn_), *port = PQport(conn_), *db = PQdb(conn_);
        return std::string(host ? host : "") + ":" + (port ? port : "") + "/" + (db ? db : "");
    }
    // By the tables' change triggers (ordfeed_changes): a transaction
    // counts once a table, its own uncommitted count included.
    int64_t changes_counted(const std::vector<std::string> &tables) override
    {
        if (lost_) return -1;
        static const std::string none, sql = "SELECT coalesce(sum(n), 0) FROM ordfeed_changes WHERE tbl = ANY($1::text[])";
        const std::string list = text_array(tables);
        const char *values[1] = {list.c_str()};
        Params p;
        p.n = 1;
        p.values = values;
        PGresult *r = run(none, sql, p);
        const int64_t n = result_status(r, false) == NOERROR && PQntuples(r) == 1 ? strtoll(PQgetvalue(r, 0, 0), nullptr, 10) : -1;
        PQclear(r);
        return n;
    }
    std::string schema() const override { return schema_; }
    void set_two_phase(bool on) { two_phase_ = on; }
    void set_synchronous(bool on) { synchronous_ = on; }
    int prepare_transaction(const std::string &gid) override
    {
        if (!failure_.empty() || !settle()) return failure_status_;
        changes_read_in_txn_ = false;
        PGresult *r = exec_now("PREPARE TRANSACTION " + literal(gid));
        int st = commit_status_of_check(r);
        if (st == NOERROR && strcmp(PQcmdStatus(r), "PREPARE TRANSACTION") != 0) st = ERROR;
        PQclear(r);
        if (!lost_ && in_transaction()) PQclear(PQexec(conn_, "ROLLBACK"));
        return st;
    }
    int end_prepared(const std::string &gid, bool commit) override
    {
        if (lost_) return ERROR;
        PGresult *r = exec_now((commit ? "COMMIT PREPARED " : "ROLLBACK PREPARED ") + literal(gid));
        const int st = result_status(r, false);
        PQclear(r);
        if (st == NOERROR && commit) after_commit();
        return st;
    }

    bool in_transaction() const { return conn_ && PQtransactionStatus(conn_) != PQTRANS_IDLE; }
    PGconn *conn() { return conn_; }
    bool lost() const { return lost_; }
    std::string next_name() { return "q" + std::to_string(++seq_); }
    // A query of a prepared statement has ended: the statement may go when
    // it has not been used for long.
    void release_statement(const std::string &sql)
    {
        auto it = prepared_.find(sql);
        if (it != prepared_.end() && it->second.users > 0) it->second.users--;
    }

    // A prepared statement by name, else the text itself; with the
    // deferred writes still queued and the reads sent along when there are any.
    PGresult *run(const std::string &name, const std::string &sql, const Params &p)
    {
        if (!queue_.empty() || !failure_.empty() || !along_.empty()) return pipeline({{name, sql, p}})[0];
        return name.empty() ? PQexecParams(conn_, sql.c_str(), p.n, nullptr, p.values, p.lengths, p.formats, 0)
                            : PQexecPrepared(conn_, name.c_str(), p.n, p.values, p.lengths, p.formats, 0);
    }
    // A text of one statement or more, after the deferred writes.
    PGresult *exec_now(const std::string &sql)
    {
        static const std::string none;
        if (!queue_.empty() && sql.find(';') == std::string::npos) return pipeline({{none, sql, {}}})[0];
        settle();
        return PQexec(conn_, sql.c_str());
    }
    // The results of the deferred writes taken in: one round trip, when
    // there are any. false when one of them failed (failure()).
    bool settle()
    {
        if (!queue_.empty()) pipeline({});
        return failure_.empty();
    }
    // What made the open transaction fail at a deferred write ("" when
    // nothing did): every change fails until its end, which rolls back.
    const std::string &failure() const { return failure_; }
    // A transaction failed at a deferred write is rolled back on the server
    // at once, so that the session's own work (table opens and their
    // catalogue reads, prepared statements, advisory locks) still runs until
    // its end, outside any transaction; reads then see what is committed,
    // which is what its end leaves. The client's side stays failed: its
    // changes answer the failure's status, its end rolls back, and its row
    // locks (the session's) go then as at any end.
    void drop_failed_txn()
    {
        if (failure_.empty() || lost_ || !in_transaction()) return;
        PGresult *r = PQexec(conn_, "ROLLBACK");
        result_status(r, false);  // a lost connection ends the run
        PQclear(r);
    }

    // Sends a change whose result the caller does not wait for: it is taken
    // in with the next statement that is waited for (at the latest the
    // transaction's end), and a failure there spoils the transaction. Only
    // inside a transaction; what names the row for the message. false when
    // nothing was sent (the caller runs the change as usual).
    bool defer(const Send &change, std::string what)
    {
        if (lost_ || !failure_.empty() || !in_transaction()) return false;
        // A long run of changes is settled now and then, so that neither
        // side's buffers fill while the other waits.
        if (queue_.size() >= kMaxQueued && !settle()) return false;
        return send_ahead(change, {std::move(what), false});
    }

    // The statement into the pipeline, its answer taken in later; false
    // when nothing was sent.
    bool send_ahead(const Send &change, Queued q)
    {
        if (queue_.empty() && !PQenterPipelineMode(conn_)) return false;
        const Params &p = change.p;
        const bool sent = change.name.empty()
                              ? PQsendQueryParams(conn_, change.sql.c_str(), p.n, nullptr, p.values, p.lengths,
                                                  p.formats, 0)
                              : PQsendQueryPrepared(conn_, change.name.c_str(), p.n, p.values, p.lengths, p.formats, 0);
        queue_.push_back(std::move(q));
        if (!sent) {
            // Its failure spoils the transaction like any other: known at once.
            const std::string why = first_line(PQerrorMessage(conn_));
            const std::string failed = queue_.back().what;
            settle();
            if (failure_.empty()) fail_deferred(failed, why);
            drop_failed_txn();
        }
        return true;
    }

    // A read to go with the connection's next pipeline, inside the
    // transaction only: false when it cannot.
    bool queue_along(PgQuery *q)
    {
        if (lost_ || !failure_.empty() || !in_transaction()) return false;
        along_.push_back(q);
        return true;
    }
    void cancel_along(PgQuery *q) { along_.erase(std::remove(along_.begin(), along_.end(), q), along_.end()); }
    // The name of a statement the connection sends again and again
    // without a query of its own (a lock of rows with their read, the
    // reading of others' changes, the release of an order's locks), once
    // it is prepared: the server then neither parses nor plans it each
    // time. Until then "" (its text goes as it is), and it is prepared
    // before the next transaction's BEGIN, when nothing is in flight.
    const std::string &statement_name(const std::string &sql)
    {
        static const std::string none;
        const auto known = prepared_.find(sql);
        if (known != prepared_.end()) {
            known->second.last_used = ++uses_;
            return known->second.name;
        }
        if (to_prepare_.size() < kMaxPrepared / 4 && !unpreparable_.count(sql) &&
            std::find(to_prepare_.begin(), to_prepare_.end(), sql) == to_prepare_.end())
            to_prepare_.push_back(sql);
        return none;
    }
    void prepare_named_statements()
    {
        if (to_prepare_.empty() || lost_ || !queue_.empty() || in_transaction()) return;
        std::vector<std::string> texts;
        texts.swap(to_prepare_);
        for (const std::string &sql : texts) {
            if (prepared_.count(sql)) continue;
            forget_unused_statements();
            const std::string name = next_name();
            PGresult *r = PQprepare(conn_, name.c_str(), sql.c_str(), 0, nullptr);
            const bool made = result_status(r, false) == NOERROR;
            PQclear(r);
            // Sent as its text from now on, never tried again.
            if (!made) unpreparable_.insert(sql);
            else prepared_.emplace(sql, Prepared{name, 0, ++uses_});
            if (lost_) return;
        }
    }
    // A transaction's end takes none of its reads along: they would run
    // outside it.
    void drop_along()
    {
        for (PgQuery *q : along_) q->along_unanswered();
        along_.clear();
    }

    // The statements as one pipeline, one round trip, after the deferred
    // writes still queued and before the reads sent along; a result for each
    // (nullptr where the server sent none: an earlier one failed, or the
    // transaction failed at a deferred write).
    std::vector<PGresult *> pipeline(const std::vector<Send> &sends)
    {
        std::vector<PGresult *> results(sends.size(), nullptr);
        // After a failed deferred write its transaction is gone from the
        // server (drop_failed_txn): what is sent then runs outside it.
        if (!failure_.empty() && queue_.empty() && in_transaction()) return results;
        std::vector<PgQuery *> along;
        along.swap(along_);
        for (PgQuery *q : along) q->along_unanswered();
        const size_t queued = queue_.size();
        bool sent = queued > 0 || PQenterPipelineMode(conn_);
        const auto send = [this, &sent](const Send &x) {
            const Params &p = x.p;
            sent = sent && (x.name.empty() ? PQsendQueryParams(conn_, x.sql.c_str(), p.n, nullptr, p.values,
                                                                 p.lengths, p.formats, 0)
                                           : PQsendQueryPrepared(conn_, x.name.c_str(), p.n, p.values, p.lengths,
                                                                 p.formats, 0));
        };
        for (const Send &x : sends) send(x);
        for (PgQuery *q : along) send(q->to_send());
        sent = sent && PQpipelineSync(conn_);
        // Each statement's result is followed by a null; the sync ends the lot.
        const size_t asked = queued + sends.size(), total = asked + along.size();
        size_t i = 0;
        while (sent && i <= total) {
            PGresult *r = PQgetResult(conn_);
            if (!r) {
                if (PQstatus(conn_) == CONNECTION_BAD) break;
                i++;
                continue;
            }
            if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
                PQclear(r);
                break;
            }
            if (i < queued && queue_[i].changes) {
                take_changes_ahead(queue_[i].what, r);
            } else if (i < queued) {
                take_deferred(queue_[i].what, r);
                PQclear(r);
            } else if (i < asked && !results[i - queued] && PQresultStatus(r) != PGRES_PIPELINE_ABORTED) {
                results[i - queued] = r;
            } else if (i >= asked && i < total && along[i - asked] && PQresultStatus(r) != PGRES_PIPELINE_ABORTED) {
                along[i - asked]->took_along(r, result_status(r, false));
                along[i - asked] = nullptr;  // taken: a second result of it is not its answer
            } else {
                PQclear(r);
            }
        }
        // Results never read: the deferred writes among them are not known to be done.
        if (i < queued && failure_.empty()) fail_deferred(queue_[i].what, "no answer from the server");
        queue_.clear();
        changes_ahead_ = false;
        PQexitPipelineMode(conn_);
        if (PQstatus(conn_) == CONNECTION_BAD) result_status(nullptr, false);  // ends the run
        drop_failed_txn();
        end_at_storage_failure();
        return results;
    }

    // A change inside a transaction under its own savepoint, so that its
    // failure does not spoil the transaction: savepoint, statement and
    // release in one round trip, and a second one only to undo a failure.
    // *status is the statement's.
    PGresult *run_guarded(const Send &change, int *status)
    {
        static const std::string none, savepoint = "SAVEPOINT ordfeed_stmt", release = "RELEASE ordfeed_stmt";
        std::vector<PGresult *> r = pipeline({{none, savepoint, {}}, change, {none, release, {}}});
        *status = result_status(r[1], false);
        bool kept = *status == NOERROR && r[0] && r[2];
        PQclear(r[0]);
        PQclear(r[2]);
        if (!kept && !lost_) {
            // Nothing to undo where a failed deferred write took the transaction.
            if (in_transaction()) PQclear(exec_now("ROLLBACK TO ordfeed_stmt; RELEASE ordfeed_stmt"));
            if (*status == NOERROR) *status = ERROR;
        }
        return r[1];
    }

    // NOERROR, or the runtime's status for the failure. A connection that
    // is gone ends the run: the server has rolled the transaction back.
    int result_status(PGresult *r, bool preparing)
    {
        ExecStatusType t = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (t == PGRES_COMMAND_OK || t == PGRES_TUPLES_OK) return NOERROR;
        if (!conn_ || PQstatus(conn_) == CONNECTION_BAD) {
            if (!lost_) {
                lost_ = true;
                std::string m = "database server connection lost (" + where_ +
                                "): the open transaction was rolled back";
                aborterr(m.c_str());
            }
            return ERROR;
        }
        // Not carried out: the transaction had failed at a deferred write.
        if (!r && !failure_.empty()) return failure_status_;
        const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        std::string code = state ? state : "";
        if (storage_state(code)) storage_refused(first_line(PQresultErrorMessage(r)));
        if (code == "23505") return DUPLICATE;
        if (code == "55P03" || code == "40P01" || code == "40001") return LOCKED;
        // Wrong texts: syntax, unknown names or types.
        if (preparing || code.compare(0, 2, "42") == 0) return MISSING;
        return ERROR;
    }

private:
    std::string literal(const std::string &text)
    {
        char *lit = PQescapeLiteral(conn_, text.c_str(), text.size());
        std::string out = lit ? lit : "''";
        PQfreemem(lit);
        return out;
    }
    // A check run before the commit, told as the commit's own failure would be.
    int commit_status_of_check(PGresult *r)
    {
        const int st = late_status(r);
        if (st == REFUSED) {
            const std::string text = "commit refused: " + refusal_text(r);
            printlog("database:", text.c_str(), "- the transaction is rolled back");
        }
        return st;
    }
    // Known inside a pipeline, the failure ends the run once the pipeline
    // is left, so that the rollback on the way out finds the session idle.
    void storage_refused(const std::string &text)
    {
        if (PQpipelineStatus(conn_) != PQ_PIPELINE_OFF) {
            if (storage_failure_.empty()) storage_failure_ = text;
            return;
        }
        storage_failed("database server " + where_, text);
    }
    void end_at_storage_failure()
    {
        if (storage_failure_.empty()) return;
        const std::string text = std::move(storage_failure_);
        storage_failure_.clear();
        storage_failed("database server " + where_, text);
    }
    int ended(int st)
    {
        failure_.clear();
        return st;
    }
    void take_deferred(const std::string &what, PGresult *r)
    {
        const ExecStatusType t = PQresultStatus(r);
        if (t == PGRES_COMMAND_OK || t == PGRES_TUPLES_OK || !failure_.empty()) return;
        const char *state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        refused_duplicate_ = state && strcmp(state, "23505") == 0;
        fail_deferred(what, t == PGRES_PIPELINE_ABORTED ? "not carried out" : first_line(PQresultErrorMessage(r)),
                      late_status(r));
    }
    void fail_deferred(const std::string &what, const std::string &cause, int status = ERROR)
    {
        failure_ = what + ": " + cause;
        failure_status_ = status;
        printlog("database:", failure_.c_str(), "- the transaction is rolled back");
    }
    // The status of a statement failure found late, when a retry of the
    // whole transaction is all that is left: REFUSED unless it may pass.
    int late_status(PGresult *r)
    {
        const int st = result_status(r, false);
        if (st == NOERROR || lost_) return st;
        return may_pass(r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr) ? st : REFUSED;
    }
    // The end of a COMMIT: a write sent ahead that failed in its round trip
    // (the commit then not carried out), or the commit's own failure (a
    // deferred constraint's, a serialization failure), refused or one that
    // may pass; a transaction a failed statement spoiled answers with a
    // rollback.
    int commit_status(PGresult *r)
    {
        if (!failure_.empty()) return failure_status_;
        const int st = late_status(r);
        if (st == REFUSED) {
            const std::string text = "commit refused: " + refusal_text(r);
            printlog("database:", text.c_str(), "- the transaction is rolled back");
        }
        if (st == NOERROR && strcmp(PQcmdStatus(r), "COMMIT") != 0) return ERROR;
        return st;
    }
    void after_commit()
    {
        if (!pending_change_) return;
        pending_change_ = false;
        note_schema_change();  // again, now that the change is visible
        pending_change_ = false;
    }
    bool has_change_trigger(const std::string &table)
    {
        const std::string name = quote_ident(table);
        const char *values[1] = {name.c_str()};
        static const std::string none, sql = "SELECT count(*) FROM pg_trigger WHERE tgrelid = to_regclass($1)"
                                             " AND tgname = 'ordfeed_changes'";
        Params p;
        p.n = 1;
        p.values = values;
        PGresult *r = run(none, sql, p);
        bool yes = result_status(r, false) == NOERROR && PQntuples(r) == 1 && atoi(PQgetvalue(r, 0, 0)) > 0;
        PQclear(r);
        return yes;
    }
    bool watching_tables() const
    {
        for (auto &t : watched_)
            if (t.second) return true;
        return false;
    }
    // Others' change counts of the watched tables; the schema's version
    // counts too, since renaming a table changes its rows without a row change.
    std::string changes_sql() const
    {
        std::string list;
        for (auto &t : watched_) {
            if (!t.second) continue;
            char *lit = PQescapeLiteral(conn_, t.first.c_str(), t.first.size());
            if (!list.empty()) list += ',';
            list += lit ? lit : "''";
            PQfreemem(lit);
        }
        return "SELECT tbl, sum(n)::bigint FROM ordfeed_changes WHERE session <> pg_backend_pid() AND tbl IN (" +
               list + ") GROUP BY tbl UNION ALL SELECT NULL, last_value FROM ordfeed_schema_version";
    }
    bool take_changes(PGresult *r)
    {
        const bool ok = result_status(r, false) == NOERROR && PQresultStatus(r) == PGRES_TUPLES_OK;
        if (ok) {
            int64_t schema = 0;
            std::map<std::string, int64_t> counts;
            for (int i = 0; i < PQntuples(r); i++) {
                int64_t v = strtoll(PQgetvalue(r, i, 1), nullptr, 10);
                if (PQgetisnull(r, i, 0)) schema = v;
                else counts[PQgetvalue(r, i, 0)] = v;
            }
            changes_.clear();
            schema_read_ = schema;
            for (auto &t : watched_)
                if (t.second) changes_[t.first] = (schema << 40) + counts[t.first];
        }
        PQclear(r);
        return ok;
    }
    // BEGIN, with the reading of others' changes of the watched tables,
    // sent with the transaction's first statement that is waited for:
    // neither can fail but with the connection. false when not sent.
    bool begin_ahead()
    {
        static const std::string none, begin = "BEGIN";
        if (lost_ || !failure_.empty()) return false;
        const std::string changes = watching_tables() ? changes_sql() : std::string();
        if (!changes.empty()) statement_name(changes);
        prepare_named_statements();
        if (!send_ahead({none, begin, {}}, {"the transaction's BEGIN", false})) return false;
        if (changes.empty()) return true;
        changes_read_in_txn_ =
            send_ahead({statement_name(changes), changes, {}}, {"the reading of other sessions' changes", true});
        changes_ahead_ = changes_read_in_txn_;
        return true;
    }
    void take_changes_ahead(const std::string &what, PGresult *r)
    {
        changes_ahead_ = false;
        const ExecStatusType t = PQresultStatus(r);
        const std::string why = t == PGRES_PIPELINE_ABORTED ? "not carried out" : first_line(PQresultErrorMessage(r));
        if (take_changes(r)) return;
        changes_read_in_txn_ = false;
        if (failure_.empty()) fail_deferred(what, why);
    }
    // BEGIN and the reading of others' changes in one round trip.
    int begin_reading_changes()
    {
        PGresult *r = exec_now("BEGIN; " + changes_sql());
        if (take_changes(r)) {
            changes_read_in_txn_ = true;
            return NOERROR;
        }
        if (lost_) return ERROR;
        // Not to be relied on any more: begun as before.
        for (auto &t : watched_) t.second = false;
        PQclear(PQexec(conn_, "ROLLBACK"));
        return exec(dialect_.begin);
    }

    PGconn *conn_;
    std::string schema_, where_;
    std::string storage_failure_;  // met inside a pipeline: ends the run when it is left
    PgLocks locks_;
    Dialect dialect_;
    long seq_ = 0;
    bool lost_ = false;
    bool pending_change_ = false;
    // The statements prepared on the server, by their text. Every distinct
    // text (values in conditions included) would otherwise stay there for
    // the whole session: past kMaxPrepared the least recently used that no
    // query holds are deallocated.
    struct Prepared {
        std::string name;
        int users = 0;           // queries alive on it
        uint64_t last_used = 0;
    };
    static constexpr size_t kMaxPrepared = 400;
    std::unordered_map<std::string, Prepared> prepared_;
    uint64_t uses_ = 0;
    // Brings the statements down to three quarters of the bound, in one
    // round trip, when the bound is reached; nothing in a failed
    // transaction (the server takes only its end there) nor with writes
    // still queued.
    void forget_unused_statements()
    {
        if (prepared_.size() < kMaxPrepared || !queue_.empty() || lost_) return;
        if (PQtransactionStatus(conn_) == PQTRANS_INERROR) return;
        std::vector<std::pair<uint64_t, std::string>> idle;
        for (const auto &p : prepared_)
            if (p.second.users == 0) idle.emplace_back(p.second.last_used, p.first);
        std::sort(idle.begin(), idle.end());
        size_t excess = prepared_.size() - kMaxPrepared * 3 / 4;
        if (idle.size() > excess) idle.resize(excess);
        if (idle.empty()) return;
        std::string drop;
        for (const auto &i : idle) drop += "DEALLOCATE " + prepared_[i.second].name + ";";
        PGresult *r = PQexec(conn_, drop.c_str());
        const bool gone = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (gone)
            for (const auto &i : idle) prepared_.erase(i.second);
    }
    std::map<std::string, bool> watched_;          // tables asked about: with the change trigger?
    std::map<std::string, int64_t> changes_;       // their others' changes, as last read
    bool changes_read_in_txn_ = false;             // read in the open transaction
    int64_t schema_read_ = -1;                     // the schema's version read with them
    // Deferred writes sent and not yet answered, each named for its message,
    // and the first that failed in the open transaction.
    static constexpr size_t kMaxQueued = 256;
    std::vector<Queued> queue_;
    std::vector<PgQuery *> along_;  // reads to go with the next pipeline (send_along)
    std::vector<std::string> to_prepare_;  // statement_name's texts not prepared yet
    std::set<std::string> unpreparable_;   // of them, those the server refused
    bool changes_ahead_ = false;  // queued: the changes read with BEGIN
    std::string failure_;
    int failure_status_ = ERROR;  // REFUSED, or the status of one that may pass
    bool refused_duplicate_ = false;  // failure_ (or the last, since BEGIN) was a duplicate key
    bool recording_ = false;      // record_changes
    std::string redo_;
    bool synchronous_ = true;     // "synchronous_commit=off" in the settings: commits never wait for the disk
    bool two_phase_ = true;       // "two_phase_commit=off" in the settings: never
    int max_prepared_ = -1;       // the server's max_prepared_transactions, once asked
};

PgQuery::PgQuery(PgBackend &be, std::string sql, std::string name)
    : be_(be), sql_(std::move(sql)), name_(std::move(name)), reads_(starts_with_word(sql_, "SELECT"))
{
}

PgQuery::~PgQuery()
{
    reset();
    if (!name_.empty()) be_.release_statement(sql_);
}

Send PgQuery::to_send()
{
    ptrs_.resize(vals_.size());
    lens_.resize(vals_.size());
    for (size_t i = 0; i < vals_.size(); i++) {
        ptrs_[i] = nulls_[i] ? nullptr : vals_[i].c_str();
        lens_[i] = (int)vals_[i].size();
    }
    return {name_, sql_, {(int)vals_.size(), ptrs_.data(), lens_.data(), fmts_.data()}};
}

void PgQuery::adopt(PGresult *r, int status)
{
    reset();
    if (status != NOERROR) {
        PQclear(r);
        pending_ = status;
        return;
    }
    res_ = r;
    const char *tuples = PQcmdTuples(res_);
    changes_ = tuples && *tuples ? strtoll(tuples, nullptr, 10) : 0;
    rowid_ = PQntuples(res_) > 0 && PQnfields(res_) > 0 ? strtoll(PQgetvalue(res_, 0, 0), nullptr, 10) : 0;
}

int PgQuery::step()
{
    // Sent along or not, the answer is stepped now: still queued, it is
    // asked for here instead.
    if (along_ == Along::Queued) cancel_along();
    along_ = Along::No;
    if (pending_ != NOERROR) {
        int st = pending_;
        pending_ = NOERROR;
        return st;
    }
    if (!res_) {
        if (be_.lost()) return ERROR;
        // A transaction failed at a deferred write changes nothing more.
        if (!reads_ && be_.txn_failure() != NOERROR) return be_.txn_failure();
        Send me = to_send();
        int st;
        PGresult *r;
        if (guarded_ && be_.in_transaction()) {
            r = be_.run_guarded(me, &st);
        } else {
            r = be_.run(me.name, me.sql, me.p);
            st = be_.result_status(r, false);
        }
        adopt(r, st);
        if (st != NOERROR) {
            pending_ = NOERROR;
            return st;
        }
        if (!reads_) be_.keep_change(me, PQcmdTuples(res_));
    }
    if (row_ < PQntuples(res_)) row_++;
    return row_ < PQntuples(res_) ? kRow : kDone;
}

bool PgQuery::send_along()
{
    reset();
    if (!reads_ || !be_.queue_along(this)) return false;
    along_ = Along::Queued;
    return true;
}

void PgQuery::cancel_along() { be_.cancel_along(this); }

void PgQuery::took_along(PGresult *r, int status)
{
    adopt(r, status);
    along_ = Along::Answered;
}

bool PgQuery::send_deferred(std::string what)
{
    reset();
    if (!be_.defer(to_send(), std::move(what))) return false;
    be_.keep_change(to_send());
    return true;
}

const void *PgQuery::blob(int i, int *len)
{
    *len = 0;
    if (is_null(i)) return nullptr;
    const char *v = PQgetvalue(res_, row_, i);
    if (PQftype(res_, i) != kByteaOid) {
        *len = PQgetlength(res_, row_, i);
        return v;
    }
    size_t n = 0;
    unsigned char *raw = PQunescapeBytea((const unsigned char *)v, &n);
    blob_.assign((const char *)raw, raw ? n : 0);
    PQfreemem(raw);
    *len = (int)blob_.size();
    return blob_.data();
}

bool PgQuery::returns_rows()
{
    if (name_.empty()) return starts_with_word(sql_, "SELECT") || starts_with_word(sql_, "WITH");
    be_.settle();
    PGresult *r = PQdescribePrepared(be_.conn(), name_.c_str());
    bool rows = r && PQresultStatus(r) == PGRES_COMMAND_OK && PQnfields(r) > 0;
    PQclear(r);
    return rows;
}

int PgLocks::ask(const char *sql, uint64_t key)
{
    if (be_.lost()) return -1;
    std::string k = std::to_string((int64_t)key);
    const char *values[1] = {k.c_str()};
    Params p;
    p.n = 1;
    p.values = values;
    const std::string text = sql;
    PGresult *r = be_.run(be_.statement_name(text), text, p);
    int answer = -1;
    if (be_.result_status(r, false) == NOERROR && PQntuples(r) == 1) answer = PQgetvalue(r, 0, 0)[0] == 't';
    PQclear(r);
    return answer;
}

int PgLocks::take_row(uint64_t key)
{
    int r = ask("SELECT pg_try_advisory_lock($1::bigint)", key);
    return r < 0 ? -1 : (r ? 0 : 1);
}

void PgLocks::give_row(uint64_t key) { ask("SELECT pg_advisory_unlock($1::bigint)", key); }

// Lock and read in one round trip: the read is a statement of its own after
// the lock's, so it sees what the lock's last holder committed. The lock is
// tried only for a row that is there: a row added between the two
// statements is read without it (the caller locks it then), one deleted
// between them leaves a lock to give back, as a plain lock would.
int PgLocks::take_row_reading(uint64_t key, Query &read, const RowProbe *exists)
{
    if (be_.lost()) return -1;
    static const std::string none, lock = "SELECT pg_try_advisory_lock($1::bigint)";
    std::string k = std::to_string((int64_t)key);
    const char *values[2] = {k.c_str(), exists ? exists->key.c_str() : nullptr};
    Params p;
    p.n = exists ? 2 : 1;
    p.values = values;
    const std::string sql = exists ? "SELECT CASE WHEN EXISTS(SELECT 1 FROM " + quote_ident(exists->table) + " WHERE " +
                                         quote_ident(exists->column) + "=$2::text) THEN pg_try_advisory_lock($1::bigint) END"
                                   : lock;
    auto &q = static_cast<PgQuery &>(read);
    std::vector<PGresult *> r = be_.pipeline({{be_.statement_name(sql), sql, p}, q.to_send()});
    int answer = -1;
    if (be_.result_status(r[0], false) == NOERROR && PQntuples(r[0]) == 1)
        answer = PQgetisnull(r[0], 0, 0) ? 2 : PQgetvalue(r[0], 0, 0)[0] == 't' ? 1 : 0;
    PQclear(r[0]);
    q.adopt(r[1], be_.result_status(r[1], false));
    return answer < 0 ? -1 : answer == 2 ? 2 : (answer ? 0 : 1);
}

// The locks of several rows and their read in one round trip, as
// take_row_reading does for one; the locks are tried in the order given.
bool PgLocks::take_rows_reading(const std::vector<uint64_t> &keys, const std::vector<std::string> &rows,
                                const RowProbe &where, Query &read, std::vector<int> &taken)
{
    if (be_.lost() || keys.size() != rows.size()) return false;
    static const std::string none;
    const std::string row_list = text_array(rows), key_list = key_array(keys);
    const char *values[2] = {row_list.c_str(), key_list.c_str()};
    Params p;
    p.n = 2;
    p.values = values;
    const std::string sql = "SELECT u.i, CASE WHEN EXISTS(SELECT 1 FROM " + quote_ident(where.table) + " WHERE " +
                            quote_ident(where.column) + "=u.k) THEN pg_try_advisory_lock(u.l) END"
                            " FROM unnest($1::text[], $2::bigint[]) WITH ORDINALITY AS u(k, l, i)";
    auto &q = static_cast<PgQuery &>(read);
    q.bind_text(1, row_list.data(), (int)row_list.size());
    std::vector<PGresult *> r = be_.pipeline({{be_.statement_name(sql), sql, p}, q.to_send()});
    const bool ok = be_.result_status(r[0], false) == NOERROR && PQntuples(r[0]) == (int)keys.size();
    taken.assign(keys.size(), 2);
    for (int i = 0; ok && i < PQntuples(r[0]); i++) {
        const long n = strtol(PQgetvalue(r[0], i, 0), nullptr, 10);
        if (n >= 1 && n <= (long)keys.size())
            taken[(size_t)n - 1] = PQgetisnull(r[0], i, 1) ? 2 : PQgetvalue(r[0], i, 1)[0] == 't' ? 0 : 1;
    }
    PQclear(r[0]);
    q.adopt(r[1], be_.result_status(r[1], false));
    return ok;
}

void PgLocks::give_rows(const std::vector<uint64_t> &keys)
{
    if (keys.size() < 2 || be_.lost()) {
        for (uint64_t k : keys) give_row(k);
        return;
    }
    const std::string list = key_array(keys);
    const char *values[1] = {list.c_str()};
    Params p;
    p.n = 1;
    p.values = values;
    PGresult *r = be_.run(be_.statement_name(kUnlockMany), kUnlockMany, p);
    be_.result_status(r, false);
    PQclear(r);
}

bool PgLocks::row_held_elsewhere(uint64_t key)
{
    return ask("SELECT CASE WHEN pg_try_advisory_lock($1::bigint) THEN NOT pg_advisory_unlock($1::bigint)"
               " ELSE true END", key) == 1;
}

// Taken as soon as the holder lets go, and given back in the same
// statement; the session's lock timeout bounds the wait.
int PgLocks::wait_row_free(uint64_t key)
{
    return ask("SELECT pg_advisory_unlock($1::bigint) FROM (SELECT pg_advisory_lock($1::bigint)) AS taken", key) == 1
               ? 0
               : 1;
}

// Waited for on the server, queued behind the holder and woken by its
// release; under its own savepoint, so that a wait ended by the session's
// lock timeout leaves the transaction as it was.
int PgLocks::take_row_waiting(uint64_t key)
{
    if (be_.lost()) return -1;
    if (!be_.in_transaction()) return take_row(key);
    static const std::string none, lock = "SELECT pg_advisory_lock($1::bigint)";
    std::string k = std::to_string((int64_t)key);
    const char *values[1] = {k.c_str()};
    Params p;
    p.n = 1;
    p.values = values;
    int status = NOERROR;
    PQclear(be_.run_guarded({be_.statement_name(lock), lock, p}, &status));
    return status == NOERROR ? 0 : status == LOCKED ? 1 : -1;
}

// The wait, its savepoint and the read in one round trip: the read, a
// statement of its own after the lock's, sees what the last holder
// committed. A wait that failed leaves the read not carried out (the
// pipeline stops at the failure) and the transaction as it was.
bool PgLocks::take_row_waiting_reading(uint64_t key, Query &read, int *taken)
{
    if (be_.lost() || !be_.in_transaction()) return false;
    static const std::string none, savepoint = "SAVEPOINT ordfeed_stmt", lock = "SELECT pg_advisory_lock($1::bigint)",
                             release = "RELEASE ordfeed_stmt";
    std::string k = std::to_string((int64_t)key);
    const char *values[1] = {k.c_str()};
    Params p;
    p.n = 1;
    p.values = values;
    auto &q = static_cast<PgQuery &>(read);
    std::vector<PGresult *> r =
        be_.pipeline({{none, savepoint, {}}, {be_.statement_name(lock), lock, p}, {none, release, {}}, q.to_send()});
    const int status = be_.result_status(r[1], false);
    const bool kept = status == NOERROR && r[0] && r[2];
    q.adopt(r[3], be_.result_status(r[3], false));
    for (int i = 0; i < 3; i++) PQclear(r[(size_t)i]);
    if (!kept && !be_.lost() && be_.in_transaction()) PQclear(be_.exec_now("ROLLBACK TO ordfeed_stmt; RELEASE ordfeed_stmt"));
    *taken = kept ? 0 : status == LOCKED ? 1 : -1;
    return true;
}

int PgLocks::set_table(uint64_t key, int shared_before, int excl_before, int shared_after, int excl_after)
{
    bool take_excl = excl_after > 0 && excl_before == 0;
    bool take_shared = shared_after > 0 && shared_before == 0;
    if (take_excl) {
        int r = ask("SELECT pg_try_advisory_lock($1::bigint)", key);
        if (r != 1) return r < 0 ? -1 : 1;
    }
    if (take_shared) {
        int r = ask("SELECT pg_try_advisory_lock_shared($1::bigint)", key);
        if (r != 1) {
            if (take_excl) ask("SELECT pg_advisory_unlock($1::bigint)", key);
            return r < 0 ? -1 : 1;
        }
    }
    if (excl_after == 0 && excl_before > 0) ask("SELECT pg_advisory_unlock($1::bigint)", key);
    if (shared_after == 0 && shared_before > 0) ask("SELECT pg_advisory_unlock_shared($1::bigint)", key);
    return 0;
}

bool valid_schema(const std::string &s)
{
    if (s.empty() || s.size() > 63 || !(islower((unsigned char)s[0]) || s[0] == '_')) return false;
    for (char ch : s)
        if (!(islower((unsigned char)ch) || isdigit((unsigned char)ch) || ch == '_')) return false;
    return true;
}

std::string trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Every table's statement trigger counts the transactions of each session
// that changed it, so that a session can tell whether others changed a
// table it keeps answers of. A row per session and table: sessions never
// wait for one another on it. Counted once per transaction (a setting local
// to it, keyed by the table's oid, marks it; a savepoint rolled back takes
// the mark with it): a transaction of many changes would otherwise pile up
// versions of the one row. Made once per schema; sessions connecting
// together may race to make it, and the one that loses finds it made. With
// it the check that a change sent ahead (without waiting for its answer)
// did what it must, failing it otherwise.
std::string changes_setup(const std::string &schema)
{
    return " DO $setup$ BEGIN"
           " IF to_regclass('ordfeed_changes') IS NULL THEN"
           " CREATE TABLE ordfeed_changes (session integer NOT NULL, tbl text NOT NULL, n bigint NOT NULL,"
           " PRIMARY KEY (session, tbl));"
           " END IF;"
           " IF to_regproc('ordfeed_note_change') IS NULL THEN"
           " CREATE FUNCTION ordfeed_note_change() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN"
           " IF current_setting('ordfeed.changed_' || TG_RELID, true) IS DISTINCT FROM '1' THEN"
           " INSERT INTO " + schema + ".ordfeed_changes AS c VALUES (pg_backend_pid(), TG_TABLE_NAME, 1)"
           " ON CONFLICT (session, tbl) DO UPDATE SET n = c.n + 1;"
           " PERFORM set_config('ordfeed.changed_' || TG_RELID, '1', true);"
           " END IF; RETURN NULL; END $f$;"
           " END IF;"
           " IF to_regproc('ordfeed_expect') IS NULL THEN"
           " CREATE FUNCTION ordfeed_expect(ok boolean) RETURNS boolean LANGUAGE plpgsql AS $e$ BEGIN"
           " IF ok IS NOT TRUE THEN RAISE EXCEPTION 'the row was not there to change, or is locked by another"
           " process' USING ERRCODE = 'P0002'; END IF; RETURN ok; END $e$;"
           " END IF;"
           " EXCEPTION WHEN duplicate_table OR duplicate_function OR unique_violation THEN NULL;"
           " END $setup$;";
}

}  // namespace

std::string mask_password(const std::string &dsn)
{
    std::string out = dsn;
    // URI form: scheme://user:password@host
    size_t scheme = out.find("://");
    if (scheme != std::string::npos) {
        size_t at = out.find('@', scheme + 3);
        size_t colon = out.find(':', scheme + 3);
        if (at != std::string::npos && colon != std::string::npos && colon < at)
            out.replace(colon + 1, at - colon - 1, "***");
    }
    // key=value form, and password=... in a URI's query
    for (size_t p = out.find("password"); p != std::string::npos; p = out.find("password", p + 8)) {
        size_t eq = out.find_first_not_of(' ', p + 8);
        if (eq == std::string::npos || out[eq] != '=') continue;
        size_t v = out.find_first_not_of(' ', eq + 1);
        if (v == std::string::npos) break;
        size_t end = v;
        if (out[v] == '\'') {
            for (end = v + 1; end < out.size() && out[end] != '\''; end++)
                if (out[end] == '\\') end++;
            end = end < out.size() ? end + 1 : end;
        } else {
            while (end < out.size() && out[end] != ' ' && out[end] != '&') end++;
        }
        out.replace(v, end - v, "***");
    }
    return out;
}

std::unique_ptr<Backend> open_postgres(const std::string &settings, std::string *why)
{
    std::ifstream in(settings);
    std::string line, dsn, schema, synchronous = "on", two_phase = "on";
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        std::string key = eq == std::string::npos ? line : trim(line.substr(0, eq));
        std::string value = eq == std::string::npos ? "" : trim(line.substr(eq + 1));
        if (key == "dsn") dsn = value;
        else if (key == "schema") schema = value;
        else if (key == "synchronous_commit") synchronous = value;
        else if (key == "two_phase_commit") two_phase = value;
    }
    if (!in.eof() && in.fail()) {
        *why = settings + ": cannot be read";
        return nullptr;
    }
    if (synchronous != "on" && synchronous != "off") {
        *why = settings + ": synchronous_commit is \"" + synchronous + "\"; it is on or off";
        return nullptr;
    }
    if (two_phase != "on" && two_phase != "off") {
        *why = settings + ": two_phase_commit is \"" + two_phase + "\"; it is on or off";
        return nullptr;
    }
    if (!valid_schema(schema)) {
        *why = settings + ": schema \"" + schema + "\" is not a lower-case name of letters, digits and _";
        return nullptr;
    }
    std::string where = mask_password(dsn) + " schema " + schema;
    PGconn *conn = PQconnectdb(dsn.c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        *why = settings + ": cannot connect to " + where + ": " + first_line(PQerrorMessage(conn));
        PQfinish(conn);
        return nullptr;
    }
    PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);  // "already exists" and the like
    const char *enc = PQparameterStatus(conn, "server_encoding");
    if (!enc || strcmp(enc, "SQL_ASCII") != 0) {
        *why = settings + ": database of " + where + " has encoding " + (enc ? enc : "?") +
               "; a company needs one made with ENCODING 'SQL_ASCII' (texts are kept byte for byte)";
        PQfinish(conn);
        return nullptr;
    }
    char *ident = PQescapeIdentifier(conn, schema.c_str(), schema.size());
    std::string q = ident ? ident : "";
    PQfreemem(ident);
    // Which process on which machine a session serves, for pg_stat_activity.
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    std::string app = "ordfeed " + std::to_string(getpid()) + " " + host;
    char *literal = PQescapeLiteral(conn, app.c_str(), app.size());
    std::string app_literal = literal ? literal : "''";
    PQfreemem(literal);
    // A commit answered is on the server's disk: a report never names an
    // order a crash of the server could lose. "synchronous_commit=off" in the
    // settings trades that for pace (the server's WAL writer flushes within
    // a fraction of a second).
    // Generic plans from the first execution: the runtime's statements find
    // their rows by a key or row number, which a generic plan reads by its
    // index as a custom one does, and planning each execution of a wide
    // table's read anew cost more server time than the rest of it.
    // Literals mean what they say whatever the server, database or role
    // sets: with standard_conforming_strings off a backslash would escape
    // the quote that ends a text the library escaped by doubling quotes.
    std::string setup = "SET standard_conforming_strings = on;"
                        " SET client_encoding = 'SQL_ASCII'; SET DateStyle = 'ISO, YMD';"
                        " SET extra_float_digits = 1; SET synchronous_commit = " + synchronous + ";"
                        " SET plan_cache_mode = force_generic_plan;"
                        " SET lock_timeout = " + std::to_string(busy_timeout_ms()) + ";"
                        " SET application_name = " + app_literal + ";"
                        " CREATE SCHEMA IF NOT EXISTS " + q + "; SET search_path = " + q + ";"
                        " CREATE SEQUENCE IF NOT EXISTS ordfeed_schema_version;"
                        " CREATE SEQUENCE IF NOT EXISTS " + std::string(kRowNumbers) + ";" + changes_setup(q);
    PGresult *r = PQexec(conn, setup.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) *why = settings + ": cannot use schema " + schema + " on " + where + ": " + first_line(PQerrorMessage(conn));
    PQclear(r);
    const char *conforming = PQparameterStatus(conn, "standard_conforming_strings");
    if (ok && (!conforming || strcmp(conforming, "on") != 0)) {
        *why = settings + ": the server of " + where + " keeps standard_conforming_strings off;"
               " texts could not be given to it safely";
        ok = false;
    }
    if (!ok) {
        PQfinish(conn);
        return nullptr;
    }
    auto be = std::make_unique<PgBackend>(conn, schema, where);
    be->set_two_phase(two_phase == "on");
    be->set_synchronous(synchronous == "on");
    return be;
}

}  // namespace rtdb

// Keyed reads, writes, rewrites and erasures through a handle.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "db_internal.h"
#include "dbiwait.h"

namespace rtdb {

namespace {

// Rows the N reads right after an exact read on a duplicates index fetch at once.
constexpr int kFirstRunBatch = 16;

// The server function a statement sent ahead calls on a condition that
// must hold: it fails the statement otherwise (set up with the connection).
const char *const kDeferredCheck = "ordfeed_expect";

enum Kind { kD = 1, kN = 2, kP = 3, kF = 4, kL = 5, kStreamAfter = 6, kStreamStart = 7,
            kDKey = 8, kInsert = 10, kDelete = 12, kKeyOf = 13, kRow = 14, kInsertLocked = 15,
            kInsertDeferred = 16, kInsertDeferredLocked = 17, kStreamPast = 18, kRowsByKeys = 19, kDRun = 20 };

// Columns of a read: the record's columns, "_rest", rowid, the index's key
// and the primary key (unless it is the index's). A read that only asks
// whether a key is there (no record wanted) fetches none of the record's
// columns. A read of an exact key hands that key (parameter 1) back rather
// than have the key column computed.
std::string select_list(const Handle *h, const KeyDef &k, bool key_only = false, bool exact = false)
{
    const TableDef &d = *h->def;
    const Dialect &dl = h->conn->dialect;
    std::string s = "SELECT ";
    std::string rowid = std::string(",") + dl.rowid + ",";
    std::string kc = exact ? dl.param(1) + (dl.postgres ? "::text" : "") : quote_ident(k.column);
    if (key_only) s += "NULL" + rowid + kc;
    else {
        for (auto &c : d.cols) s += quote_ident(c.name) + ",";
        s += "\"_rest\"" + rowid + kc;
    }
    const KeyDef *p = d.primary();
    // The primary key is fetched once when it is the index being read.
    if (p != &k) s += "," + (p ? quote_ident(p->column) : std::string("''"));
    return s + " FROM " + quote_ident(d.sqlname);
}

// Column number of "_rest" in a read's row; rowid and the keys follow it.
int rest_column(const TableDef &d, bool key_only) { return key_only ? 0 : (int)d.cols.size(); }

// First parameter number of a read's filters (parameters count without
// gaps); 0 for statements that take no filters.
int filter_base(int kind)
{
    switch (kind) {
    case kF: case kL: case kStreamStart: return 1;
    case kD: case kDKey: case kStreamPast: case kDRun: return 2;
    case kN: case kP: case kStreamAfter: return 3;
    }
    return 0;
}

std::string filter_sql(const Handle *h, int base)
{
    const Dialect &dl = h->conn->dialect;
    std::string s;
    for (size_t i = 0; i < h->filters.size(); i++) {
        const Filter &f = h->filters[i];
        const KeyDef *k = h->def->key(f.index);
        if (!k) continue;
        std::string col = quote_ident(k->column);
        std::string p = dl.param(base + (int)i);
        if (dl.postgres) p += "::text";
        std::string pre = "substr(" + col + ",1," + std::to_string(f.value.size()) + ")";
        if (f.op & DBI_FLT_LT) s += " AND " + col + "<" + p;
        if (f.op & DBI_FLT_LE) s += " AND " + pre + "<=" + p;
        if (f.op & DBI_FLT_EQ) s += " AND " + pre + "=" + p;
        if (f.op & DBI_FLT_GT) s += " AND " + col + ">" + p;
        if (f.op & DBI_FLT_GE) s += " AND " + col + ">=" + p;
    }
    if (!h->where.empty()) s += " AND (" + numbered_marks(h->where, base + (int)h->filters.size(), dl) + ")";
    return s;
}

// batch: rows a streaming read fetches at once (0: all).
std::string build_sql(const Handle *h, int kind, const KeyDef &k, int batch_rows)
{
    const TableDef &d = *h->def;
    const Dialect &dl = h->conn->dialect;
    std::string t = quote_ident(d.sqlname);
    std::string kc = quote_ident(k.column);
    std::string rowid = dl.rowid;
    std::string asc = " ORDER BY " + kc + "," + rowid;
    std::string desc = " ORDER BY " + kc + " DESC," + rowid + " DESC";
    std::string f = filter_sql(h, filter_base(kind));
    std::string p1 = dl.param(1), p2 = dl.param(2);
    std::string after = " WHERE (" + kc + "," + rowid + ")>(" + p1 + "," + p2 + ")";
    std::string batch = batch_rows > 0 ? " LIMIT " + std::to_string(batch_rows) : "";
    switch (kind) {
    case kD: return select_list(h, k, false, true) + " WHERE " + kc + "=" + p1 + f + asc + " LIMIT 1";
    case kDKey: return select_list(h, k, true, true) + " WHERE " + kc + "=" + p1 + f + asc + " LIMIT 1";
    case kDRun: return select_list(h, k) + " WHERE " + kc + ">=" + p1 + f + asc + batch;
    case kN: return select_list(h, k) + after + f + asc + " LIMIT 1";
    case kP: return select_list(h, k) + " WHERE (" + kc + "," + rowid + ")<(" + p1 + "," + p2 + ")" + f + desc + " LIMIT 1";
    case kF: return select_list(h, k) + " WHERE 1=1" + f + asc + " LIMIT 1";
    case kL: return select_list(h, k) + " WHERE 1=1" + f + desc + " LIMIT 1";
    case kStreamAfter: return select_list(h, k) + after + f + asc + batch;
    case kStreamStart: return select_list(h, k) + " WHERE 1=1" + f + asc + batch;
    // The index range alone: no comparison left for every row.
    case kStreamPast: return select_list(h, k) + " WHERE " + kc + ">" + p1 + f + asc + batch;
    case kKeyOf: return "SELECT " + kc + " FROM " + t + " WHERE " + rowid + "=" + p1;
    case kRow: return select_list(h, k) + " WHERE " + rowid + "=" + p1;
    case kRowsByKeys: return select_list(h, k) + " WHERE " + kc + "=ANY(" + p1 + "::text[])";
    case kInsert:
    case kInsertDeferred: {
        std::string cols, vals;
        int n = 0;
        for (auto &c : d.cols) { cols += quote_ident(c.name) + ","; vals += dl.param(++n) + ","; }
        cols += "\"_rest\"";
        vals += dl.param(++n);
        if (!d.generated_keys)
            for (auto &key : d.keys) { cols += "," + quote_ident(key.column); vals += "," + dl.param(++n); }
        std::string sql = "INSERT INTO " + t + "(" + cols + ") VALUES(" + vals + ")";
        // A duplicate adds no row instead of failing, which would spoil the
        // transaction; one sent ahead must fail, spoiling it on purpose.
        if (dl.postgres && kind == kInsert) sql += " ON CONFLICT DO NOTHING RETURNING " + rowid;
        return sql;
    }
    case kDelete: return "DELETE FROM " + t + " WHERE " + rowid + "=" + p1;
    case kInsertDeferredLocked: {
        // As kInsertLocked; a lock held elsewhere fails the statement, as
        // its duplicate does, since nobody waits for its answer.
        int n = (int)d.cols.size() + 2 + (d.generated_keys ? 0 : (int)d.keys.size());
        return "WITH added AS (" + build_sql(h, kInsertDeferred, k, 0) + " RETURNING " + rowid + ") SELECT " +
               kDeferredCheck + "(" + dl.row_lock_fn + "(" + dl.param(n) + "::bigint)) FROM added";
    }
    case kInsertLocked: {
        // The new row's lock, taken by the same statement and only when the
        // row was added; its key is the parameter after the row's.
        int n = (int)d.cols.size() + 2 + (d.generated_keys ? 0 : (int)d.keys.size());
        return "WITH added AS (" + build_sql(h, kInsert, k, 0) + ") SELECT " + rowid + "," + dl.row_lock_fn + "(" +
               dl.param(n) + "::bigint) FROM added";
    }
    }
    return "";
}

// The rewrite of the columns marked '1' in set, "_rest" and computed keys.
std::string update_sql(const Handle *h, const std::string &set);

// A rewrite sent ahead (dbi_defer_writes) fails unless it changed its row.
std::string deferred_update_sql(const Handle *h, const std::string &set)
{
    return "WITH changed AS (" + update_sql(h, set) + " RETURNING 1) SELECT " + kDeferredCheck +
           "(count(*) = 1) FROM changed";
}

// The rewrite of the columns marked '1' in set, "_rest" and computed keys.
std::string update_sql(const Handle *h, const std::string &set)
{
    const TableDef &d = *h->def;
    const Dialect &dl = h->conn->dialect;
    std::string list;
    int n = 0;
    for (size_t i = 0; i < d.cols.size(); i++)
        if (set[i] == '1') list += quote_ident(d.cols[i].name) + "=" + dl.param(++n) + ",";
    list += "\"_rest\"=" + dl.param(++n);
    if (!d.generated_keys)
        for (auto &key : d.keys) list.append(",").append(quote_ident(key.column)).append("=").append(dl.param(++n));
    return "UPDATE " + quote_ident(d.sqlname) + " SET " + list + " WHERE " + dl.rowid + "=" + dl.param(++n);
}

// Why the last statement could not be prepared: a server that could not
// take the table's lock in time (another session holds the table) is busy,
// to be waited for as a held row is; anything else is an error.
int g_unprepared = ERROR;

Query *unprepared(int status)
{
    g_unprepared = status == LOCKED ? LOCKED : ERROR;
    return nullptr;
}

int unprepared_status() { return g_unprepared; }

Query *rewrite_stmt(Handle *h, const std::string &set, bool deferred = false)
{
    auto it = h->rewrites.find(deferred ? "d" + set : set);
    if (it != h->rewrites.end()) {
        it->second->reset();
        return it->second.get();
    }
    if (h->rewrites.size() >= 32) h->rewrites.clear();  // a program rewrites few column sets
    int status = NOERROR;
    auto q = h->conn->be->prepare(deferred ? deferred_update_sql(h, set) : update_sql(h, set), true, &status);
    if (!q) return unprepared(status);
    Query *raw = q.get();
    h->rewrites[deferred ? "d" + set : set] = std::move(q);
    return raw;
}

// Columns a rewrite sets: those whose field differs from the row as read;
// every column when the row was not read whole.
std::string columns_to_set(const Handle *h, const unsigned char *rec)
{
    const TableDef &d = *h->def;
    std::string set(d.cols.size(), '1');
    if (!h->image_valid) return set;
    for (size_t i = 0; i < d.cols.size(); i++) {
        const ColDef &c = d.cols[i];
        if (memcmp(rec + c.offset, h->image.data() + c.offset, (size_t)c.span) == 0) set[i] = '0';
    }
    return set;
}

bool key_touched(const KeyDef &k, const std::string &set)
{
    for (auto &p : k.parts)
        if (p.col < 0 || set[(size_t)p.col] == '1') return true;
    return false;
}

Query *stmt(Handle *h, int kind, const KeyDef &k, int batch_rows = 0)
{
    int id = (batch_rows * 100 + kind) * 1000 + k.number;
    auto it = h->stmts.find(id);
    if (it != h->stmts.end()) {
        it->second->reset();
        return it->second.get();
    }
    int status = NOERROR;
    auto q = h->conn->be->prepare(build_sql(h, kind, k, batch_rows), true, &status);
    if (!q) return unprepared(status);
    int base = filter_base(kind);
    for (size_t i = 0; base > 0 && i < h->filters.size(); i++) {
        std::string v = h->filters[i].value;
        const KeyDef *fk = h->def->key(h->filters[i].index);
        if (fk && (h->filters[i].op & (DBI_FLT_LT | DBI_FLT_GT | DBI_FLT_GE)) && (int)v.size() < fk->length)
            v.append((size_t)(fk->length - (int)v.size()), ' ');
        q->bind_string(base + (int)i, v);
    }
    for (size_t i = 0; base > 0 && i < h->where_values.size(); i++)
        q->bind_string(base + (int)(h->filters.size() + i), h->where_values[i]);
    Query *raw = q.get();
    h->stmts[id] = std::move(q);
    return raw;
}

// Drop the streaming cursors of other handles so that the connection does
// not sit on an old snapshot while this handle works. A stream begun in the
// transaction still open reads as the other handles do (what the
// transaction changes in its table ends it), so it goes on: a job reading
// an order's lines between its other work fetches them once.
void quiet_other_streams(Handle *h)
{
    auto &streaming = h->conn->streaming;
    // A scan alone on its connection, the usual case, has nothing to end.
    if (streaming.empty() || (streaming.size() == 1 && *streaming.begin() == h)) return;
    const uint64_t txn = txn_number();
    // reset_cursor leaves the set, so the walk starts again after each one
    // (no copy of the set: a scan reads here at every row).
    for (auto it = streaming.begin(); it != streaming.end();) {
        Handle *o = *it;
        if (o == h || (txn != 0 && o->stream_txn == txn)) {
            ++it;
            continue;
        }
        reset_cursor(o);
        it = streaming.upper_bound(o);
    }
}

// The row was found in a snapshot taken before its lock: another process may
// have committed a change of it and let it go in between. Reading it again
// by its rowid, with the found statement ended, sees that change.
Query *reread_locked_row(Handle *h, Query *found, int index, int64_t rowid)
{
    if (found == h->stream) reset_cursor(h);
    else found->reset();
    Query *st = stmt(h, kRow, *h->def->key(index));
    if (!st) return nullptr;
    st->bind_int(1, rowid);
    if (st->step() == Query::kRow) return st;
    st->reset();
    return nullptr;
}

// Inside an SQLite write transaction no other process can have committed;
// on a server others commit at any time.
bool others_may_commit(const Handle *h) { return h->conn->dialect.postgres || !h->conn->in_txn; }

// Outside its write transaction an SQLite connection reads at the snapshot of
// its oldest open stream: a row locked now would still read as it was before
// the lock's last holder committed, and a rewrite of that image would undo
// the holder's change. The streams are let go first; each goes on from its
// position at its next read.
void read_latest_commit(Handle *h)
{
    if (!h->conn->dialect.postgres && !h->conn->in_txn) stop_streams(h->conn);
}

bool keeps_rows(const Handle *h, const KeyDef &k)
{
    return h->def->primary() == &k && !k.dups && h->filters.empty() && h->where.empty();
}

// A row read whole that this process holds until the transaction ends
// reads the same until then (KeptRows).
void keep_current_row(Handle *h)
{
    if (!h->image_valid || !txn_open()) return;
    const TableDef &d = *h->def;
    const KeyDef *pk = d.primary();
    if (!pk || !keeps_rows(h, *pk)) return;
    if (!h->conn->locks->holds_row_to_txn_end(d.sqlname, h->cur_pkey)) return;
    h->conn->kept_rows.keep(d.sqlname, txn_number(), KeptRow{&d, h->cur_pkey, h->cur_rowid, h->image, h->overflows});
}

const KeptRow *kept_row(Handle *h, const KeyDef &k, const std::string &padded)
{
    // After a failed deferred write reads answer what is committed.
    if (!keeps_rows(h, k) || h->conn->be->txn_failure() != NOERROR) return nullptr;
    const KeptRow *row = h->conn->kept_rows.find(h->def->sqlname, padded, txn_number());
    if (!row || row->def != h->def.get() || !h->conn->locks->holds_row(h->def->sqlname, padded)) return nullptr;
    return row;
}

// A direct read answered from the kept row, positioned as its read was.
int take_kept_row(Handle *h, const KeptRow &row, const KeyDef &k, int lock, void *rec, int len, bool key_only)
{
    const TableDef &d = *h->def;
    if (lock) {
        // Held already: this only notes the handle's claim.
        const int ls = h->conn->locks->lock_row(d.sqlname, row.pkey, h->id, true);
        if (ls != NOERROR) return ls;
    }
    h->image_valid = !key_only;
    if (h->image_valid) {
        h->image = row.image;
        h->overflows = row.overflows;
        memcpy(rec, row.image.data(), (size_t)(len < d.reclen ? len : d.reclen));
    }
    h->pos = Pos::Row;
    h->pos_index = k.number;
    h->pos_key = row.pkey;
    h->next_rowid = h->prev_rowid = h->cur_rowid = row.rowid;
    h->has_current = true;
    h->cur_pkey = row.pkey;
    h->stream_next_batch = 0;
    return NOERROR;
}

int take_row(Handle *h, Query *st, int mode, char *key, const KeyDef &k, int lock, void *rec, int len,
             bool key_only = false)
{
    const TableDef &d = *h->def;
    const int index = k.number;
    int base = rest_column(d, key_only);
    int64_t rowid = st->int64(base + 1);
    const int pcol = d.primary() == &k ? base + 2 : base + 3;
    // Kept from row to row so that a long key costs no allocation each time.
    // A read without a lock takes the key only once the row is the handle's.
    thread_local std::string pkey;
    Query *reread = nullptr;
    if (lock) {
        st->text_into(pcol, pkey);
        LockManager &lm = *h->conn->locks;
        const bool stale = rec && len > 0 && !key_only && others_may_commit(h) && !lm.holds_row(d.sqlname, pkey);
        int ls = lm.lock_row(d.sqlname, pkey, h->id, txn_open());
        if (ls != NOERROR) return ls;
        if (stale) {
            read_latest_commit(h);
            reread = reread_locked_row(h, st, index, rowid);
            if (!reread) {
                lm.unlock_row_for(h->id, d.sqlname, pkey);
                return MISSING;  // deleted before it could be locked
            }
            st = reread;
            base = rest_column(d, false);
        }
    }
    h->image_valid = rec && !key_only && len > 0;
    if (h->image_valid) {
        row_to_record(*st, d, h->image.data(), h->overflows);
        memcpy(rec, h->image.data(), (size_t)(len < d.reclen ? len : d.reclen));
    }
    h->pos = Pos::Row;
    h->pos_index = index;
    if (lock) h->cur_pkey.swap(pkey);
    else st->text_into(pcol, h->cur_pkey);
    // The index read is the primary one: its key is the one already fetched.
    if (pcol == base + 2 && !reread) h->pos_key = h->cur_pkey;
    else st->text_into(base + 2, h->pos_key);
    h->next_rowid = h->prev_rowid = rowid;
    h->has_current = true;
    h->cur_rowid = rowid;
    if (mode != DBI_READ_D && key) {
        size_t n = h->pos_key.size() < DBI_KEY_SIZE - 1 ? h->pos_key.size() : DBI_KEY_SIZE - 1;
        memcpy(key, h->pos_key.data(), n);
        key[n] = 0;
    }
    if (reread) reread->reset();
    keep_current_row(h);
    return NOERROR;
}

// Carry the position over to another index through the current row.
void switch_index(Handle *h, const KeyDef &k)
{
    if (h->pos_index == k.number) return;
    reset_cursor(h);
    h->pos_index = k.number;
    if (h->pos == Pos::Start || h->pos == Pos::End) return;
    h->pos = Pos::Start;
    if (!h->has_current) return;
    Query *st = stmt(h, kKeyOf, k);
    if (!st) return;
    st->bind_int(1, h->cur_rowid);
    if (st->step() == Query::kRow) {
        h->pos = Pos::Row;
        h->pos_key = st->text_of(0);
        h->next_rowid = h->prev_rowid = h->cur_rowid;
    }
    st->reset();
}

int read_next(Handle *h, const KeyDef &k, char *key, int lock, void *rec, int len)
{
    const int max_batch = h->conn->dialect.stream_batch;
    for (;;) {
        if (h->pos == Pos::End) return ENDFILE;
        Query *st = h->stream;
        if (!st || h->stream_index != k.number || h->pos != Pos::Row) {
            reset_cursor(h);
            bool start = h->pos == Pos::Start;
            // Any other activity on the connection ends a stream, so a read
            // between others fetches one row; an uninterrupted run fetches
            // more and more at a time.
            int rows = max_batch <= 0 ? 0 : h->stream_next_batch > 0 ? h->stream_next_batch : 1;
            h->stream_next_batch = 0;
            // On a row of a unique index no other row has its key: the
            // next ones are those of greater keys.
            const bool past = !start && !k.dups && h->pos == Pos::Row;
            st = stmt(h, start ? kStreamStart : past ? kStreamPast : kStreamAfter, k, rows);
            if (!st) return unprepared_status();
            h->stream_batch = rows;
            if (!start) st->bind_string(1, h->pos_key);
            if (!start && !past) st->bind_int(2, h->next_rowid);
            h->stream = st;
            h->stream_txn = txn_number();
            h->stream_index = k.number;
            h->stream_rows = 0;
            h->conn->streaming.insert(h);
        }
        int rc = st->step();
        if (rc == Query::kRow) {
            h->stream_rows++;
            int s = take_row(h, st, DBI_READ_N, key, k, lock, rec, len);
            if (s != NOERROR) reset_cursor(h);  // stay before the row so a retry finds it again
            return s;
        }
        bool more = rc == Query::kDone && h->stream_batch > 0 && h->stream_rows == h->stream_batch;
        reset_cursor(h);
        if (more) h->stream_next_batch = std::min(h->stream_batch * 16, max_batch);
        if (more) continue;  // the batch is spent: the next one starts after its last row
        if (rc != Query::kDone) return rc;
        h->pos = Pos::End;
        return ENDFILE;
    }
}

int read_one(Handle *h, int kind, const KeyDef &k, int mode, char *key, int lock, void *rec, int len)
{
    Query *st = stmt(h, kind, k);
    if (!st) return unprepared_status();
    if (kind == kP) {
        st->bind_string(1, h->pos_key);
        st->bind_int(2, h->prev_rowid);
    }
    int rc = st->step();
    int s;
    if (rc == Query::kRow) s = take_row(h, st, mode, key, k, lock, rec, len);
    else if (rc == Query::kDone) s = ENDFILE;
    else s = rc;
    st->reset();
    if (s == ENDFILE) {
        h->pos = (kind == kP || kind == kF) ? Pos::Start : Pos::End;
        h->pos_index = k.number;
    }
    return s;
}

// Rows of equal keys found by a D read are mostly read on at once (a
// document's lines): on a server the first batch of them comes with the
// read, as the start of the stream the N reads after it go on with.
bool reads_a_run(const Handle *h, const KeyDef &k, bool key_only, int lock)
{
    return k.dups && h->conn->dialect.stream_batch > 0 && !key_only && !lock && !h->clrdwn;
}

int first_run_rows(const Handle *h) { return std::min(kFirstRunBatch, h->conn->dialect.stream_batch); }

Query *direct_stmt(Handle *h, const KeyDef &k, bool run, bool key_only)
{
    return run ? stmt(h, kDRun, k, first_run_rows(h)) : stmt(h, key_only ? kDKey : kD, k);
}

uint64_t own_table_version(const Handle *h)
{
    const auto it = h->conn->table_versions.find(h->def->sqlname);
    return it == h->conn->table_versions.end() ? 0 : it->second;
}

// The read sent along is given up: its statement goes back to the handle's
// others unless somebody already took it back.
void drop_along(Handle *h)
{
    if (h->along && h->along->along_open()) h->along->reset();
    h->along = nullptr;
}

constexpr int kAlongRows = -1;  // along_index of dbi_read_rows_along's read

// The statement sent along for this very read (dbi_read_along, or
// dbi_read_rows_along with index kAlongRows), its answer waiting; nullptr
// when there is none or it answers something else.
Query *take_along(Handle *h, int index, const std::string &padded, bool run, int lock)
{
    Query *st = h->along;
    if (!st) return nullptr;
    const bool same = !lock && h->along_key == padded && h->along_index == index && h->along_run == run &&
                      h->along_txn == txn_number() && h->along_version == own_table_version(h) &&
                      st->along_open();
    if (!same) {
        drop_along(h);
        return nullptr;
    }
    h->along = nullptr;
    return st;
}

int read_direct(Handle *h, const KeyDef &k, const char *key, int lock, void *rec, int len)
{
    reset_cursor(h);
    std::string given = key ? std::string(key, strnlen(key, DBI_KEY_SIZE)) : std::string();
    h->pos_index = k.number;
    bool overflow = false;
    std::string padded = pad_key(given, k.length, &overflow);
    h->pos = Pos::Between;
    h->pos_key = padded;
    if (overflow) {
        // Longer than any key of the index: it sorts after every row equal to its prefix.
        h->next_rowid = h->prev_rowid = INT64_MAX;
        h->has_current = false;
        return MISSING;
    }
    const bool key_only = !rec || len <= 0;
    if (const KeptRow *row = kept_row(h, k, padded)) {
        drop_along(h);
        return take_kept_row(h, *row, k, lock, rec, len, key_only);
    }
    // A row found by its primary key is locked before it is read (a server
    // takes both in one round trip), so the read already sees what the last
    // holder committed and needs no second one. A lock held elsewhere is
    // left to the read: a missing row is still -2, not -8.
    LockManager &lm = *h->conn->locks;
    const std::string &table = h->def->sqlname;
    const bool run = reads_a_run(h, k, key_only, lock);
    const int run_rows = first_run_rows(h);
    Query *st = take_along(h, k.number, padded, run, lock);
    if (!st) {
        st = direct_stmt(h, k, run, key_only);
        if (!st) return unprepared_status();
        st->bind_string(1, padded);
    }
    bool locked_first = false, held_elsewhere = false;
    if (lock && h->def->primary() == &k && others_may_commit(h) && !lm.holds_row(table, padded)) {
        read_latest_commit(h);
        int ls = lm.lock_row_reading(table, padded, h->id, *st, k.column);
        if (ls == ERROR) {
            st->reset();
            return ERROR;
        }
        locked_first = ls == NOERROR;
        // Found held a moment ago: not tried again in a trip of its own.
        held_elsewhere = ls == LOCKED;
    }
    int rc = st->step();
    // A run starts at the first key not below the one asked for.
    if (run && rc == Query::kRow && st->text_of(rest_column(*h->def, false) + 2) != padded) rc = Query::kDone;
    int s;
    if (rc == Query::kRow) {
        s = held_elsewhere ? LOCKED : take_row(h, st, DBI_READ_D, nullptr, k, lock, rec, len, key_only);
    } else {
        s = rc == Query::kDone ? MISSING : rc;
    }
    if (run && s == NOERROR) {
        h->stream = st;
        h->stream_index = k.number;
        h->stream_rows = 1;
        h->stream_batch = run_rows;
        h->stream_txn = txn_number();
        h->conn->streaming.insert(h);
    } else {
        st->reset();
    }
    // A stream ended before the N reads starts again with a batch.
    h->stream_next_batch = s == NOERROR && k.dups && h->conn->dialect.stream_batch > 0 ? run_rows : 0;
    if (s != NOERROR && locked_first) lm.unlock_row_for(h->id, table, padded);
    if (s != NOERROR) {
        // Between the rows below and above the key (a locked row included,
        // so that N finds it again); the earlier row is no longer current,
        // so a rewrite or erase cannot reach it by mistake.
        h->pos = Pos::Between;
        h->pos_key = padded;
        h->next_rowid = INT64_MIN;
        h->prev_rowid = INT64_MAX;
        h->has_current = false;
    }
    return s;
}

const unsigned char *full_record(Handle *h, const void *rec, int len)
{
    if (len >= h->def->reclen) return (const unsigned char *)rec;
    h->scratch2.assign((size_t)h->def->reclen, 0);
    if (len > 0) memcpy(h->scratch2.data(), rec, (size_t)len);
    return h->scratch2.data();
}

thread_local std::vector<unsigned char> t_work;
thread_local std::string t_rest;
thread_local std::vector<std::string> t_keys;

// Changes through a handle whose caller takes their answers late
// (dbi_defer_writes) go to the server without waiting, inside a transaction.
bool defers(const Handle *h)
{
    return h->defer_writes && h->conn->in_txn && h->conn->dialect.defers_writes && !h->clrdwn;
}

std::string row_named(const TableDef &d, const std::string &pkey)
{
    return d.sqlname + " key \"" + key_without_trailing_blanks(pkey) + "\"";
}

// An insert sent ahead; a lock asked for is taken by the same statement.
bool insert_ahead(Handle *h, const unsigned char *rec, const std::string &pkey)
{
    const TableDef &d = *h->def;
    LockManager &lm = *h->conn->locks;
    const bool locks_row = !pkey.empty() && !lm.holds_row(d.sqlname, pkey);
    Query *st = stmt(h, locks_row ? kInsertDeferredLocked : kInsertDeferred, d.keys.empty() ? KeyDef{} : d.keys.front());
    if (!st) return false;
    const int n = bind_record(*st, d, rec, t_work, t_rest, t_keys);
    if (locks_row) st->bind_int(n, (int64_t)lm.row_lock_key(d.sqlname, pkey));
    const std::string key = !pkey.empty() || !d.primary() ? pkey : key_from_record(d, *d.primary(), rec);
    if (!st->send_deferred("insert into " + row_named(d, key))) return false;
    if (locks_row) lm.note_row_taken(d.sqlname, pkey, h->id, true);
    else if (!pkey.empty()) lm.lock_row(d.sqlname, pkey, h->id, true);
    return true;
}

// st, bound, goes with the connection's next round trip to answer the read
// described (see take_along).
void send_along(Handle *h, Query *st, std::string what, int index, bool run)
{
    if (!st->send_along()) {
        st->reset();
        return;
    }
    h->along = st;
    h->along_key = std::move(what);
    h->along_index = index;
    h->along_run = run;
    h->along_txn = txn_number();
    h->along_version = own_table_version(h);
}

// The primary keys given, padded, each once; those longer than the key left out.
std::vector<std::string> padded_rows(const KeyDef &pk, const char *const *keys, int n)
{
    std::vector<std::string> rows;
    for (int i = 0; i < n; i++) {
        bool overflow = false;
        std::string padded = pad_key(std::string(keys[i], strnlen(keys[i], DBI_KEY_SIZE)), pk.length, &overflow);
        if (!overflow && std::find(rows.begin(), rows.end(), padded) == rows.end()) rows.push_back(std::move(padded));
    }
    return rows;
}

}  // namespace

void invalidate_statements(Handle *h)
{
    reset_cursor(h);
    h->along = nullptr;
    h->stmts.clear();
    h->rewrites.clear();
}

}  // namespace rtdb

using namespace rtdb;

extern "C" {

int dbi_read(int handle, int mode, char *key, int index, int lock, void *record, int length)
{
    Handle *h = handle_of(handle);
    if (!h) return set_status(ERROR);
    const KeyDef *k = h->def->key(index);
    if (!k || mode < DBI_READ_D || mode > DBI_READ_L) return set_status(ERROR);
    quiet_other_streams(h);
    h->overflows.clear();
    int s = ERROR;
    switch (mode) {
    case DBI_READ_D:
        s = read_direct(h, *k, key, lock, record, length);
        break;
    case DBI_READ_N:
        switch_index(h, *k);
        s = read_next(h, *k, key, lock, record, length);
        break;
    case DBI_READ_P:
        switch_index(h, *k);
        reset_cursor(h);
        if (h->pos == Pos::Start) s = ENDFILE;
        else s = read_one(h, h->pos == Pos::End ? kL : kP, *k, mode, key, lock, record, length);
        break;
    case DBI_READ_F:
        reset_cursor(h);
        s = read_one(h, kF, *k, mode, key, lock, record, length);
        break;
    case DBI_READ_L:
        reset_cursor(h);
        s = read_one(h, kL, *k, mode, key, lock, record, length);
        break;
    }
    if (s == NOERROR && h->clrdwn && h->has_current) h->seen.insert(h->cur_rowid);
    return set_status(s);
}

int dbi_write(int handle, const void *record, int length, int lock)
{
    Handle *h = handle_of(handle);
    if (!h || !record || h->mode == DBI_MODE_ENQUIRY) return set_status(ERROR);
    const TableDef &d = *h->def;
    const unsigned char *rec = full_record(h, record, length);
    static const std::string no_row_changed;
    int s = before_write(h->conn, &d.sqlname, &no_row_changed);
    if (s != NOERROR) return set_status(s);
    LockManager &lm = *h->conn->locks;
    const std::string pkey = lock && d.primary() ? key_from_record(d, *d.primary(), rec) : std::string();
    if (defers(h) && insert_ahead(h, rec, pkey)) return set_status(NOERROR);
    // A server locks the new row in the insert's own round trip.
    const bool lock_with_insert = !pkey.empty() && h->conn->dialect.row_lock_fn && !lm.holds_row(d.sqlname, pkey);
    Query *st = stmt(h, lock_with_insert ? kInsertLocked : kInsert, d.keys.empty() ? KeyDef{} : d.keys.front());
    if (!st) return set_status(unprepared_status());
    int n = bind_record(*st, d, rec, t_work, t_rest, t_keys);
    if (lock_with_insert) st->bind_int(n, (int64_t)lm.row_lock_key(d.sqlname, pkey));
    int rc = st->step();
    const bool locked = lock_with_insert && rc == Query::kRow && st->text_of(1) == "t";
    if (rc == Query::kRow) rc = st->run();
    int64_t rowid = st->inserted_rowid();
    bool added = st->changes() > 0;
    st->reset();
    if (rc != NOERROR) return set_status(rc);
    if (!added) return set_status(DUPLICATE);
    if (h->clrdwn) h->kept.insert(rowid);
    if (locked) lm.note_row_taken(d.sqlname, pkey, h->id, txn_open());
    else if (!pkey.empty() && !lock_with_insert) lm.lock_row(d.sqlname, pkey, h->id, txn_open());
    return set_status(NOERROR);
}

int dbi_rewrt(int handle, const void *record, int length, int lock)
{
    Handle *h = handle_of(handle);
    if (!h || !record || h->mode == DBI_MODE_ENQUIRY || !h->has_current) return set_status(ERROR);
    const TableDef &d = *h->def;
    LockManager &lm = *h->conn->locks;
    if (lm.row_locked_elsewhere(d.sqlname, h->cur_pkey)) return set_status(LOCKED);
    const unsigned char *rec = full_record(h, record, length);
    int s = before_write(h->conn, &d.sqlname, &h->cur_pkey);
    if (s != NOERROR) return set_status(s);
    const std::string set = columns_to_set(h, rec);
    const bool moves_row = d.primary() && key_touched(*d.primary(), set);
    // The row takes another key: caches of rows by key cannot tell which.
    if (moves_row) note_table_change(h->conn, d.sqlname);
    // Sent ahead only for a row held to the transaction's end under the
    // same key: nobody else can have changed or removed it.
    const bool ahead = defers(h) && lm.holds_row_to_txn_end(d.sqlname, h->cur_pkey) && !moves_row;
    Query *st = rewrite_stmt(h, set, ahead);
    if (!st) return set_status(unprepared_status());
    int n = bind_record(*st, d, rec, t_work, t_rest, t_keys, &set);
    st->bind_int(n, h->cur_rowid);
    const bool sent = ahead && st->send_deferred("rewrite of " + row_named(d, h->cur_pkey));
    if (ahead && !sent) {
        st = rewrite_stmt(h, set);
        if (!st) return set_status(unprepared_status());
        n = bind_record(*st, d, rec, t_work, t_rest, t_keys, &set);
        st->bind_int(n, h->cur_rowid);
    }
    int rc = sent ? NOERROR : st->run();
    bool changed = sent || st->changes() > 0;
    st->reset();
    if (rc != NOERROR) return set_status(rc);
    if (!changed) {
        h->has_current = false;
        return set_status(MISSING);
    }
    std::string old = h->cur_pkey;
    std::string now = moves_row ? key_from_record(d, *d.primary(), rec) : old;
    if (now != old && lm.holds_row(d.sqlname, old)) {
        lm.lock_row(d.sqlname, now, h->id, txn_open());
        lm.unlock_row_for(h->id, d.sqlname, old);
    }
    // Inside a transaction the change is not yet visible to others: letting
    // the row go now would let another process lock and rewrite its old image.
    if (!lock && txn_open()) lm.hold_until_txn_end(d.sqlname, now);
    else if (!lock) lm.unlock_row_for(h->id, d.sqlname, now);
    h->cur_pkey = now;
    if (h->pos == Pos::Row && h->cur_rowid == h->next_rowid) {
        const KeyDef *pk = d.key(h->pos_index);
        if (pk && key_touched(*pk, set)) h->pos_key = key_from_record(d, *pk, rec);
    }
    // The row now reads back as the record; a column it set fits again.
    memcpy(h->image.data(), rec, (size_t)d.reclen);
    h->image_valid = true;
    std::erase_if(h->overflows, [&](int col) { return set[(size_t)col] == '1'; });
    return set_status(NOERROR);
}

int dbi_erase(int handle, int flag)
{
    (void)flag;
    Handle *h = handle_of(handle);
    if (!h || h->mode == DBI_MODE_ENQUIRY || !h->has_current) return set_status(ERROR);
    const TableDef &d = *h->def;
    LockManager &lm = *h->conn->locks;
    if (lm.row_locked_elsewhere(d.sqlname, h->cur_pkey)) return set_status(LOCKED);
    int s = before_write(h->conn, &d.sqlname, &h->cur_pkey);
    if (s != NOERROR) return set_status(s);
    Query *st = stmt(h, kDelete, d.keys.empty() ? KeyDef{} : d.keys.front());
    if (!st) return set_status(unprepared_status());
    st->bind_int(1, h->cur_rowid);
    int rc = st->run();
    bool gone = st->changes() > 0;
    st->reset();
    if (rc != NOERROR) return set_status(rc);
    lm.unlock_row_for(h->id, d.sqlname, h->cur_pkey);
    h->has_current = false;  // the position stays where the row was
    if (h->pos == Pos::Row) h->pos = Pos::Between;
    return set_status(gone ? NOERROR : MISSING);
}

int dbi_overflow(int handle, int n, const char **column, int *room)
{
    const Handle *h = handle_of(handle);
    if (!h || n < 0 || (size_t)n >= h->overflows.size()) return 0;
    const ColDef &c = h->def->cols[(size_t)h->overflows[(size_t)n]];
    if (column) *column = c.name.c_str();
    if (room) *room = column_room(c);
    return 1;
}

int dbi_unlock(int handle, int flag)
{
    (void)flag;
    Handle *h = handle_of(handle);
    if (!h) return set_status(ERROR);
    h->conn->locks->unlock_handle(h->id);
    return set_status(NOERROR);
}

int dbi_wait_row_free(int handle, const char *key)
{
    Handle *h = handle_of(handle);
    const KeyDef *pk = h ? h->def->primary() : nullptr;
    if (!pk || !key || txn_open()) return set_status(ERROR);
    if (std::getenv("SLEEP")) return set_status(NOERROR);
    bool overflow = false;
    const std::string padded = pad_key(std::string(key, strnlen(key, DBI_KEY_SIZE)), pk->length, &overflow);
    LockManager &lm = *h->conn->locks;
    if (overflow || lm.holds_row(h->def->sqlname, padded)) return set_status(NOERROR);
    const int r = h->conn->be->locks().wait_row_free(lm.row_lock_key(h->def->sqlname, padded));
    return set_status(r == 0 ? NOERROR : (r == 1 ? LOCKED : ERROR));
}

namespace {

// A row waited for is mostly read as soon as it is had (a counter): its read
// goes with the wait and the row is kept, so that the read costs no round
// trip of its own while others wait for the row.
int lock_row_waiting_kept(Handle *h, const KeyDef &pk, const std::string &padded)
{
    const TableDef &d = *h->def;
    reset_cursor(h);
    Query *st = stmt(h, kD, pk);
    if (!st) return unprepared_status();
    st->bind_string(1, padded);
    bool read_sent = false;
    const int locked = h->conn->locks->lock_row_waiting(d.sqlname, padded, h->id, st, &read_sent);
    if (locked == NOERROR && read_sent && st->step() == Query::kRow) {
        std::vector<unsigned char> image((size_t)d.reclen);
        std::vector<int> overflows;
        row_to_record(*st, d, image.data(), overflows);
        h->conn->kept_rows.keep(d.sqlname, txn_number(),
                                KeptRow{&d, padded, st->int64(rest_column(d, false) + 1), image, overflows});
    }
    st->reset();
    return locked;
}

}  // namespace

int dbi_lock_row_waiting(int handle, const char *key)
{
    Handle *h = handle_of(handle);
    const KeyDef *pk = h ? h->def->primary() : nullptr;
    if (!pk || !key || !txn_open()) return set_status(ERROR);
    bool overflow = false;
    const std::string padded = pad_key(std::string(key, strnlen(key, DBI_KEY_SIZE)), pk->length, &overflow);
    if (overflow) return set_status(MISSING);
    LockManager &lm = *h->conn->locks;
    if (std::getenv("SLEEP")) return set_status(lm.lock_row(h->def->sqlname, padded, h->id, true));
    if (!h->conn->dialect.postgres || !keeps_rows(h, *pk) || lm.holds_row(h->def->sqlname, padded))
        return set_status(lm.lock_row_waiting(h->def->sqlname, padded, h->id));
    return set_status(lock_row_waiting_kept(h, *pk, padded));
}

int dbi_lock_rows_ahead(int handle, const char *const *keys, int n)
{
    Handle *h = handle_of(handle);
    if (!h || n < 0 || (n > 0 && !keys)) return set_status(ERROR);
    const TableDef &d = *h->def;
    const KeyDef *pk = d.primary();
    // Nothing read would be kept: the reads that follow do the work.
    if (!pk || !keeps_rows(h, *pk) || !txn_open()) return set_status(NOERROR);
    LockManager &lm = *h->conn->locks;
    std::vector<std::string> rows;
    std::vector<uint64_t> lock_keys;
    for (int i = 0; i < n; i++) {
        bool overflow = false;
        std::string padded = pad_key(std::string(keys[i], strnlen(keys[i], DBI_KEY_SIZE)), pk->length, &overflow);
        if (overflow || lm.holds_row(d.sqlname, padded) || std::find(rows.begin(), rows.end(), padded) != rows.end())
            continue;
        lock_keys.push_back(lm.row_lock_key(d.sqlname, padded));
        rows.push_back(std::move(padded));
    }
    reset_cursor(h);
    // Where a read costs no round trip, or there is one row, each is locked
    // and read as its own read would.
    if (!h->conn->dialect.postgres || rows.size() < 2) {
        std::vector<unsigned char> rec((size_t)d.reclen);
        for (const std::string &row : rows) {
            const int rs = read_direct(h, *pk, row.c_str(), 1, rec.data(), d.reclen);
            if (rs != NOERROR && rs != LOCKED && rs != MISSING) return set_status(rs);
        }
        return set_status(NOERROR);
    }
    Query *st = stmt(h, kRowsByKeys, *pk);
    if (!st) return set_status(unprepared_status());
    std::vector<int> taken;
    const LockPort::RowProbe where{d.sqlname, pk->column, std::string()};
    if (!h->conn->be->locks().take_rows_reading(lock_keys, rows, where, *st, taken)) {
        st->reset();
        return set_status(ERROR);
    }
    for (size_t i = 0; i < rows.size(); i++)
        if (taken[i] == 0) lm.note_row_taken(d.sqlname, rows[i], h->id, true);
    // Only the rows locked here are kept: one held elsewhere may change.
    int rc;
    std::string pkey;
    std::vector<unsigned char> image((size_t)d.reclen);
    std::vector<int> overflows;
    const int base = rest_column(d, false);
    while ((rc = st->step()) == Query::kRow) {
        st->text_into(base + 2, pkey);
        const auto at = std::find(rows.begin(), rows.end(), pkey);
        if (at == rows.end() || taken[(size_t)(at - rows.begin())] != 0) continue;
        row_to_record(*st, d, image.data(), overflows);
        h->conn->kept_rows.keep(d.sqlname, txn_number(), KeptRow{&d, pkey, st->int64(base + 1), image, overflows});
    }
    st->reset();
    return set_status(rc == Query::kDone ? NOERROR : rc);
}

int dbi_read_rows(int handle, const char *const *keys, int n, DbiRowFound found, void *context)
{
    Handle *h = handle_of(handle);
    if (!h || n < 0 || (n > 0 && (!keys || !found))) return set_status(ERROR);
    const TableDef &d = *h->def;
    const KeyDef *pk = d.primary();
    if (!pk) return set_status(ERROR);
    const std::vector<std::string> rows = padded_rows(*pk, keys, n);
    std::vector<unsigned char> rec((size_t)d.reclen);
    // Where a read costs no round trip, or there is one row, each is read
    // as its own read would.
    if (!h->conn->dialect.postgres || rows.size() < 2) {
        for (const std::string &row : rows) {
            const int rs = read_direct(h, *pk, row.c_str(), 0, rec.data(), d.reclen);
            if (rs == NOERROR) found(context, row.c_str(), rec.data(), d.reclen);
            else if (rs != MISSING) return set_status(rs);
        }
        h->has_current = false;
        return set_status(NOERROR);
    }
    reset_cursor(h);
    h->has_current = false;
    h->pos = Pos::Start;
    const std::string list = text_array(rows);
    Query *st = take_along(h, kAlongRows, list, false, 0);
    if (!st) {
        st = stmt(h, kRowsByKeys, *pk);
        if (!st) return set_status(unprepared_status());
        st->bind_string(1, list);
    }
    int rc;
    std::string pkey;
    std::vector<int> overflows;
    const int base = rest_column(d, false);
    while ((rc = st->step()) == Query::kRow) {
        st->text_into(base + 2, pkey);
        row_to_record(*st, d, rec.data(), overflows);
        found(context, pkey.c_str(), rec.data(), d.reclen);
    }
    st->reset();
    return set_status(rc == Query::kDone ? NOERROR : rc);
}

int dbi_read_along(int handle, const char *key, int index)
{
    Handle *h = handle_of(handle);
    const KeyDef *k = h ? h->def->key(index) : nullptr;
    if (!k || !key) return set_status(ERROR);
    drop_along(h);
    if (!h->conn->dialect.postgres || !txn_open() || !h->conn->in_txn) return set_status(NOERROR);
    bool overflow = false;
    const std::string padded = pad_key(std::string(key, strnlen(key, DBI_KEY_SIZE)), k->length, &overflow);
    if (overflow || kept_row(h, *k, padded)) return set_status(NOERROR);
    reset_cursor(h);
    const bool run = reads_a_run(h, *k, false, 0);
    Query *st = direct_stmt(h, *k, run, false);
    if (!st) return set_status(unprepared_status());
    st->bind_string(1, padded);
    send_along(h, st, padded, k->number, run);
    return set_status(NOERROR);
}

int dbi_read_rows_along(int handle, const char *const *keys, int n)
{
    Handle *h = handle_of(handle);
    const KeyDef *pk = h ? h->def->primary() : nullptr;
    if (!pk || n < 0 || (n > 0 && !keys)) return set_status(ERROR);
    drop_along(h);
    const std::vector<std::string> rows = padded_rows(*pk, keys, n);
    // Where dbi_read_rows reads row by row nothing goes along.
    if (!h->conn->dialect.postgres || !txn_open() || !h->conn->in_txn || rows.size() < 2) return set_status(NOERROR);
    reset_cursor(h);
    Query *st = stmt(h, kRowsByKeys, *pk);
    if (!st) return set_status(unprepared_status());
    std::string list = text_array(rows);
    st->bind_string(1, list);
    send_along(h, st, std::move(list), kAlongRows, false);
    return set_status(NOERROR);
}

int dbi_sends_ahead(int handle)
{
    const Handle *h = handle_of(handle);
    return h && defers(h) ? 1 : 0;
}

int dbi_defer_writes(int handle, int on)
{
    Handle *h = handle_of(handle);
    if (!h) return set_status(ERROR);
    h->defer_writes = on != 0;
    return set_status(NOERROR);
}

int dbi_deffltr(int handle, int index, int op, const char *value)
{
    Handle *h = handle_of(handle);
    if (!h || !h->def->key(index) || !value || op <= 0 || op > 31) return set_status(ERROR);
    h->filters.push_back({index, op, value});
    invalidate_statements(h);
    return set_status(NOERROR);
}

int dbi_clrfltr(int handle)
{
    Handle *h = handle_of(handle);
    if (!h) return set_status(ERROR);
    h->filters.clear();
    invalidate_statements(h);
    return set_status(NOERROR);
}

}  // extern "C"

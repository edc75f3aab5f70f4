// Keyed reads, writes, rewrites and erasures through a handle.
#include <climits>
#include <cstring>

#include "db_internal.h"

namespace rtdb {

namespace {

enum Kind { kD = 1, kN = 2, kP = 3, kF = 4, kL = 5, kStreamAfter = 6, kStreamStart = 7,
            kDKey = 8, kInsert = 10, kUpdate = 11, kDelete = 12, kKeyOf = 13, kRow = 14 };

// Columns of a read: the record's columns, "_rest", rowid, the index's key
// and the primary key. A read that only asks whether a key is there (no
// record wanted) fetches none of the record's columns. A read of an exact
// key hands that key (?1) back rather than have the key column computed.
std::string select_list(const TableDef &d, const KeyDef &k, bool key_only = false, bool exact = false)
{
    std::string s = "SELECT ";
    std::string kc = exact ? "?1" : quote_ident(k.column);
    if (key_only) s += "NULL,rowid," + kc + ",";
    else {
        for (auto &c : d.cols) s += quote_ident(c.name) + ",";
        s += "\"_rest\",rowid," + kc + ",";
    }
    const KeyDef *p = d.primary();
    // The primary key is fetched once when it is the index being read.
    std::string pk = !p ? "''" : (p == &k ? "NULL" : quote_ident(p->column));
    return s + pk + " FROM " + quote_ident(d.sqlname);
}

// Column number of "_rest" in a read's row; rowid and the keys follow it.
int rest_column(const TableDef &d, bool key_only) { return key_only ? 0 : (int)d.cols.size(); }

std::string filter_sql(const Handle *h)
{
    std::string s;
    for (size_t i = 0; i < h->filters.size(); i++) {
        const Filter &f = h->filters[i];
        const KeyDef *k = h->def->key(f.index);
        if (!k) continue;
        std::string col = quote_ident(k->column);
        std::string p = "?" + std::to_string(101 + i);
        std::string pre = "substr(" + col + ",1," + std::to_string(f.value.size()) + ")";
        if (f.op & DBI_FLT_LT) s += " AND " + col + "<" + p;
        if (f.op & DBI_FLT_LE) s += " AND " + pre + "<=" + p;
        if (f.op & DBI_FLT_EQ) s += " AND " + pre + "=" + p;
        if (f.op & DBI_FLT_GT) s += " AND " + col + ">" + p;
        if (f.op & DBI_FLT_GE) s += " AND " + col + ">=" + p;
    }
    if (!h->where.empty()) s += " AND (" + h->where + ")";
    return s;
}

std::string build_sql(const Handle *h, int kind, const KeyDef &k)
{
    const TableDef &d = *h->def;
    std::string t = quote_ident(d.sqlname);
    std::string kc = quote_ident(k.column);
    std::string asc = " ORDER BY " + kc + ",rowid";
    std::string desc = " ORDER BY " + kc + " DESC,rowid DESC";
    std::string f = filter_sql(h);
    switch (kind) {
    case kD: return select_list(d, k, false, true) + " WHERE " + kc + "=?1" + f + asc + " LIMIT 1";
    case kDKey: return select_list(d, k, true, true) + " WHERE " + kc + "=?1" + f + asc + " LIMIT 1";
    case kN: return select_list(d, k) + " WHERE (" + kc + ",rowid)>(?1,?2)" + f + asc + " LIMIT 1";
    case kP: return select_list(d, k) + " WHERE (" + kc + ",rowid)<(?1,?2)" + f + desc + " LIMIT 1";
    case kF: return select_list(d, k) + " WHERE 1" + f + asc + " LIMIT 1";
    case kL: return select_list(d, k) + " WHERE 1" + f + desc + " LIMIT 1";
    case kStreamAfter: return select_list(d, k) + " WHERE (" + kc + ",rowid)>(?1,?2)" + f + asc;
    case kStreamStart: return select_list(d, k) + " WHERE 1" + f + asc;
    case kKeyOf: return "SELECT " + kc + " FROM " + t + " WHERE rowid=?1";
    case kRow: return select_list(d, k) + " WHERE rowid=?1";
    case kInsert: {
        std::string cols, vals;
        int n = 0;
        for (auto &c : d.cols) { cols += quote_ident(c.name) + ","; vals += "?,"; n++; }
        cols += "\"_rest\"";
        vals += "?";
        if (!d.generated_keys)
            for (auto &key : d.keys) { cols += "," + quote_ident(key.column); vals += ",?"; }
        return "INSERT INTO " + t + "(" + cols + ") VALUES(" + vals + ")";
    }
    case kUpdate: {
        std::string set;
        for (auto &c : d.cols) set += quote_ident(c.name) + "=?,";
        set += "\"_rest\"=?";
        if (!d.generated_keys)
            for (auto &key : d.keys) set += "," + quote_ident(key.column) + "=?";
        return "UPDATE " + t + " SET " + set + " WHERE rowid=?";
    }
    case kDelete: return "DELETE FROM " + t + " WHERE rowid=?1";
    }
    return "";
}

sqlite3_stmt *stmt(Handle *h, int kind, const KeyDef &k)
{
    int id = kind * 1000 + k.number;
    auto it = h->stmts.find(id);
    if (it != h->stmts.end()) {
        sqlite3_reset(it->second->st);
        return it->second->st;
    }
    std::string sql = build_sql(h, kind, k);
    auto s = std::make_unique<Stmt>();
    if (sqlite3_prepare_v3(h->conn->db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s->st, nullptr) != SQLITE_OK)
        return nullptr;
    for (size_t i = 0; i < h->filters.size(); i++) {
        std::string v = h->filters[i].value;
        const KeyDef *fk = h->def->key(h->filters[i].index);
        if (fk && (h->filters[i].op & (DBI_FLT_LT | DBI_FLT_GT | DBI_FLT_GE)) && (int)v.size() < fk->length)
            v.append((size_t)(fk->length - (int)v.size()), ' ');
        sqlite3_bind_text(s->st, 101 + (int)i, v.c_str(), (int)v.size(), SQLITE_TRANSIENT);
    }
    sqlite3_stmt *raw = s->st;
    h->stmts[id] = std::move(s);
    return raw;
}

std::string col_text(sqlite3_stmt *st, int i)
{
    const unsigned char *t = sqlite3_column_text(st, i);
    return std::string(t ? (const char *)t : "", (size_t)sqlite3_column_bytes(st, i));
}

// Drop the streaming cursors of other handles so that the connection does
// not sit on an old snapshot while this handle works.
void quiet_other_streams(Handle *h)
{
    if (h->conn->streaming.empty()) return;
    auto copy = h->conn->streaming;
    for (Handle *o : copy)
        if (o != h) reset_cursor(o);
}

// The row was found in a snapshot taken before its lock: another process may
// have committed a change of it and let it go in between. Reading it again
// by its rowid, with the found statement ended, sees that change.
sqlite3_stmt *reread_locked_row(Handle *h, sqlite3_stmt *found, int index, int64_t rowid)
{
    if (found == h->stream) reset_cursor(h);
    else sqlite3_reset(found);
    sqlite3_stmt *st = stmt(h, kRow, *h->def->key(index));
    if (!st) return nullptr;
    sqlite3_bind_int64(st, 1, rowid);
    if (sqlite3_step(st) == SQLITE_ROW) return st;
    sqlite3_reset(st);
    return nullptr;
}

int take_row(Handle *h, sqlite3_stmt *st, int mode, char *key, int index, int lock, void *rec, int len,
             bool key_only = false)
{
    const TableDef &d = *h->def;
    int base = rest_column(d, key_only);
    int64_t rowid = sqlite3_column_int64(st, base + 1);
    int pcol = d.primary() == d.key(index) ? base + 2 : base + 3;
    const char *pk = (const char *)sqlite3_column_text(st, pcol);
    std::string pkey(pk ? pk : "", (size_t)sqlite3_column_bytes(st, pcol));
    sqlite3_stmt *reread = nullptr;
    if (lock) {
        LockManager &lm = *h->conn->locks;
        // Inside a write transaction no other process can have committed.
        const bool stale = rec && len > 0 && !key_only && !h->conn->in_txn && !lm.holds_row(d.sqlname, pkey);
        int ls = lm.lock_row(d.sqlname, pkey, h->id, txn_open());
        if (ls != NOERROR) return ls;
        if (stale) {
            reread = reread_locked_row(h, st, index, rowid);
            if (!reread) {
                lm.unlock_row_for(h->id, d.sqlname, pkey);
                return MISSING;  // deleted before it could be locked
            }
            st = reread;
            base = rest_column(d, false);
        }
    }
    if (rec && !key_only) {
        if (len >= d.reclen) {
            row_to_record(st, d, (unsigned char *)rec);
        } else if (len > 0) {
            row_to_record(st, d, h->scratch.data());
            memcpy(rec, h->scratch.data(), (size_t)len);
        }
    }
    h->pos = Pos::Row;
    h->pos_index = index;
    h->pos_key = col_text(st, base + 2);
    h->next_rowid = h->prev_rowid = rowid;
    h->has_current = true;
    h->cur_rowid = rowid;
    h->cur_pkey = pkey;
    if (mode != DBI_READ_D && key) {
        size_t n = h->pos_key.size() < DBI_KEY_SIZE - 1 ? h->pos_key.size() : DBI_KEY_SIZE - 1;
        memcpy(key, h->pos_key.data(), n);
        key[n] = 0;
    }
    if (reread) sqlite3_reset(reread);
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
    sqlite3_stmt *st = stmt(h, kKeyOf, k);
    if (!st) return;
    sqlite3_bind_int64(st, 1, h->cur_rowid);
    if (sqlite3_step(st) == SQLITE_ROW) {
        h->pos = Pos::Row;
        h->pos_key = col_text(st, 0);
        h->next_rowid = h->prev_rowid = h->cur_rowid;
    }
    sqlite3_reset(st);
}

int read_next(Handle *h, const KeyDef &k, char *key, int lock, void *rec, int len)
{
    if (h->pos == Pos::End) return ENDFILE;
    sqlite3_stmt *st = h->stream;
    if (!st || h->stream_index != k.number || h->pos != Pos::Row) {
        reset_cursor(h);
        bool start = h->pos == Pos::Start;
        st = stmt(h, start ? kStreamStart : kStreamAfter, k);
        if (!st) return ERROR;
        if (!start) {
            sqlite3_bind_text(st, 1, h->pos_key.data(), (int)h->pos_key.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int64(st, 2, h->next_rowid);
        }
        h->stream = st;
        h->stream_index = k.number;
        h->conn->streaming.insert(h);
    }
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        int s = take_row(h, st, DBI_READ_N, key, k.number, lock, rec, len);
        if (s != NOERROR) reset_cursor(h);  // stay before the row so a retry finds it again
        return s;
    }
    reset_cursor(h);
    if (rc != SQLITE_DONE) return status_of(rc);
    h->pos = Pos::End;
    return ENDFILE;
}

int read_one(Handle *h, int kind, const KeyDef &k, int mode, char *key, int lock, void *rec, int len)
{
    sqlite3_stmt *st = stmt(h, kind, k);
    if (!st) return ERROR;
    if (kind == kP) {
        sqlite3_bind_text(st, 1, h->pos_key.data(), (int)h->pos_key.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int64(st, 2, h->prev_rowid);
    }
    int rc = sqlite3_step(st);
    int s;
    if (rc == SQLITE_ROW) s = take_row(h, st, mode, key, k.number, lock, rec, len);
    else if (rc == SQLITE_DONE) s = ENDFILE;
    else s = status_of(rc);
    sqlite3_reset(st);
    if (s == ENDFILE) {
        h->pos = (kind == kP || kind == kF) ? Pos::Start : Pos::End;
        h->pos_index = k.number;
    }
    return s;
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
    sqlite3_stmt *st = stmt(h, key_only ? kDKey : kD, k);
    if (!st) return ERROR;
    // The key outlives the step: bound in place, not copied.
    sqlite3_bind_text(st, 1, padded.data(), (int)padded.size(), SQLITE_STATIC);
    int rc = sqlite3_step(st);
    int s;
    if (rc == SQLITE_ROW) {
        s = take_row(h, st, DBI_READ_D, nullptr, k.number, lock, rec, len, key_only);
    } else {
        s = rc == SQLITE_DONE ? MISSING : status_of(rc);
    }
    sqlite3_reset(st);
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

}  // namespace

void invalidate_statements(Handle *h)
{
    reset_cursor(h);
    h->stmts.clear();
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
    int s = before_write(h->conn);
    if (s != NOERROR) return set_status(s);
    sqlite3_stmt *st = stmt(h, kInsert, d.keys.empty() ? KeyDef{} : d.keys.front());
    if (!st) return set_status(ERROR);
    bind_record(st, d, rec, t_work, t_rest, t_keys);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return set_status(status_of(rc));
    int64_t rowid = sqlite3_last_insert_rowid(h->conn->db);
    if (h->clrdwn) h->kept.insert(rowid);
    if (lock && d.primary())
        h->conn->locks->lock_row(d.sqlname, key_from_record(d, *d.primary(), rec), h->id, txn_open());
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
    int s = before_write(h->conn);
    if (s != NOERROR) return set_status(s);
    sqlite3_stmt *st = stmt(h, kUpdate, d.keys.empty() ? KeyDef{} : d.keys.front());
    if (!st) return set_status(ERROR);
    int n = bind_record(st, d, rec, t_work, t_rest, t_keys);
    sqlite3_bind_int64(st, n, h->cur_rowid);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return set_status(status_of(rc));
    if (sqlite3_changes(h->conn->db) == 0) {
        h->has_current = false;
        return set_status(MISSING);
    }
    std::string old = h->cur_pkey;
    std::string now = d.primary() ? key_from_record(d, *d.primary(), rec) : old;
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
        if (pk) h->pos_key = key_from_record(d, *pk, rec);
    }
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
    int s = before_write(h->conn);
    if (s != NOERROR) return set_status(s);
    sqlite3_stmt *st = stmt(h, kDelete, d.keys.empty() ? KeyDef{} : d.keys.front());
    if (!st) return set_status(ERROR);
    sqlite3_bind_int64(st, 1, h->cur_rowid);
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE) return set_status(status_of(rc));
    bool gone = sqlite3_changes(h->conn->db) > 0;
    lm.unlock_row_for(h->id, d.sqlname, h->cur_pkey);
    h->has_current = false;  // the position stays where the row was
    if (h->pos == Pos::Row) h->pos = Pos::Between;
    return set_status(gone ? NOERROR : MISSING);
}

int dbi_unlock(int handle, int flag)
{
    (void)flag;
    Handle *h = handle_of(handle);
    if (!h) return set_status(ERROR);
    h->conn->locks->unlock_handle(h->id);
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

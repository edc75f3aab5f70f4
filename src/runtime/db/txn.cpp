// Transactions: one per process, counted. The first write on a database
// inside it begins a transaction there; only the outermost commit commits;
// an abort at any depth rolls everything back and the rest of that
// transaction fails until its outermost end.
#include "db_internal.h"
#include "dbiwait.h"
#include "korel.h"

namespace rtdb {

namespace {

int g_depth = 0;
bool g_doomed = false;
uint64_t g_txn_number = 0;   // of the last outermost transaction begun
int g_joined = 0;            // databases in the open transaction

void release_txn_locks()
{
    for (Connection *c : all_connections()) c->locks->unlock_txn_locks();
}

void rollback_all()
{
    for (Connection *c : all_connections()) {
        c->kept_rows.clear();
        if (!c->in_txn) continue;
        stop_streams(c);
        if (c->txn_joined_later) c->be->record_changes(false);
        c->txn_joined_later = false;
        c->be->end_transaction(false, c->locks->take_txn_locks());
        c->in_txn = false;
        // Definitions made inside the transaction are gone with it; kept
        // otherwise, so that handles opened after a rollback share them
        // with those opened before (a row kept by one reads for the other).
        if (c->txn_untabled) c->tables.clear();
        note_undone(c, c->txn_mark, true);
    }
    release_txn_locks();
    g_joined = 0;
}

void on_shutdown(int /*aborting*/)
{
    if (g_depth > 0 || g_doomed) rollback_all();
    g_depth = 0;
    g_doomed = false;
}

// The databases of the transaction, the one that joined first ahead, ended
// together.
int commit_of_several()
{
    std::vector<Connection *> parts;
    for (Connection *c : all_connections()) {
        c->kept_rows.clear();
        if (!c->in_txn) continue;
        stop_streams(c);
        if (c->txn_joined_later) parts.push_back(c);
        else parts.insert(parts.begin(), c);
    }
    const int st = commit_across(parts);
    for (Connection *c : parts) {
        if (st != NOERROR) note_undone(c, c->txn_mark, true);
        c->in_txn = false;
        c->txn_joined_later = false;
    }
    release_txn_locks();
    g_joined = 0;
    return st;
}

}  // namespace

void ensure_shutdown_hook()
{
    static bool done = false;
    if (done) return;
    done = true;
    rt_add_shutdown_hook(on_shutdown);
}

bool txn_open() { return g_depth > 0; }

uint64_t txn_number() { return g_depth > 0 ? g_txn_number : 0; }

void reset_transactions() { on_shutdown(0); }
bool txn_doomed() { return g_doomed; }

int join_transaction(Connection *c)
{
    if (g_doomed) return ERROR;
    if (!c->in_txn) stop_streams(c);
    if (g_depth > 0 && !c->in_txn) {
        int st = exec_sql(c, c->dialect.begin);
        if (st != NOERROR) return st == LOCKED ? LOCKED : ERROR;
        c->in_txn = true;
        // A database joining a transaction another began keeps its changes,
        // to be carried out again should the commit of all be cut short.
        c->txn_joined_later = g_joined++ > 0;
        if (c->txn_joined_later) c->be->record_changes(true);
        c->txn_serial++;
        c->txn_mark = data_version_mark();  // writes before it were committed on their own
        c->txn_untabled = false;
    }
    return NOERROR;
}

int before_write(Connection *c, const std::string *table, const std::string *row)
{
    if (g_doomed) return ERROR;
    if (!table) c->kept_rows.clear();
    else if (!row) c->kept_rows.forget_table(*table);
    else if (!row->empty()) c->kept_rows.forget_row(*table, *row);
    stop_streams_before_change(c, table);
    int st = join_transaction(c);
    if (st != NOERROR) return st;
    if (table) {
        note_table_change(c, *table, row);
    } else {
        note_local_change(c);
        c->txn_untabled = true;
    }
    return NOERROR;
}

}  // namespace rtdb

using namespace rtdb;

extern "C" {

int dbi_beginx(void)
{
    if (g_depth++ == 0) g_txn_number++;
    return set_status(NOERROR);
}

int dbi_commitx(void)
{
    if (g_depth == 0) return set_status(ERROR);
    if (--g_depth > 0) return set_status(g_doomed ? ERROR : NOERROR);
    if (g_doomed) {
        // Locks taken after the inner abort end with the transaction too.
        g_doomed = false;
        rollback_all();
        return set_status(ERROR);
    }
    if (g_joined > 1) {
        const int st = commit_of_several();
        recover_put_off_commits();
        return set_status(st);
    }
    int st = NOERROR;
    for (Connection *c : all_connections()) {
        c->kept_rows.clear();
        if (!c->in_txn) continue;
        stop_streams(c);
        // Each database's row locks go right after its own end: its
        // changes are visible by then, or undone.
        const std::vector<uint64_t> held = c->locks->take_txn_locks();
        const bool commit = st == NOERROR;
        const int ended = c->be->end_transaction(commit, held);
        if (commit) st = ended;
        if (st != NOERROR) note_undone(c, c->txn_mark, true);
        c->in_txn = false;
    }
    release_txn_locks();  // of databases whose transaction never began
    g_joined = 0;
    recover_put_off_commits();
    return set_status(st);
}

int dbi_abortx(void)
{
    if (g_depth == 0) return set_status(ERROR);
    rollback_all();
    g_depth--;
    g_doomed = g_depth > 0;
    if (g_depth == 0) recover_put_off_commits();
    return set_status(NOERROR);
}

int dbi_write_lock(int handle)
{
    Handle *h = handle_of(handle);
    if (!h || !txn_open()) return set_status(ERROR);
    return set_status(join_transaction(h->conn));
}

int dbi_discrete_beginx(void) { return dbi_beginx(); }
int dbi_discrete_commitx(void) { return dbi_commitx(); }
int dbi_in_transaction(void) { return g_depth; }

int dbi_holds_write_lock(void)
{
    for (Connection *c : all_connections())
        if (c->in_txn) return 1;
    return 0;
}

int dbi_txn_doomed(void) { return g_depth > 0 && g_doomed ? 1 : 0; }

int dbi_refused_duplicate(void)
{
    for (Connection *c : all_connections())
        if (c->be->refused_duplicate()) return 1;
    return 0;
}

int dbi_txn_failure(void)
{
    for (Connection *c : all_connections()) {
        const int st = c->in_txn ? c->be->txn_failure() : NOERROR;
        if (st != NOERROR) return st;
    }
    return NOERROR;
}

}  // extern "C"

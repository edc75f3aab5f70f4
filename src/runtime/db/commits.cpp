// The commit of a transaction that changed several databases (a company
// writing into another's tables): all of them or none, even when the process
// dies half-way. On one PostgreSQL server that takes prepared transactions,
// the others are prepared and the first database's commit decides; anywhere
// else each other database keeps its changes, which the first database's
// commit stores with the decision (ordfeed_commit_intents), and each
// other's own commit writes its mark (ordfeed_commit_marks). A later start
// completes what a dead process decided and left: see docs/storage.md.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>

#include "db_internal.h"
#include "korel.h"

namespace rtdb {

namespace {

const char *const kIntents = "ordfeed_commit_intents";

std::string intents_ddl(const Dialect &d)
{
    return std::string("CREATE TABLE IF NOT EXISTS ordfeed_commit_intents (gid TEXT NOT NULL, part INTEGER NOT NULL,"
                       " dir TEXT NOT NULL, redo ") +
           (d.postgres ? "BYTEA" : "BLOB") + ", PRIMARY KEY (gid, part))";
}

const char *const kMarksDdl = "CREATE TABLE IF NOT EXISTS ordfeed_commit_marks (gid TEXT PRIMARY KEY)";

// Commits of this process still being ended: never recovered from here.
std::set<std::string> &in_hand()
{
    static std::set<std::string> s;
    return s;
}

std::vector<std::string> &put_off()
{
    static std::vector<std::string> files;
    return files;
}

std::string host_name()
{
    char host[64] = "";
    gethostname(host, sizeof host - 1);
    for (char *p = host; *p; p++)
        if (*p == ':' || *p == ' ') *p = '_';
    return host;
}

// "ordfeed:<host>:<pid>:<start>:<serial>": the process and its commit.
std::string new_gid()
{
    static const long started = (long)time(nullptr);
    static uint64_t serial = 0;
    return "ordfeed:" + host_name() + ":" + std::to_string(getpid()) + ":" + std::to_string(started) + ":" +
           std::to_string(++serial);
}

// A prepared part names the decision's place: the first database's schema.
std::string prepared_gid(const std::string &gid, const std::string &schema, size_t part)
{
    return gid + ":" + schema + ":" + std::to_string(part);
}

// The lock a committing process holds on the first database while its
// decision may be unfinished; a process that gets it knows the owner gone.
uint64_t owner_key(const std::string &gid)
{
    uint64_t h = 1469598103934665603ULL;
    for (char ch : std::string(kIntents) + '\0' + gid) h = (h ^ (unsigned char)ch) * 1099511628211ULL;
    return h & ((1ULL << 61) - 1);
}

void say(const std::string &text)
{
    fprintf(stderr, "%s\n", text.c_str());
    printlog("database:", text.c_str());
}

int run_bound(Connection *c, const std::string &sql, const std::vector<std::string> &texts)
{
    int st = NOERROR;
    auto q = query(c, sql, &st);
    if (!q) return st == NOERROR ? ERROR : st;
    for (size_t i = 0; i < texts.size(); i++) q->bind_string((int)i + 1, texts[i]);
    return q->run();
}

int write_mark(Connection *c, const std::string &gid)
{
    int st = exec_sql(c, kMarksDdl);
    if (st == NOERROR) st = run_bound(c, "INSERT INTO ordfeed_commit_marks(gid) VALUES(" + c->dialect.param(1) + ")", {gid});
    return st;
}

// The decision, in the first database's transaction: per other database its
// directory and, unless it is prepared on the server, its changes.
int write_intents(Connection *head, const std::string &gid, const std::vector<Connection *> &parts,
                  const std::vector<std::string> &redo, bool with_redo)
{
    int st = exec_sql(head, intents_ddl(head->dialect));
    const Dialect &d = head->dialect;
    const std::string sql = "INSERT INTO ordfeed_commit_intents(gid, part, dir, redo) VALUES(" + d.param(1) + "," +
                            d.param(2) + "," + d.param(3) + "," + d.param(4) + ")";
    for (size_t i = 1; st == NOERROR && i < parts.size(); i++) {
        auto q = query(head, sql, &st);
        if (!q) return st == NOERROR ? ERROR : st;
        q->bind_string(1, gid);
        q->bind_int(2, (int64_t)i);
        q->bind_string(3, parts[i]->dir);
        if (with_redo) q->bind_blob(4, redo[i].data(), (int)redo[i].size());
        else q->bind_null(4);
        st = q->run();
    }
    return st;
}

// The server all the databases are on when it keeps prepared transactions.
std::string two_phase_place(const std::vector<Connection *> &parts)
{
    std::string place;
    for (Connection *c : parts) {
        const std::string p = c->be->two_phase_place();
        if (p.empty() || (!place.empty() && p != place)) return std::string();
        place = p;
    }
    return place;
}

// Test hook (docs/storage.md): the process dies right after the first
// database's end, as a crash or a kill there would leave it.
void die_here_if_asked(const char *point)
{
    const char *at = getenv("ORDFEED_TEST_KILL_AT_COMMIT");
    if (at && strcmp(at, point) == 0) raise(SIGKILL);
}

std::string dirs_of(const std::vector<Connection *> &parts)
{
    std::string s;
    for (Connection *c : parts) s += (s.empty() ? "" : ", ") + c->dir;
    return s;
}

// A database of a directory on a connection of its own, for recovery.
std::unique_ptr<Backend> open_part(const std::string &dir, std::string *why)
{
    const std::string settings = dir + "/" DBI_SETTINGS_FILE, file = dir + "/" DBI_DATABASE_FILE;
    if (file_exists(settings)) return open_postgres(settings, why);
    if (!file_exists(file)) {
        *why = dir + ": no database there";
        return nullptr;
    }
    auto be = open_sqlite(dir, file);
    if (!be) *why = file + ": cannot be opened";
    return be;
}

// A boolean answer: 1 from SQLite, "t" from PostgreSQL.
bool yes(Query &q)
{
    const std::string v = q.text_of(0);
    return v == "t" || v == "1";
}

bool table_there(Backend &be, const char *table)
{
    int st = NOERROR;
    const std::string sql = be.dialect().postgres ? "SELECT to_regclass($1) IS NOT NULL"
                                                  : "SELECT count(*) > 0 FROM sqlite_master WHERE name = ?";
    auto q = be.prepare(sql, false, &st);
    if (!q) return false;
    q->bind_text(1, table, (int)strlen(table));
    return q->step() == Query::kRow && yes(*q);
}

bool marked(Backend &be, const std::string &gid)
{
    if (!table_there(be, "ordfeed_commit_marks")) return false;
    int st = NOERROR;
    auto q = be.prepare("SELECT 1 FROM ordfeed_commit_marks WHERE gid = " + be.dialect().param(1), false, &st);
    if (!q) return false;
    q->bind_string(1, gid);
    return q->step() == Query::kRow;
}

void forget_mark(Backend &be, const std::string &gid)
{
    int st = NOERROR;
    auto q = be.prepare("DELETE FROM ordfeed_commit_marks WHERE gid = " + be.dialect().param(1), false, &st);
    if (!q) return;
    q->bind_string(1, gid);
    q->run();
}

// What a database's commit needs to be made again: the tables its
// transaction changed with their change count then, and its kept changes.
std::string redo_of(Connection *c, const std::string &kept)
{
    std::vector<std::string> tables;
    std::string names;
    for (auto &t : c->table_versions)
        if (t.second > c->txn_mark) {
            tables.push_back(t.first);
            names += t.first + '\n';
        }
    const std::string counted = c->txn_untabled ? "-1" : std::to_string(c->be->changes_counted(tables));
    std::string redo;
    redo_put(redo, names.data(), names.size());
    redo_put(redo, counted.data(), counted.size());
    return redo + kept;
}

// The kept changes made again, where nobody changed their tables since:
// REFUSED otherwise.
int replay_redo(Backend &be, const std::string &redo)
{
    size_t pos = 0;
    std::string names, counted;
    if (!redo_next(redo, pos, names) || !redo_next(redo, pos, counted)) return ERROR;
    int st = be.replay(redo.substr(pos));
    std::vector<std::string> tables;
    for (size_t a = 0, b; (b = names.find('\n', a)) != std::string::npos; a = b + 1) tables.push_back(names.substr(a, b - a));
    const int64_t then = strtoll(counted.c_str(), nullptr, 10);
    if (st == NOERROR && then >= 0 && be.changes_counted(tables) != then) st = REFUSED;
    return st;
}

// A database whose commit did not happen: its changes made again in one
// transaction with its mark. What was done, or "" when it failed (*why).
std::string redo_part(const std::string &dir, const std::string &gid, const std::string &redo, std::string *why)
{
    auto be = open_part(dir, why);
    if (!be) return "";
    if (marked(*be, gid)) {
        forget_mark(*be, gid);
        return dir + " had committed";
    }
    int st = be->exec(be->dialect().begin);
    if (st == NOERROR) st = replay_redo(*be, redo);
    if (st == NOERROR) st = be->exec(kMarksDdl);
    if (st == NOERROR) {
        auto q = be->prepare("INSERT INTO ordfeed_commit_marks(gid) VALUES(" + be->dialect().param(1) + ")", false, &st);
        if (q) {
            q->bind_string(1, gid);
            st = q->run();
        }
    }
    if (st == NOERROR) st = be->end_transaction(true, {});
    else be->end_transaction(false, {});
    if (st != NOERROR) {
        *why = dir + ": its changes could not be made again" +
               (st == REFUSED ? " (its rows were changed since)" : "");
        return "";
    }
    forget_mark(*be, gid);
    return dir + " completed";
}

bool prepared_there(Connection *c, const std::string &gid)
{
    int st = NOERROR;
    auto q = query(c, "SELECT 1 FROM pg_prepared_xacts WHERE gid = $1", &st);
    if (!q) return false;
    q->bind_string(1, gid);
    return q->step() == Query::kRow;
}

struct Intent {
    size_t part = 0;
    std::string dir, redo;
    bool prepared = false;   // null redo: a prepared transaction
};

// Every decision of a dead process found in the database: each other
// database completed, then the decision forgotten.
void recover_intents(Connection *c)
{
    int st = NOERROR;
    const std::string check = c->dialect.postgres ? "SELECT to_regclass('ordfeed_commit_intents') IS NOT NULL"
                                                  : "SELECT count(*) > 0 FROM sqlite_master WHERE name = 'ordfeed_commit_intents'";
    auto there = query(c, check, &st);
    if (!there || there->step() != Query::kRow || !yes(*there)) return;
    std::map<std::string, std::vector<Intent>> found;
    {
        auto q = query(c, "SELECT gid, part, dir, redo FROM ordfeed_commit_intents ORDER BY gid, part", &st);
        while (q && q->step() == Query::kRow) {
            Intent i;
            i.part = (size_t)q->int64(1);
            i.dir = q->text_of(2);
            i.prepared = q->is_null(3);
            int len = 0;
            const void *b = q->blob(3, &len);
            if (b) i.redo.assign((const char *)b, (size_t)len);
            found[q->text_of(0)].push_back(i);
        }
    }
    LockPort &port = c->be->locks();
    for (auto &g : found) {
        const std::string &gid = g.first;
        if (in_hand().count(gid) || port.take_row(owner_key(gid)) != 0) continue;  // its process is still at it
        std::string done, why;
        bool all = true;
        for (const Intent &i : g.second) {
            std::string one;
            if (i.prepared) {
                const std::string pg = prepared_gid(gid, c->be->schema(), i.part);
                if (!prepared_there(c, pg)) one = i.dir + " had committed";
                else if (c->be->end_prepared(pg, true) == NOERROR) one = i.dir + " committed (prepared)";
                else why = i.dir + ": its prepared transaction could not be committed";
            } else {
                one = redo_part(i.dir, gid, i.redo, &why);
            }
            if (one.empty()) all = false;
            else done += ", " + one;
        }
        if (all) run_bound(c, "DELETE FROM ordfeed_commit_intents WHERE gid = " + c->dialect.param(1), {gid});
        port.give_row(owner_key(gid));
        say("commit " + gid + " across companies, cut short by its process, found in " + c->dir + " (committed)" +
            (all ? ": completed at this start" + done : ": NOT completed, tried again at the next start" + done + "; " + why));
    }
}

// Prepared transactions a dead process of this program left on the server
// for a commit this database decides: committed where it recorded the
// decision, rolled back otherwise (they hold their locks until then).
void recover_prepared(Connection *c)
{
    if (!c->dialect.postgres) return;
    int st = NOERROR;
    auto q = query(c,
                   "SELECT p.gid FROM pg_prepared_xacts p WHERE p.database = current_database()"
                   " AND p.gid LIKE 'ordfeed:%' AND split_part(p.gid, ':', 6) = $1 AND NOT EXISTS (SELECT 1 FROM"
                   " pg_stat_activity a WHERE a.application_name = 'ordfeed ' || split_part(p.gid, ':', 3) || ' ' ||"
                   " split_part(p.gid, ':', 2))",
                   &st);
    if (q) q->bind_string(1, c->be->schema());
    std::vector<std::string> left;
    while (q && q->step() == Query::kRow) left.push_back(q->text_of(0));
    q.reset();
    for (const std::string &pg : left) {
        // ordfeed:host:pid:start:serial:schema:part
        size_t cut = 0;
        for (int i = 0; i < 5 && cut != std::string::npos; i++) cut = pg.find(':', cut + 1);
        if (cut == std::string::npos) continue;
        const std::string gid = pg.substr(0, cut);
        const size_t end = pg.find(':', cut + 1);
        const std::string schema = pg.substr(cut + 1, end == std::string::npos ? std::string::npos : end - cut - 1);
        const std::string table = quote_ident(schema) + ".ordfeed_commit_intents";
        auto decided = query(c, "SELECT to_regclass($1) IS NOT NULL", &st);
        bool there = false;
        if (decided) {
            decided->bind_string(1, table);
            there = decided->step() == Query::kRow && yes(*decided);
        }
        bool commit = false;
        if (there) {
            auto d = query(c, "SELECT 1 FROM " + table + " WHERE gid = $1", &st);
            if (d) {
                d->bind_string(1, gid);
                commit = d->step() == Query::kRow;
            }
        }
        const int ended = c->be->end_prepared(pg, commit);
        say("prepared transaction " + pg + " left by an ended process: " +
            (ended != NOERROR ? std::string("could not be ended") : commit ? "committed at this start (its commit was decided)"
                                                                           : "rolled back at this start (no commit was decided)"));
    }
}

}  // namespace

int commit_across(const std::vector<Connection *> &parts)
{
    Connection *head = parts.front();
    std::vector<std::vector<uint64_t>> held;
    for (Connection *c : parts) held.push_back(c->locks->take_txn_locks());
    const std::string gid = new_gid();
    LockPort &port = head->be->locks();
    const bool owned = port.take_row(owner_key(gid)) == 0;
    in_hand().insert(gid);
    const std::string place = two_phase_place(parts);
    std::vector<char> prepared(parts.size(), 0);
    std::vector<std::string> redo(parts.size());
    int st = owned ? NOERROR : ERROR;
    // The others made ready: prepared on the server, or their changes and
    // their marks in their own transactions, the checks deferred to their
    // commits run.
    for (size_t i = 1; i < parts.size(); i++) {
        Backend &be = *parts[i]->be;
        std::string kept;
        if (place.empty() && !be.recorded_changes(&kept)) st = ERROR;
        be.record_changes(false);
        if (st != NOERROR) continue;
        if (!place.empty()) {
            st = be.prepare_transaction(prepared_gid(gid, head->be->schema(), i));
            prepared[i] = st == NOERROR;
        } else {
            st = write_mark(parts[i], gid);
            if (st == NOERROR) st = be.ready_to_commit();
            if (st == NOERROR) redo[i] = redo_of(parts[i], kept);
        }
    }
    if (st == NOERROR) st = write_intents(head, gid, parts, redo, place.empty());
    if (st == NOERROR) die_here_if_asked("before-first");
    if (st == NOERROR) st = head->be->end_transaction(true, {});
    else head->be->end_transaction(false, {});
    if (st != NOERROR) {
        for (size_t i = 1; i < parts.size(); i++) {
            if (prepared[i]) parts[i]->be->end_prepared(prepared_gid(gid, head->be->schema(), i), false);
            else parts[i]->be->end_transaction(false, {});
        }
    } else {
        die_here_if_asked("after-first");
        // Decided: each other database ends as the first did.
        std::string left;
        for (size_t i = 1; i < parts.size(); i++) {
            Backend &be = *parts[i]->be;
            int done = prepared[i] ? be.end_prepared(prepared_gid(gid, head->be->schema(), i), true)
                                   : be.end_transaction(true, {});
            std::string why;
            if (done != NOERROR && !prepared[i] && !redo_part(parts[i]->dir, gid, redo[i], &why).empty()) done = NOERROR;
            if (done != NOERROR) left += (left.empty() ? "" : ", ") + parts[i]->dir + (why.empty() ? "" : " (" + why + ")");
        }
        if (left.empty()) {
            run_bound(head, "DELETE FROM ordfeed_commit_intents WHERE gid = " + head->dialect.param(1), {gid});
            for (size_t i = 1; i < parts.size(); i++)
                if (!prepared[i]) run_bound(parts[i], "DELETE FROM ordfeed_commit_marks WHERE gid = " + parts[i]->dialect.param(1), {gid});
        } else {
            say("commit " + gid + " of " + dirs_of(parts) + ": " + head->dir + " committed, " + left +
                " to be completed at the next start");
        }
    }
    for (size_t i = 0; i < parts.size(); i++)
        if (!held[i].empty()) parts[i]->be->locks().give_rows(held[i]);
    if (owned) port.give_row(owner_key(gid));
    in_hand().erase(gid);
    return st;
}

void recover_interrupted_commits(Connection *c)
{
    if (txn_open()) {
        put_off().push_back(c->file);
        return;
    }
    recover_intents(c);
    recover_prepared(c);
}

void recover_put_off_commits()
{
    if (put_off().empty() || txn_open()) return;
    std::vector<std::string> files;
    files.swap(put_off());
    for (Connection *c : all_connections())
        for (const std::string &f : files)
            if (c->file == f) recover_interrupted_commits(c);
}

}  // namespace rtdb

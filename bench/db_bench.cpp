// The database runtime against raw prepared statements of the backend's own
// client library on the same table and rows: keyed reads, key-order scans,
// writes inside a transaction and rewrites. The last line gives runtime time
// / raw time for each.
//
//   db_bench [benchmark options] [--backend sqlite|postgresql] [--dsn DSN]
//
// On PostgreSQL the table lies in a schema of the server named by --dsn
// (default $ORDFEED_TEST_PG_DSN), dropped at the end.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "bench_dir.h"
#include "dbihdr.h"
#include "defs.h"

namespace {

// Times four kinds of work on one table, each through the runtime's dbi calls and again through
// the backend's own client. main reads the options, has setup create and fill the table and open
// the raw connection, runs the registered benchmarks and prints ratios from the times Collect
// kept. The raw benchmarks hand over to their pg_ counterparts when g_pg is set and otherwise use
// g_raw. Both sides fill the same Rec, whose layout must agree with kCols and kLayout.
struct Rec {
    char order_no[11];
    char supp[9];
    char pad[4];
    double amount;
    int32_t odate;
    int32_t qty;
    char note[8];
};

// The third number is the field's length, for texts without the terminator, and the fourth its
// offset in Rec: supp takes 8 bytes at 11, and amount starts at 24 because pad fills bytes 20 to
// 23. A change to Rec must be carried over here.
const RtColumnLayout kCols[] = {
    {"order_no", 1, 10, 0, 1}, {"supp", 1, 8, 11, 1}, {"amount", 5, 8, 24, 0},
    {"odate", 7, 4, 32, 0},    {"qty", 52, 4, 36, 0}, {"note", 1, 7, 40, 1},
};
const RtKeyLayout kKeys[] = {{1, 1, 0, 1, {0}}, {2, 0, 1, 1, {1}}};
const RtTableLayout kLayout = {"bench", "bench.m", "", 0, 'S', 48, 6, kCols, 2, kKeys};
const int kRows = 20000;

std::string g_dir;
int g_handle = -1;
sqlite3 *g_raw = nullptr;
PGconn *g_pg = nullptr;     // the raw side on a server
std::string g_dsn, g_schema;
// Shared by the runtime and raw write benchmarks and kept between calls, as the library may call a
// function several times to settle its iteration count. Starting again from 0 would repeat order
// numbers already inserted.
int g_next_write = 0;

// Gives the same record for the same i. For i=194: order_no 0000000194, supp 0 padded with blanks
// to 8 characters, amount 242.5, odate 40194 and qty 194.
Rec make(int i)
{
    Rec r;
    memset(&r, 0, sizeof r);
    char tmp[32];
    snprintf(tmp, sizeof tmp, "%010d", i);
    memcpy(r.order_no, tmp, 10);
    snprintf(tmp, sizeof tmp, "%-8d", i % 97);
    memcpy(r.supp, tmp, 8);
    r.amount = i * 1.25;
    r.odate = 40000 + i % 3000;
    r.qty = i;
    strcpy(r.note, "note");
    return r;
}

sqlite3_stmt *prep(const char *sql)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v3(g_raw, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        fprintf(stderr, "raw prepare: %s\n", sqlite3_errmsg(g_raw));
        exit(1);
    }
    return st;
}

// What a hand-written reader does with a row: the columns into the record.
void raw_row(sqlite3_stmt *st, Rec &r)
{
    // The texts are copied without a terminator, so the zeroed record supplies it. This needs
    // stored texts of at most 10, 8 and 7 bytes.
    memset(&r, 0, sizeof r);
    memcpy(r.order_no, sqlite3_column_text(st, 0), (size_t)sqlite3_column_bytes(st, 0));
    memcpy(r.supp, sqlite3_column_text(st, 1), (size_t)sqlite3_column_bytes(st, 1));
    r.amount = sqlite3_column_double(st, 2);
    r.odate = sqlite3_column_bytes(st, 3);
    r.qty = sqlite3_column_int(st, 4);
    memcpy(r.note, sqlite3_column_text(st, 5), (size_t)sqlite3_column_bytes(st, 5));
}

void raw_bind(sqlite3_stmt *st, const Rec &r)
{
    // SQLITE_STATIC makes SQLite keep the pointer and not a copy, so r must stay alive and
    // unchanged until the statement has been stepped.
    sqlite3_bind_text(st, 1, r.order_no, (int)strlen(r.order_no), SQLITE_STATIC);
    sqlite3_bind_text(st, 2, r.supp, (int)strlen(r.supp), SQLITE_STATIC);
    sqlite3_bind_double(st, 3, r.amount);
    sqlite3_bind_text(st, 4, "2010-01-01", 10, SQLITE_STATIC);
    sqlite3_bind_int(st, 5, r.qty);
    sqlite3_bind_text(st, 6, r.note, (int)strlen(r.note), SQLITE_STATIC);
}

// Columns are read by position: raw_row takes 0 to 5, and the rewrite takes the rowid at 7, after
// _rest.
const char *kSelect = "SELECT order_no, supp, amount, odate, qty, note, _rest, rowid FROM bench_m";

[[noreturn]] void fail(const std::string &text)
{
    fprintf(stderr, "db_bench: %s\n", text.c_str());
    exit(1);
}

// ---- the raw side on a server: libpq with text parameters ----

PGresult *pg_check(PGresult *r, const char *what)
{
    // A SELECT ends in PGRES_TUPLES_OK even with no rows, so callers that need a row check for it
    // themselves. A good result passes to the caller, who must clear it; a bad one ends the
    // program.
    ExecStatusType t = PQresultStatus(r);
    if (t != PGRES_COMMAND_OK && t != PGRES_TUPLES_OK) fail(std::string(what) + ": " + PQerrorMessage(g_pg));
    return r;
}

void pg_exec(const char *sql) { PQclear(pg_check(PQexec(g_pg, sql), sql)); }

void pg_prepare(const char *name, const std::string &sql)
{
    PQclear(pg_check(PQprepare(g_pg, name, sql.c_str(), 0, nullptr), sql.c_str()));
}

PGresult *pg_run(const char *name, std::initializer_list<const char *> values)
{
    // Null lengths and formats mean zero-terminated texts, and the last 0 asks for texts back,
    // which is why pg_row parses the numbers.
    return pg_check(PQexecPrepared(g_pg, name, (int)values.size(), values.begin(), nullptr, nullptr, 0), name);
}

void pg_row(PGresult *res, int row, Rec &r)
{
    memset(&r, 0, sizeof r);
    memcpy(r.order_no, PQgetvalue(res, row, 0), (size_t)PQgetlength(res, row, 0));
    memcpy(r.supp, PQgetvalue(res, row, 1), (size_t)PQgetlength(res, row, 1));
    r.amount = strtod(PQgetvalue(res, row, 2), nullptr);
    r.odate = PQgetlength(res, row, 3);
    r.qty = atoi(PQgetvalue(res, row, 4));
    memcpy(r.note, PQgetvalue(res, row, 5), (size_t)PQgetlength(res, row, 5));
}

// The record's values as texts, in the column order of the table.
struct PgValues {
    char amount[32], qty[16];
    // Points into this object's buffers and into the Rec it was built from, so both must outlive
    // the call that sends the values. A copied object would still point at the first one's
    // buffers.
    const char *v[6];
    explicit PgValues(const Rec &r)
    {
        snprintf(amount, sizeof amount, "%.17g", r.amount);
        snprintf(qty, sizeof qty, "%d", r.qty);
        const char *all[6] = {r.order_no, r.supp, amount, "2010-01-01", qty, r.note};
        memcpy(v, all, sizeof v);
    }
};

const char *kPgSelect = "SELECT order_no, supp, amount, odate, qty, note, _rest, _rowid FROM bench_m";

void pg_read(benchmark::State &s)
{
    pg_prepare("read", std::string(kPgSelect) + " WHERE _k1 = $1");
    Rec r;
    char key[32];
    int i = 0;
    for (auto _ : s) {
        // The stride spreads successive reads over the table instead of taking neighbours, and the
        // doubling matches the even numbers setup loads: i=3 gives 23757, then 3757, and the key
        // 0000007514.
        snprintf(key, sizeof key, "%010d", (i++ * 7919 % kRows) * 2);
        PGresult *res = pg_run("read", {key});
        if (PQntuples(res) != 1) s.SkipWithError("read");
        else pg_row(res, 0, r);
        PQclear(res);
    }
    // The name lives in the session, and the library may call this function again; preparing a
    // name still in use would be an error.
    pg_exec("DEALLOCATE read");
}

// One query over the whole table, its rows handed over one at a time.
void pg_scan(benchmark::State &s)
{
    const std::string sql = std::string(kPgSelect) + " ORDER BY _k1, _rowid";
    Rec r;
    char key[DBI_KEY_SIZE];
    // Tells whether a query is still delivering rows. It lasts across iterations, so that each
    // takes one row, and after the timed loop it decides whether results must be drained before
    // the connection can take another command.
    bool open = false;
    for (auto _ : s) {
        PGresult *res = nullptr;
        while (!res) {
            if (!open) {
                // Single-row mode must be asked for right after sending, before any result is
                // fetched; otherwise libpq gathers the whole table in memory first.
                if (!PQsendQuery(g_pg, sql.c_str()) || !PQsetSingleRowMode(g_pg)) fail(PQerrorMessage(g_pg));
                open = true;
            }
            res = PQgetResult(g_pg);
            if (res && PQresultStatus(res) == PGRES_SINGLE_TUPLE) break;
            // After the last row comes an empty result with PGRES_TUPLES_OK. It is cleared, the
            // results are read up to null and the loop sends the query again, so this iteration
            // still gets a row, the table's first.
            if (res && PQresultStatus(res) != PGRES_TUPLES_OK) fail(PQerrorMessage(g_pg));
            PQclear(res);
            res = nullptr;
            while (PGresult *rest = PQgetResult(g_pg)) PQclear(rest);
            open = false;
        }
        pg_row(res, 0, r);
        PQclear(res);
        memcpy(key, r.order_no, 11);   // the runtime also hands back the key
        benchmark::DoNotOptimize(key);
    }
    while (PGresult *rest = open ? PQgetResult(g_pg) : nullptr) PQclear(rest);
}

void pg_write(benchmark::State &s)
{
    pg_prepare("write", "INSERT INTO bench_m(order_no, supp, amount, odate, qty, note, _rest)"
                        " VALUES($1,$2,$3,$4,$5,$6,NULL)");
    pg_exec("BEGIN");
    int n = 0;
    for (auto _ : s) {
        // Loaded numbers are even and end at 39998, so inserts start at 40001 and go on by odd
        // numbers, behind the loaded rows and clear of the keys the reads look up.
        Rec r = make(2 * kRows + 2 * g_next_write++ + 1);
        PgValues v(r);
        PQclear(pg_run("write", {v.v[0], v.v[1], v.v[2], v.v[3], v.v[4], v.v[5]}));
        // The commit falls inside the timed loop, spreading its cost over 1000 rows as on the
        // runtime side. Both statements go to the server in one string, so in one round trip.
        if (++n % 1000 == 0) pg_exec("COMMIT; BEGIN");
    }
    pg_exec("COMMIT");
    pg_exec("DEALLOCATE write");
}

void pg_rewrite(benchmark::State &s)
{
    pg_prepare("sel", std::string(kPgSelect) + " WHERE _k1 = $1");
    // Only the column that changed, as the runtime's rewrite sets.
    pg_prepare("upd", "UPDATE bench_m SET qty=$1 WHERE _rowid=$2");
    Rec r;
    char key[32];
    int i = 0;
    pg_exec("BEGIN");
    for (auto _ : s) {
        snprintf(key, sizeof key, "%010d", (i++ * 7919 % kRows) * 2);
        PGresult *res = pg_run("sel", {key});
        pg_row(res, 0, r);
        // Copied, because the pointer from PQgetvalue dies with the result cleared on the next
        // line.
        std::string rowid = PQgetvalue(res, 0, 7);
        PQclear(res);
        r.qty++;
        PgValues v(r);
        res = pg_run("upd", {v.v[4], rowid.c_str()});
        if (strcmp(PQcmdTuples(res), "1") != 0) s.SkipWithError("rewrite");
        PQclear(res);
        if (i % 1000 == 0) pg_exec("COMMIT; BEGIN");
    }
    pg_exec("COMMIT");
    pg_exec("DEALLOCATE sel; DEALLOCATE upd");
}

void setup()
{
    std::string parent;
    g_dir = make_bench_dir(&parent);
    if (g_dir.empty()) fail("cannot make a directory under " + parent);
    snprintf(Get_wdname(), 256, "%s", g_dir.c_str());
    if (!g_dsn.empty()) {
        char err[512] = "";
        g_schema = "dbbench" + std::to_string(getpid());
        if (dbi_use_server(g_dir.c_str(), g_dsn.c_str(), g_schema.c_str(), err, sizeof err) != NOERROR) fail(err);
    }
    std::string path = g_dir + "/bench.m";
    if (dbi_create_layout(path.c_str(), &kLayout) != NOERROR) fail("cannot create " + path);
    g_handle = dbi_open(path.c_str(), 1, 0, 1);
    dbi_beginx();
    for (int i = 0; i < kRows; i++) {
        Rec r = make(i * 2);
        dbi_write(g_handle, &r, sizeof r, 0);
    }
    // Committed before the raw connection is used, as another connection sees only committed rows.
    dbi_commitx();
    if (!g_dsn.empty()) {
        g_pg = PQconnectdb(g_dsn.c_str());
        if (PQstatus(g_pg) != CONNECTION_OK) fail(PQerrorMessage(g_pg));
        PQsetNoticeProcessor(g_pg, [](void *, const char *) {}, nullptr);  // "drop cascades to ..."
        // The runtime's durability: both sides pay for the same commits.
        pg_exec(("SET search_path = " + g_schema + "; SET synchronous_commit = on").c_str());
        return;
    }
    std::string file = g_dir + "/" DBI_DATABASE_FILE;
    // The runtime's own connection: without its own mutex (the runtime's is
    // used by one thread), through its VFS and on its settings, so that every
    // ratio compares like with like; a serialised connection pays a lock for
    // every call.
    if (sqlite3_open_v2(file.c_str(), &g_raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, dbi_sqlite_vfs()) !=
        SQLITE_OK)
        fail("cannot open " + file);
    // The runtime's connection uses the same file, so the raw one waits up to 5 seconds for a lock
    // before reporting busy.
    sqlite3_busy_timeout(g_raw, 5000);
    sqlite3_exec(g_raw, dbi_sqlite_settings(), nullptr, nullptr, nullptr);
}

void BM_read_runtime(benchmark::State &s)
{
    Rec r;
    char key[DBI_KEY_SIZE];
    int i = 0;
    for (auto _ : s) {
        snprintf(key, sizeof key, "%010d", (i++ * 7919 % kRows) * 2);
        if (dbi_read(g_handle, DBI_READ_D, key, 1, 0, &r, sizeof r) != NOERROR) s.SkipWithError("read");
    }
}

void BM_read_raw(benchmark::State &s)
{
    if (g_pg) return pg_read(s);
    sqlite3_stmt *st = prep((std::string(kSelect) + " WHERE _k1 = ?1").c_str());
    Rec r;
    char key[32];
    int i = 0;
    for (auto _ : s) {
        snprintf(key, sizeof key, "%010d", (i++ * 7919 % kRows) * 2);
        sqlite3_bind_text(st, 1, key, 10, SQLITE_STATIC);
        if (sqlite3_step(st) != SQLITE_ROW) s.SkipWithError("read");
        raw_row(st, r);
        // Ends the read and lets the next iteration bind a new key; SQLite refuses to bind to a
        // statement still in progress.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
}

void BM_scan_runtime(benchmark::State &s)
{
    Rec r;
    char key[DBI_KEY_SIZE] = "";
    for (auto _ : s) {
        // When DBI_READ_N does not succeed, as after the last row, DBI_READ_F starts the scan
        // again in the same iteration. key carries over from one iteration to the next.
        if (dbi_read(g_handle, DBI_READ_N, key, 1, 0, &r, sizeof r) != NOERROR)
            dbi_read(g_handle, DBI_READ_F, key, 1, 0, &r, sizeof r);
    }
}

void BM_scan_raw(benchmark::State &s)
{
    if (g_pg) return pg_scan(s);
    sqlite3_stmt *st = prep((std::string(kSelect) + " ORDER BY _k1, rowid").c_str());
    Rec r;
    char key[DBI_KEY_SIZE];
    for (auto _ : s) {
        // There is no reset between rows: one running statement hands out the table. After the
        // last row it is reset and stepped once more, so that iteration gets a row too.
        if (sqlite3_step(st) != SQLITE_ROW) {
            sqlite3_reset(st);
            sqlite3_step(st);
        }
        raw_row(st, r);
        memcpy(key, r.order_no, 11);   // the runtime also hands back the key
        benchmark::DoNotOptimize(key);
    }
    sqlite3_finalize(st);
}

void BM_write_runtime(benchmark::State &s)
{
    dbi_beginx();
    int n = 0;
    for (auto _ : s) {
        Rec r = make(2 * kRows + 2 * g_next_write++ + 1);
        if (dbi_write(g_handle, &r, sizeof r, 0) != NOERROR) s.SkipWithError("write");
        if (++n % 1000 == 0) { dbi_commitx(); dbi_beginx(); }
    }
    // Nothing may stay uncommitted here: the raw benchmark writes the same table through another
    // connection and would have to wait for the lock.
    dbi_commitx();
}

void BM_write_raw(benchmark::State &s)
{
    if (g_pg) return pg_write(s);
    sqlite3_stmt *st = prep("INSERT INTO bench_m(order_no, supp, amount, odate, qty, note, _rest)"
                            " VALUES(?,?,?,?,?,?,NULL)");
    sqlite3_exec(g_raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    int n = 0;
    for (auto _ : s) {
        Rec r = make(2 * kRows + 2 * g_next_write++ + 1);
        raw_bind(st, r);
        if (sqlite3_step(st) != SQLITE_DONE) s.SkipWithError("write");
        sqlite3_reset(st);
        if (++n % 1000 == 0) {
            sqlite3_exec(g_raw, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_exec(g_raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_exec(g_raw, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
}

void BM_rewrite_runtime(benchmark::State &s)
{
    Rec r;
    char key[DBI_KEY_SIZE];
    int i = 0;
    dbi_beginx();
    for (auto _ : s) {
        snprintf(key, sizeof key, "%010d", (i++ * 7919 % kRows) * 2);
        dbi_read(g_handle, DBI_READ_D, key, 1, 0, &r, sizeof r);
        r.qty++;
        if (dbi_rewrt(g_handle, &r, sizeof r, 1) != NOERROR) s.SkipWithError("rewrite");
        // i was already raised when the key was made, so the first commit comes after 1000
        // rewrites, not after the first.
        if (i % 1000 == 0) { dbi_commitx(); dbi_beginx(); }
    }
    dbi_commitx();
}

void BM_rewrite_raw(benchmark::State &s)
{
    if (g_pg) return pg_rewrite(s);
    sqlite3_stmt *sel = prep((std::string(kSelect) + " WHERE _k1 = ?1").c_str());
    // Only the column that changed, as the runtime's rewrite sets.
    sqlite3_stmt *upd = prep("UPDATE bench_m SET qty=?1 WHERE rowid=?2");
    Rec r;
    char key[32];
    int i = 0;
    sqlite3_exec(g_raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    for (auto _ : s) {
        snprintf(key, sizeof key, "%010d", (i++ * 7919 % kRows) * 2);
        sqlite3_bind_text(sel, 1, key, 10, SQLITE_STATIC);
        sqlite3_step(sel);
        raw_row(sel, r);
        int64_t rowid = sqlite3_column_int64(sel, 7);
        sqlite3_reset(sel);
        r.qty++;
        sqlite3_bind_int(upd, 1, r.qty);
        sqlite3_bind_int64(upd, 2, rowid);
        if (sqlite3_step(upd) != SQLITE_DONE) s.SkipWithError("rewrite");
        sqlite3_reset(upd);
        if (i % 1000 == 0) {
            sqlite3_exec(g_raw, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_exec(g_raw, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        }
    }
    sqlite3_exec(g_raw, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(sel);
    sqlite3_finalize(upd);
}

// main relies on these names: its ratio for read looks up BM_read_runtime and BM_read_raw. By
// default the library runs them in this order, so the scans meet only the loaded rows, before the
// writes add more.
BENCHMARK(BM_read_runtime);
BENCHMARK(BM_read_raw);
BENCHMARK(BM_scan_runtime);
BENCHMARK(BM_scan_raw);
BENCHMARK(BM_write_runtime);
BENCHMARK(BM_write_raw);
BENCHMARK(BM_rewrite_runtime);
BENCHMARK(BM_rewrite_raw);

// Console output as usual, plus the time per iteration of every run.
class Collect : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // The time is in the benchmark's own unit. The ratios depend on both sides of a pair
        // sharing one, as they do by default.
        for (auto &r : runs) ns[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char **argv)
{
    // Takes the library's own options out of argv, so the loop below meets only this program's
    // pairs.
    benchmark::Initialize(&argc, argv);
    std::string backend = "sqlite";
    const char *env_dsn = getenv("ORDFEED_TEST_PG_DSN");
    std::string dsn = env_dsn ? env_dsn : "";
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) fail(std::string(argv[i]) + " needs a value");
        if (!strcmp(argv[i], "--backend")) backend = argv[i + 1];
        else if (!strcmp(argv[i], "--dsn")) dsn = argv[i + 1];
        else fail(std::string("unknown option ") + argv[i]);
    }
    if (backend != "sqlite" && backend != "postgresql") fail("--backend is sqlite or postgresql");
    if (backend == "postgresql" && dsn.empty()) fail("--backend postgresql needs --dsn or ORDFEED_TEST_PG_DSN");
    // A DSN in the environment does not choose the server by itself; setup goes by g_dsn, which is
    // filled only for that backend.
    if (backend == "postgresql") g_dsn = dsn;
    setup();
    Collect rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    auto ratio = [&](const char *what) {
        std::string a = std::string("BM_") + what + "_runtime", b = std::string("BM_") + what + "_raw";
        // Gives 0 when either side did not run, for instance because a filter left it out. 3000 ns
        // against 2000 gives 1.50.
        return rep.ns.count(a) && rep.ns.count(b) && rep.ns[b] > 0 ? rep.ns[a] / rep.ns[b] : 0.0;
    };
    dbi_disconnect();
    if (g_pg) {
        pg_exec(("DROP SCHEMA " + g_schema + " CASCADE").c_str());
        PQfinish(g_pg);
    }
    // On a server g_raw is still null, which sqlite3_close accepts and ignores.
    sqlite3_close(g_raw);
    std::string cmd = "rm -rf '" + g_dir + "'";
    if (system(cmd.c_str()) != 0) fprintf(stderr, "cleanup failed\n");
    printf("runtime-db-bench: backend=%s read_ratio=%.2f scan_ratio=%.2f write_ratio=%.2f rewrite_ratio=%.2f\n",
           backend.c_str(), ratio("read"), ratio("scan"), ratio("write"), ratio("rewrite"));
    return 0;
}

// Throughput and memory of the order-load job. Generates N load orders of M
// stock lines in a fresh company, runs the real ordfeed binary on them
// (unattended, POGENORDER "TERMINATE"; P processes at once with --procs) and
// compares with the same rows written by raw prepared statements of the
// backend's own client library, one transaction per order.
//
//   ordfeed_bench [--orders N] [--lines M] [--big N2] [--procs P]
//                 [--backend sqlite|postgresql] [--dsn DSN]
//
// N (default 1000) is the measured run; N2 (default 20000) a second run whose
// peak memory must match the first. On PostgreSQL the companies are schemas
// of the server named by --dsn (default $ORDFEED_TEST_PG_DSN), dropped at the
// end. The last line is machine-readable.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dbihdr.h"
#include "ddict.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char *kProducts[] = {"WIDGET", "GADGET", "BOLT-M8", "NUT-M8", "WASHER"};
constexpr int kProductCount = 5;

const char *kSeed = R"(
[sysdir.m]
key_name,key_value
CO,BENCH
BASECURR,GBP
STQTYDEC,2
STVALDEC,2
STCOSTTYPE,A
POCOSTTYPE,S
POGENORDER,TERMINATE
POOLGENONO,NO
ST_INSTAL,YES
PL_INSTAL,YES
PO_INSTAL,YES

[plsupp.m]
supplier,supp_code2,name,address_1,trans_code_1,tax_class
S001,ACME,Acme Supplies Ltd,1 High Street,PURCH,STD

[stock.m]
warehouse,product,description,stock_unit,purchase_unit,qty_decimals,standard_cost,average_cost
01,WIDGET,Widget,EA,EA,0,2.40,2.42
01,GADGET,Gadget,EA,EA,0,7.00,7.05
01,BOLT-M8,Bolt M8,EA,EA,0,0.90,0.92
01,NUT-M8,Nut M8,EA,EA,0,0.10,0.11
01,WASHER,Washer,EA,EA,0,0.05,0.05
)";

[[noreturn]] void fail(const std::string &text)
{
    std::fprintf(stderr, "ordfeed-bench: %s\n", text.c_str());
    std::exit(1);
}

std::string g_dsn;   // empty: SQLite
int g_schemas = 0;

bool on_server() { return !g_dsn.empty(); }

// Plain SQL of one company through the backend's own client: statements
// with $1, $2, ... (SQLite numbers them in order of appearance too).
class Raw {
public:
    Raw(const Raw &) = delete;
    Raw &operator=(const Raw &) = delete;
    explicit Raw(const std::string &where) : schema_(where)
    {
        if (on_server()) {
            pg_ = PQconnectdb(g_dsn.c_str());
            if (PQstatus(pg_) != CONNECTION_OK) fail(PQerrorMessage(pg_));
            exec("SET search_path = " + where + "; SET synchronous_commit = off");
        } else if (sqlite3_open(where.c_str(), &db_) != SQLITE_OK) {
            fail("open database");
        } else {
            sqlite3_busy_timeout(db_, 10000);
            // The runtime's own settings: both sides pay for the same durability.
            exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA wal_autocheckpoint=10000");
        }
    }
    ~Raw()
    {
        for (auto *st : statements_) sqlite3_finalize(st);
        if (db_) sqlite3_close(db_);
        if (pg_) PQfinish(pg_);
    }
    void exec(const std::string &sql)
    {
        if (pg_) {
            PGresult *r = PQexec(pg_, sql.c_str());
            bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
            PQclear(r);
            if (!ok) fail(sql + ": " + PQerrorMessage(pg_));
        } else if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
            fail(sql + ": " + sqlite3_errmsg(db_));
        }
    }
    int prepare(const std::string &sql)
    {
        int id = (int)statements_.size();
        if (pg_) {
            PGresult *r = PQprepare(pg_, ("s" + std::to_string(id)).c_str(), sql.c_str(), 0, nullptr);
            bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            if (!ok) fail(sql + ": " + PQerrorMessage(pg_));
            statements_.push_back(nullptr);
        } else {
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) fail(sql + ": " + sqlite3_errmsg(db_));
            statements_.push_back(st);
        }
        return id;
    }
    // Runs a prepared statement with text values; its first column of its first row.
    std::string run(int id, std::initializer_list<std::string> values)
    {
        std::vector<const char *> v;
        for (const std::string &x : values) v.push_back(x.c_str());
        std::string first;
        if (pg_) {
            PGresult *r = PQexecPrepared(pg_, ("s" + std::to_string(id)).c_str(), (int)v.size(), v.data(), nullptr,
                                         nullptr, 0);
            if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
                fail(std::string("statement: ") + PQerrorMessage(pg_));
            if (PQntuples(r) > 0) first = PQgetvalue(r, 0, 0);
            PQclear(r);
            return first;
        }
        sqlite3_stmt *st = statements_[(size_t)id];
        for (size_t i = 0; i < v.size(); i++) sqlite3_bind_text(st, (int)i + 1, v[i], -1, SQLITE_TRANSIENT);
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) first = (const char *)sqlite3_column_text(st, 0);
        else if (rc != SQLITE_DONE) fail(std::string("statement: ") + sqlite3_errmsg(db_));
        sqlite3_reset(st);
        return first;
    }
    long count(const std::string &sql)
    {
        return std::atol(run(prepare(sql), {}).c_str());
    }

private:
    std::string schema_;
    sqlite3 *db_ = nullptr;
    PGconn *pg_ = nullptr;
    std::vector<sqlite3_stmt *> statements_;
};


std::string order_id(int i)
{
    char id[16];
    std::snprintf(id, sizeof id, "B%07d", i);
    return id;
}

struct Company {
    fs::path root;
    fs::path co;
    std::string schema;   // on the server
    Raw raw() const { return Raw(on_server() ? schema : (co / DBI_DATABASE_FILE).string()); }
};

Company make_company(const char *tag)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/ordfeed-bench-XXXXXX";
    if (!mkdtemp(tmpl.data())) fail("cannot make a directory under " + tmpl.substr(0, tmpl.rfind('/')));
    Company c{tmpl, fs::path(tmpl) / tag, ""};
    char err[512] = {};
    if (on_server()) {
        c.schema = "bench" + std::to_string(getpid()) + "_" + std::to_string(++g_schemas);
        if (dbi_use_server((c.root / "master").c_str(), g_dsn.c_str(), (c.schema + "_m").c_str(), err, sizeof err) ||
            dbi_use_server(c.co.c_str(), g_dsn.c_str(), c.schema.c_str(), err, sizeof err))
            fail(err);
    }
    if (dd_create_company((c.root / "master").c_str(), c.co.c_str(), err, sizeof err) != 0) fail(err);
    std::ofstream(c.root / "bench.seed") << kSeed;
    int rows = 0;
    if (dd_seed_company(c.co.c_str(), (c.root / "bench.seed").c_str(), &rows, err, sizeof err) != 0) fail(err);
    dbi_disconnect();
    return c;
}

void remove_company(const Company &c)
{
    if (on_server()) c.raw().exec("DROP SCHEMA " + c.schema + " CASCADE; DROP SCHEMA " + c.schema + "_m CASCADE");
    fs::remove_all(c.root);
}

// The load rows another system would insert.
void generate_load(const Company &c, int orders, int lines)
{
    Raw db = c.raw();
    db.exec("BEGIN");
    int h = db.prepare("INSERT INTO ordfeedh_m (order_id, supp_no, order_date, status, message) "
                       "VALUES ($1, 'S001', '15/01/25', '', '')");
    int d = db.prepare("INSERT INTO ordfeedd_m (order_id, wh, prod, qty_s, price_s) "
                       "VALUES ($1, '01', $2, $3, '1.25')");
    for (int i = 0; i < orders; i++) {
        std::string id = order_id(i);
        db.run(h, {id});
        for (int l = 0; l < lines; l++) db.run(d, {id, kProducts[l % kProductCount], std::to_string(l + 1)});
    }
    db.exec("COMMIT");
}

fs::path ordfeed_binary()
{
    fs::path self = fs::read_symlink("/proc/self/exe");
    fs::path bin = self.parent_path().parent_path() / "src" / "PACKAGES" / "ordfeed" / "ordfeed";
    if (!fs::exists(bin)) fail("ordfeed not built: " + bin.string());
    return bin;
}

struct JobRun {
    double seconds = 0;
    double peak_rss_mb = 0;
};

// procs runs at once on the company; the peak memory is the largest of them.
JobRun run_job(const Company &c, int procs)
{
    const std::string bin = ordfeed_binary().string();
    const std::string company = c.co.string();
    auto start = Clock::now();
    for (int p = 0; p < procs; p++) {
        pid_t pid = fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            execl(bin.c_str(), bin.c_str(), "--headless", "--company", company.c_str(), "--keys", "F9",
                  static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    JobRun r;
    for (int p = 0; p < procs; p++) {
        int status = 0;
        struct rusage usage {};
        if (wait4(-1, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            fail("the job did not end cleanly");
        r.peak_rss_mb = std::max(r.peak_rss_mb, usage.ru_maxrss / 1024.0);
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return r;
}

// The same rows as the job writes, straight through the backend's client.
double raw_insert_seconds(const Company &c, int orders, int lines)
{
    Raw db = c.raw();
    int head = db.prepare("INSERT INTO po_pohead_m (order_no, supplier, supplier_name, order_date, "
                          "reqd_date, currency, exch_rate) VALUES ($1, 'S001', 'Acme Supplies Ltd', "
                          "'15/01/25', '15/01/25', '', 1.0)");
    int line = db.prepare("INSERT INTO po_podet_m (order_no, line_no, line_type, warehouse, product, "
                          "qty_ordered, order_price, base_price) VALUES ($1, $2, 'P', '01', $3, $4, 1.25, 1.25)");
    int stock = db.prepare(std::string("UPDATE st_stock_m SET on_order_qty = on_order_qty + ") +
                           (on_server() ? "$1::float8" : "$1") + " WHERE warehouse = '01' AND product = $2");
    int mark = db.prepare("UPDATE ordfeedh_m SET status = $1 WHERE order_id = $2");
    auto start = Clock::now();
    for (int i = 0; i < orders; i++) {
        std::string id = order_id(i);
        char number[16];
        std::snprintf(number, sizeof number, "%-10.10s", id.c_str());
        db.exec(on_server() ? "BEGIN" : "BEGIN IMMEDIATE");
        db.run(head, {number});
        for (int l = 0; l < lines; l++) {
            char line_no[16];
            std::snprintf(line_no, sizeof line_no, "%4d", l + 1);
            db.run(line, {number, line_no, kProducts[l % kProductCount], std::to_string(l + 1)});
            db.run(stock, {std::to_string(l + 1), kProducts[l % kProductCount]});
        }
        db.run(mark, {id.substr(0, 6), id});
        db.exec("COMMIT");
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

JobRun measured_job_run(int orders, int lines, int procs)
{
    Company c = make_company("co");
    generate_load(c, orders, lines);
    JobRun r = run_job(c, procs);
    long loaded = c.raw().count("SELECT count(*) FROM po_pohead_m");
    long written = c.raw().count("SELECT count(*) FROM po_podet_m");
    remove_company(c);
    if (loaded != orders || written != static_cast<long>(orders) * lines)
        fail("the job loaded " + std::to_string(loaded) + " orders and " + std::to_string(written) + " lines");
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    int orders = 1000, lines = 5, big = 20000, procs = 1;
    std::string backend = "sqlite";
    const char *env_dsn = std::getenv("ORDFEED_TEST_PG_DSN");
    std::string dsn = env_dsn ? env_dsn : "";
    for (int i = 1; i < argc; i++)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::puts("usage: ordfeed_bench [--orders N] [--lines M] [--big N2] [--procs P]\n"
                      "                     [--backend sqlite|postgresql] [--dsn DSN]\n"
                      "Companies are made under $TMPDIR (else /tmp); see the comment at the top of the source.");
            return 0;
        }
    if (argc % 2 == 0) fail(std::string(argv[argc - 1]) + " needs a value");
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--orders")) orders = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--lines")) lines = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--big")) big = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--procs")) procs = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--backend")) backend = argv[i + 1];
        else if (!std::strcmp(argv[i], "--dsn")) dsn = argv[i + 1];
        else fail(std::string("unknown option ") + argv[i]);
    }
    if (orders < 1 || lines < 1 || big < 1 || procs < 1) fail("counts must be positive");
    if (backend != "sqlite" && backend != "postgresql") fail("--backend is sqlite or postgresql");
    if (backend == "postgresql" && dsn.empty()) fail("--backend postgresql needs --dsn or ORDFEED_TEST_PG_DSN");
    if (backend == "postgresql") g_dsn = dsn;

    JobRun small = measured_job_run(orders, lines, procs);
    const double orders_per_s = orders / small.seconds;
    const double lines_per_s = orders_per_s * lines;
    std::printf("job (%s, %d process%s): %d orders x %d lines in %.2f s: %.0f orders/s, %.0f lines/s, peak %.1f MB\n",
                backend.c_str(), procs, procs > 1 ? "es" : "", orders, lines, small.seconds, orders_per_s, lines_per_s,
                small.peak_rss_mb);

    Company raw = make_company("raw");
    generate_load(raw, orders, lines);
    double raw_seconds = raw_insert_seconds(raw, orders, lines);
    remove_company(raw);
    const double raw_orders_per_s = orders / raw_seconds;
    std::printf("raw %s: %.0f orders/s (one process, one transaction per order)\n", backend.c_str(), raw_orders_per_s);

    JobRun large = measured_job_run(big, lines, procs);
    std::printf("job: %d orders x %d lines in %.2f s, peak %.1f MB\n", big, lines, large.seconds, large.peak_rss_mb);

    const double rss_1k = orders == 1000 ? small.peak_rss_mb : measured_job_run(1000, lines, procs).peak_rss_mb;
    std::printf("ordfeed-bench: backend=%s procs=%d orders=%d orders_per_s=%.0f lines_per_s=%.0f ratio_to_raw=%.3f "
                "peak_rss_mb_1k=%.1f peak_rss_mb_20k=%.1f\n",
                backend.c_str(), procs, orders, orders_per_s, lines_per_s, orders_per_s / raw_orders_per_s, rss_1k,
                large.peak_rss_mb);
    return 0;
}

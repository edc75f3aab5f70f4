// Throughput and memory of the order-load job. Generates N load orders of M
// stock lines in a fresh company, runs the real ordfeed binary on them
// (unattended, POGENORDER "TERMINATE") and compares with the same rows
// written by raw SQLite prepared statements, one transaction per order.
//
//   ordfeed_bench [--orders N] [--lines M] [--big N2]
//
// N (default 1000) is the measured run; N2 (default 20000) a second run whose
// peak memory must match the first. The last line is machine-readable.
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail(std::string(what) + ": " + sqlite3_errmsg(db));
}

sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &st, nullptr), db, sql);
    return st;
}

void run_sql(sqlite3 *db, const char *sql) { check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }

std::string order_id(int i)
{
    char id[16];
    std::snprintf(id, sizeof id, "B%07d", i);
    return id;
}

struct Company {
    fs::path root;
    fs::path co;
};

Company make_company(const char *tag)
{
    char tmpl[] = "/tmp/ordfeed-bench-XXXXXX";
    if (!mkdtemp(tmpl)) fail("mkdtemp");
    Company c{tmpl, fs::path(tmpl) / tag};
    char err[512] = {};
    if (dd_create_company((c.root / "master").c_str(), c.co.c_str(), err, sizeof err) != 0) fail(err);
    std::ofstream(c.root / "bench.seed") << kSeed;
    int rows = 0;
    if (dd_seed_company(c.co.c_str(), (c.root / "bench.seed").c_str(), &rows, err, sizeof err) != 0) fail(err);
    return c;
}

sqlite3 *open_db(const Company &c)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open((c.co / "ordfeed.db").c_str(), &db) != SQLITE_OK) fail("open database");
    sqlite3_busy_timeout(db, 10000);
    return db;
}

// The load rows another system would insert.
void generate_load(const Company &c, int orders, int lines)
{
    sqlite3 *db = open_db(c);
    run_sql(db, "BEGIN");
    sqlite3_stmt *h = prepare(db, "INSERT INTO ordfeedh_m (order_id, supp_no, order_date, status, message) "
                                  "VALUES (?, 'S001', '15/01/25', '', '')");
    sqlite3_stmt *d = prepare(db, "INSERT INTO ordfeedd_m (order_id, wh, prod, qty_s, price_s) "
                                  "VALUES (?, '01', ?, ?, '1.25')");
    for (int i = 0; i < orders; i++) {
        std::string id = order_id(i);
        sqlite3_bind_text(h, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(h), db, "insert header");
        sqlite3_reset(h);
        for (int l = 0; l < lines; l++) {
            sqlite3_bind_text(d, 1, id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(d, 2, kProducts[l % kProductCount], -1, SQLITE_STATIC);
            sqlite3_bind_text(d, 3, std::to_string(l + 1).c_str(), -1, SQLITE_TRANSIENT);
            check(sqlite3_step(d), db, "insert detail");
            sqlite3_reset(d);
        }
    }
    sqlite3_finalize(h);
    sqlite3_finalize(d);
    run_sql(db, "COMMIT");
    sqlite3_close(db);
}

long count(const Company &c, const char *sql)
{
    sqlite3 *db = open_db(c);
    sqlite3_stmt *st = prepare(db, sql);
    long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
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

JobRun run_job(const Company &c)
{
    const std::string bin = ordfeed_binary().string();
    const std::string company = c.co.string();
    const std::string log = (c.root / "session.log").string();
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = ::open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        execl(bin.c_str(), bin.c_str(), "--headless", "--company", company.c_str(), "--keys", "F9",
              static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("the job did not end cleanly");
    JobRun r;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.peak_rss_mb = usage.ru_maxrss / 1024.0;
    return r;
}

// The same rows as the job writes, straight through SQLite.
double raw_insert_seconds(const Company &c, int orders, int lines)
{
    sqlite3 *db = open_db(c);
    run_sql(db, "PRAGMA journal_mode=WAL");
    sqlite3_stmt *head = prepare(db, "INSERT INTO po_pohead_m (order_no, supplier, supplier_name, order_date, "
                                     "reqd_date, currency, exch_rate) VALUES (?, 'S001', 'Acme Supplies Ltd', "
                                     "'15/01/25', '15/01/25', '', 1.0)");
    sqlite3_stmt *line = prepare(db, "INSERT INTO po_podet_m (order_no, line_no, line_type, warehouse, product, "
                                     "qty_ordered, order_price, base_price) VALUES (?, ?, 'P', '01', ?, ?, 1.25, 1.25)");
    sqlite3_stmt *stock = prepare(db, "UPDATE st_stock_m SET on_order_qty = on_order_qty + ? "
                                      "WHERE warehouse = '01' AND product = ?");
    sqlite3_stmt *mark = prepare(db, "UPDATE ordfeedh_m SET status = ? WHERE order_id = ?");
    auto start = Clock::now();
    for (int i = 0; i < orders; i++) {
        std::string id = order_id(i);
        char number[16];
        std::snprintf(number, sizeof number, "%-10.10s", id.c_str());
        run_sql(db, "BEGIN IMMEDIATE");
        sqlite3_bind_text(head, 1, number, -1, SQLITE_TRANSIENT);
        check(sqlite3_step(head), db, "header");
        sqlite3_reset(head);
        for (int l = 0; l < lines; l++) {
            char line_no[16];
            std::snprintf(line_no, sizeof line_no, "%4d", l + 1);
            sqlite3_bind_text(line, 1, number, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(line, 2, line_no, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(line, 3, kProducts[l % kProductCount], -1, SQLITE_STATIC);
            sqlite3_bind_double(line, 4, l + 1);
            check(sqlite3_step(line), db, "line");
            sqlite3_reset(line);
            sqlite3_bind_double(stock, 1, l + 1);
            sqlite3_bind_text(stock, 2, kProducts[l % kProductCount], -1, SQLITE_STATIC);
            check(sqlite3_step(stock), db, "stock");
            sqlite3_reset(stock);
        }
        sqlite3_bind_text(mark, 1, id.substr(0, 6).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(mark, 2, id.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(mark), db, "mark");
        sqlite3_reset(mark);
        run_sql(db, "COMMIT");
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    for (sqlite3_stmt *st : {head, line, stock, mark}) sqlite3_finalize(st);
    sqlite3_close(db);
    return seconds;
}

JobRun measured_job_run(int orders, int lines)
{
    Company c = make_company("co");
    generate_load(c, orders, lines);
    JobRun r = run_job(c);
    long loaded = count(c, "SELECT count(*) FROM po_pohead_m");
    long written = count(c, "SELECT count(*) FROM po_podet_m");
    fs::remove_all(c.root);
    if (loaded != orders || written != static_cast<long>(orders) * lines)
        fail("the job loaded " + std::to_string(loaded) + " orders and " + std::to_string(written) + " lines");
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    int orders = 1000, lines = 5, big = 20000;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--orders")) orders = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--lines")) lines = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--big")) big = std::atoi(argv[i + 1]);
        else fail(std::string("unknown option ") + argv[i]);
    }
    if (orders < 1 || lines < 1 || big < 1) fail("counts must be positive");

    JobRun small = measured_job_run(orders, lines);
    const double orders_per_s = orders / small.seconds;
    const double lines_per_s = orders_per_s * lines;
    std::printf("job: %d orders x %d lines in %.2f s: %.0f orders/s, %.0f lines/s, peak %.1f MB\n", orders, lines,
                small.seconds, orders_per_s, lines_per_s, small.peak_rss_mb);

    Company raw = make_company("raw");
    generate_load(raw, orders, lines);
    double raw_seconds = raw_insert_seconds(raw, orders, lines);
    fs::remove_all(raw.root);
    const double raw_orders_per_s = orders / raw_seconds;
    std::printf("raw SQLite: %.0f orders/s (one transaction per order)\n", raw_orders_per_s);

    JobRun large = measured_job_run(big, lines);
    std::printf("job: %d orders x %d lines in %.2f s, peak %.1f MB\n", big, lines, large.seconds, large.peak_rss_mb);

    const double rss_1k = orders == 1000 ? small.peak_rss_mb : measured_job_run(1000, lines).peak_rss_mb;
    std::printf("ordfeed-bench: orders=%d orders_per_s=%.0f lines_per_s=%.0f ratio_to_raw=%.3f "
                "peak_rss_mb_1k=%.1f peak_rss_mb_20k=%.1f\n",
                orders, orders_per_s, lines_per_s, orders_per_s / raw_orders_per_s, rss_1k, large.peak_rss_mb);
    return 0;
}

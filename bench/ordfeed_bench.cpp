// Throughput and memory of the order-load job. Generates N load orders of M
// stock lines in a fresh company, runs the real ordfeed binary on them
// (unattended, POGENORDER "TERMINATE"; P processes at once with --procs) and
// compares with raw prepared statements of the backend's own client library,
// P processes too, on the runtime's settings (SQLite: its pragmas and its
// VFS; the server: pipelined as the job's session is), one transaction per
// order: a narrow lower bound, and the job's own rows (taken from its first
// order) read, written and rewritten as the job does them. Every raw
// statement finds its rows by the index the runtime uses (raw_statements.h).
//
//   ordfeed_bench [--orders N] [--lines M] [--big N2] [--procs P] [--job PATH]
//                 [--numbered yes|no] [--raw yes|no] [--trips yes|no] [--backend sqlite|postgresql] [--dsn DSN]
//
// N (default 1000) is the measured run; N2 (default 20000) a second run whose
// peak memory must match the first. On PostgreSQL the companies are schemas
// of the server named by --dsn (default $ORDFEED_TEST_PG_DSN), dropped at the
// end. Commits there are durable (synchronous_commit on) when the server
// syncs its log, the job's and the raw client's alike; both are timed once
// more with synchronous_commit off, the trade a company's settings may make.
// The last line is machine-readable.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_dir.h"
#include "dbihdr.h"
#include "ddict.h"
#include "plrecs.h"
#include "porecs.h"
#include "raw_client.h"
#include "raw_statements.h"
#include "strecs.h"
#include "sysrecs.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The load's lines spread over a catalogue, as an office's orders do: jobs
// loading at once then want one stock row together only now and then, not
// on every order. The like-for-like raw side changes the same rows (rows
// spread over many pages cost more pages an order than five rows do); the
// narrow one keeps changing a few catalogue rows of each process's own.
constexpr unsigned kCatalogue = 1000;

std::string catalogue_product(int order, int line)
{
    uint32_t x = (uint32_t)order * 2654435761u ^ (uint32_t)line * 40503u;
    x ^= x >> 15;
    x *= 2246822519u;
    x ^= x >> 13;
    char name[16];
    std::snprintf(name, sizeof name, "P%04u", x % kCatalogue);
    return name;
}

std::string catalogue_seed()
{
    std::string rows;
    for (unsigned i = 0; i < kCatalogue; i++) {
        char row[96];
        std::snprintf(row, sizeof row, "01,P%04u,Part %u,EA,EA,0,1.00,1.00\n", i, i);
        rows += row;
    }
    return rows;
}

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
POLASTORD,000000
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
bool g_numbered = false;   // --numbered: the job numbers orders from POLASTORD (POOLGENONO "YES")
std::string g_sync_commit = "on";   // the server's commit mode, job and raw client alike
int g_schemas = 0;
bool g_default_vfs = false;   // the raw side on SQLite's own VFS, not the job's

bool on_server() { return !g_dsn.empty(); }

// The raw client on the benchmark's settings.
class Raw : public RawClient {
public:
    explicit Raw(const std::string &where) : RawClient(RawSettings{g_dsn, g_sync_commit, g_default_vfs}, where) {}
};

std::string order_id(int i)
{
    char id[16];
    std::snprintf(id, sizeof id, "B%07d", i);
    return id;
}

// A number as the counter holds it: six digits.
std::string counter_text(long number)
{
    char text[24];
    std::snprintf(text, sizeof text, "%06ld", number);
    return text;
}

// What the job's first order is found by among the rows it wrote: its load
// id, or when numbered the counter's first number.
std::string first_order_text() { return g_numbered ? counter_text(1) : order_id(0); }

struct Company {
    fs::path root;
    fs::path co;
    std::string schema;   // on the server
    Raw raw() const { return Raw(on_server() ? schema : (co / DBI_DATABASE_FILE).string()); }
};

Company make_company(const char *tag)
{
    std::string parent;
    const std::string dir = make_bench_dir(&parent);
    if (dir.empty()) fail("cannot make a directory under " + parent);
    Company c{dir, fs::path(dir) / tag, ""};
    char err[512] = {};
    if (on_server()) {
        c.schema = "bench" + std::to_string(getpid()) + "_" + std::to_string(++g_schemas);
        if (dbi_use_server((c.root / "master").c_str(), g_dsn.c_str(), (c.schema + "_m").c_str(), err, sizeof err) ||
            dbi_use_server(c.co.c_str(), g_dsn.c_str(), c.schema.c_str(), err, sizeof err))
            fail(err);
        for (const fs::path &dir : {c.root / "master", c.co})
            std::ofstream(dir / DBI_SETTINGS_FILE, std::ios::app) << "synchronous_commit=" << g_sync_commit << "\n";
    }
    if (dd_create_company((c.root / "master").c_str(), c.co.c_str(), err, sizeof err) != 0) fail(err);
    std::string seed = kSeed;
    const std::string counter = "POLASTORD,000000\n";
    seed.insert(seed.find(counter) + counter.size(), g_numbered ? "POOLGENONO,YES\n" : "POOLGENONO,NO\n");
    std::ofstream(c.root / "bench.seed") << seed << catalogue_seed();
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
        for (int l = 0; l < lines; l++) db.run(d, {id, catalogue_product(i, l), std::to_string(l + 1)});
    }
    db.exec("COMMIT");
}

fs::path g_job_binary;   // --job: another build's ordfeed, for before-and-after runs

fs::path ordfeed_binary()
{
    if (!g_job_binary.empty()) return g_job_binary;
    fs::path self = fs::read_symlink("/proc/self/exe");
    fs::path bin = self.parent_path().parent_path() / "src" / "PACKAGES" / "ordfeed" / "ordfeed";
    if (!fs::exists(bin)) fail("ordfeed not built: " + bin.string());
    return bin;
}

struct JobRun {
    double seconds = 0;
    double peak_rss_mb = 0;
};

// procs runs at once on the company, each under the command prefix (if any);
// the peak memory is the largest of them.
JobRun run_job(const Company &c, int procs, const std::vector<std::string> &prefix = {})
{
    std::vector<std::string> args = prefix;
    for (const char *a : {"--headless", "--company"}) args.push_back(a);
    args.push_back(c.co.string());
    args.push_back("--keys");
    args.push_back("F9");
    args.insert(args.begin() + (long)prefix.size(), ordfeed_binary().string());
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto start = Clock::now();
    for (int p = 0; p < procs; p++) {
        pid_t pid = fork();
        if (pid == 0) {
            int null = ::open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            execvp(argv[0], argv.data());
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

// ---- the raw sides ----

// What procs raw processes did: the time from when all were ready to when
// the last ended, and the round trips they waited for.
struct RawRun {
    double seconds = 0;
    double setup_seconds = 0;   // from the start of the processes to all of them ready
    long round_trips = 0;
};

// Runs work(p) in procs processes at once (p = 0..procs-1), each after
// setting itself up: work sets up, calls ready(), then does the timed part
// and returns its round trips. Orders are shared out as order % procs.
template <typename Work>
RawRun raw_processes(int procs, Work work)
{
    int ready[2], go[2], report[2];
    if (pipe(ready) || pipe(go) || pipe(report)) fail("pipe");
    std::fflush(nullptr);
    const auto forked = Clock::now();
    for (int p = 0; p < procs; p++) {
        if (fork() != 0) continue;
        close(go[1]);
        auto start_signal = [&] {
            char c = 1;
            if (write(ready[1], &c, 1) != 1) _exit(2);
            if (read(go[0], &c, 1) != 0) _exit(2);   // the parent closes it to start all at once
        };
        const long trips = work(p, start_signal);
        _exit(write(report[1], &trips, sizeof trips) == sizeof trips ? 0 : 2);
    }
    close(ready[1]);
    close(report[1]);
    for (int p = 0; p < procs; p++) {
        char c;
        if (read(ready[0], &c, 1) != 1) fail("a raw process did not get ready");
    }
    RawRun r;
    auto start = Clock::now();
    r.setup_seconds = std::chrono::duration<double>(start - forked).count();
    close(go[1]);
    for (int p = 0; p < procs; p++) {
        int status = 0;
        if (wait(&status) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) fail("a raw process failed");
    }
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    long trips = 0;
    for (int p = 0; p < procs; p++)
        if (read(report[0], &trips, sizeof trips) == sizeof trips) r.round_trips += trips;
    close(ready[0]);
    close(go[0]);
    close(report[0]);
    return r;
}

std::string stock_key(const std::string &product)
{
    char key[STOCK_M_KEY1_LEN + 1];
    return StockRecKey1(key, "01", product.c_str());
}

std::string header_key(const std::string &id)
{
    char key[ORDFEEDH_M_KEY1_LEN + 1];
    return OrdfeedhRecKey1(key, id.c_str());
}

// The narrow side's stock row of a line: rows of the catalogue that no
// other process changes, so that processes never wait for each other's
// rows and the side stays a lower bound at any number of processes.
std::string narrow_product(int process, int line, int lines)
{
    char name[16];
    std::snprintf(name, sizeof name, "P%04u", (unsigned)(process * lines + line) % kCatalogue);
    return name;
}

// The narrow rows: the header, the lines and their stock rows (a few rows
// of its own to each process), the load header's mark; on the server sent
// in one round trip.
RawRun raw_narrow(const Company &c, int orders, int lines, int procs)
{
    return raw_processes(procs, [&](int p, auto ready) {
        Raw db = c.raw();
        const int begin = db.prepare(on_server() ? "BEGIN" : "BEGIN IMMEDIATE"), commit = db.prepare("COMMIT");
        const int head = db.prepare("INSERT INTO po_pohead_m (order_no, supplier, supplier_name, order_date, "
                                    "reqd_date, currency, exch_rate) VALUES ($1, 'S001', 'Acme Supplies Ltd', "
                                    "'15/01/25', '15/01/25', '', 1.0)");
        const int line = db.prepare("INSERT INTO po_podet_m (order_no, line_no, line_type, warehouse, product, "
                                    "qty_ordered, order_price, base_price) VALUES ($1, $2, 'P', '01', $3, $4, 1.25, 1.25)");
        const int stock = db.prepare(rawsql::stock_add(on_server()));
        const int mark = db.prepare(rawsql::header_mark());
        std::vector<std::string> products, stock_keys;
        for (int l = 0; l < lines; l++) {
            products.push_back(narrow_product(p, l, lines));
            stock_keys.push_back(stock_key(products.back()));
        }
        ready();
        const long trips = db.round_trips();
        for (int i = p; i < orders; i += procs) {
            const std::string id = order_id(i);
            char number[16];
            std::snprintf(number, sizeof number, "%-10.10s", id.c_str());
            db.send(begin, {});
            db.send(head, {text_cell(number)});
            for (int l = 0; l < lines; l++) {
                char line_no[16];
                std::snprintf(line_no, sizeof line_no, "%4d", l + 1);
                const std::string qty = std::to_string(l + 1);
                db.send(line, {text_cell(number), text_cell(line_no), text_cell(products[(size_t)l]), text_cell(qty)});
                db.send(stock, {text_cell(qty), text_cell(stock_keys[(size_t)l])});
            }
            db.send(mark, {text_cell(id.substr(0, 6)), text_cell(header_key(id))});
            db.send(commit, {});
            db.flush();
        }
        return db.round_trips() - trips;
    });
}

// ---- the like-for-like raw side ----

// A row the job wrote for its first order, its values kept as they are, so
// that the raw side writes rows of the same width and content.
struct TemplateRow {
    int insert = -1;   // prepared on the raw side's connection
    std::string table;
    std::vector<std::string> columns;
    Cells values;
};

bool is_load_or_catalogue(const std::string &table)
{
    for (const char *t : {"ordfeedh_m", "ordfeedd_m", "sysdir_m", "ordfeed_tables"})
        if (table == t) return true;
    return false;
}

std::string ident(const std::string &name) { return "\"" + name + "\""; }

std::string column_list(const std::vector<std::string> &columns)
{
    std::string list;
    for (const std::string &c : columns) list += (list.empty() ? "" : ", ") + ident(c);
    return list;
}

std::string parameters(size_t from, size_t count)
{
    std::string list;
    for (size_t i = from; i < from + count; i++) list += (list.empty() ? "$" : ", $") + std::to_string(i);
    return list;
}

// Rows of every table but the load tables and stock whose leading column
// holds the first order's id: what the job created for that order.
std::vector<TemplateRow> template_rows(const Company &c, const std::string &first_id)
{
    Raw db = c.raw();
    std::vector<TemplateRow> out;
    for (const std::string &table : db.tables()) {
        if (is_load_or_catalogue(table) || table.rfind("st_stock", 0) == 0) continue;
        std::vector<std::string> columns = db.stored_columns(table);
        if (columns.empty()) continue;
        const int select = db.prepare("SELECT " + column_list(columns) + " FROM " + ident(table) + " WHERE " +
                                      (on_server() ? "strpos" : "instr") + "(CAST(" + ident(columns[0]) +
                                      " AS TEXT), $1) > 0");
        for (Cells &row : db.rows(select, {text_cell(first_id)})) out.push_back({-1, table, columns, std::move(row)});
    }
    return out;
}

std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The template's values with the first order's id changed to id.
Cells for_order(const Cells &values, const std::string &first_id, const std::string &id)
{
    Cells out = values;
    for (Cell &c : out)
        if (c.type == SQLITE_TEXT) c.bytes = replaced(c.bytes, first_id, id);
    return out;
}

size_t column_index(Raw &db, const std::string &table, const char *name)
{
    const std::vector<std::string> columns = db.stored_columns(table);
    auto at = std::find(columns.begin(), columns.end(), name);
    if (at == columns.end()) fail(table + " has no column " + name);
    return static_cast<size_t>(at - columns.begin());
}

// A table's row read whole and rewritten in the one column that changes.
struct Rewritten {
    int read = -1, rewrite = -1;
    size_t column = 0;   // of the row read; its row number follows the stored columns
    size_t rowid = 0;
};

Rewritten rewritten(Raw &db, const std::string &table, const char *column)
{
    const std::vector<std::string> columns = db.stored_columns(table);
    return {db.prepare(rawsql::keyed_read(table, column_list(columns), on_server())),
            db.prepare(rawsql::column_rewrite(table, ident(column), on_server())), column_index(db, table, column),
            columns.size()};
}

// One transaction an order, as the job's: read the load header, its
// details and the supplier; read each line's stock row (on the server
// locked, in key order) and rewrite its quantity on order; write the rows
// the job wrote for its first order; rewrite the load header's mark. On the
// server the reads go in one round trip and the writes with the commit in
// another.
RawRun raw_same(const Company &c, int orders, int lines, int procs, const std::vector<TemplateRow> &first_order,
                const std::string &first_id)
{
    return raw_processes(procs, [&](int p, auto ready) {
        Raw db = c.raw();
        std::vector<TemplateRow> rows = first_order;
        for (TemplateRow &row : rows)
            row.insert = db.prepare("INSERT INTO " + ident(row.table) + " (" + column_list(row.columns) +
                                    ") VALUES (" + parameters(1, row.columns.size()) + ")");
        const int begin = db.prepare(on_server() ? "BEGIN" : "BEGIN IMMEDIATE"), commit = db.prepare("COMMIT");
        const int details = db.prepare(rawsql::keyed_rows("ordfeedd_m"));
        const int supplier = db.prepare(rawsql::keyed_rows("pl_plsupp_m"));
        const Rewritten header = rewritten(db, "ordfeedh_m", "status"), stock = rewritten(db, "st_stock_m", "on_order_qty");
        const Rewritten counter = rewritten(db, "sysdir_m", "key_value");
        char key[PLSUPP_M_KEY1_LEN + 1];
        const std::string supplier_key = PlsuppRecKey1(key, "S001");
        char counter_key[SYSDIR_M_KEY1_LEN + 1];
        SysdirRecKey1(counter_key, "POLASTORD");
        ready();
        const long trips = db.round_trips();
        for (int i = p; i < orders; i += procs) {
            const std::string id = order_id(i);
            char details_key[ORDFEEDD_M_KEY1_LEN + 1];
            std::vector<std::pair<std::string, int>> line_rows;   // stock key, quantity
            for (int l = 0; l < lines; l++) line_rows.emplace_back(stock_key(catalogue_product(i, l)), l + 1);
            std::sort(line_rows.begin(), line_rows.end());
            db.send(begin, {});
            db.send(details, {text_cell(OrdfeeddRecKey1(details_key, id.c_str()))});
            db.send(supplier, {text_cell(supplier_key)});
            db.send(header.read, {text_cell(header_key(id))});
            for (const auto &line : line_rows) db.send(stock.read, {text_cell(line.first)});
            // Numbered from the counter: read (on the server locked) with the
            // order's other rows, held to the commit as the job holds it.
            if (g_numbered) db.send(counter.read, {text_cell(counter_key)});
            std::vector<std::vector<Cells>> read = db.flush();
            if (read.size() != line_rows.size() + 4 + g_numbered || read[3].size() != 1)
                fail("raw side: no load header " + id);
            std::string number = id;
            if (g_numbered) {
                const std::vector<Cells> &found = read.back();
                if (found.size() != 1) fail("raw side: no POLASTORD");
                number = counter_text(std::atol(found[0][counter.column].bytes.c_str()) + 1);
                db.send(counter.rewrite, {text_cell(number + std::string(24, ' ')), found[0][counter.rowid]});
            }
            for (size_t l = 0; l < line_rows.size(); l++) {
                const std::vector<Cells> &found = read[l + 4];
                if (found.size() != 1) fail("raw side: no stock row " + line_rows[l].first);
                // A product twice in an order: its second line adds to the first's.
                double qty = std::strtod(found[0][stock.column].bytes.c_str(), nullptr);
                for (size_t m = 0; m < l; m++)
                    if (line_rows[m].first == line_rows[l].first) qty += line_rows[m].second;
                char sum[32];
                std::snprintf(sum, sizeof sum, "%.17g", qty + line_rows[l].second);
                db.send(stock.rewrite, {Cell{SQLITE_FLOAT, sum}, found[0][stock.rowid]});
            }
            for (const TemplateRow &row : rows) db.send(row.insert, for_order(row.values, first_id, number));
            db.send(header.rewrite, {text_cell(number.substr(0, 6)), read[3][0][header.rowid]});
            db.send(commit, {});
            db.flush();
        }
        return db.round_trips() - trips;
    });
}

// The raw sides' work checked: every order marked, every line's quantity on order.
void check_raw_side(const Company &c, int orders, int lines, const char *side)
{
    Raw db = c.raw();
    const long marked = db.count("SELECT count(*) FROM ordfeedh_m WHERE status <> ''");
    const long on_order = db.count("SELECT CAST(sum(on_order_qty) AS INTEGER) FROM st_stock_m");
    if (marked != orders || on_order != static_cast<long>(orders) * lines * (lines + 1) / 2)
        fail(std::string(side) + " raw side marked " + std::to_string(marked) + " orders and put " +
             std::to_string(on_order) + " on order");
}

struct Measured {
    JobRun job;
    std::vector<TemplateRow> first_order;   // empty unless asked for
};

Measured measured_job_run(int orders, int lines, int procs, bool keep_first_order = false,
                          const std::vector<std::string> &prefix = {})
{
    Company c = make_company("co");
    generate_load(c, orders, lines);
    Measured m{run_job(c, procs, prefix), {}};
    long loaded = c.raw().count("SELECT count(*) FROM po_pohead_m");
    long written = c.raw().count("SELECT count(*) FROM po_podet_m");
    if (keep_first_order) m.first_order = template_rows(c, first_order_text());
    remove_company(c);
    if (loaded != orders || written != static_cast<long>(orders) * lines)
        fail("the job loaded " + std::to_string(loaded) + " orders and " + std::to_string(written) + " lines");
    return m;
}

// One raw side on a fresh company of its own: orders a second.
template <typename Side>
double raw_orders_per_s(int orders, int lines, const char *name, RawRun *run, Side side)
{
    Company c = make_company("raw");
    generate_load(c, orders, lines);
    *run = side(c);
    check_raw_side(c, orders, lines, name);
    remove_company(c);
    return orders / run->seconds;
}

// The job's messages to the server an order (system calls sending, counted
// by strace; one process): a run of n orders less a run of none. -1 when
// strace cannot run here.
double job_round_trips_per_order(int n, int lines)
{
    if (std::system("strace -V >/dev/null 2>&1") != 0) return -1;
    double sends[2];
    for (int run = 0; run < 2; run++) {
        const fs::path out = fs::temp_directory_path() / ("ordfeed-bench-strace-" + std::to_string(getpid()));
        measured_job_run(run ? n : 0, lines, 1, false, {"strace", "-f", "-c", "-e", "trace=sendto", "-o", out.string()});
        std::ifstream in(out);
        std::string line;
        sends[run] = 0;
        while (std::getline(in, line))
            if (line.find("sendto") != std::string::npos) {
                double pct, secs, usecs, calls;
                if (std::sscanf(line.c_str(), "%lf %lf %lf %lf", &pct, &secs, &usecs, &calls) == 4) sends[run] = calls;
            }
        fs::remove(out);
    }
    return (sends[1] - sends[0]) / n;
}

// Whether a commit answered is on the disk: SQLite's log at synchronous=NORMAL
// is not synced at a commit; the server's is with synchronous_commit on and fsync on.
std::string sync_kind()
{
    if (!on_server()) return "not_durable";
    if (g_sync_commit != "on") return "not_durable";
    Raw db("public");
    const int fsync = db.prepare("SHOW fsync");
    return db.run(fsync, {}) == "on" ? "durable" : "not_durable(server_fsync_off)";
}

const char *kHelp =
    "usage: ordfeed_bench [--orders N] [--lines M] [--big N2] [--procs P] [--job PATH]\n"
    "                     [--numbered yes|no] [--raw yes|no] [--trips yes|no]\n"
    "                     [--backend sqlite|postgresql] [--dsn DSN]\n"
    "Runs the built ordfeed (or the one --job names, to compare two builds) on N\n"
    "load orders of M stock lines (default 1000 x 5) in a fresh company under\n"
    "$TMPDIR (else /tmp), P processes at once, and once on no orders for its\n"
    "start-up; then the same work, P processes, through the backend's own client:\n"
    "a narrow lower bound, and the job's own rows read, written and rewritten as\n"
    "the job does (on SQLite once more through SQLite's own VFS); then N2 orders\n"
    "(default 20000) for peak memory. --numbered yes: the orders take their\n"
    "numbers from the company's counter (POOLGENONO \"YES\"), the like-for-like\n"
    "raw side stepping the counter too. --raw no: the job's runs alone (its rate\n"
    "and start-up), no raw side and no second run; with --trips yes, on a server,\n"
    "its round trips an order too. The last line is machine-readable.\n";

} // namespace

int main(int argc, char **argv)
{
    int orders = 1000, lines = 5, big = 20000, procs = 1;
    std::string backend = "sqlite", numbered = "no", raw = "yes", trips = "no";
    const char *env_dsn = std::getenv("ORDFEED_TEST_PG_DSN");
    std::string dsn = env_dsn ? env_dsn : "";
    for (int i = 1; i < argc; i++)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kHelp, stdout);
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
        else if (!std::strcmp(argv[i], "--job")) g_job_binary = argv[i + 1];
        else if (!std::strcmp(argv[i], "--numbered")) numbered = argv[i + 1];
        else if (!std::strcmp(argv[i], "--raw")) raw = argv[i + 1];
        else if (!std::strcmp(argv[i], "--trips")) trips = argv[i + 1];
        else fail(std::string("unknown option ") + argv[i] + " (--help lists them)");
    }
    if (orders < 1 || lines < 1 || big < 1 || procs < 1) fail("counts must be positive");
    if (numbered != "yes" && numbered != "no") fail("--numbered is yes or no");
    if (raw != "yes" && raw != "no") fail("--raw is yes or no");
    if (trips != "yes" && trips != "no") fail("--trips is yes or no");
    g_numbered = numbered == "yes";
    if (backend != "sqlite" && backend != "postgresql") fail("--backend is sqlite or postgresql");
    if (backend == "postgresql" && dsn.empty()) fail("--backend postgresql needs --dsn or ORDFEED_TEST_PG_DSN");
    if (backend == "postgresql") g_dsn = dsn;
    if (!g_job_binary.empty() && !fs::exists(g_job_binary)) fail("no ordfeed at " + g_job_binary.string());

    Measured small = measured_job_run(orders, lines, procs, true);
    const double startup_s = measured_job_run(0, lines, procs).job.seconds;
    const double orders_per_s = orders / small.job.seconds;
    const double net_per_s = orders / std::max(small.job.seconds - startup_s, 1e-3);
    std::printf("job (%s, %d process%s): %d orders x %d lines in %.2f s: %.0f orders/s, %.0f lines/s, peak %.1f MB;"
                " start-up %.2f s, %.0f orders/s without it\n",
                backend.c_str(), procs, procs > 1 ? "es" : "", orders, lines, small.job.seconds, orders_per_s,
                orders_per_s * lines, small.job.peak_rss_mb, startup_s, net_per_s);
    if (raw == "no") {
        // The job alone, for comparing builds or numbers of processes.
        char counted[64] = "";
        if (trips == "yes" && on_server())
            std::snprintf(counted, sizeof counted, " round_trips_per_order=%.1f",
                          job_round_trips_per_order(std::min(orders, 200), lines));
        std::printf("ordfeed-bench: backend=%s numbered=%s procs=%d orders=%d lines=%d orders_per_s=%.0f "
                    "startup_s=%.2f orders_per_s_net=%.0f%s\n",
                    backend.c_str(), numbered.c_str(), procs, orders, lines, orders_per_s, startup_s, net_per_s,
                    counted);
        return 0;
    }

    RawRun narrow, same, other;
    const double narrow_per_s = raw_orders_per_s(orders, lines, "narrow", &narrow, [&](const Company &c) {
        return raw_narrow(c, orders, lines, procs);
    });
    std::printf("raw %s, narrow rows: %.0f orders/s (%d process%s, one transaction per order)\n", backend.c_str(),
                narrow_per_s, procs, procs > 1 ? "es" : "");
    auto same_side = [&](const Company &c) { return raw_same(c, orders, lines, procs, small.first_order, first_order_text()); };
    const double same_per_s = raw_orders_per_s(orders, lines, "like-for-like", &same, same_side);
    std::printf("raw %s, the job's rows: %.0f orders/s (%zu rows written, %d rewritten an order)\n", backend.c_str(),
                same_per_s, small.first_order.size(), lines + 1);
    char extra[256] = "";
    if (!on_server()) {
        g_default_vfs = true;
        const double default_vfs_per_s = raw_orders_per_s(orders, lines, "default VFS", &other, same_side);
        g_default_vfs = false;
        std::printf("raw sqlite, the job's rows through SQLite's own VFS: %.0f orders/s\n", default_vfs_per_s);
        std::snprintf(extra, sizeof extra, " raw_same_default_vfs_orders_per_s=%.0f", default_vfs_per_s);
    }

    const JobRun large = measured_job_run(big, lines, procs).job;
    std::printf("job: %d orders x %d lines in %.2f s, peak %.1f MB\n", big, lines, large.seconds, large.peak_rss_mb);

    const double rss_1k = orders == 1000 ? small.job.peak_rss_mb : measured_job_run(1000, lines, procs).job.peak_rss_mb;

    const std::string sync = sync_kind();
    if (on_server()) {
        const double trips = job_round_trips_per_order(std::min(orders, 200), lines);
        std::printf("round trips an order: job %.1f, raw narrow %.1f, raw the job's rows %.1f\n", trips,
                    double(narrow.round_trips) / orders, double(same.round_trips) / orders);
        g_sync_commit = "off";
        const double off_per_s = orders / measured_job_run(orders, lines, procs).job.seconds;
        const double raw_off_per_s = raw_orders_per_s(orders, lines, "sync off", &other, same_side);
        g_sync_commit = "on";
        std::printf("with synchronous_commit off: job %.0f orders/s, raw the job's rows %.0f\n", off_per_s,
                    raw_off_per_s);
        std::snprintf(extra, sizeof extra,
                      " round_trips_per_order=%.1f raw_round_trips_per_order=%.1f raw_same_round_trips_per_order=%.1f"
                      " orders_per_s_sync_off=%.0f raw_same_orders_per_s_sync_off=%.0f",
                      trips, double(narrow.round_trips) / orders, double(same.round_trips) / orders, off_per_s, raw_off_per_s);
    }
    std::printf("ordfeed-bench: backend=%s numbered=%s procs=%d orders=%d lines=%d orders_per_s=%.0f lines_per_s=%.0f "
                "ratio_to_raw=%.3f peak_rss_mb_1k=%.1f peak_rss_mb_20k=%.1f raw_same_orders_per_s=%.0f "
                "ratio_to_raw_same=%.3f startup_s=%.2f orders_per_s_net=%.0f ratio_to_raw_same_net=%.3f "
                "raw_orders_per_s=%.0f raw_startup_s=%.2f sync=%s%s\n",
                backend.c_str(), numbered.c_str(), procs, orders, lines, orders_per_s, orders_per_s * lines,
                orders_per_s / narrow_per_s,
                rss_1k, large.peak_rss_mb, same_per_s, orders_per_s / same_per_s, startup_s, net_per_s,
                net_per_s / same_per_s, narrow_per_s, same.setup_seconds, sync.c_str(), extra);
    return 0;
}

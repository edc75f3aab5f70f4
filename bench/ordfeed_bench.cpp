// Throughput and memory of the order-load job. Generates N load orders of M
// stock lines in a fresh company, runs the real ordfeed binary on them
// (unattended, POGENORDER "TERMINATE"; P processes at once with --procs) and
// compares with raw prepared statements of the backend's own client library
// on the runtime's settings, one transaction per order: a narrow lower bound,
// and the job's own rows (taken from its first order) read, written and
// rewritten as the job does them.
//
//   ordfeed_bench [--orders N] [--lines M] [--big N2] [--procs P] [--job PATH]
//                 [--backend sqlite|postgresql] [--dsn DSN]
//
// N (default 1000) is the measured run; N2 (default 20000) a second run whose
// peak memory must match the first. On PostgreSQL the companies are schemas
// of the server named by --dsn (default $ORDFEED_TEST_PG_DSN), dropped at the
// end. Commits there are durable (synchronous_commit on), the job's and the
// raw client's alike; the job is timed once more with synchronous_commit off,
// the trade a company's settings may make. The last line is machine-readable.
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
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_dir.h"
#include "dbihdr.h"
#include "ddict.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char *kProducts[] = {"WIDGET", "GADGET", "BOLT-M8", "NUT-M8", "WASHER"};
constexpr int kProductCount = 5;

// The load's lines spread over a catalogue, as an office's orders do: jobs
// loading at once then want one stock row together only now and then, not
// on every order. The like-for-like raw side changes the same rows (rows
// spread over many pages cost more pages an order than five rows do); the
// narrow one keeps changing the five products above.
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
std::string g_sync_commit = "on";   // the server's commit mode, job and raw client alike
int g_schemas = 0;

bool on_server() { return !g_dsn.empty(); }

// One value as the backend hands it out: on SQLite its type and text (a
// blob's bytes); on the server its text form, or null.
struct Cell {
    int type = SQLITE_NULL;
    std::string bytes;
};
using Cells = std::vector<Cell>;

Cell text_cell(std::string text) { return Cell{SQLITE_TEXT, std::move(text)}; }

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
            exec("SET search_path = " + where + "; SET synchronous_commit = " + g_sync_commit);
        } else if (sqlite3_open_v2(where.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr) != SQLITE_OK) {
            // Opened as the runtime's connection is, without a mutex of its own
            // (a serialised one pays a lock for every call the job doesn't).
            fail("open database");
        } else {
            sqlite3_busy_timeout(db_, 10000);
            // The runtime's own settings: both sides pay for the same durability.
            exec(dbi_sqlite_settings());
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
    // Runs a prepared statement; every row it returns, every column taken
    // as a reader would.
    std::vector<Cells> rows(int id, const Cells &values)
    {
        std::vector<Cells> out;
        if (pg_) {
            std::vector<const char *> v;
            for (const Cell &c : values) v.push_back(c.type == SQLITE_NULL ? nullptr : c.bytes.c_str());
            PGresult *r = PQexecPrepared(pg_, ("s" + std::to_string(id)).c_str(), (int)v.size(), v.data(), nullptr,
                                         nullptr, 0);
            if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
                fail(std::string("statement: ") + PQerrorMessage(pg_));
            for (int row = 0; row < PQntuples(r); row++) {
                Cells cells;
                for (int col = 0; col < PQnfields(r); col++)
                    cells.push_back(PQgetisnull(r, row, col) ? Cell{} : text_cell(PQgetvalue(r, row, col)));
                out.push_back(std::move(cells));
            }
            PQclear(r);
            return out;
        }
        sqlite3_stmt *st = statements_[(size_t)id];
        for (size_t i = 0; i < values.size(); i++) bind(st, (int)i + 1, values[i]);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Cells cells;
            for (int col = 0; col < sqlite3_column_count(st); col++) {
                const int type = sqlite3_column_type(st, col);
                const char *data = type == SQLITE_BLOB ? static_cast<const char *>(sqlite3_column_blob(st, col))
                                                       : reinterpret_cast<const char *>(sqlite3_column_text(st, col));
                cells.push_back(Cell{type, data ? std::string(data, (size_t)sqlite3_column_bytes(st, col)) : ""});
            }
            out.push_back(std::move(cells));
        }
        sqlite3_reset(st);
        if (rc != SQLITE_DONE) fail(std::string("statement: ") + sqlite3_errmsg(db_));
        return out;
    }
    // Runs a prepared statement with text values; its first column of its first row.
    std::string run(int id, std::initializer_list<std::string> values)
    {
        Cells cells;
        for (const std::string &x : values) cells.push_back(text_cell(x));
        std::vector<Cells> result = rows(id, cells);
        return result.empty() || result[0].empty() ? std::string() : result[0][0].bytes;
    }
    long count(const std::string &sql)
    {
        return std::atol(run(prepare(sql), {}).c_str());
    }
    // Every table of the company's database.
    std::vector<std::string> tables()
    {
        return first_column(pg_ ? "SELECT table_name FROM information_schema.tables WHERE table_schema = "
                                  "current_schema() AND table_type = 'BASE TABLE'"
                                : "SELECT name FROM sqlite_master WHERE type = 'table'",
                            {});
    }
    // The columns a row stores, in order: not the runtime's generated keys,
    // nor the server's row number.
    std::vector<std::string> stored_columns(const std::string &table)
    {
        if (pg_)
            return first_column("SELECT column_name FROM information_schema.columns WHERE table_schema = "
                                "current_schema() AND table_name = $1 AND is_generated = 'NEVER' AND "
                                "is_identity = 'NO' ORDER BY ordinal_position",
                                {text_cell(table)});
        std::vector<std::string> cols;
        for (const Cells &row : rows(prepare("SELECT name, hidden FROM pragma_table_xinfo($1)"), {text_cell(table)}))
            if (row[1].bytes == "0") cols.push_back(row[0].bytes);
        return cols;
    }
    const char *rowid() const { return pg_ ? "_rowid" : "rowid"; }

private:
    static void bind(sqlite3_stmt *st, int n, const Cell &c)
    {
        switch (c.type) {
        case SQLITE_NULL: sqlite3_bind_null(st, n); break;
        case SQLITE_INTEGER: sqlite3_bind_int64(st, n, std::strtoll(c.bytes.c_str(), nullptr, 10)); break;
        case SQLITE_FLOAT: sqlite3_bind_double(st, n, std::strtod(c.bytes.c_str(), nullptr)); break;
        case SQLITE_BLOB: sqlite3_bind_blob(st, n, c.bytes.data(), (int)c.bytes.size(), SQLITE_TRANSIENT); break;
        default: sqlite3_bind_text(st, n, c.bytes.data(), (int)c.bytes.size(), SQLITE_TRANSIENT); break;
        }
    }
    std::vector<std::string> first_column(const std::string &sql, const Cells &values)
    {
        std::vector<std::string> out;
        for (const Cells &row : rows(prepare(sql), values)) out.push_back(row[0].bytes);
        return out;
    }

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
    std::ofstream(c.root / "bench.seed") << kSeed << catalogue_seed();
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

// Rewrites the row found by its primary key with all its stored columns, as
// the runtime's rewrite does: a keyed read, then an update by row number.
class Rewriter {
public:
    Rewriter(Raw &db, const std::string &table) : db_(db)
    {
        const std::vector<std::string> columns = db.stored_columns(table);
        std::string sets;
        for (size_t i = 0; i < columns.size(); i++)
            sets += (i ? ", " : "") + ident(columns[i]) + " = $" + std::to_string(i + 1);
        select_ = db.prepare("SELECT " + column_list(columns) + ", " + db.rowid() + " FROM " + ident(table) +
                             " WHERE _k1 = $1");
        update_ = db.prepare("UPDATE " + ident(table) + " SET " + sets + " WHERE " + db.rowid() + " = $" +
                             std::to_string(columns.size() + 1));
    }
    // The row's cell at column (0-based) changed by change before it goes back.
    template <typename Change>
    void rewrite(const std::string &key, size_t column, Change change)
    {
        std::vector<Cells> found = db_.rows(select_, {text_cell(key)});
        if (found.size() != 1) fail("raw side: no row " + key);
        change(found[0][column]);
        db_.rows(update_, found[0]);
    }

private:
    Raw &db_;
    int select_ = -1, update_ = -1;
};

size_t column_index(Raw &db, const std::string &table, const char *name)
{
    const std::vector<std::string> columns = db.stored_columns(table);
    auto at = std::find(columns.begin(), columns.end(), name);
    if (at == columns.end()) fail(table + " has no column " + name);
    return static_cast<size_t>(at - columns.begin());
}

// The key text the runtime stored for a row, to read it back by key as the job does.
std::string key_of(Raw &db, const std::string &table, const std::string &where, std::initializer_list<std::string> values)
{
    std::string key = db.run(db.prepare("SELECT _k1 FROM " + ident(table) + " WHERE " + where), values);
    if (key.empty()) fail("raw side: no row in " + table + " where " + where);
    return key;
}

// One transaction an order, as the job's: read the load header, its
// details and the supplier; read and rewrite each line's stock row; write
// the rows the job wrote for its first order; rewrite the load header with
// its mark.
double raw_same_seconds(const Company &c, int orders, int lines, std::vector<TemplateRow> &rows,
                        const std::string &first_id)
{
    Raw db = c.raw();
    for (TemplateRow &row : rows)
        row.insert = db.prepare("INSERT INTO " + ident(row.table) + " (" + column_list(row.columns) + ") VALUES (" +
                                parameters(1, row.columns.size()) + ")");
    const int details = db.prepare("SELECT * FROM ordfeedd_m WHERE _k1 = $1");
    const int supplier = db.prepare("SELECT * FROM pl_plsupp_m WHERE _k1 = $1");
    Rewriter header(db, "ordfeedh_m"), stock(db, "st_stock_m");
    const size_t status = column_index(db, "ordfeedh_m", "status");
    const size_t on_order = column_index(db, "st_stock_m", "on_order_qty");
    const std::string header_key = key_of(db, "ordfeedh_m", "order_id = $1", {first_id});
    const std::string supplier_key = key_of(db, "pl_plsupp_m", "supplier = 'S001'", {});
    // The stock rows the job's lines change: the catalogue's, row for row.
    std::vector<std::string> stock_keys;
    const int stock_key = db.prepare("SELECT _k1 FROM st_stock_m WHERE warehouse = '01' AND product = $1");
    for (unsigned i = 0; i < kCatalogue; i++) {
        char product[16];
        std::snprintf(product, sizeof product, "P%04u", i);
        stock_keys.push_back(db.run(stock_key, {product}));
        if (stock_keys.back().empty()) fail(std::string("raw side: no stock row ") + product);
    }
    auto stock_row = [&stock_keys](int order, int line) {
        return stock_keys[std::strtoul(catalogue_product(order, line).c_str() + 1, nullptr, 10)];
    };
    auto start = Clock::now();
    for (int i = 0; i < orders; i++) {
        const std::string id = order_id(i);
        const std::string key = replaced(header_key, first_id, id);
        db.exec(on_server() ? "BEGIN" : "BEGIN IMMEDIATE");
        db.rows(details, {text_cell(key)});
        db.rows(supplier, {text_cell(supplier_key)});
        for (int l = 0; l < lines; l++)
            stock.rewrite(stock_row(i, l), on_order, [l](Cell &qty) {
                char sum[32];
                std::snprintf(sum, sizeof sum, "%.17g", std::strtod(qty.bytes.c_str(), nullptr) + l + 1);
                qty = Cell{SQLITE_FLOAT, sum};
            });
        for (const TemplateRow &row : rows) db.rows(row.insert, for_order(row.values, first_id, id));
        header.rewrite(key, status, [&id](Cell &mark) { mark = text_cell(id.substr(0, 6)); });
        db.exec("COMMIT");
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Measured {
    JobRun job;
    std::vector<TemplateRow> first_order;   // empty unless asked for
};

Measured measured_job_run(int orders, int lines, int procs, bool keep_first_order = false)
{
    Company c = make_company("co");
    generate_load(c, orders, lines);
    Measured m{run_job(c, procs), {}};
    long loaded = c.raw().count("SELECT count(*) FROM po_pohead_m");
    long written = c.raw().count("SELECT count(*) FROM po_podet_m");
    if (keep_first_order) m.first_order = template_rows(c, order_id(0));
    remove_company(c);
    if (loaded != orders || written != static_cast<long>(orders) * lines)
        fail("the job loaded " + std::to_string(loaded) + " orders and " + std::to_string(written) + " lines");
    return m;
}

const char *kHelp =
    "usage: ordfeed_bench [--orders N] [--lines M] [--big N2] [--procs P] [--job PATH]\n"
    "                     [--backend sqlite|postgresql] [--dsn DSN]\n"
    "Runs the built ordfeed (or the one --job names, to compare two builds) on N\n"
    "load orders of M stock lines (default 1000 x 5) in a fresh company under\n"
    "$TMPDIR (else /tmp), P processes at once; then the same work one process\n"
    "through the backend's own client twice: a narrow lower bound, and the job's\n"
    "own rows read, written and rewritten as the job does; then N2 orders\n"
    "(default 20000) for peak memory. The last line is machine-readable.\n";

} // namespace

int main(int argc, char **argv)
{
    int orders = 1000, lines = 5, big = 20000, procs = 1;
    std::string backend = "sqlite";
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
        else fail(std::string("unknown option ") + argv[i] + " (--help lists them)");
    }
    if (orders < 1 || lines < 1 || big < 1 || procs < 1) fail("counts must be positive");
    if (backend != "sqlite" && backend != "postgresql") fail("--backend is sqlite or postgresql");
    if (backend == "postgresql" && dsn.empty()) fail("--backend postgresql needs --dsn or ORDFEED_TEST_PG_DSN");
    if (backend == "postgresql") g_dsn = dsn;
    if (!g_job_binary.empty() && !fs::exists(g_job_binary)) fail("no ordfeed at " + g_job_binary.string());

    Measured small = measured_job_run(orders, lines, procs, true);
    const double orders_per_s = orders / small.job.seconds;
    const double lines_per_s = orders_per_s * lines;
    std::printf("job (%s, %d process%s): %d orders x %d lines in %.2f s: %.0f orders/s, %.0f lines/s, peak %.1f MB\n",
                backend.c_str(), procs, procs > 1 ? "es" : "", orders, lines, small.job.seconds, orders_per_s,
                lines_per_s, small.job.peak_rss_mb);

    Company raw = make_company("raw");
    generate_load(raw, orders, lines);
    const double raw_orders_per_s = orders / raw_insert_seconds(raw, orders, lines);
    remove_company(raw);
    std::printf("raw %s, narrow rows: %.0f orders/s (one process, one transaction per order)\n", backend.c_str(),
                raw_orders_per_s);

    Company same = make_company("raw");
    generate_load(same, orders, lines);
    const double same_orders_per_s = orders / raw_same_seconds(same, orders, lines, small.first_order, order_id(0));
    remove_company(same);
    std::printf("raw %s, the job's rows: %.0f orders/s (%zu rows written, %d rewritten an order)\n", backend.c_str(),
                same_orders_per_s, small.first_order.size(), lines + 1);

    const JobRun large = measured_job_run(big, lines, procs).job;
    std::printf("job: %d orders x %d lines in %.2f s, peak %.1f MB\n", big, lines, large.seconds, large.peak_rss_mb);

    const double rss_1k = orders == 1000 ? small.job.peak_rss_mb : measured_job_run(1000, lines, procs).job.peak_rss_mb;

    char sync_off[64] = "";
    if (on_server()) {
        g_sync_commit = "off";
        const double off_per_s = orders / measured_job_run(orders, lines, procs).job.seconds;
        g_sync_commit = "on";
        std::printf("job with synchronous_commit off: %.0f orders/s\n", off_per_s);
        std::snprintf(sync_off, sizeof sync_off, " orders_per_s_sync_off=%.0f", off_per_s);
    }
    std::printf("ordfeed-bench: backend=%s procs=%d orders=%d orders_per_s=%.0f lines_per_s=%.0f ratio_to_raw=%.3f "
                "peak_rss_mb_1k=%.1f peak_rss_mb_20k=%.1f raw_same_orders_per_s=%.0f ratio_to_raw_same=%.3f%s\n",
                backend.c_str(), procs, orders, orders_per_s, lines_per_s, orders_per_s / raw_orders_per_s, rss_1k,
                large.peak_rss_mb, same_orders_per_s, orders_per_s / same_orders_per_s, sync_off);
    return 0;
}

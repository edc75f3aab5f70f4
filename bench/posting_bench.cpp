// Pace of the sales-invoice batch posting as its batch grows. For each
// spread of customers (--customers, default 2 and 1,000) and each batch size
// (--invoices, default 1,000 and 10,000) a fresh company gets a batch of
// invoices of L lines (--lines, default 3: two goods lines and a VAT line)
// shared out over the customers in turn, each customer with a credit limit
// so that the posting's credit check runs for every invoice; the posting of
// the batch (items, customer totals, nominal postings, the invoices marked)
// is timed in this process, from its call to its return. A run that posts
// twice the invoices should cost about twice the time whatever the spread:
// the growth ratio (the largest batch's time over the smallest's) is
// printed for each spread, beside the ratio of the batch sizes.
//
//   posting_bench [--invoices N,N2,...] [--customers M,M2,...] [--lines L]
//                 [--backend sqlite|postgresql] [--dsn DSN]
//
// On PostgreSQL the companies are schemas of the server named by --dsn
// (default $ORDFEED_TEST_PG_DSN), dropped at the end. The last line is
// machine-readable.
#include <libpq-fe.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_dir.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "filea.h"
#include "runstate.h"
#include "slpost.h"
#include "tables.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string &text)
{
    std::fprintf(stderr, "posting-bench: %s\n", text.c_str());
    std::exit(1);
}

std::string g_dsn;   // empty: SQLite
int g_schemas = 0;

// The ledger as the posting's own tests set it up: pounds at period 05 of
// 2026, the nominal ledger on for the sales ledger, items posted to the
// control account 1100-100, goods to 4000-100 and VAT to 2200-100.
const char *kLedgerSeed = R"(
[sysdir.m]
key_name,key_value
CO,BENCH
NLBASECURR,GBP
BASECURR,GBP
LOCALDEC,2
NLCURRTYPE,01
NLCODESTR,4-3
NLROUNDACC,9999-999
NLROUNDTOL,0.01
NLPERIOD,05
NLYEAR,26
NLSEQUENCE,0000000099
NLSEQGROUP,0000000500
SLPERIOD,05
SLYEAR,26
SLCURRTYPE,01
NL_INSTAL,YES
SL_INSTAL,YES
SLNLPOST,YES
SLCONTPOST,ITEM
SLINVPOST,NO
SLCREDDAYS,30

[cencur.m]
first_currency,rate_year,second_currency,currency_type,description,currconv,type_description,frequency,decimals
,,GBP,,Pound sterling,,,,2
,,,01,,,Period rates,P,0

[nlmast.m]
post_code,description,post_type
1100-100,Debtors control,Y
4000-100,Sales,Y
2200-100,Output VAT,Y
9999-999,Rounding,Y

[cecont.m]
key_text,control_account
"R         ",1100-100
)";

std::string customer_code(int i)
{
    char code[16];
    std::snprintf(code, sizeof code, "C%05d", i);
    return code;
}

// The batch: invoice i for customer i mod customers, its lines' gross its
// amount (two goods lines and, from the third line on, VAT lines).
std::string batch_seed(int invoices, int customers, int lines)
{
    std::string seed = "\n[slcust.m]\naccount,name,credit_limit\n";
    for (int c = 0; c < customers; c++) seed += customer_code(c) + ",Customer " + std::to_string(c) + ",1000000000\n";
    seed += "\n[slinv.m]\nbatch_no,customer,invoice_no,page_no,invoice_date,due_date,cust_name,currency,"
            "exchange_rate,amount,foreign_amount,posting_ind,eff_date,period,year";
    for (int l = 0; l < lines; l++)
        for (const char *column : {"nl_code_", "goods_vat_", "value_", "foreign_value_"})
            seed += "," + std::string(column) + std::to_string(l);
    seed += "\n";
    for (int i = 0; i < invoices; i++) {
        std::string line_columns;
        double gross = 0;
        for (int l = 0; l < lines; l++) {
            const bool goods = l < 2;
            const double value = goods ? 100.0 / (l + 1) : 10.0;
            gross += value;
            const std::string amount = std::to_string(value);
            line_columns += std::string(goods ? ",4000-100,G," : ",2200-100,V,") + amount + "," + amount;
        }
        char row[160];
        std::snprintf(row, sizeof row, "B00001,%s,I%07d,/001,10/05/26,10/05/26,Invoice %d,GBP,1,%.2f,%.2f,N,10/05/26,05,2026",
                      customer_code(i % customers).c_str(), i, i, gross, gross);
        seed += row + line_columns + "\n";
    }
    return seed;
}

struct Company {
    fs::path root;
    fs::path co;
    std::string schema;   // on the server
};

void drop_schemas(const Company &c)
{
    PGconn *pg = PQconnectdb(g_dsn.c_str());
    if (PQstatus(pg) == CONNECTION_OK) {
        PQsetNoticeProcessor(pg, [](void *, const char *) {}, nullptr);
        PQclear(PQexec(pg, ("DROP SCHEMA " + c.schema + " CASCADE; DROP SCHEMA " + c.schema + "_m CASCADE").c_str()));
    }
    PQfinish(pg);
}

Company make_company(int invoices, int customers, int lines)
{
    std::string parent;
    const std::string dir = make_bench_dir(&parent);
    if (dir.empty()) fail("cannot make a directory under " + parent);
    Company c{dir, fs::path(dir) / "co", ""};
    char err[512] = {};
    if (!g_dsn.empty()) {
        c.schema = "postbench" + std::to_string(getpid()) + "_" + std::to_string(++g_schemas);
        if (dbi_use_server((c.root / "master").c_str(), g_dsn.c_str(), (c.schema + "_m").c_str(), err, sizeof err) ||
            dbi_use_server(c.co.c_str(), g_dsn.c_str(), c.schema.c_str(), err, sizeof err))
            fail(err);
    }
    if (dd_create_company((c.root / "master").c_str(), c.co.c_str(), err, sizeof err) != 0) fail(err);
    std::ofstream(c.root / "batch.seed") << kLedgerSeed << batch_seed(invoices, customers, lines);
    int rows = 0;
    if (dd_seed_company(c.co.c_str(), (c.root / "batch.seed").c_str(), &rows, err, sizeof err) != 0) fail(err);
    dbi_disconnect();
    return c;
}

void remove_company(const Company &c)
{
    if (!c.schema.empty()) drop_schemas(c);
    fs::remove_all(c.root);
}

// The company's rows of a table, counted through the runtime.
int count_rows(int table)
{
    const std::string path = std::string(FilePrefix(table)) + FileName(table);
    const int handle = dbi_open(path.c_str(), DBI_MODE_ENQUIRY, 0, 1);
    if (handle < 0) fail("cannot open " + path);
    int n = 0;
    char key[DBI_KEY_SIZE] = "";
    for (int mode = DBI_READ_F; dbi_read(handle, mode, key, 1, 0, nullptr, 0) == NOERROR; mode = DBI_READ_N) n++;
    dbi_close(handle, 0);
    return n;
}

// Seconds the posting of the batch took, in this process as a run of its own.
double timed_posting(const Company &c, int invoices)
{
    std::snprintf(Get_wdname(), 512, "%s", c.co.c_str());
    std::snprintf(Get_mdpath(), 512, "%s", (c.root / "master").c_str());
    ResetRunState();
    const auto start = Clock::now();
    const int result = SlPostChargeInvoices("B00001", "", 0, "sl", 1);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    FileCloseAllSlots();
    ResetRunState();
    const int items = count_rows(TABLE_SLITEM);
    FileCloseAllSlots();
    dbi_disconnect();
    if (result != 0 || items != invoices)
        fail("the posting answered " + std::to_string(result) + " and left " + std::to_string(items) + " items for " +
             std::to_string(invoices) + " invoices (see " + (c.co / "log").string() + ")");
    return seconds;
}

std::vector<int> counts(const char *option, const char *text)
{
    std::vector<int> out;
    for (const char *p = text; *p;) {
        char *end = nullptr;
        const long n = std::strtol(p, &end, 10);
        if (end == p || n < 1 || n > 1000000) fail(std::string(option) + " takes positive counts separated by commas");
        out.push_back((int)n);
        p = *end == ',' ? end + 1 : end;
        if (*end && *end != ',') fail(std::string(option) + " takes positive counts separated by commas");
    }
    if (out.empty()) fail(std::string(option) + " needs a count");
    return out;
}

std::string joined(const std::vector<int> &values)
{
    std::string text;
    for (int v : values) text += (text.empty() ? "" : ",") + std::to_string(v);
    return text;
}

const char *kHelp =
    "usage: posting_bench [--invoices N,N2,...] [--customers M,M2,...] [--lines L]\n"
    "                     [--backend sqlite|postgresql] [--dsn DSN]\n"
    "Posts a sales-invoice batch of N invoices of L lines (default 1000 and 10000,\n"
    "3 lines) shared out over M customers (default 2 and 1000), each case in a fresh\n"
    "company under $TMPDIR (else /tmp), and times the posting. Prints invoices/s\n"
    "for each case and, for each spread of customers, the growth ratio: the\n"
    "largest batch's time over the smallest's (linear: the ratio of their sizes).\n"
    "The last line is machine-readable.\n";

}  // namespace

int main(int argc, char **argv)
{
    std::vector<int> invoices = {1000, 10000}, customers = {2, 1000};
    int lines = 3;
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
        if (!std::strcmp(argv[i], "--invoices")) invoices = counts("--invoices", argv[i + 1]);
        else if (!std::strcmp(argv[i], "--customers")) customers = counts("--customers", argv[i + 1]);
        else if (!std::strcmp(argv[i], "--lines")) lines = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--backend")) backend = argv[i + 1];
        else if (!std::strcmp(argv[i], "--dsn")) dsn = argv[i + 1];
        else fail(std::string("unknown option ") + argv[i] + " (--help lists them)");
    }
    if (lines < 1 || lines > 10) fail("--lines is 1 to 10 (an invoice page's lines)");
    if (backend != "sqlite" && backend != "postgresql") fail("--backend is sqlite or postgresql");
    if (backend == "postgresql" && dsn.empty()) fail("--backend postgresql needs --dsn or ORDFEED_TEST_PG_DSN");
    if (backend == "postgresql") g_dsn = dsn;
    setenv("SLEEP", "1", 1);   // a lock met is retried at once: the run is alone
    setenv("VATREG", "NO", 1);  // no VAT register rows: the batch's own work only
    if (!std::getenv("ORDFEED_HOME")) setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);

    std::string figures;
    for (int m : customers) {
        std::vector<double> seconds;
        for (int n : invoices) {
            const Company c = make_company(n, m, lines);
            seconds.push_back(timed_posting(c, n));
            remove_company(c);
            std::printf("posting (%s): %d invoices of %d lines over %d customers in %.2f s: %.0f invoices/s\n",
                        backend.c_str(), n, lines, m, seconds.back(), n / seconds.back());
            std::fflush(stdout);
            char figure[96];
            std::snprintf(figure, sizeof figure, " invoices_per_s_%d_over_%d=%.0f", n, m, n / seconds.back());
            figures += figure;
        }
        const double growth = seconds.back() / seconds.front();
        std::printf("over %d customers: %d invoices cost %.1f times %d (%.1f times the invoices)\n", m,
                    invoices.back(), growth, invoices.front(), double(invoices.back()) / invoices.front());
        char figure[64];
        std::snprintf(figure, sizeof figure, " growth_over_%d=%.2f", m, growth);
        figures += figure;
    }
    std::printf("posting-bench: backend=%s lines=%d invoices=%s customers=%s size_ratio=%.2f%s\n", backend.c_str(),
                lines, joined(invoices).c_str(), joined(customers).c_str(),
                double(invoices.back()) / invoices.front(), figures.c_str());
    return 0;
}

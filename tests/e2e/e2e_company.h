// A company in a fresh temporary directory (its tables in an SQLite file, or
// in schemas of a database of the PostgreSQL test server), the real ordfeed binary run on
// it, and plain SQL through the sqlite3 shell or psql to feed and inspect it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backends.h"
#include "company_template.h"
#include "temp_dir.h"

namespace e2e {

// The backend of the companies the running case makes.
inline std::string &backend()
{
    static std::string b = "sqlite";
    return b;
}

// The suites run on both backends: a case's companies live on its backend.
class OnBackend : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override
    {
        ORDFEED_SKIP_WITHOUT_SERVER(GetParam());
        backend() = GetParam();
    }
    void TearDown() override { backend() = "sqlite"; }
};

#define E2E_SUITE(Suite)                                                                                  \
    class Suite : public e2e::OnBackend {};                                                               \
    ORDFEED_ON_BOTH_BACKENDS(Suite)

// A program of the build. Appended, not joined with +: GCC 12 misreads the
// inlined copy of a literal-made string (-Wstringop-overflow).
inline std::string built(const char *path)
{
    std::string at = ORDFEED_BINARY_DIR;
    return at.append(path);
}
inline std::string ordfeed_bin() { return built("/src/PACKAGES/ordfeed/ordfeed"); }
inline std::string company_bin() { return built("/tools/company/ordfeed-company"); }
inline std::string rsl_bin() { return built("/src/PACKAGES/rsl/rsl"); }

inline std::string shell(const std::string &cmd, int *status = nullptr)
{
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        int rc = pclose(p);
        if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    return out;
}

inline std::string quote(const std::string &text)
{
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string read_file(const std::filesystem::path &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The last line of a program's output, trailing newlines aside.
inline std::string last_line(std::string text)
{
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t nl = text.rfind('\n');
    return nl == std::string::npos ? text : text.substr(nl + 1);
}

// The environment setting that points a program at the source tree's forms
// and messages.
inline const std::string &home_env()
{
    static const std::string env = std::string("ORDFEED_HOME=") + ORDFEED_SOURCE_DIR;
    return env;
}

// Runs a command; its exit status, with its stderr (stdout dropped) in err.
// A run that does not refuse may poll for ever: it is cut off (status 124).
inline int run_for_stderr(const std::string &command, std::string &err, int timeout_s = 30)
{
    int rc = -1;
    err = shell("timeout " + std::to_string(timeout_s) + " " + command + " 2>&1 >/dev/null </dev/null", &rc);
    return rc;
}

// System keys, suppliers, stock and services every test starts from.
inline const char *kBaseSeed = R"(
[sysdir.m]
key_name,key_value
CO,TEST CO
BASECURR,GBP
NLBASECURR,GBP
LOCALDEC,2
STQTYDEC,2
STVALDEC,2
STCOSTTYPE,A
POCOSTTYPE,S
POGENORDER,TERMINATE
ENVUSER,YES
POOLGENONO,NO
POLASTORD,000100
ST_INSTAL,YES
PL_INSTAL,YES
PO_INSTAL,YES
NL_INSTAL,NO
SL_INSTAL,NO
OP_INSTAL,NO
LASTPERIOD,12
PLPERIOD,01
PLYEAR,25
POPERIOD,01
POYEAR,25
AUALL,NO

[plsupp.m]
supplier,supp_code2,name,address_1,currency,trans_code_1,trans_code_2,trans_code_3,tax_class,code_3ch
S001,ACME,Acme Supplies Ltd,1 High Street,,PURCH,STOCK,UK,STD,ACM
S003,TOOLS,Tool Hire Co,7 Station Road,,HIRE,SERV,UK,STD,TLH

[stock.m]
warehouse,product,description,long_desc,stock_unit,purchase_unit,qty_decimals,supplier_1,standard_cost,current_cost,average_cost,qty_in_stock,on_order_qty
01,WIDGET,Widget,Standard widget,EA,EA,0,S001,2.40,2.45,2.42,100,0
01,GADGET,Gadget,Gadget with case,EA,EA,0,S001,7.00,7.10,7.05,20,3
D1,WIDGET,Widget,Widget in store D1,EA,EA,0,S001,2.40,2.45,2.42,10,0

[poserv.m]
service_code,desc_1,desc_2,unit,nominal_cat,anal_1,cost,tax_class
DELIVERY,Delivery,Carriage to our site,EA,PUR,CARR,15.00,STD
)";

// Whether the run report closes with these counts.
inline ::testing::AssertionResult reports_counts(const std::string &report, int orders, int lines, int errors)
{
    char counts[96];
    std::snprintf(counts, sizeof counts, "Orders loaded %8d    Lines loaded %8d    Errors %8d", orders, lines, errors);
    if (report.find(counts) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << counts << "\" in the report:\n" << report;
}

// Load lines (rows of order_id,wh,prod,qty_s,price_s,comment) as seed text.
inline std::string load_lines(std::initializer_list<const char *> lines)
{
    std::string seed = "\n[ordfeedd.m]\norder_id,wh,prod,qty_s,price_s,comment\n";
    for (const char *row : lines) seed += std::string(row) + "\n";
    return seed;
}

// Waiting load headers (rows of order_id,supp_no,order_date,status,message)
// and their lines (rows of order_id,wh,prod,qty_s,price_s,comment) as seed text.
inline std::string load_seed(std::initializer_list<const char *> headers,
                             std::initializer_list<const char *> lines = {})
{
    std::string seed = "\n[ordfeedh.m]\norder_id,supp_no,order_date,status,message\n";
    for (const char *row : headers) seed += std::string(row) + "\n";
    return lines.size() == 0 ? seed : seed + load_lines(lines);
}

// The financial calendar MAIN: the twelve months of 2025 as its periods.
inline std::string main_calendar_2025()
{
    std::string seed = "\n[cecaldr.m]\ncalendar_code,cal_year,cal_period,date_calendar,start_date\n";
    for (int month = 1; month <= 12; ++month) {
        const std::string mm = std::string(month < 10 ? "0" : "").append(std::to_string(month));
        seed += "MAIN,2025," + mm + ",MAIN,2025" + mm + "01\n";
    }
    return seed;
}

// Project costing installed, in its period 2503 of the financial calendar
// MAIN; more system keys as rows of key_name,key_value.
inline std::string project_costing_seed(std::initializer_list<const char *> more_keys = {})
{
    std::string seed = "\n[sysdir.m]\nkey_name,key_value\nPR_INSTAL,YES\nPRPERIOD,2503\nFINPERCAL,MAIN\n";
    for (const char *row : more_keys) seed += std::string(row) + "\n";
    return seed + main_calendar_2025();
}

class Company {
public:
    // extra_seed: seed text loaded after the base (rows with a key already
    // there replace it).
    explicit Company(const std::string &extra_seed = "") : pg_(backend() == "postgresql")
    {
        if (!temp_.make("ordfeed-e2e")) throw std::runtime_error("mkdtemp");
        dir_ = temp_.path();
        co_ = dir_ / "co";
        std::string err = copy_template();
        if (!err.empty()) throw std::runtime_error("company: " + err);
        if (!extra_seed.empty()) seed(extra_seed);
    }
    ~Company()
    {
        if (pg_ && !database_.empty()) testco::drop_database(database_);
    }
    Company(const Company &) = delete;
    Company &operator=(const Company &) = delete;
    bool on_server() const { return pg_; }

    const std::filesystem::path &dir() const { return dir_; }
    const std::filesystem::path &co() const { return co_; }
    std::string db() const { return (co_ / "ordfeed.db").string(); }

    void seed(const std::string &text)
    {
        write_seed("extra.seed", text);
        int rc = 0;
        std::string out = shell(company_bin() + " seed " + quote(co_.string()) + " " +
                                    quote((dir_ / "extra.seed").string()) + " 2>&1",
                                &rc);
        if (rc != 0) throw std::runtime_error("seed: " + out);
    }

    // Rows of a query, columns joined by '|', one row a line, no last newline.
    // wait_ms: how long a statement may wait for a lock; status: the
    // client's exit status.
    std::string sql(const std::string &query, int wait_ms = 10000, int *status = nullptr) const
    {
        const std::string wait = std::to_string(wait_ms);
        std::string out =
            pg_ ? shell("PGOPTIONS='-c search_path=" + std::string(kSchema) + " -c lock_timeout=" + wait +
                            "' psql -X -q -A -t -F'|' -v ON_ERROR_STOP=1 -d " + quote(dsn_) + " -c " +
                            quote(query) + " 2>&1",
                        status)
                : shell("sqlite3 -batch -cmd '.timeout " + wait + "' " + quote(db()) + " " + quote(query) + " 2>&1",
                        status);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    // The numbers a query gives, row after row (the backends print them
    // differently: 12.0 or 12).
    std::vector<double> numbers(const std::string &query) const
    {
        std::vector<double> v;
        std::string out = sql(query), cell;
        std::stringstream rows(out);
        for (std::string row; std::getline(rows, row);) {
            std::stringstream cells(row);
            while (std::getline(cells, cell, '|')) v.push_back(std::strtod(cell.c_str(), nullptr));
        }
        return v;
    }
    double number(const std::string &query) const
    {
        auto v = numbers(query);
        return v.size() == 1 ? v[0] : -1e300;
    }

    std::string syskey(const std::string &name) const
    {
        return sql("SELECT rtrim(key_value) FROM sysdir_m WHERE rtrim(key_name)='" + name + "'");
    }

    // The command line of an unattended run: headless, scripted keys.
    std::string command(const std::string &keys, const std::string &env = "") const
    {
        return "env ORDFEED_HOME=" + quote(ORDFEED_SOURCE_DIR) + " ORDFEED_DATE=20/01/2025 ORDFEED_USER=buyer007x " + env + " " +
               quote(ordfeed_bin()) + " --headless --company " + quote(co_.string()) + " --keys " + keys +
               " --session-log " + quote((dir_ / "session.log").string());
    }

    // Runs the job to its end; the exit status.
    int run(const std::string &keys = "F9", const std::string &env = "") const
    {
        int rc = -1;
        last_output_ = shell(command(keys, env) + " </dev/null 2>&1", &rc);
        return rc;
    }
    const std::string &output() const { return last_output_; }

    // Starts the job in the background; its process id. With a host, as a
    // process of that machine (its own host name, in a namespace of its own).
    // Its stderr goes to err_file.
    pid_t start(const std::string &keys = "F9", const std::string &env = "", const std::string &host = "",
                const std::string &err_file = "/dev/null") const
    {
        pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);
            std::string cmd = "exec " + command(keys, env) + " </dev/null >/dev/null 2>" + quote(err_file);
            if (!host.empty())
                cmd = "exec unshare --uts --map-root-user sh -c " + quote("hostname " + host + " && " + cmd);
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        return pid;
    }

    std::string session() const { return read_file(dir_ / "session.log"); }
    std::string system_log() const { return read_file(co_ / "log" / "system.log"); }
    bool has_spool() const
    {
        std::error_code ec;
        auto it = std::filesystem::directory_iterator(co_ / "spool", ec);
        if (ec) return false;
        for (const auto &e : it)
            if (e.path().extension() == ".txt") return true;
        return false;
    }
    // The latest run report.
    std::string report() const
    {
        std::filesystem::path latest;
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(co_ / "spool", ec))
            if (e.path().extension() == ".txt" && e.path() > latest) latest = e.path();
        return latest.empty() ? std::string() : read_file(latest);
    }

private:
    void write_seed(const char *name, const std::string &text) { temp_.write(name, text); }

    // The company as the set-up program makes it of the base seed, in a
    // directory that is its master data path, copied from the template the
    // first case of this build made; on the server, in a database of its own.
    std::string copy_template()
    {
        const std::string program = company_bin();
        testco::TemplateKind kind{"e2e company " + testco::build_stamp(program) + "\n" + kBaseSeed, pg_,
                                  [program](const std::string &files, const std::string &dsn) -> std::string {
                                      std::ofstream(files + "/base.seed") << kBaseSeed;
                                      std::string server;
                                      if (!dsn.empty())
                                          server = "--backend postgresql --dsn " + quote(dsn) + " --schema " +
                                                   kSchema + " --master-schema " + kSchema + "_m ";
                                      int rc = 0;
                                      std::string out = shell(program + " create " + server + quote(files) + " " +
                                                                  quote(files + "/co") + " --seed " +
                                                                  quote(files + "/base.seed") + " 2>&1",
                                                              &rc);
                                      return rc == 0 ? "" : out.empty() ? "failed" : out;
                                  }};
        testco::Template t;
        std::string err = testco::company_template(kind, t);
        if (err.empty()) testco::copy_files(t.files, dir_.string(), err);
        if (err.empty() && pg_) {
            database_ = testco::copy_database(t.database, err);
            dsn_ = testco::dsn_of_database(database_);
            if (err.empty()) testco::retarget_settings(dir_.string(), dsn_, err);
        }
        return err;
    }

    static constexpr const char *kSchema = "e2e";
    testco::TempDir temp_;
    bool pg_ = false;
    std::string database_, dsn_;   // PostgreSQL: the company's copy of the template's database
    std::filesystem::path dir_, co_;
    mutable std::string last_output_;
};

// Waits for a background run; its exit status, or -1 when it had to be
// killed after the timeout.
inline int wait_for(pid_t pid, int timeout_ms)
{
    for (int waited = 0; waited < timeout_ms; waited += 20) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Load orders K10000, K10001, ... of a stock line, a service line and a
// comment each; the supplier reference repeats the id, so that an order
// numbered from the counter leads back to its load header.
inline std::string orders_seed(int orders)
{
    std::string seed = "[ordfeedh.m]\norder_id,supp_no,order_date,supp_ref,status,message\n";
    char row[160];
    for (int i = 0; i < orders; i++) {
        std::snprintf(row, sizeof row, "K%d,S001,15/01/25,K%d,,\n", 10000 + i, 10000 + i);
        seed += row;
    }
    seed += "\n[ordfeedd.m]\norder_id,wh,prod,qty_s,price_s,comment\n";
    for (int i = 0; i < orders; i++) {
        std::snprintf(row, sizeof row, "K%d,01,WIDGET,1,1.00,\nK%d,,DELIVERY,1,9.00,\nK%d,d1,,,,note\n",
                      10000 + i, 10000 + i, 10000 + i);
        seed += row;
    }
    return seed;
}

// Starts the job runs times and kills each run still going after a random
// delay; check() follows every run. The number of runs killed.
template <typename Check>
int kill_runs(const Company &c, int runs, unsigned seed, Check check)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(30, 400);
    int killed = 0;
    for (int run = 0; run < runs; run++) {
        pid_t pid = c.start();
        std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == 0) {
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            killed++;
        }
        SCOPED_TRACE(testing::Message() << "after run " << run);
        check();
    }
    return killed;
}

} // namespace e2e

// What a new user meets first: the README's commands as written, the exit
// statuses it promises, an unattended run that says what it does, a fresh
// company that runs, an installation missing a file, and report columns
// that hold with accented names.
#include "e2e_company.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <sys/wait.h>

#include "korel.h"

namespace {

namespace fs = std::filesystem;
using e2e::Company;
using e2e::quote;
using e2e::shell;

using e2e::last_line;

const std::string &kHome = e2e::home_env();

// Runs a command; its exit status, stderr (stdout dropped) in err.
int run_for_stderr(const std::string &command, std::string &err) { return e2e::run_for_stderr(command, err, 60); }

std::string readme() { return e2e::read_file(fs::path(ORDFEED_SOURCE_DIR) / "README.md"); }

// The n-th (from 0) ```sh block after a heading of the README.
std::string readme_block(const std::string &heading, int n = 0)
{
    const std::string text = readme();
    size_t open = text.find("\n## " + heading + "\n");
    for (int i = 0; i <= n && open != std::string::npos; i++) open = text.find("```sh\n", open + 1);
    const size_t close = open == std::string::npos ? open : text.find("\n```", open);
    return close == std::string::npos ? "" : text.substr(open + 6, close - open - 5);
}

std::string dsn_part(const std::string &dsn, const std::string &name)
{
    std::smatch m;
    return std::regex_search(dsn, m, std::regex("(^| )" + name + "=([^ ]+)")) ? std::string(m[2]) : "";
}

std::string program_path()
{
    return fs::path(e2e::ordfeed_bin()).parent_path().string() + ":" +
           fs::path(e2e::company_bin()).parent_path().string();
}

// The README's PostgreSQL block, run as written in an empty directory: only
// its first line, which names the reader's server, is replaced by the test
// server's settings.
TEST(Readme, ThePostgreSqlBlockRunsAsWritten)
{
    ORDFEED_SKIP_WITHOUT_SERVER(std::string("postgresql"));
    std::string block = readme_block("Running on PostgreSQL");
    ASSERT_EQ(block.rfind("export PGHOST=", 0), 0u) << block;
    block = block.substr(block.find('\n') + 1);
    const std::string steer = readme_block("Running on PostgreSQL", 2);
    ASSERT_NE(steer.find("POGENORDER"), std::string::npos) << steer;
    block += steer;

    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-readme"));
    const std::string dsn = testco::pg_dsn(), database = testco::unique_schema("readme");
    const std::string pg_bin = std::getenv("ORDFEED_PG_BIN") ? std::getenv("ORDFEED_PG_BIN") : "/usr/bin";
    dir.write("block.sh", block);
    int rc = -1;
    const std::string out = shell("cd " + quote(dir.path()) + " && env PGHOST=" + quote(dsn_part(dsn, "host")) +
                                      " PGUSER=" + quote(dsn_part(dsn, "user")) + " PGDATABASE=" + database +
                                      " PATH=" + quote(program_path() + ":" + pg_bin) + ":\"$PATH\" bash -e block.sh 2>&1",
                                  &rc);
    const std::string stop = shell("env PGOPTIONS=-csearch_path=acme psql -X -A -t -d " +
                                   quote(testco::dsn_of_database(database)) +
                                   " -c \"SELECT rtrim(key_value) FROM sysdir_m WHERE rtrim(key_name)='POGENORDER'\"");
    testco::drop_database(database);
    EXPECT_EQ(rc, 0) << block << out;
    EXPECT_NE(out.find("ordfeed: orders 3, lines 4, errors 8; report "), std::string::npos) << out;
    EXPECT_EQ(stop, "STOP\n");
    EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "data" / "acme" / "ordfeed.db"));
    EXPECT_TRUE(fs::exists(fs::path(dir.path()) / "data" / "acme" / "ordfeed.pg"));
}

// The installation block, on the embedded default, run in an empty
// directory: the demo seed is found in the installation.
TEST(Readme, TheInstallingBlockMakesACompanyThatRuns)
{
    const std::string block = readme_block("Installing", 1);
    ASSERT_NE(block.find("ordfeed-company create"), std::string::npos) << block;
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-readme"));
    dir.write("block.sh", block);
    int rc = -1;
    const std::string out =
        shell("cd " + quote(dir.path()) + " && env " + kHome + " PATH=" + quote(program_path()) + ":\"$PATH\" bash -e block.sh 2>&1", &rc);
    EXPECT_EQ(rc, 0) << block << out;
    EXPECT_EQ(last_line(out).find("ordfeed: orders 3, lines 4, errors 8; report "), 0u) << out;
}

// The README's block that stops a polling job, on the demo company where
// the README puts it.
TEST(Readme, TheFeedingBlockStopsThePollingJob)
{
    const std::string block = readme_block("Feeding the job from another system", 1);
    ASSERT_NE(block.find("sqlite3 demo-data/demo/ordfeed.db"), std::string::npos) << block;
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-readme"));
    dir.write("block.sh", block);
    int rc = -1;
    std::string out = shell("cd " + quote(dir.path()) + " && " + e2e::company_bin() +
                                " create demo-data demo-data/demo --seed demo/company.seed 2>&1 && bash -e block.sh 2>&1",
                            &rc);
    ASSERT_EQ(rc, 0) << out;
    out = shell("sqlite3 " + quote(dir.path() + "/demo-data/demo/ordfeed.db") +
                " \"SELECT rtrim(key_value) FROM sysdir_m WHERE rtrim(key_name)='POGENORDER'\"");
    EXPECT_EQ(out, "STOP\n");
}

// The README's insert of an order, on the demo company where the README puts
// it: the next run loads it, and counts its one stock line as its lines
// loaded (not the service or the comment line).
TEST(Readme, TheFeedingInsertIsLoadedByTheNextRun)
{
    const std::string block = readme_block("Feeding the job from another system", 0);
    ASSERT_NE(block.find("INSERT INTO ordfeedh_m"), std::string::npos) << block;
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-readme"));
    dir.write("block.sh", block);
    int rc = -1;
    std::string out = shell("cd " + quote(dir.path()) + " && " + e2e::company_bin() +
                                " create demo-data demo-data/demo --seed " + quote(ORDFEED_SOURCE_DIR "/demo/company.seed") +
                                " >/dev/null 2>&1 && bash -e block.sh 2>&1",
                            &rc);
    ASSERT_EQ(rc, 0) << out;
    std::string err;
    rc = run_for_stderr("env " + kHome + " " + e2e::ordfeed_bin() + " --headless --keys F9 --company " +
                            quote(dir.path() + "/demo-data/demo"),
                        err);
    EXPECT_EQ(rc, 0) << err;
    // The demo load's 3 orders of 4 stock lines and 8 errors, and EXT001.
    EXPECT_EQ(last_line(err).find("ordfeed: orders 4, lines 5, errors 8; report "), 0u) << err;
    const std::string db = quote(dir.path() + "/demo-data/demo/ordfeed.db");
    EXPECT_EQ(shell("sqlite3 " + db + " \"SELECT rtrim(status) FROM ordfeedh_m WHERE order_id='EXT001'\""), "EXT001\n");
    EXPECT_EQ(shell("sqlite3 " + db + " \"SELECT line_type FROM po_podet_m WHERE rtrim(order_no)='EXT001' ORDER BY line_no\""),
              "P\nS\nC\n");
}

// What the install copies, the quick start builds: its build line names
// every program with an install rule, and the README's install block, run
// as written on this build, installs each of them whole.
TEST(Readme, TheQuickStartBuildsWhatTheInstallCopies)
{
    const fs::path source = ORDFEED_SOURCE_DIR;
    std::smatch m;
    const std::string run_sh = e2e::read_file(source / "run.sh");
    ASSERT_TRUE(std::regex_search(run_sh, m, std::regex("\ncmake --build build [^\n]*--target ([^\n]+)\n"))) << run_sh;
    std::set<std::string> built;
    std::istringstream targets{std::string(m[1])};
    for (std::string t; targets >> t;) built.insert(t);
    std::set<std::string> installed;
    for (const fs::path &tree : {source / "src", source / "tools"})
        for (const auto &e : fs::recursive_directory_iterator(tree))
            if (e.path().filename() == "CMakeLists.txt") {
            const std::string text = e2e::read_file(e.path());
            const std::regex rule("install\\(TARGETS ([A-Za-z0-9_-]+)");
            for (auto it = std::sregex_iterator(text.begin(), text.end(), rule); it != std::sregex_iterator(); ++it)
                installed.insert((*it)[1]);
        }
    for (const std::string &t : installed) EXPECT_TRUE(built.count(t)) << t << " is installed but run.sh does not build it";

    std::string block = readme_block("Installing");
    ASSERT_EQ(block, "cmake --install build --prefix /opt/ordfeed\n");
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-install"));
    block = std::regex_replace(block, std::regex("^cmake --install build --prefix /opt/ordfeed"),
                               std::string(ORDFEED_CMAKE) + " --install " + quote(ORDFEED_BINARY_DIR) + " --prefix " +
                                   quote(dir.path() + "/opt/ordfeed"));
    int rc = -1;
    const std::string out = shell(block + " 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    const std::map<std::string, std::string> programs = {
        {"ordfeed", e2e::ordfeed_bin()}, {"ordfeed-company", e2e::company_bin()}, {"rsl", e2e::rsl_bin()}};
    for (const auto &[name, built_at] : programs) {
        const fs::path at = fs::path(dir.path()) / "opt/ordfeed/bin" / name;
        ASSERT_TRUE(fs::exists(at)) << name;
        EXPECT_EQ(fs::file_size(at), fs::file_size(built_at)) << name;
    }
    EXPECT_EQ(installed, (std::set<std::string>{"ordfeed", "ordfeed-company", "rsl_command"}));
    EXPECT_EQ(shell(quote(dir.path() + "/opt/ordfeed/bin/rsl") + " -e 'program print 1 + 1 end program' 2>&1"), "2\n");
}

// The local PostgreSQL recipe: a throw-away server started as the README
// says, then the PostgreSQL block from its createdb on, as written.
TEST(Readme, TheLocalPostgreSqlRecipeRunsAsWritten)
{
    ORDFEED_SKIP_WITHOUT_SERVER(std::string("postgresql"));
    if (shell("bash -c '. " ORDFEED_SOURCE_DIR "/tools/pgserver.sh && ordfeed_pg_bindir'").empty())
        GTEST_SKIP() << "no PostgreSQL server programs here";
    const std::string pg_bin = std::getenv("ORDFEED_PG_BIN") ? std::getenv("ORDFEED_PG_BIN") : "/usr/bin";
    const std::string recipe = readme_block("Running on PostgreSQL", 1);
    ASSERT_EQ(recipe.rfind(". tools/pgserver.sh && ordfeed_pg_start\n", 0), 0u) << recipe;
    std::string block = readme_block("Running on PostgreSQL");
    ASSERT_EQ(block.rfind("export PGHOST=", 0), 0u) << block;
    block = recipe + block.substr(block.find('\n') + 1) + readme_block("Running on PostgreSQL", 2) +
            "PGOPTIONS=-csearch_path=acme psql -X -A -t -c \"SELECT rtrim(key_value) FROM sysdir_m WHERE "
            "rtrim(key_name)='POGENORDER'\"\n";
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-pgtrial"));
    fs::create_directories(fs::path(dir.path()) / "tools");
    fs::copy_file(fs::path(ORDFEED_SOURCE_DIR) / "tools/pgserver.sh", fs::path(dir.path()) / "tools/pgserver.sh");
    fs::create_directories(fs::path(dir.path()) / "demo");
    fs::copy_file(fs::path(ORDFEED_SOURCE_DIR) / "demo/company.seed", fs::path(dir.path()) / "demo/company.seed");
    dir.write("block.sh", block);
    int rc = -1;
    const std::string out = shell("cd " + quote(dir.path()) + " && env -u ORDFEED_TEST_PG_DSN -u PGHOST -u PGUSER -u "
                                      "PGDATABASE " + kHome + " PATH=" + quote(program_path() + ":" + pg_bin) + ":\"$PATH\" bash -e block.sh 2>&1",
                                  &rc);
    EXPECT_EQ(rc, 0) << block << out;
    EXPECT_NE(out.find("PostgreSQL server started: socket directory /tmp/ordfeed-pg-"), std::string::npos) << out;
    EXPECT_NE(out.find("ordfeed: orders 3, lines 4, errors 8; report "), std::string::npos) << out;
    EXPECT_EQ(last_line(out), "STOP") << out;
    EXPECT_TRUE(fs::exists(fs::path(dir.path()) / "data" / "acme" / "ordfeed.pg"));
}

// The README's table of exit statuses and --help's list name the same ones.
TEST(ExitStatuses, TheReadmeTableAndHelpAgree)
{
    const std::string text = readme();
    std::set<std::string> table, help;
    const std::regex row("\n\\| (\\d+( \\+ N)?) \\| ");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), row); it != std::sregex_iterator(); ++it)
        table.insert(std::regex_replace(std::string((*it)[1]), std::regex(" "), ""));
    int rc = -1;
    const std::string usage = shell(e2e::ordfeed_bin() + " --help", &rc);
    const std::string statuses = usage.substr(usage.find("exit status:"));
    const std::regex line("\n  (\\d+(\\+N)?) ");
    for (auto it = std::sregex_iterator(statuses.begin(), statuses.end(), line); it != std::sregex_iterator(); ++it)
        help.insert((*it)[1]);
    EXPECT_EQ(table, (std::set<std::string>{"0", "2", "3", "4", "5", "6", "128+N"}));
    EXPECT_EQ(help, table);
}

struct StatusCase {
    std::string name, arguments;
    int status;
    std::string first_line;   // what stderr starts with
};

TEST(ExitStatuses, BadCommandLinesEndWithTwoBeforeAnythingIsOpened)
{
    Company c;
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-keys"));
    dir.write("keys", "F9\nF77\n");
    const std::string co = " --company " + quote(c.co());
    const std::vector<StatusCase> cases = {
        {"unknown key", "--headless --keys F99" + co, 2, "ordfeed: --keys: unknown key F99\n"},
        {"missing keys file", "--headless --keys-file /nonexistent/keys" + co, 2,
         "ordfeed: --keys-file /nonexistent/keys: No such file or directory\n"},
        {"unknown key in the file", "--headless --keys-file " + quote(dir.path() + "/keys") + co, 2,
         "ordfeed: --keys-file " + dir.path() + "/keys:2: unknown key F77\n"},
        {"unknown option", "--frobnicate" + co, 2, "ordfeed: unknown option --frobnicate\n"},
        {"unknown key, no company", "--headless --keys F99 --company /nonexistent", 2, "ordfeed: --keys: unknown key F99\n"},
        {"unknown entry", "--entry po:nothing" + co, 2, "ordfeed: unknown entry 'po:nothing'\n"},
    };
    // The mistake and where to look, not the whole help above which the
    // mistake would scroll away.
    for (const StatusCase &k : cases) {
        SCOPED_TRACE(k.name);
        std::string err;
        EXPECT_EQ(run_for_stderr("env " + kHome + " " + e2e::ordfeed_bin() + " " + k.arguments, err), k.status);
        EXPECT_EQ(err, k.first_line + "ordfeed: see ordfeed --help for the options\n");
    }
    EXPECT_FALSE(fs::exists(c.co() / "ordfeed.db-wal"));
    EXPECT_FALSE(c.has_spool());
}

// A company whose server cannot be reached cannot start: status 4 and one
// line naming the settings file, not an aborted run.
TEST(ExitStatuses, AnUnreachableServerAtStartIsStatusFour)
{
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-noserver"));
    dir.write("co/ordfeed.pg", "dsn=host=" + dir.path() + "/nowhere dbname=ordfeed connect_timeout=2\nschema=co\n");
    std::string err;
    EXPECT_EQ(run_for_stderr("env " + kHome + " " + e2e::ordfeed_bin() + " --headless --keys F9 --company " +
                                 quote(dir.path() + "/co"),
                             err),
              4);
    EXPECT_EQ(err.rfind("ordfeed: " + dir.path() + "/co/ordfeed.pg: cannot connect to ", 0), 0u) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// An unattended run that is refused at the start leaves the embedded
// database as it found it: no log files beside it.
TEST(ExitStatuses, ARunWithoutAStartKeyLeavesNoDatabaseLogBehind)
{
    Company c;
    if (c.on_server()) GTEST_SKIP();
    std::string err;
    EXPECT_EQ(run_for_stderr("env " + kHome + " " + e2e::ordfeed_bin() + " --headless --company " + quote(c.co()), err),
              4);
    for (const char *file : {"ordfeed.db-wal", "ordfeed.db-shm"}) EXPECT_FALSE(fs::exists(c.co() / file)) << file;
}

// An installation whose forms or messages the run needs are missing or
// empty: the run does not start, and says which file.
TEST(ExitStatuses, AMissingFormOrMessageEndsTheRunBeforeTheFirstOrder)
{
    Company c(e2e::load_seed({"HOME1,S001,15/01/25,,"}, {"HOME1,01,WIDGET,1,1.00,"}));
    testco::TempDir home;
    ASSERT_TRUE(home.make("ordfeed-home"));
    const fs::path source = ORDFEED_SOURCE_DIR;
    const auto install = [&](const std::string &name) {
        fs::remove_all(fs::path(home.path()) / name);
        fs::create_directories(fs::path(home.path()) / name);
        fs::copy(source / "forms", fs::path(home.path()) / name / "forms", fs::copy_options::recursive);
        fs::copy(source / "messages", fs::path(home.path()) / name / "messages", fs::copy_options::recursive);
        return fs::path(home.path()) / name;
    };
    struct Case {
        std::string name, remove, empty, named;
    };
    const std::vector<Case> cases = {
        {"empty forms", "forms/*", "", "forms/po/order_load_sql/main.frm: missing (screen form main)"},
        {"empty messages", "messages/*", "", "messages/po/order_load_sql.msg: no message f1"},
        {"an emptied screen form", "", "forms/po/order_load_sql/progress.frm", "progress.frm: an empty screen form"},
        {"no print form", "forms/po/order_load_sql/print_form.prt", "", "print form print_form not found"},
        {"no program messages", "messages/po/order_load_sql.msg", "", "messages/po/order_load_sql.msg: no message scanning_orders"},
        {"an emptied message file", "", "messages/po/order_load_sql.msg", "messages/po/order_load_sql.msg: no message scanning_orders"},
        {"an emptied system log form", "", "forms/po/order_load_sql/sys_form.prt", "sys_form.prt: no blocks in print form sys_form"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const fs::path at = install("h");
        if (!k.remove.empty()) std::system(("rm -rf " + (at / k.remove).string()).c_str());
        if (!k.empty.empty()) std::ofstream(at / k.empty, std::ios::trunc);
        std::string err;
        EXPECT_EQ(run_for_stderr("env ORDFEED_HOME=" + quote(at.string()) + " " + e2e::ordfeed_bin() +
                                     " --headless --keys F9 --company " + quote(c.co()),
                                 err),
                  4);
        EXPECT_NE(err.find(k.named), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    EXPECT_EQ(c.sql("SELECT '['||rtrim(status)||']' FROM ordfeedh_m"), "[]");
    EXPECT_FALSE(c.has_spool());
}

E2E_SUITE(Unattended);

// A run with nothing to load says once that it polls and how it ends; with
// --verbose it says at each pass that it is alive. Its last line after a
// signal is the counts line, as after F1.
TEST_P(Unattended, APollingRunSaysSoAndEveryRunEndsWithItsCounts)
{
    Company c;
    c.sql("UPDATE sysdir_m SET key_value='' WHERE rtrim(key_name)='POGENORDER'");
    const fs::path err_file = c.dir() / "stderr.txt";
    pid_t pid = c.start("F9 --verbose", "", "", err_file.string());
    std::string err;
    for (int i = 0; i < 300 && std::count(err.begin(), err.end(), '\n') < 2; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        err = e2e::read_file(err_file);
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(e2e::wait_for(pid, 10000), 128 + SIGTERM);
    err = e2e::read_file(err_file);
    EXPECT_EQ(err.rfind("ordfeed: no order waiting: POGENORDER is \"\": polling every 5 seconds until it is NO, "
                        "STOP or TERMINATE (or SIGTERM / Ctrl-C stops the run)\nordfeed: polling at ",
                        0),
              0u)
        << err;
    EXPECT_NE(err.find("ordfeed: stopped by signal SIGTERM\nordfeed: orders 0, lines 0, errors 0; report "),
              std::string::npos)
        << err;
    EXPECT_EQ(last_line(err).find("ordfeed: orders 0, lines 0, errors 0; report "), 0u) << err;

    EXPECT_EQ(c.run("F1"), 0) << c.output();
    EXPECT_EQ(c.output(), "ordfeed: orders 0, lines 0, errors 0; no report (left at the start form)\n");
}

// A misspelt POGENORDER ends no run: the notice shows the value read, and
// the run gives it back when it is stopped.
TEST_P(Unattended, APollingRunShowsTheRunSwitchItRead)
{
    Company c;
    c.sql("UPDATE sysdir_m SET key_value='TERMINTE' WHERE rtrim(key_name)='POGENORDER'");
    const fs::path err_file = c.dir() / "stderr.txt";
    pid_t pid = c.start("F9", "", "", err_file.string());
    std::string err;
    for (int i = 0; i < 300 && err.find('\n') == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        err = e2e::read_file(err_file);
    }
    kill(pid, SIGTERM);
    EXPECT_EQ(e2e::wait_for(pid, 10000), 128 + SIGTERM);
    EXPECT_EQ(err.rfind("ordfeed: no order waiting: POGENORDER is \"TERMINTE\": polling every 5 seconds until it is "
                        "NO, STOP or TERMINATE (or SIGTERM / Ctrl-C stops the run)\n",
                        0),
              0u)
        << err;
    EXPECT_EQ(c.syskey("POGENORDER"), "TERMINTE");
}

// A run with orders to load and a switch that ends it says nothing of polling.
TEST_P(Unattended, ARunThatEndsAtTheEndOfTheTableSaysNothingOfPolling)
{
    Company c(e2e::load_seed({"QUIET1,S001,15/01/25,,"}, {"QUIET1,01,WIDGET,1,1.00,"}));
    EXPECT_EQ(c.run(), 0);
    EXPECT_EQ(c.output().find("polling"), std::string::npos) << c.output();
}

// A company made without a seed runs: its POGENORDER ends the run at the end
// of the load table instead of polling for ever.
TEST_P(Unattended, ACompanyMadeWithoutASeedEndsAtTheEndOfTheTable)
{
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-bare"));
    std::string server;
    std::string database;
    if (e2e::backend() == "postgresql") {
        database = testco::unique_schema("bare");
        ASSERT_EQ(testco::create_empty_database(database), "");
        server = "--backend postgresql --dsn " + quote(testco::dsn_of_database(database)) + " --schema bare --master-schema bare_m ";
    }
    int rc = -1;
    std::string out = shell(e2e::company_bin() + " create " + server + quote(dir.path() + "/data") + " " +
                                quote(dir.path() + "/data/acme") + " 2>&1",
                            &rc);
    ASSERT_EQ(rc, 0) << out;
    std::string err;
    rc = run_for_stderr("env " + kHome + " " + e2e::ordfeed_bin() + " --headless --keys F9 --company " +
                            quote(dir.path() + "/data/acme"),
                        err);
    if (!database.empty()) testco::drop_database(database);
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(last_line(err).find("ordfeed: orders 0, lines 0, errors 0; report "), 0u) << err;
    EXPECT_EQ(err.find("polling"), std::string::npos) << err;
}

// The run report lines up its columns by characters: a supplier name with an
// accented letter moves nothing after it.
TEST_P(Unattended, ReportColumnsHoldWithAUtf8SupplierName)
{
    Company c(std::string("[plsupp.m]\nsupplier,supp_code2,name,address_1,currency,trans_code_1,trans_code_2,"
                          "trans_code_3,tax_class,code_3ch\n"
                          "S004,MUELLER,M\xC3\x9CLLER Schrauben GmbH,Hauptstr. 1,,PURCH,STOCK,UK,STD,MUE\n"
                          "S005,MUELLER2,MUELLER Schrauben GmbH,Hauptstr. 2,,PURCH,STOCK,UK,STD,MU2\n") +
              e2e::load_seed({"UTF1,S004,15/01/25,,", "UTF2,S005,15/01/25,,"},
                             {"UTF1,01,WIDGET,1,1.00,", "UTF2,01,WIDGET,1,1.00,"}));
    ASSERT_EQ(c.run(), 0) << c.output();
    // The two order lines differ only in the name: the same width in columns.
    const std::string report = c.report();
    std::map<std::string, size_t> width;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        for (const char *name : {"M\xC3\x9CLLER Schrauben", "MUELLER Schrauben"})
            if (line.find(name) != std::string::npos) width[name] = utf8_columns(line.data(), line.size());
    ASSERT_EQ(width.size(), 2u) << report;
    EXPECT_EQ(width["M\xC3\x9CLLER Schrauben"], width["MUELLER Schrauben"]) << report;
}

E2E_SUITE(RslFirstSteps);

// rsl's first steps as the README gives them, on the demo company after its
// load: the report runs and names its spool file; without a company rsl
// says so in one line.
TEST_P(RslFirstSteps, ThePoLinesExampleRunsOnTheDemoCompany)
{
    const std::string block = readme_block("Report language interpreter", 1);
    ASSERT_EQ(block, "ORDFEED_COMPANY=demo-data/demo rsl tests/rsl/reports/po_lines.rpt\n");
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-rsl"));
    const fs::path at = dir.path();
    fs::create_directories(at / "tests/rsl/reports");
    fs::copy_file(fs::path(ORDFEED_SOURCE_DIR) / "tests/rsl/reports/po_lines.rpt", at / "tests/rsl/reports/po_lines.rpt");
    std::string server, database;
    if (GetParam() == "postgresql") {
        database = testco::unique_schema("rsldemo");
        ASSERT_EQ(testco::create_empty_database(database), "");
        server = "--backend postgresql --dsn " + quote(testco::dsn_of_database(database)) +
                 " --schema demo --master-schema demo_master ";
    }
    int rc = -1;
    std::string out = shell("cd " + quote(at.string()) + " && env " + kHome + " " + e2e::company_bin() + " create " +
                                server + "demo-data demo-data/demo --seed demo/company.seed 2>&1",
                            &rc);
    ASSERT_EQ(rc, 0) << out;
    std::string err;
    rc = run_for_stderr("env " + kHome + " " + e2e::ordfeed_bin() + " --headless --keys F9 --company " +
                            quote((at / "demo-data/demo").string()),
                        err);
    ASSERT_EQ(rc, 0) << err;
    dir.write("block.sh", block);
    const auto run = [&](const std::string &command) {
        return run_for_stderr("sh -c " + quote("cd " + quote(at.string()) + " && env -u ORDFEED_COMPANY " + kHome +
                                               " PATH=" + quote(fs::path(e2e::rsl_bin()).parent_path().string()) +
                                               ":\"$PATH\" " + command),
                              err);
    };
    rc = run("bash -e block.sh");
    EXPECT_EQ(rc, 0) << err;
    std::smatch m;
    ASSERT_TRUE(std::regex_match(err, m, std::regex("rsl: report printed to (demo-data/demo/spool/[0-9]+\\.txt)\n")))
        << err;
    const std::string report = e2e::read_file(at / std::string(m[1]));
    for (const char *part : {"Purchase order lines", "Supplier S001  Acme Supplies Ltd", "Order ORD001", "Grand total"})
        EXPECT_NE(report.find(part), std::string::npos) << part << "\n" << report;

    rc = run("rsl tests/rsl/reports/po_lines.rpt");
    if (!database.empty()) testco::drop_database(database);
    EXPECT_EQ(rc, 1);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("no company: the report reads table `po_header'; set ORDFEED_COMPANY to the company's directory"),
              std::string::npos)
        << err;
}

// ordfeed-company: --help is no error; a bad command line is.
TEST(CompanyTool, HelpIsNoErrorAndABadCommandLineIs)
{
    int rc = -1;
    const std::string out = shell(e2e::company_bin() + " --help 2>/dev/null", &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out.rfind("usage: ordfeed-company create", 0), 0u) << out;
    EXPECT_NE(out.find("ORDFEED_MASTER"), std::string::npos) << out;
    shell(e2e::company_bin() + " frobnicate x 2>/dev/null", &rc);
    EXPECT_EQ(rc, 2);
}

// A bad command line names the mistake and where the usage is, as ordfeed
// does, and makes nothing.
TEST(CompanyTool, ABadCommandLineNamesTheMistake)
{
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-tool"));
    const std::string pointer = "ordfeed-company: see ordfeed-company --help for the usage\n";
    const struct {
        std::string arguments, mistake;
    } cases[] = {
        {"craete data data/acme", "unknown command craete: create or seed"},
        {"create data", "create: needs <master dir> and <company dir>"},
        {"create data data/acme --sed x", "create: unknown option --sed"},
        {"create data data/acme --seed", "create: --seed needs a value"},
        {"create data data/acme data/other", "create: one company at a time: data/other is one argument too many"},
        {"create --backend mysql data data/acme", "create: --backend mysql: sqlite or postgresql"},
        {"create --backend postgresql data data/acme", "create: --backend postgresql needs --dsn"},
        {"seed data/acme", "seed: needs <company dir> and at least one <seed file>"},
        {"", "no command: create or seed"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.arguments);
        std::string err;
        EXPECT_EQ(e2e::run_for_stderr("sh -c " + quote("cd " + quote(dir.path()) + " && " + e2e::company_bin() + " " +
                                                        k.arguments),
                                      err),
                  2);
        EXPECT_EQ(err, "ordfeed-company: " + k.mistake + "\n" + pointer);
        EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "data"));
    }
}

E2E_SUITE(CompanySetUp);

// A seed that cannot be loaded is found before anything is made: the
// company is not said to be ready and nothing of it is left, in the
// directory or on the server.
TEST_P(CompanySetUp, ABadSeedLeavesNoCompanyBehind)
{
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-badseed"));
    dir.write("bad.seed", "[sysdir.m]\nkey_name,key_value\nCO,TEST\n[nosuch.m]\nx\n1\n");
    std::string server, database;
    if (GetParam() == "postgresql") {
        database = testco::unique_schema("badseed");
        ASSERT_EQ(testco::create_empty_database(database), "");
        server = "--backend postgresql --dsn " + quote(testco::dsn_of_database(database)) + " --schema acme3 ";
    }
    const struct {
        std::string seed, error;
    } cases[] = {
        {"demo/nosuch.seed", "ordfeed-company: cannot read demo/nosuch.seed: nothing created\n"},
        {"bad.seed", "ordfeed-company: bad.seed:4: unknown table \"nosuch.m\": nothing created\n"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.seed);
        int rc = -1;
        const std::string out = shell("cd " + quote(dir.path()) + " && env " + kHome + " " + e2e::company_bin() +
                                          " create " + server + "data data/acme3 --seed " + k.seed + " 2>&1",
                                      &rc);
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(out, k.error);
        EXPECT_FALSE(fs::exists(fs::path(dir.path()) / "data"));
    }
    if (!database.empty()) {
        const std::string schemas =
            shell("psql -X -A -t -d " + quote(testco::dsn_of_database(database)) +
                  " -c \"SELECT count(*) FROM information_schema.schemata WHERE schema_name LIKE 'acme3%' OR "
                  "schema_name = 'data'\" 2>&1");
        testco::drop_database(database);
        EXPECT_EQ(schemas, "0\n");
    }
}

// The package set-up: an optional package that cannot be installed is
// named and left out; one the build needs stops the set-up.
TEST(Setup, AnOptionalPackageThatCannotBeInstalledIsLeftOut)
{
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-apt"));
    // dpkg-query finds nothing installed, id says root, apt-get refuses
    // whatever is listed in refuse.
    dir.write("bin/dpkg-query", "#!/bin/sh\nexit 1\n");
    dir.write("bin/id", "#!/bin/sh\necho 0\n");
    dir.write("bin/apt-get", "#!/bin/sh\necho \"$@\" >>\"$APT_LOG\"\nfor p in \"$@\"; do grep -qx \"$p\" \"$REFUSE\" && exit 100; done\nexit 0\n");
    for (const char *tool : {"dpkg-query", "id", "apt-get"}) fs::permissions(fs::path(dir.path()) / "bin" / tool, fs::perms::owner_all);
    const auto set_up = [&](const std::string &refused, std::string &out) {
        dir.write("refuse", refused);
        int rc = -1;
        out = shell("cd " + quote(ORDFEED_SOURCE_DIR) + " && env PATH=" + quote(dir.path() + "/bin") + ":\"$PATH\" APT_LOG=" +
                        quote(dir.path() + "/apt.log") + " REFUSE=" + quote(dir.path() + "/refuse") +
                        " bash -c '. tools/deps.sh && ordfeed_install_deps' 2>&1",
                    &rc);
        return rc;
    };
    std::string out;
    EXPECT_EQ(set_up("ccache\n", out), 0) << out;
    EXPECT_NE(out.find("optional package ccache not installed: going on without it"), std::string::npos) << out;
    EXPECT_NE(e2e::read_file(fs::path(dir.path()) / "apt.log").find("tmux"), std::string::npos);
    EXPECT_NE(set_up("cmake\n", out), 0) << out;
    EXPECT_NE(out.find("cannot install the packages the build needs:"), std::string::npos) << out;
}

}  // namespace

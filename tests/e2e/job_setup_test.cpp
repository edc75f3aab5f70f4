// The job where it is set up wrongly, stopped by a signal or installed: exit
// statuses, the one line on stderr, and what it leaves behind.
#include "e2e_company.h"

#include <fstream>
#include <regex>
#include <sstream>

#include <sys/wait.h>

#include "dbihdr.h"

namespace {

namespace fs = std::filesystem;
using e2e::Company;
using e2e::quote;
using e2e::shell;

using e2e::run_for_stderr;

const std::string &kHome = e2e::home_env();

// User and system CPU a live child has used, from /proc; -1 when unreadable.
double cpu_seconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; i++) {
        if (i == 14)
            utime = std::stoull(field);
        if (i == 15)
            stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::vector<std::string> entries(const fs::path &dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &e : fs::directory_iterator(dir, ec)) names.push_back(e.path().filename().string());
    return names;
}

struct SetupCase {
    std::string name;
    std::string command;   // env and arguments before the binary's own
    std::string message;   // the whole line on stderr
};

TEST(OrderLoadSetup, EveryMisconfigurationEndsWithStatusFourAndOneLineNamingPathAndCause)
{
    Company c;
    c.sql("UPDATE sysdir_m SET key_value='' WHERE rtrim(key_name)='POGENORDER'");
    const fs::path dir = c.dir(), co = c.co();
    const std::string bin = e2e::ordfeed_bin();

    // The binary away from its forms and messages.
    fs::create_directories(dir / "bin");
    fs::copy_file(bin, dir / "bin" / "ordfeed");
    // An installation with messages but no forms.
    fs::create_directories(dir / "half" / "messages");
    // A directory that is not a company, and a file.
    fs::create_directories(dir / "plain");
    std::ofstream(dir / "afile") << "x";

    const std::string run = " --headless --keys F9 --company ";
    const std::vector<SetupCase> cases = {
        {"no installation", "env -u ORDFEED_HOME " + quote((dir / "bin" / "ordfeed").string()) + run + quote(co),
         (dir / "bin" / "ordfeed").string() +
             ": no installation (messages/ and forms/) found above the program; set ORDFEED_HOME"},
        {"installation without forms", "env ORDFEED_HOME=" + quote((dir / "half").string()) + " " + bin + run + quote(co),
         (dir / "half" / "forms").string() + ": missing: not an installation (ORDFEED_HOME or the program's place)"},
        {"no company", "env -u ORDFEED_COMPANY " + kHome + " " + bin + " --headless --keys F9",
         "no company given: use --company DIR or set ORDFEED_COMPANY"},
        {"missing company", "env " + kHome + " " + bin + run + quote((dir / "nowhere").string()),
         (dir / "nowhere").string() + ": no such company directory"},
        {"not a company", "env " + kHome + " " + bin + run + quote((dir / "plain").string()),
         (dir / "plain").string() + ": not a company: no ordfeed.db or ordfeed.pg in it (ordfeed-company create makes one)"},
        {"a file", "env " + kHome + " " + bin + run + quote((dir / "afile").string()),
         (dir / "afile").string() + ": not a directory"},
        {"unattended without a start key", "env " + kHome + " " + bin + " --headless --company " + quote(co),
         co.string() + ": unattended run without a start key: give --keys F9"},
    };
    for (const SetupCase &k : cases) {
        SCOPED_TRACE(k.name);
        std::string err;
        EXPECT_EQ(run_for_stderr(k.command, err), 4);
        EXPECT_EQ(err, "ordfeed: " + k.message + "\n");
    }
    EXPECT_TRUE(entries(dir / "plain").empty());
    EXPECT_TRUE(entries(co / "log").empty());
    EXPECT_TRUE(entries(co / "spool").empty());
    EXPECT_EQ(c.syskey("POGENORDER"), "");
}

// A database the job may read but not write: refused before any order is
// tried. Root writes whatever the file mode says, so root runs the job as
// nobody.
TEST(OrderLoadSetup, AReadOnlyDatabaseIsRefusedAtStart)
{
    Company c(e2e::load_seed({"RO1,S001,15/01/25,,"}));
    std::string as_user;
    if (geteuid() == 0) {
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        fs::permissions(c.dir(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        // The database is made private to its owner: the other user may read it, not write it.
        fs::permissions(c.co(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
        fs::permissions(c.db(), fs::perms::others_read, fs::perm_options::add);
        if (std::system((as_user + "test -r " + quote(std::string(ORDFEED_SOURCE_DIR) + "/messages") + " -a -x " +
                         quote(e2e::ordfeed_bin()))
                            .c_str()) != 0)
            GTEST_SKIP() << "the build cannot be run as another user here";
    } else {
        fs::permissions(c.db(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    }
    std::string err;
    EXPECT_EQ(run_for_stderr(as_user + "env " + kHome + " " + e2e::ordfeed_bin() + " --headless --keys F9 --company " +
                                 quote(c.co()),
                             err),
              4);
    EXPECT_EQ(err, "ordfeed: " + c.db() + ": not writable: Permission denied\n");
    EXPECT_EQ(c.sql("SELECT '['||status||']' FROM ordfeedh_m"), "[]");
    EXPECT_TRUE(entries(c.co() / "spool").empty());
}

// SLEEP shortens lock retries only: a job with nothing to load waits
// between its polls instead of spinning.
TEST(OrderLoadSetup, SleepInTheEnvironmentLeavesTheIdlePollAsleep)
{
    Company c;
    c.sql("UPDATE sysdir_m SET key_value='' WHERE rtrim(key_name)='POGENORDER'");
    pid_t pid = c.start("F9", "SLEEP=1");
    for (int i = 0; i < 200 && c.syskey("POGENORDER") != "IN PROGRESS"; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Only the idle window counts: start-up costs vary with the machine's load.
    const double before = cpu_seconds(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(2000));
    const double idle_cpu = cpu_seconds(pid) - before;
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_GE(before, 0.0);
    EXPECT_LT(idle_cpu, 0.2) << "seconds of CPU over two idle seconds";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 128 + SIGTERM);
}

// A signal while the job waits for a stock row another process holds: the
// order stays waiting with nothing of it written, the report is closed with
// its footer, the system log has its end entries and POGENORDER the value it
// had before the run.
TEST(OrderLoadSetup, StopSignalsEndTheRunAsAnAbortDoes)
{
    for (int signo : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signo);
        Company c(e2e::load_seed({"SIG1,S001,15/01/25,,"}, {"SIG1,01,GADGET,1,1.00,", "SIG1,01,WIDGET,3,1.00,"}));
        c.sql("UPDATE sysdir_m SET key_value='GO' WHERE rtrim(key_name)='POGENORDER'");
        int stock = dbi_open((c.co() / "st" / "stock.m").c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(stock, 0);
        char key[DBI_KEY_SIZE] = "01WIDGET";
        char row[4096];
        ASSERT_GE(dbi_read(stock, DBI_READ_D, key, 1, 1, row, 1734), 0);

        const fs::path err_file = c.dir() / "stderr.txt";
        pid_t pid = c.start("F9", "SLEEP=1", "", err_file.string());
        const fs::path run_log = c.co() / "log" / "run.log";
        for (int i = 0; i < 200 && e2e::read_file(run_log).find("01WIDGET") == std::string::npos; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_NE(e2e::read_file(run_log).find("01WIDGET"), std::string::npos);
        kill(pid, signo);
        EXPECT_EQ(e2e::wait_for(pid, 10000), 128 + signo);
        dbi_unlock(stock, 0);
        dbi_close(stock, 0);
        dbi_disconnect();

        EXPECT_EQ(c.sql("SELECT count(*) FROM po_pohead_m") + c.sql("SELECT count(*) FROM po_podet_m"), "00");
        EXPECT_EQ(c.sql("SELECT on_order_qty FROM st_stock_m WHERE warehouse='01' AND rtrim(product)='GADGET'"),
                  "3.0");
        EXPECT_EQ(c.sql("SELECT '['||status||']' FROM ordfeedh_m"), "[]");
        EXPECT_EQ(c.syskey("POGENORDER"), "GO");
        const std::string name = signo == SIGTERM ? "SIGTERM" : "SIGINT";
        const std::string index = e2e::read_file(c.co() / "spool" / "spool.idx");
        EXPECT_NE(index.find("\tclosed\t"), std::string::npos) << index;
        const std::string report = c.report();
        EXPECT_NE(report.find("*** Run interrupted: stopped by signal " + name),
                  std::string::npos)
            << report;
        EXPECT_NE(report.find("*** End of report ***"), std::string::npos) << report;
        const std::string log = c.system_log();
        EXPECT_NE(log.find("ended: orders        0"), std::string::npos) << log;
        EXPECT_NE(log.find("Purchase Order Load stopped by signal " + name), std::string::npos) << log;
        const std::string err = e2e::read_file(err_file);
        EXPECT_NE(err.find("ordfeed: orders 0, lines 0, errors 0; report " + (c.co() / "spool").string()),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("ordfeed: stopped by signal " + name + "\n"), std::string::npos) << err;
    }
}

TEST(OrderLoadSetup, EveryRunEndsWithASummaryLineAndATimedEndEntry)
{
    Company c(e2e::load_seed({"SUM1,S001,15/01/25,,", "SUM2,S999,15/01/25,,"}, {"SUM1,01,WIDGET,1,1.00,"}));
    std::string err;
    ASSERT_EQ(run_for_stderr(c.command("F9"), err), 0) << err;
    EXPECT_EQ(err, "ordfeed: orders 1, lines 1, errors 1; report " + (c.co() / "spool" / "00000001.txt").string() +
                       "\n");
    const std::string log = c.system_log();
    EXPECT_TRUE(std::regex_search(log, std::regex("\n20/01/25 +[0-9]{2}:[0-9]{2}:[0-9]{2}  ORDFEED  Purchase Order "
                                                  "Load ended: orders        1  lines        1  errors        1\n")))
        << log;
}

TEST(OrderLoadCommandLine, HelpNamesEveryOptionVariableAndExitStatus)
{
    int rc = -1;
    const std::string help = shell(e2e::ordfeed_bin() + " --help", &rc);
    EXPECT_EQ(rc, 0);
    for (const char *word :
         {"--company DIR", "--entry NAME", "--keys LIST", "--keys-file FILE", "--auto", "--headless",
          "--session-log FILE", "-h, --help", "--version", "ORDFEED_HOME", "ORDFEED_COMPANY", "ORDFEED_DATA",
          "ORDFEED_MASTER", "ORDFEED_PROJECTS", "ORDFEED_USER", "ORDFEED_DATE", "ORDFEED_TIME", "ORDFEED_NUMFMT",
          "ORDFEED_DB_BUSY_MS", "ORDFEED_AUTO", "ORDFEED_HEADLESS", "ORDFEED_SECRET_KEY_FILE", "--verbose", "SLEEP", "\n  0 ", "\n  2 ", "\n  3 ", "\n  4 ",
          "\n  5 ", "\n  6 ", "128+N"})
        EXPECT_NE(help.find(word), std::string::npos) << word << "\n" << help;
}

// --version names the commit the build came from; it is one of this
// repository's commits when the sources are a git checkout.
TEST(OrderLoadCommandLine, VersionNamesTheCommitBuiltFrom)
{
    int rc = -1;
    const std::string version = shell(e2e::ordfeed_bin() + " --version", &rc);
    EXPECT_EQ(rc, 0);
    std::smatch m;
    // The program's release with its date, then the day this build was configured.
    EXPECT_TRUE(std::regex_search(version, std::regex(" release 40 of 14/05/01, build 14055, built 20[0-9]{2}-[01][0-9]-[0-3][0-9], ")))
        << version;
    ASSERT_TRUE(std::regex_search(version, m, std::regex(", commit ([^ )]+)\\)\n$"))) << version;
    const std::string described = m[1];
    if (std::system(("git -C " + quote(ORDFEED_SOURCE_DIR) + " rev-parse 2>/dev/null >/dev/null").c_str()) != 0) {
        EXPECT_EQ(described, "unknown");
        return;
    }
    std::smatch h;
    ASSERT_TRUE(std::regex_search(described, h, std::regex("(?:^|-g)([0-9a-f]{7,40})(?:-dirty)?$"))) << described;
    EXPECT_EQ(std::system(("git -C " + quote(ORDFEED_SOURCE_DIR) + " cat-file -e " + std::string(h[1]) +
                           "^{commit}")
                              .c_str()),
              0)
        << described;
}

// cmake --install puts the programs, forms and messages under a prefix; the
// installed program finds them there and runs a load end to end.
TEST(OrderLoadInstall, TheInstalledProgramFindsItsHomeAndLoads)
{
    Company c(e2e::load_seed({"INST1,S001,15/01/25,,"}, {"INST1,01,WIDGET,2,1.00,"}));
    const fs::path prefix = c.dir() / "prefix";
    int rc = -1;
    std::string out = shell(std::string(ORDFEED_CMAKE) + " --install " + quote(ORDFEED_BINARY_DIR) + " --prefix " +
                                quote(prefix.string()) + " 2>&1",
                            &rc);
    ASSERT_EQ(rc, 0) << out;
    for (const char *part : {"bin/ordfeed", "bin/ordfeed-company", "share/ordfeed/forms/po/order_load_sql/main.frm",
                             "share/ordfeed/messages/po/order_load_sql.msg", "share/ordfeed/demo/company.seed"})
        EXPECT_TRUE(fs::exists(prefix / part)) << part;

    std::string err;
    rc = run_for_stderr("env -u ORDFEED_HOME ORDFEED_DATE=20/01/2025 " + quote((prefix / "bin" / "ordfeed").string()) +
                            " --headless --keys F9 --company " + quote(c.co()),
                        err);
    EXPECT_EQ(rc, 0) << err;
    EXPECT_EQ(c.sql("SELECT rtrim(status) FROM ordfeedh_m"), "INST1");
    EXPECT_EQ(c.sql("SELECT qty_ordered FROM po_podet_m"), "2.0");
    EXPECT_NE(c.report().find("INST1"), std::string::npos) << c.report();

    // The installed set-up tool finds the demo seed in the installation.
    fs::create_directories(c.dir() / "elsewhere");
    out = shell("cd " + quote((c.dir() / "elsewhere").string()) + " && env -u ORDFEED_HOME " +
                    quote((prefix / "bin" / "ordfeed-company").string()) +
                    " create data data/demo --seed demo/company.seed 2>&1",
                &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("share/ordfeed/demo/company.seed: 57 rows loaded"), std::string::npos) << out;
}

} // namespace

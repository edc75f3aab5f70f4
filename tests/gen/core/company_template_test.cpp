// Companies copied from a template: a copy holds what a company made table by
// table holds (every table's definition and rows, its files and settings),
// copies do not share rows, the template is made once however many processes
// ask for it at once, and templates of earlier builds go.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "backend_company.h"
#include "company_rows.h"
#include "company_template.h"
#include "temp_company.h"

namespace {

namespace fs = std::filesystem;

std::string command_output(const std::string &cmd)
{
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Every file and directory below root, but the PostgreSQL settings' DSN line.
std::set<std::string> tree_of(const std::string &root)
{
    std::set<std::string> entries;
    for (const auto &e : fs::recursive_directory_iterator(root)) {
        std::string entry = fs::relative(e.path(), root).string();
        if (e.path().filename() == "ordfeed.pg") {
            std::ifstream in(e.path());
            for (std::string line; std::getline(in, line);)
                if (line.rfind("dsn=", 0) != 0) entry += " | " + line;
        }
        entries.insert(entry);
    }
    return entries;
}

// A dump's lines, but those pg_dump makes up for each run (\restrict and
// its key), and with the server process that counted a table's changes left
// out: a company's maker is another process each time. The change counters
// are compared as a set: where an updated counter row lands in its table
// depends on when the server last vacuumed it. So are the table definitions:
// a company's tables are made by several processes at once.
std::vector<std::string> dump_lines(const std::string &cmd)
{
    std::vector<std::string> lines;
    std::istringstream in(command_output(cmd));
    bool changes = false, definitions = false;
    std::size_t changes_from = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("\\restrict ", 0) == 0 || line.rfind("\\unrestrict ", 0) == 0) continue;
        if (line.rfind("COPY ", 0) == 0) {
            changes = line.find(".ordfeed_changes ") != std::string::npos;
            definitions = line.find(".ordfeed_tables ") != std::string::npos;
            changes_from = lines.size() + 1;
        } else if (line == "\\.") {
            if (changes || definitions) std::sort(lines.begin() + std::ptrdiff_t(changes_from), lines.end());
            changes = definitions = false;
        } else if (changes) {
            line = "<session>" + line.substr(line.find('\t'));
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> sqlite_dump(const std::string &db)
{
    return dump_lines("sqlite3 -batch " + testco::shell_quote(db) + " .dump 2>&1");
}

std::vector<std::string> server_dump(const std::string &db)
{
    return dump_lines("pg_dump --no-owner -d " + testco::shell_quote(testco::dsn_of_database(db)) + " 2>&1");
}

// The first line where two dumps part ("" when they are the same); a whole
// dump is too long for a readable failure.
std::string first_difference(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x = i < a.size() ? a[i] : "<end>", y = i < b.size() ? b[i] : "<end>";
        if (x != y) return "line " + std::to_string(i + 1) + ": " + x + " | " + y;
    }
    return "";
}

bool holds(const std::vector<std::string> &dump, const std::string &text)
{
    for (const std::string &line : dump)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

class CopiedCompany : public ::testing::TestWithParam<std::string> {
protected:
    bool pg() const { return GetParam() == "postgresql"; }
    void SetUp() override { ORDFEED_SKIP_WITHOUT_SERVER(GetParam()); }
    void TearDown() override
    {
        dbi_disconnect();
        for (const std::string &db : databases_) EXPECT_EQ(testco::drop_database(db), "");
    }

    // A company made table by table as the template is, in root.
    void make_fresh(const std::string &root)
    {
        const std::string company = root + "/company";
        char err[256] = "";
        if (pg()) {
            databases_.push_back("ordfeed_fresh_" + std::to_string(getpid()));
            ASSERT_EQ(testco::create_empty_database(databases_.back()), "");
            fs::create_directories(company);
            ASSERT_EQ(dbi_use_server(company.c_str(), testco::dsn_of_database(databases_.back()).c_str(),
                                     testco::kServerSchema, err, sizeof err),
                      0)
                << err;
        }
        ASSERT_EQ(dd_create_company(root.c_str(), company.c_str(), err, sizeof err), 0) << err;
        dbi_disconnect();
    }
    void make_copy(const std::string &root)
    {
        std::string db;
        ASSERT_EQ(testco::copy_company(root, "company", pg(), &db), "");
        if (pg()) databases_.push_back(db);
    }

    std::vector<std::string> databases_;
};
ORDFEED_ON_BOTH_BACKENDS(CopiedCompany);

TEST_P(CopiedCompany, HoldsWhatACompanyMadeTableByTableHolds)
{
    testco::TempDir fresh, copy;
    ASSERT_TRUE(fresh.make("ordfeed-fresh"));
    ASSERT_TRUE(copy.make("ordfeed-copy"));
    ASSERT_NO_FATAL_FAILURE(make_fresh(fresh.path()));
    ASSERT_NO_FATAL_FAILURE(make_copy(copy.path()));

    EXPECT_EQ(tree_of(copy.path()), tree_of(fresh.path()));
    for (const std::string db : {"ordfeed.db", "company/ordfeed.db"}) {
        SCOPED_TRACE(db);
        EXPECT_EQ(fs::exists(copy.file(db)), fs::exists(fresh.file(db)));
        if (!fs::exists(fresh.file(db))) continue;
        const auto made = sqlite_dump(fresh.file(db));
        // On the server the company's tables are not in the file.
        if (!pg() || db == "ordfeed.db") {
            EXPECT_TRUE(holds(made, "CREATE TABLE")) << db;
        }
        EXPECT_EQ(first_difference(sqlite_dump(copy.file(db)), made), "");
    }
    if (pg()) {
        ASSERT_EQ(databases_.size(), 2u);
        const auto made = server_dump(databases_[0]);
        EXPECT_TRUE(holds(made, "CREATE TABLE gc.sysdir_m")) << (made.empty() ? "" : made[0]);
        EXPECT_TRUE(holds(made, "COPY gc.sysdir_m")) << "the directory keys";
        EXPECT_EQ(first_difference(server_dump(databases_[1]), made), "");
    }
}

TEST_P(CopiedCompany, SharesNoRowsWithAnotherCopy)
{
    testco::TempDir one, two;
    ASSERT_TRUE(one.make("ordfeed-copy"));
    ASSERT_TRUE(two.make("ordfeed-copy"));
    ASSERT_NO_FATAL_FAILURE(make_copy(one.path()));
    ASSERT_NO_FATAL_FAILURE(make_copy(two.path()));
    const std::string saved = Get_wdname();
    for (const testco::TempDir *co : {&one, &two}) {
        std::snprintf(Get_wdname(), 512, "%s", co->file("company").c_str());
        EXPECT_EQ(testco::key_value("POFILESDD"), "po/");
        EXPECT_EQ(testco::key_value("CO"), "<missing>");
        if (co == &one) testco::set_key("CO", "FIRST COPY");
        dbi_disconnect();
    }
    std::snprintf(Get_wdname(), 512, "%s", one.file("company").c_str());
    EXPECT_EQ(testco::key_value("CO"), "FIRST COPY");
    dbi_disconnect();
    std::snprintf(Get_wdname(), 512, "%s", saved.c_str());
}

TEST(CompanyTemplate, DsnNamesAnotherDatabase)
{
    const struct {
        const char *dsn, *expected;
    } cases[] = {
        {"host=/tmp/s user=u dbname=ordfeed", "host=/tmp/s user=u dbname=ordfeed dbname=copy"},
        {"host=/tmp/s", "host=/tmp/s dbname=copy"},
        {"postgresql://u@localhost:5433/ordfeed", "postgresql://u@localhost:5433/copy"},
        {"postgres://localhost/ordfeed?sslmode=disable", "postgres://localhost/copy?sslmode=disable"},
        {"postgresql://localhost", "postgresql://localhost/copy"},
        {"postgresql://localhost?host=/tmp/s", "postgresql://localhost/copy?host=/tmp/s"},
    };
    for (const auto &c : cases) EXPECT_EQ(testco::dsn_of_database("copy", c.dsn), c.expected) << c.dsn;
}

TEST(CompanyTemplate, PointsEverySettingsFileAtTheCopy)
{
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-settings"));
    dir.write("ordfeed.pg", "# first\ndsn=host=/a dbname=t\nschema=m\n");
    dir.write("co/ordfeed.pg", "dsn=host=/a dbname=t\nschema=gc\n");
    dir.write("co/other.txt", "dsn=untouched\n");
    std::string err;
    ASSERT_TRUE(testco::retarget_settings(dir.path(), "host=/a dbname=c", err)) << err;
    EXPECT_EQ(dir.read("ordfeed.pg"), "# first\ndsn=host=/a dbname=c\nschema=m\n");
    EXPECT_EQ(dir.read("co/ordfeed.pg"), "dsn=host=/a dbname=c\nschema=gc\n");
    EXPECT_EQ(dir.read("co/other.txt"), "dsn=untouched\n");
}

// A kind of this process only, whose maker counts its runs in a file.
testco::TemplateKind counted_kind(const std::string &counter)
{
    return {"counted " + std::to_string(getpid()), false, [counter](const std::string &files, const std::string &) {
                std::ofstream(counter, std::ios::app) << getpid() << "\n";
                usleep(200 * 1000);   // the others ask meanwhile
                std::ofstream(files + "/made") << "yes\n";
                return std::string();
            }};
}

TEST(CompanyTemplate, IsMadeOnceForProcessesAskingAtOnce)
{
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-counted"));
    const std::string counter = dir.file("runs");
    const testco::TemplateKind kind = counted_kind(counter);
    std::vector<pid_t> children;
    for (int i = 0; i < 3; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            testco::Template t;
            std::string err = testco::company_template(kind, t);
            _exit(err.empty() && fs::exists(t.files + "/made") ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    testco::Template t;
    ASSERT_EQ(testco::company_template(kind, t), "");
    std::ifstream in(counter);
    int runs = 0;
    for (std::string line; std::getline(in, line);) ++runs;
    EXPECT_EQ(runs, 1);
    fs::remove_all(fs::path(t.files).parent_path());
}

TEST(CompanyTemplate, TemplatesOfEarlierBuildsGo)
{
    testco::TempDir dir;
    ASSERT_TRUE(dir.make("ordfeed-counted"));
    const std::string binary = fs::path(testco::own_binary()).filename().string();
    const std::string stale = testco::templates_root() + "/" + binary + ".earlier-build";
    const std::string other = testco::templates_root() + "/" + binary + "x.earlier-build";
    fs::create_directories(stale + "/kind/files");
    fs::create_directories(other + "/kind/files");
    testco::Template t;
    ASSERT_EQ(testco::company_template(counted_kind(dir.file("runs")), t), "");
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other)) << "another binary's";
    EXPECT_TRUE(fs::exists(t.files + "/made"));
    fs::remove_all(other);
    fs::remove_all(fs::path(t.files).parent_path());
}

} // namespace

// Reports over a company's tables run by the real rsl command on each
// backend: the demo company's purchase orders joined with their suppliers
// and lines, sorted, totalled and paged, give the same pages on both
// (tests/rsl/reports/po_lines.out; RSL_GOLDEN_UPDATE=1 writes it afresh).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backends.h"
#include "form_home.h"
#include "dbihdr.h"
#include "ddict.h"
#include "rsl_run.h"
#include "temp_company.h"
#include "temp_dir.h"
#include "workdirrecs.h"

namespace {

namespace fs = std::filesystem;

// Taken from the source tree and not from the build, so a golden file written afresh lands beside
// the report it belongs to.
const fs::path kReports = fs::path(ORDFEED_SOURCE_DIR) / "tests" / "rsl" / "reports";

// A file that cannot be opened reads as an empty string, so a missing report shows up as a
// difference in the comparison and not as an error of its own.
std::string read_file(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each test gets a company of its own in a temporary directory, on the backend named by the
// parameter. The test process seeds it and changes its tables through the database layer, then
// starts rsl as a separate process and judges it by exit status, output and the files left in the
// company's directory.
class RslReport : public ::testing::TestWithParam<std::string> {
protected:
    testco::TempDir root_;
    // database_ is handed to copy_company to be filled in; while it is empty TearDown has no
    // database to drop.
    std::string database_, company_;

    bool server() const { return GetParam() == "postgresql"; }

    void SetUp() override
    {
        // The skip comes before anything is made. TearDown still runs after it, and so must cope
        // with an empty database name and a root directory never created.
        if (server() && testco::pg_dsn().empty()) GTEST_SKIP() << "SKIPPED: ORDFEED_TEST_PG_DSN names no PostgreSQL server";
        ASSERT_TRUE(root_.make("rsl-report"));
        ASSERT_EQ(testco::copy_company(root_.path(), "company", server(), &database_), "");
        company_ = root_.file("company");
        // The order matters where the seeds meet: the demo company's rows go in first, then the
        // orders that the tests count on.
        for (const fs::path &seed : {fs::path(ORDFEED_SOURCE_DIR) / "demo" / "company.seed", kReports / "orders.seed"}) {
            char err[256] = "";
            ASSERT_EQ(dd_seed_company(company_.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;
        }
        // The connection opened by seeding belongs to the test process. It is given up here,
        // before rsl opens the company from outside; PostgreSQL also refuses a plain drop of a
        // database that still has a session connected. Tests that use the database layer again
        // disconnect again for the same reasons.
        dbi_disconnect();
    }

    void TearDown() override
    {
        if (!database_.empty()) {
            EXPECT_EQ(testco::drop_database(database_), "");
        }
        root_.remove();
    }

    // The environment is taken by value, so the company's variable can be added without touching
    // the caller's list.
    rsltest::Run rsl(const std::vector<std::string> &args, std::vector<std::string> env = {})
    {
        env.push_back("ORDFEED_COMPANY=" + company_);
        return rsltest::run_rsl(args, "", company_, env);
    }

    // The spooled reports of the company, oldest first.
    std::vector<std::string> spooled()
    {
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(company_ + "/spool", ec))
            if (e.path().extension() == ".txt") files.push_back(e.path().string());
        // A directory is listed in no set order; sorting the paths makes the result the same from
        // run to run.
        std::sort(files.begin(), files.end());
        std::vector<std::string> texts;
        for (const std::string &f : files) texts.push_back(read_file(f));
        return texts;
    }

    // An empty list also stands for a work directory that does not exist, because the error is
    // swallowed.
    std::vector<std::string> work_files()
    {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto &e : fs::directory_iterator(company_ + "/work", ec)) names.push_back(e.path().filename().string());
        return names;
    }
};

TEST_P(RslReport, PurchaseOrderLinesGiveTheGoldenPages)
{
    const rsltest::Run r = rsl({(kReports / "po_lines.rpt").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> spools = spooled();
    ASSERT_EQ(spools.size(), 1u);
    const fs::path golden = kReports / "po_lines.out";
    // The golden file is written from the file backend alone. With the variable set, the
    // PostgreSQL run still compares its pages with the file, so an update cannot hide a difference
    // between the two backends.
    if (std::getenv("RSL_GOLDEN_UPDATE") && !server()) {
        std::ofstream(golden, std::ios::binary) << spools[0];
        GTEST_SKIP() << "wrote " << golden;
    }
    EXPECT_EQ(spools[0], read_file(golden));
    EXPECT_TRUE(work_files().empty()) << "the sort's temporary file is removed at the end of the run";
}

// The condition keeps ORD002 and ORD005. ORD002 has two lines and gives two rows; ORD005 has none,
// yet the outer join still gives it one row. The printed list of that row comes out as the single
// word `null', not as a text with gaps.
TEST_P(RslReport, AnOuterGroupWithoutAMatchGivesOneRowOfNulls)
{
    const char *report =
        "input l select po_header.order_no, line_no, product from po_header, outer po_detail\n"
        "  where po_detail.order_no = po_header.order_no and po_header.order_no >= \"ORD002\"\n"
        "end input\n"
        "program while read l print l.po_header.order_no clipped, \"|\", l.line_no, \"|\", (l.product is null) "
        "end while end program";
    const rsltest::Run r = rsl({"-e", report});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "\"ORD002|   1|0\"\n\"ORD002|   2|0\"\n`null'\n");
}

// With p and q both 1 the condition is 1 = 1 + 1. It names no column, so it is false for the whole
// select; "done" shows that the program went on after a loop without rows.
TEST_P(RslReport, AFalseConstantConditionReadsNoRow)
{
    const rsltest::Run r = rsl({"-e",
                                "parameter p := prompt(\"P\", 1) integer, q := prompt(\"Q\", 1) integer\n"
                                "input l select order_no from po_header where p = q + 1 end input\n"
                                "program while read l print l.order_no end while print \"done\" end program",
                                "p=1", "q=1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.output, "\"done\"\n");
}

TEST_P(RslReport, AHostileValueIsOnlyAValue)
{
    // Keys are bound as values: a text with quotes and SQL reads no row and
    // changes nothing, on either backend.
    const std::string hostile = "O'1'; DELETE FROM po_pohead_m; --";
    // The first select joins the odd text to a key that exists, so ORD001 must still be found; the
    // second has the odd text alone and must find nothing before "end" is printed.
    const std::string report = "input l select order_no from po_header where order_no = \"" + hostile +
                               "\" or order_no = \"ORD001\" end input\n"
                               "input k select order_no from po_header where order_no = \"" + hostile + "\" end input\n"
                               "program while read l print l.order_no end while while read k print k.order_no end while "
                               "print \"end\" end program";
    const rsltest::Run r = rsl({"-e", report});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "\"ORD001\"\n\"end\"\n");
    // A second run reads the table afresh: the three orders are still there, so no part of the
    // text was carried out as a statement.
    const rsltest::Run again = rsl({"-e", "input l select order_no from po_header end input\n"
                                          "program while read l print l.order_no end while end program"});
    EXPECT_EQ(again.output, "\"ORD001\"\n\"ORD002\"\n\"ORD005\"\n");
}

// The 130 rows are chosen to fill two pages exactly: 66 lines less one for the header leave 65
// rows, and 2 times 65 is 130. A page length off by one would move a row or start a third page.
TEST_P(RslReport, PlainPagesOfAPaperTypeWithoutCountsHoldSixtySixLines)
{
    const char *report =
        "define n integer\n"
        "output r record k integer end record to printer \"A4\"\n"
        "page header print \"head\"\n"
        "on every row print r.k\n"
        "end output\n"
        "program n := 0 while n < 130 n := n + 1 r.k := n write r end while end program";
    const rsltest::Run r = rsl({"-e", report});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> spools = spooled();
    ASSERT_EQ(spools.size(), 1u);
    std::vector<std::string> pages;
    std::stringstream in(spools[0]);
    // Splitting at the form feed yields no piece after the last one, so two pages that are both
    // ended give two pieces. That the last is ended too needs the check of its own below.
    for (std::string page; std::getline(in, page, '\f');) pages.push_back(page);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(spools[0].back(), '\f') << "the last page is ended too";
    for (int p = 0; p < 2; p++) {
        const std::string &text = pages[(size_t)p];
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 66) << "page " << p + 1;
        EXPECT_EQ(text.rfind("head\n", 0), 0u) << "page " << p + 1;
    }
    EXPECT_NE(pages[0].find("\n65\n"), std::string::npos) << "65 rows below the header on the first page";
    // Row 66 must stand directly under the second header: the break comes after row 65 with
    // nothing lost or repeated.
    EXPECT_EQ(pages[1].rfind("head\n66\n", 0), 0u);
}

// A need of n rows breaks the page when fewer than n - 1 lines are left
// above the trailer's room, ending the line it stands on; the page then
// fills with blank lines up to its trailer, as the last page does. SHORT
// pages hold 16 lines: a page header and trailer of one line each leave the
// rows 14; row 12 stands with 2 lines left (needing 3, no break), row 13
// with 1.
TEST_P(RslReport, NeedBreaksASpooledPageWithItsHeaderAndTrailer)
{
    // Three rows ask for the need: row 5 has ample room and row 12 just enough, so neither breaks
    // the page, while row 13 does.
    const char *report =
        "define n integer\n"
        "output r record k integer end record to printer \"SHORT\"\n"
        "page header print \"head\"\n"
        "page trailer print \"foot\"\n"
        "on every row if r.k = 5 or r.k = 12 or r.k = 13 need 3 rows end if print r.k\n"
        "end output\n"
        "program n := 0 while n < 20 n := n + 1 r.k := n write r end while end program";
    const rsltest::Run r = rsl({"-e", report});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> spools = spooled();
    ASSERT_EQ(spools.size(), 1u);
    auto rows = [](int from, int to) {
        std::string text;
        for (int k = from; k <= to; k++) text += std::to_string(k) + "\n";
        return text;
    };
    // The single blank line after row 12 is the filling up to the trailer. Both pages come to 15
    // line ends before their form feed: 1 + 12 + 1 + 1 here and 1 + 8 + 5 + 1 on the second.
    const std::string first = "head\n" + rows(1, 12) + "\n" + "foot\n\f";
    const std::string second = "head\n" + rows(13, 20) + std::string(5, '\n') + "foot\n\f";
    EXPECT_EQ(spools[0], first + second);
}

// With the system key RWMAP "Y" a printer of the installation's list (the
// row "system" of the users' table) stands for the paper type at the same
// place of the user's own row; a blank place, a printer not in the list or a
// user without a row keep the name asked. SHORT pages hold 16 lines, A4's 66.
TEST_P(RslReport, RwmapGivesTheUsersOwnPaperTypeForAPrinterOfTheList)
{
    const std::string users = root_.file("usermast.m");   // the master data path: the company's parent
    ASSERT_GE(dbi_gencreate(users.c_str(), "usermast.m", 0, (int)sizeof(UsermastRec), 0, 0, 0, USERMAST_M_KEY1_LEN + 1, 0, 0), 0);
    // Adds one row to the users' table. The pairs give a place, counted from 0, and the printer
    // name to put there; places not given stay blank.
    auto put_user = [&](const char *name, const std::vector<std::pair<int, const char *>> &printers) {
        UsermastRec u;
        // The record is of fixed width and padded with blanks, without ending zero bytes. A blank
        // place is also what the A4 case below relies on.
        std::memset(&u, ' ', sizeof u);
        std::memcpy(u.user, name, std::strlen(name));
        // Each place is ten characters wide, so place 3 starts at byte 30 and place 25 at byte
        // 250.
        for (const auto &[place, printer] : printers) std::memcpy(u.printer_names + 10 * place, printer, std::strlen(printer));
        const int h = dbi_open(users.c_str(), DBI_MODE_UPDATE, 0, 1);
        ASSERT_GE(h, 0) << users;
        EXPECT_GE(dbi_write(h, &u, (int)sizeof u, 0), 0);
        dbi_close(h, 0);
    };
    // The printers stand at chosen places: the first, one in the middle, the last one searched
    // (25) and the one just past it (26).
    put_user("system", {{0, "A4"}, {3, "LASER"}, {25, "LAST"}, {26, "BEYOND"}});
    // anna has SHORT at place 26 as well, so if the search went one place too far BEYOND would
    // print instead of failing.
    put_user("anna", {{3, "SHORT"}, {25, "SHORT"}, {26, "SHORT"}});
    const std::string seed = root_.file("rwmap.seed");
    // Seeds the company again with another value of the key. ENVUSER is set along with it, so that
    // ORDFEED_USER can name the user of each run.
    auto set_rwmap = [&](const char *value) {
        // The stream is a temporary: it is closed at the end of the statement, so the file is
        // complete when the seeding reads it.
        std::ofstream(seed) << "[sysdir.m]\nkey_name,key_value,description\nRWMAP," << value
                        << ",Printer mapping\nENVUSER,YES,Users named by ORDFEED_USER\n";
        char err[256] = "";
        ASSERT_EQ(dd_seed_company(company_.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;
        dbi_disconnect();
    };
    struct Case {
        const char *rwmap, *user, *printer;
        int page_lines;   // 0: the run ends, the paper type unknown
    };
    const Case cases[] = {
        {"y", "anna", "LASER", 16},   // mapped to SHORT
        {"y", "anna", "LAST", 16},    // the last place searched
        {"y", "anna", "A4", 66},      // the user's place is blank
        {"y", "anna", "SHORT", 16},   // not a printer of the list
        {"y", "anna", "BEYOND", 0},   // past the places searched in a run of one company
        {"y", "bert", "LASER", 0},    // no row of the user
        {"Y", "anna", "LASER", 16},   // either case of the key's letter
        {"N", "anna", "LASER", 0},    // no mapping
    };
    std::string rwmap;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.rwmap) + " " + c.user + " " + c.printer);
        // The company is seeded again just when the value changes. The string starts out empty, so
        // the first case seeds too; the table above changes the value three times in all, to "y",
        // "Y" and "N".
        if (rwmap != c.rwmap) {
            // A failed ASSERT inside the lambda leaves only the lambda; this wrapper makes it end
            // the test as well.
            ASSERT_NO_FATAL_FAILURE(set_rwmap(c.rwmap));
        }
        rwmap = c.rwmap;
        std::error_code ec;
        // The cases share one company. Without clearing the spool the reports of earlier cases
        // would be counted with this one.
        fs::remove_all(company_ + "/spool", ec);
        // 80 rows are more than either paper type holds, so the first page is full and its line
        // count tells the paper: 16 for SHORT, 66 for A4.
        const std::string report = std::string("define n integer\noutput r record k integer end record to printer \"") +
                                   c.printer + "\"\non every row print r.k\nend output\n"
                                               "program n := 0 while n < 80 n := n + 1 r.k := n write r end while end program";
        const rsltest::Run r = rsl({"-e", report}, {std::string("ORDFEED_USER=") + c.user});
        if (c.page_lines == 0) {
            EXPECT_EQ(r.status, 1) << r.output;
            // The message must name the printer as the report asked for it, since no mapping was
            // found to replace it.
            EXPECT_NE(r.output.find(std::string("unknown paper type `") + c.printer + "'"), std::string::npos) << r.output;
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.output;
        const std::vector<std::string> spools = spooled();
        ASSERT_EQ(spools.size(), 1u);
        // Just the part before the first form feed is counted; the remaining pages do not matter
        // here.
        const std::string first = spools[0].substr(0, spools[0].find('\f'));
        EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), c.page_lines);
    }
}

// The format override (system key RWOVERRIDE "YES") lets a report write its
// pictures with "." and "," in a company whose national format is ",.".
TEST_P(RslReport, TheFormatOverrideTakesPicturesInDotAndComma)
{
    const std::string seed = root_.file("override.seed");
    std::ofstream(seed) << "[sysdir.m]\nkey_name,key_value,description\nRWOVERRIDE,YES,Format override\n";
    char err[256] = "";
    ASSERT_EQ(dd_seed_company(company_.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;
    dbi_disconnect();
    // The environment sets a decimal comma and a point between thousands. The pictures are written
    // the other way round, yet the values must come out in the national form: 1234.5 as 1.234,50
    // and -7 as -7,00.
    const rsltest::Run r = rsl({"-e", "program print 1234.5 using \"#,###.##\" print -7 using \"-&.&&\" end program"},
                               {"ORDFEED_NUMFMT=,."});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "\"1.234,50\"\n\"-7,00\"\n");
}

TEST_P(RslReport, OverlappingItemsShowOverflowAndNullsShowNull)
{
    // The twelve letters from column 1 run into the item asked for at column 5 and are replaced by
    // the overflow mark. The mark is eight characters long, so the "x" follows it at column 9; ten
    // blanks then bring the null mark to its column 20. `nothing` is never assigned and so is
    // null. On row 2 the item without a position simply continues after "next".
    const char *report =
        "define nothing char(4)\n"
        "output r record k integer end record to file \"items.txt\"\n"
        "on every row print row 1 column 1 \"abcdefghijkl\" print column 5 \"x\" print column 20 nothing\n"
        "  print row 2 \"next\" print \" line\"\n"
        "end output\n"
        "program r.k := 1 write r end program";
    const rsltest::Run r = rsl({"-e", report});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_file(company_ + "/items.txt"), "**OVFL**x          **NULL**\nnext line\n");
}

TEST_P(RslReport, OutputNamesStayInTheOutputDirectoryUnlessAbsolute)
{
    // Two refusals with messages of their own: the bare name ".." first, then a name containing
    // slashes. The absolute path at the end is accepted and written where it points, outside the
    // company's directory.
    const rsltest::Run climbing = rsl({"-e", "output r record k integer end record to file \"..\" end output "
                                             "program r.k := 1 write r end program"});
    EXPECT_EQ(climbing.status, 1);
    EXPECT_NE(climbing.output.find("bad filename `..' (`..' not allowed)"), std::string::npos) << climbing.output;
    const rsltest::Run path = rsl({"-e", "output r record k integer end record to file \"x/../../y\" end output "
                                         "program r.k := 1 write r end program"});
    EXPECT_EQ(path.status, 1);
    EXPECT_NE(path.output.find("pathnames not allowed"), std::string::npos) << path.output;
    const std::string absolute = root_.file("absolute.txt");
    const rsltest::Run kept = rsl({"-e", "output r record k integer end record to file \"" + absolute +
                                             "\" on every row print r.k end output program r.k := 7 write r end program"});
    EXPECT_EQ(kept.status, 0) << kept.output;
    EXPECT_EQ(read_file(absolute), "7\n");
}

TEST_P(RslReport, TwoRunsAtOnceEachSortTheirOwnRows)
{
    // Both sort through temporary files of the same work directory: names
    // made by mkstemp never meet, and each run removes only its own.
    const std::string report =
        "output r record k integer end record to file \"OUT\" order by k decreasing\n"
        "on every row print r.k end output\n"
        "program r.k := 0 while r.k < 3000 r.k := r.k + 1 write r end while end program";
    std::string first = report, second = report;
    // The search minds the case, so it finds the file name OUT and not the word "output" before
    // it.
    first.replace(first.find("OUT"), 3, "one.txt");
    second.replace(second.find("OUT"), 3, "two.txt");
    rsltest::Run a, b;
    // The thread writes `a` and the main thread writes `b`; neither is read before the join, so
    // the two need no lock.
    std::thread t([&] { a = rsl({"-e", first}); });
    b = rsl({"-e", second});
    t.join();
    ASSERT_EQ(a.status, 0) << a.output;
    ASSERT_EQ(b.status, 0) << b.output;
    std::string expected;
    for (int k = 3000; k >= 1; k--) expected += std::to_string(k) + "\n";
    EXPECT_EQ(read_file(company_ + "/one.txt"), expected);
    EXPECT_EQ(read_file(company_ + "/two.txt"), expected);
    // Checked after both runs have ended: each must have removed its own sort file for the
    // directory to be empty.
    EXPECT_TRUE(work_files().empty());
}

TEST_P(RslReport, ATransferTableIsReadBackAndRemadeOnlyWhenAsked)
{
    // The field `due` is declared but never given a value, so it travels through the table as a
    // null, which the reading report tests for.
    const std::string write =
        "input l select po_header.order_no, line_no, order_price from po_header, po_detail\n"
        "  where po_detail.order_no = po_header.order_no end input\n"
        "output t record order_no char(10), line_no char(4), price float, due date end record transfer file \"polines\"\n"
        "end output\n"
        "program while read l t.order_no := l.po_header.order_no t.line_no := l.line_no t.price := l.order_price "
        "write t end while end program";
    const std::string read = "input p transfer file polines end input\n"
                             "program while read p print p.order_no clipped, \"/\", p.line_no, \"/\", p.price "
                             "print p.due is null end while end program";
    ASSERT_EQ(rsl({"-e", write}).status, 0);
    const rsltest::Run first = rsl({"-e", read});
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_EQ(first.output.substr(0, first.output.find('\n')), "\"ORD001/   1/2.500000\"");
    // Each row is printed by two statements and so takes two lines: 12 lines are six rows.
    EXPECT_EQ(std::count(first.output.begin(), first.output.end(), '\n'), 12) << first.output;

    // The same report again, without the variable that allows a remake: the table exists by now,
    // so the run must fail and leave it alone.
    const rsltest::Run again = rsl({"-e", write});
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.output.find("transfer file `polines' - creation failed (already in use)"), std::string::npos)
        << again.output;
    ASSERT_EQ(rsl({"-e", write}, {"RWNEWTRN=1"}).status, 0);
    // Rows added to the old table would give 24 lines here instead of the same 12.
    EXPECT_EQ(rsl({"-e", read}).output, first.output) << "the table made again, not added to";
}

TEST_P(RslReport, RemakingTransfersNeverDropsATableOfTheSuite)
{
    const std::string write = "output t record order_no char(10) end record transfer file \"po_header\" end output\n"
                              "program t.order_no := \"X\" write t end program";
    // The variable that lets a transfer table be remade is set on purpose: the name of a system
    // table must be refused even then, before anything is dropped.
    const rsltest::Run r = rsl({"-e", write}, {"RWNEWTRN=1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("transfer file `po_header' - creation failed (system table with same name)"), std::string::npos)
        << r.output;
    // The three orders show that the refusal left the table as it was, with neither a dropped row
    // nor the "X" of the report.
    const rsltest::Run still = rsl({"-e", "input l select order_no from po_header end input\n"
                                          "program while read l print l.order_no end while end program"});
    EXPECT_EQ(still.output, "\"ORD001\"\n\"ORD002\"\n\"ORD005\"\n");
}

TEST_P(RslReport, ATableThatCannotBeOpenedIsNamedAndEndsTheRun)
{
    // The table is removed behind the dictionary's back: po_detail is still a known name, so the
    // report compiles and the failure comes when its file is opened.
    ASSERT_EQ(dbi_drop((company_ + "/po/podet.m").c_str(), 0, 0), 0);
    dbi_disconnect();
    const rsltest::Run r = rsl({"-e", "input l select po_header.order_no, line_no from po_header, po_detail\n"
                                      "  where po_detail.order_no = po_header.order_no end input\n"
                                      "program while read l print l.line_no end while print \"done\" end program"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("po_detail"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("podet.m"), std::string::npos) << r.output;
    // Had the table been taken for an empty one, the loop would have ended quietly and "done" been
    // printed.
    EXPECT_EQ(r.output.find("done"), std::string::npos) << "nothing is reported as read";
}

TEST_P(RslReport, AKilledRunLeavesNoHalfFileAndRunsAgain)
{
    const std::string report = "define n integer output r record k integer end record to file \"many.txt\"\n"
                               "on every row print r.k end output\n"
                               "program n := 0 while n < 400000 n := n + 1 r.k := n write r end while end program";
    const std::string file = company_ + "/many.txt";
    // rsl is started by hand here, since run_rsl hands back a finished run and gives no process to
    // kill.
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("ORDFEED_COMPANY", company_.c_str(), 1);
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        if (chdir(company_.c_str()) != 0) _exit(127);
        execl(RSL_BIN, RSL_BIN, "-e", report.c_str(), (char *)nullptr);
        // Reached only if execl fails. _exit leaves the child without running the exit handlers or
        // flushing the buffers it inherited from the test.
        _exit(127);
    }
    ASSERT_GT(pid, 0);
    // Killed once it has written some of its lines.
    bool writing = false;
    // Looks every 10 ms, at most 500 times, so it waits about five seconds for the first output.
    // The 400000 rows are there to keep the run busy long enough to be caught in the middle.
    for (int i = 0; i < 500 && !writing; i++) {
        usleep(10000);
        std::error_code ec;
        // The report grows under its own name followed by a dot and a suffix. Size is checked as
        // well as presence, because the file exists before its first lines reach it.
        for (const auto &e : fs::directory_iterator(company_, ec))
            if (e.path().filename().string().rfind("many.txt.", 0) == 0 && fs::file_size(e.path(), ec) > 0) writing = true;
    }
    // The child is killed and waited for before any check can end the test, so no failure leaves
    // it running. If it has already ended, its process number stays reserved until waitpid, and
    // the signal reaches no other process.
    kill(pid, SIGKILL);
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(writing) << "the run wrote nothing before it was killed";
    // A run that finished by itself has an exit status and no signal; the test would then prove
    // nothing about an interrupted one.
    ASSERT_TRUE(WIFSIGNALED(st)) << "the run ended before it was killed";
    EXPECT_FALSE(fs::exists(file)) << "no half report under the report's name";
    const rsltest::Run again = rsl({"-e", report});
    ASSERT_EQ(again.status, 0) << again.output;
    const std::string text = read_file(file);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 400000);
    // The last seven characters are the six digits of the last row and its line end, so the second
    // run is complete to the end.
    EXPECT_EQ(text.substr(text.size() - 7), "400000\n");
}

// An event with a subform prints the subform's fixed text around its values:
// every line of the subform, a field placed wherever it occurs, a value with
// a translation shown by it.
TEST_P(RslReport, AnEventSubformPrintsItsFixedTextAroundTheFields)
{
    // The report needs a form of its own, so it runs with a home directory made for this test in
    // place of the source tree.
    testco::FormHome home;
    ASSERT_NO_FATAL_FAILURE(home.make());
    // The field k is four wide and set to the right, so 1 prints as three blanks and the digit.
    // The name appears twice, in widths 6 and 3, and both must be filled from one print. "Y" is
    // shown as "Yes" through the translation, while "A" has none and stays as it is.
    home.form("rw/report_writer/tform.prt", "block row\n"
                                            "|No. [>k:4] Name [name:6] end\n"
                                            "|    second line fixed\n"
                                            "|    [name:3] again\n"
                                            "translate name Y Yes\n"
                                            "end\n");
    const char *report =
        "output r record k integer, name char(10) end record to file \"form.txt\"\n"
        "on every row form \"tform\" subform \"row\"\n"
        "  print field k r.k print field name r.name\n"
        "end output\n"
        "program r.k := 1 r.name := \"A\" write r r.k := 22 r.name := \"Y\" write r end program";
    const rsltest::Run r = rsl({"-e", report}, {"ORDFEED_HOME=" + home.path()});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(read_file(company_ + "/form.txt"), "No.    1 Name A      end\n"
                                                  "    second line fixed\n"
                                                  "    A   again\n"
                                                  "No.   22 Name Yes    end\n"
                                                  "    second line fixed\n"
                                                  "    Yes again\n");
    // The form name is looked up during the run, when the output has already been started; that is
    // why a file could be left behind.
    const rsltest::Run missing = rsl({"-e", "output r record k integer end record to file \"x.txt\"\n"
                                            "on every row form \"nosuch\" subform \"row\" print field k r.k end output\n"
                                            "program r.k := 1 write r end program"},
                                     {"ORDFEED_HOME=" + home.path()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.output.find("cannot find a form file for module `rw'"), std::string::npos) << missing.output;
    // The run-time error ends the run cleanly: its unfinished file is removed.
    std::error_code ec;
    // The prefix is compared, not the whole name, so an unfinished file with a suffix is caught as
    // well as x.txt itself.
    for (const auto &e : fs::directory_iterator(company_, ec))
        EXPECT_NE(e.path().filename().string().rfind("x.txt", 0), 0u) << e.path();
}

ORDFEED_ON_BOTH_BACKENDS(RslReport);

// SQL mode (system key RWSQL "ENABLE") answers each select by one statement;
// it must give what the join engine gives, and never warn that it fell back.
class RslSqlReport : public RslReport {
protected:
    // Sets the key in this test's company alone. It stays set for the rest of the test, so results
    // wanted from the join engine must be gathered before the call.
    void enable_sql()
    {
        const std::string seed = root_.file("rwsql.seed");
        std::ofstream(seed) << "[sysdir.m]\nkey_name,key_value,description\nRWSQL,ENABLE,Report writer SQL mode\n";
        char err[256] = "";
        ASSERT_EQ(dd_seed_company(company_.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;
        dbi_disconnect();
    }
};

TEST_P(RslSqlReport, TheJoinedReportGivesTheEnginesGoldenPages)
{
    enable_sql();
    const rsltest::Run r = rsl({(kReports / "po_lines.rpt").string()}, {"TESTING=1"});
    ASSERT_EQ(r.status, 0) << r.output;
    // A fallback would still print the right pages, so comparing them is not enough; its warning
    // is what gives it away.
    EXPECT_EQ(r.output.find("warning"), std::string::npos) << "SQL mode fell back to the engine: " << r.output;
    const std::vector<std::string> spools = spooled();
    ASSERT_EQ(spools.size(), 1u);
    EXPECT_EQ(spools[0], read_file(kReports / "po_lines.out"));
}

TEST_P(RslSqlReport, SelectsGiveTheEnginesRowsWithOrWithoutSqlMode)
{
    const char *cases[] = {
        // an outer group without a match: one row of nulls
        "input l select po_header.order_no, line_no, product from po_header, outer po_detail\n"
        "  where po_detail.order_no = po_header.order_no and po_header.order_no >= \"ORD002\"\n"
        "  order by po_header.order_no, line_no end input\n"
        "program while read l print l.po_header.order_no clipped, \"|\", l.line_no, \"|\", (l.product is null) "
        "end while end program",
        // texts compared with their trailing blanks not counting, decreasing order
        "input l select order_no, product, qty_ordered from po_detail where product = \"WIDGET\" or qty_ordered > 6\n"
        "  order by order_no decreasing end input\n"
        "program while read l print l.order_no, l.product, l.qty_ordered end while end program",
        // a slice of a text column with constant bounds
        "input l select order_no, product from po_detail where product[0:1] = \"WI\" or product[1,3] = \"OLT\"\n"
        "  order by order_no, product end input\n"
        "program while read l print l.order_no, l.product end while end program",
    };
    // The engine's answers are collected while SQL mode is still off. They are the expected values
    // below, so no rows need to be written out by hand.
    std::vector<std::string> engine;
    for (const char *c : cases) {
        const rsltest::Run r = rsl({"-e", c});
        ASSERT_EQ(r.status, 0) << r.output;
        engine.push_back(r.output);
    }
    enable_sql();
    for (size_t i = 0; i < engine.size(); i++) {
        const rsltest::Run r = rsl({"-e", cases[i]}, {"TESTING=1"});
        ASSERT_EQ(r.status, 0) << r.output;
        // The whole output is compared, so a warning of a fallback in front of the rows would fail
        // the test too.
        EXPECT_EQ(r.output, engine[i]) << cases[i];
    }
    // The key is still enabled in the company; the environment variable alone must turn SQL mode
    // off, say so in one line and give the engine's rows after it.
    const rsltest::Run off = rsl({"-e", cases[0]}, {"TESTING=1", "NORWSQL=1"});
    EXPECT_EQ(off.output, "warning: NORWSQL is SET in environment: RWSQL functionality DISABLED\n" + engine[0]);
}

TEST_P(RslSqlReport, AStatementTooLargeForTheDatabaseIsReadByTheEngine)
{
    std::string where = "product = \"WIDGET\"";
    // The 1200 extra conditions ask for a product of no row and are joined by "or", so they make
    // the statement long without changing its answer.
    for (int i = 0; i < 1200; i++) where += " or product = \"NONE\"";
    const std::string report = "input l select order_no, line_no from po_detail where " + where +
                               " order by order_no, line_no end input\n"
                               "program while read l print l.order_no, l.line_no end while end program";
    // The reference comes from the same report before SQL mode is enabled.
    const rsltest::Run engine = rsl({"-e", report});
    ASSERT_EQ(engine.status, 0) << engine.output;
    enable_sql();
    const rsltest::Run r = rsl({"-e", report}, {"TESTING=1"});
    ASSERT_EQ(r.status, 0) << r.output;
    // Exactly one warning and then the engine's rows: the fallback must come before any row is
    // printed, or rows would appear twice or ahead of the warning.
    EXPECT_EQ(r.output, "warning: SQL query is too large for the database - using Report Writer Engine.\n" + engine.output);
}

TEST_P(RslSqlReport, AHostileParameterIsBoundAsAValue)
{
    enable_sql();
    const std::string report = "parameter p := prompt(\"Order\", \"x\") char(40)\n"
                               "input l select order_no from po_header where order_no = p or order_no = \"ORD001\" end input\n"
                               "program while read l print l.order_no end while print \"end\" end program";
    // The first two texts match no order and must leave ORD001 as the one row. The third is a real
    // order number and must add a row, which shows that the parameter does reach the condition.
    for (const std::string hostile : {"O'1'; DELETE FROM po_pohead_m; --", "x' OR '1'='1", "ORD002"}) {
        const rsltest::Run r = rsl({"-e", report, "p=" + hostile}, {"TESTING=1"});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, hostile == "ORD002" ? "\"ORD001\"\n\"ORD002\"\n\"end\"\n" : "\"ORD001\"\n\"end\"\n") << hostile;
    }
    // A text constant of the report is written with its quotes doubled.
    const rsltest::Run constant = rsl({"-e", "input l select order_no from po_header where order_no = "
                                             "\"O'1'; DELETE FROM po_pohead_m; --\" or order_no = \"ORD005\" end input\n"
                                             "program while read l print l.order_no end while end program"},
                                      {"TESTING=1"});
    EXPECT_EQ(constant.status, 0) << constant.output;
    EXPECT_EQ(constant.output, "\"ORD005\"\n");
    // Read after the parameters and the constant have been through: the table must still hold its
    // three orders.
    const rsltest::Run again = rsl({"-e", "input l select order_no from po_header end input\n"
                                          "program while read l print l.order_no end while end program"});
    EXPECT_EQ(again.output, "\"ORD001\"\n\"ORD002\"\n\"ORD005\"\n");
}

// The tests written for RslReport belong to that suite and are not run again for this derived one;
// its own tests need this instantiation to run on both backends.
ORDFEED_ON_BOTH_BACKENDS(RslSqlReport);

} // namespace

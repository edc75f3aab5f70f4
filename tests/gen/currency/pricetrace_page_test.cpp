// The price-calculation trace page: its file name, the break row it marks,
// escaping, accumulation of "b" lines, and that it is well-formed XML.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "korel.h"
#include "prices.h"
#include "price_request.h"
#include "syskeys_fake.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh temporary directory that is also the working directory, since the
// trace path is relative. The request, trace and record members hold one line that the tests
// adjust before writing a page.
class TracePage : public ::testing::Test {
protected:
    std::string dir;      // OPTMPQDD, with its trailing separator, relative to outer
    testco::TempDir tmp;
    fs::path old_cwd;
    std::string outer;    // the directory that holds it
    double prices[9] = {};
    double price_factor = 1.0;
    char text[8][12];
    PriceRequest req{};
    PriceTraceRec trace{};
    SpecialPriceRec special{};
    DiscountRec disc{};

    void SetUp() override
    {
        fakekeys::reset_all();
        ASSERT_TRUE(tmp.make("ordfeed-trace"));
        outer = tmp.path();
        fs::create_directory(outer + "/tq");
        // A system key holds 31 characters, less than a path under a long $TMPDIR.
        old_cwd = fs::current_path();
        // The old directory has to be saved before this change, and the relative path below only
        // works after it.
        fs::current_path(outer);
        dir = "tq/";
        fakekeys::values()["OPTMPQDD"] = dir;
        fakekeys::values()["OPTMPQLONG"] = "YES";
        // Totals for tagged lines are carried from one write to the next, so each test has to
        // start without those of an earlier one.
        ResetTracePageState();

        for (auto &t : text) std::strcpy(t, " ");
        std::strcpy(text[3], "EACH");
        std::strcpy(text[7], "P");
        std::strcpy(text[5], "*");
        pricereq::bind_line_texts(req, text);
        pricereq::bind_prices(req, prices, &price_factor);
        req.value_decs = 2;
        req.qty_decs = 2;
        *req.list_lu = 20.0;
        *req.net_lu = 18.0;
        // A factor of 1 with "*" leaves the figures as they are, so expected prices can be read
        // straight from the request.
        trace.disc_factor = 1.0;
        std::strcpy(trace.disc_op, "*");
        trace.value_decs = 2;
    }
    void TearDown() override
    {
        // Leave the directory before it is removed, or the process would be left in one that no
        // longer exists.
        fs::current_path(old_cwd);
        tmp.remove();
        ResetTracePageState();
        fakekeys::restore_all();
    }

    // Fills three rows with the given thresholds and the discounts -5, -10 and -15. The whole
    // record is cleared first, so a test that wants another type or key must set it after this
    // call.
    void type1_table(double t1, double t2, double t3)
    {
        std::memset(&disc, 0, sizeof disc);
        std::strcpy(disc.key, "CAT1/PCAT    /L1 ");
        std::strcpy(disc.disc_type, "1");
        std::strcpy(disc.disc_unit, "EACH");
        disc.threshold[0] = t1;
        disc.threshold[1] = t2;
        disc.threshold[2] = t3;
        disc.value[0] = -5;
        disc.value[1] = -10;
        disc.value[2] = -15;
        std::strcpy(trace.disc_type, "1");
    }

    // Finds the page through TracePageName, the same naming the tests check on its own. For a
    // tagged line the number to pass is the one in the tag, not the line number.
    std::string page(const char *ref, int line)
    {
        char name[TRACE_NAME_SIZE];
        TracePageName(ref, line, name);
        return testco::file_text(name);
    }

    // Third cells of the break table: the price with the marker.
    static std::vector<bool> marks(const std::string &html)
    {
        std::vector<bool> out;
        // The break table is the one with a border of 2. If the page has none the result is empty,
        // which a caller can tell from three unmarked rows.
        const size_t at = html.find("<table border=\"2\">");
        if (at == std::string::npos) return out;
        std::regex row(R"(<tr><td>[^<]*</td><td>[^<]*</td><td>([^<]*)</td></tr>)");
        std::string rest = html.substr(at);
        // The iterator refers to the string it searches, so rest has to be a named variable that
        // lives through the loop.
        for (std::sregex_iterator it(rest.begin(), rest.end(), row), end; it != end; ++it) {
            const std::string cell = (*it)[1];
            // The emptiness test comes first because back() on an empty string is undefined.
            out.push_back(!cell.empty() && cell.back() == '*');
        }
        return out;
    }
};

TEST_F(TracePage, NamePadsTheReferenceAndTheLineNumber)
{
    char name[TRACE_NAME_SIZE];
    TracePageName("A123", 7, name);
    EXPECT_EQ(std::string(name), dir + "TQA123      _   7.html");
    TracePageName("A123", 0, name);
    EXPECT_EQ(std::string(name), dir + "TQA123      .html");
}

TEST_F(TracePage, ReferenceCannotLeadOutOfTheTraceDirectory)
{
    for (const char *ref : {"../../evil", "..", "a/b", "x\\..\\y"}) {
        char name[TRACE_NAME_SIZE];
        TracePageName(ref, 3, name);
        // The directory ends in a slash of its own, so only the part after it is searched.
        const std::string tail = std::string(name).substr(dir.size());
        EXPECT_EQ(tail.find('/'), std::string::npos) << ref;
        EXPECT_EQ(tail.find(".."), std::string::npos) << ref;
        EXPECT_EQ(tail.find('\\'), std::string::npos) << ref;
    }
    type1_table(1, 10, 100);
    WriteLineTracePage(&req, &trace, &special, &disc, "../../evil", 3);
    ASSERT_EQ(*Geterrcode(), NOERROR);
    int inside = 0;
    // Each entry adds 1 if it is a regular file. The count below over the outer directory skips
    // the trace directory itself and must stay at 0.
    for (auto &e : fs::directory_iterator(dir)) inside += e.is_regular_file();
    EXPECT_EQ(inside, 1);
    int beside = 0;
    for (auto &e : fs::directory_iterator(outer)) beside += e.is_regular_file();
    EXPECT_EQ(beside, 0);

    // A decoy where an unsafe name would have pointed stays in place.
    std::ofstream(outer + "/decoy") << "keep";
    RemoveTracePage("../../evil", 3);
    EXPECT_EQ(*Geterrcode(), NOERROR);
    EXPECT_TRUE(fs::exists(outer + "/decoy"));
    // The page was removed under the same altered name that it was written under, so nothing is
    // left behind.
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(TracePage, QuantityMarksTheBreakThatApplies)
{
    // The second number is the row index expected to carry the mark. A threshold counts from its
    // own value on: 10 marks index 1 and 1 marks index 0. For 0.5 no break is reached, and -1
    // equals no index, so all three rows must be unmarked.
    const struct { double qty; int marked; } cases[] = {{10, 1}, {1000, 2}, {0.5, -1}, {1, 0}};
    for (const auto &c : cases) {
        type1_table(1, 10, 100);
        req.qty = c.qty;
        WriteLineTracePage(&req, &trace, &special, &disc, "ORD1", 2);
        // The cases write to one page name, so exactly three rows also shows that a new page
        // replaces the previous one.
        const std::vector<bool> m = marks(page("ORD1", 2));
        ASSERT_EQ(m.size(), 3u) << "qty " << c.qty;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(m[i], i == c.marked) << "qty " << c.qty << " row " << i;
    }
}

TEST_F(TracePage, DiscountNotAppliedMarksNoRowAndSaysSo)
{
    type1_table(1, 10, 100);
    // The type has to change in both the record and the trace. Left at type 1, quantity 10 would
    // mark the second row.
    std::strcpy(disc.disc_type, "4");
    std::strcpy(trace.disc_type, "4");
    req.qty = 10;
    WriteLineTracePage(&req, &trace, &special, &disc, "ORD4", 1);
    const std::string html = page("ORD4", 1);
    for (bool m : marks(html)) EXPECT_FALSE(m);
    EXPECT_NE(html.find(fmsg("tq_not_applied", 0)), std::string::npos);
}

TEST_F(TracePage, LineWithoutDiscountShowsNoDiscountType)
{
    std::strcpy(trace.disc_type, " ");
    WriteLineTracePage(&req, &trace, &special, &disc, "ORD5", 1);
    const std::string html = page("ORD5", 1);
    EXPECT_NE(html.find(std::string("<td>") + fmsg("discount_type_NONE", 0) + "</td>"), std::string::npos);
    // With no discount type there is no break table at all, not just one without a mark.
    EXPECT_EQ(html.find("border=\"2\""), std::string::npos);
}

TEST_F(TracePage, LinesTaggedBAccumulateOnOnePage)
{
    std::strcpy(trace.tag, "b0003");
    WriteLineTracePage(&req, &trace, &special, &disc, "ORDB", 11);
    *req.list_lu = 5.0;
    *req.net_lu = 4.0;
    WriteLineTracePage(&req, &trace, &special, &disc, "ORDB", 12);
    const std::string html = page("ORDB", 3);
    // The page shows the sums over both lines: 20 + 5 = 25 for the list price and 18 + 4 = 22 for
    // the net.
    EXPECT_NE(html.find("<td>25.00</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>22.00</td>"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir + "TQORDB      _  11.html"));

    std::strcpy(trace.tag, "b0004");   // another tag starts again
    WriteLineTracePage(&req, &trace, &special, &disc, "ORDB", 13);
    // The total starts again at 5.00; carried on from the previous tag it would be 30.00.
    EXPECT_NE(page("ORDB", 4).find("<td>5.00</td>"), std::string::npos);
}

TEST_F(TracePage, NothingIsWrittenUnlessAskedFor)
{
    // This key switches off both writers, the one for lines and the one for the order.
    fakekeys::values()["OPTMPQLONG"] = "NO";
    type1_table(1, 10, 100);
    WriteLineTracePage(&req, &trace, &special, &disc, "ORD6", 1);
    WriteOrderTracePage("ORD6", &disc, 100.0, 90.0, 2);
    EXPECT_TRUE(fs::is_empty(dir));
}

// Values from the data are escaped and the page parses as XML.
TEST_F(TracePage, PageIsWellFormedWithEscapedValues)
{
    if (std::system("python3 -c 'import xml.etree.ElementTree' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 with xml.etree not available";
    type1_table(1, 10, 100);
    // The key keeps its layout of 4, 8 and 3 characters, with markup characters in every part, so
    // each piece has to be escaped wherever it is printed.
    std::strcpy(disc.key, "<&\"'/P&CAT<> /L&1");
    std::strcpy(text[3], "<a&\">");
    std::strcpy(special.valid_from, "01/01/25");
    std::strcpy(special.valid_to, "31/12/25");
    req.qty = 10;
    WriteLineTracePage(&req, &trace, &special, &disc, "X<&>", 5);
    WriteOrderTracePage("X<&>", &disc, 100.0, 90.0, 2);
    char line_name[TRACE_NAME_SIZE], order_name[TRACE_NAME_SIZE];
    TracePageName("X<&>", 5, line_name);
    // Number 0 gives the name under which the order page was written.
    TracePageName("X<&>", 0, order_name);
    const std::string html = testco::file_text(line_name);
    EXPECT_NE(html.find("&lt;a&amp;&quot;&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<a&"), std::string::npos);
    for (const char *name : {line_name, order_name}) {
        // The parser ends with a nonzero status if the page is not well-formed. The single quotes
        // are needed because the padded name contains blanks.
        const std::string cmd = std::string("python3 -c 'import sys, xml.etree.ElementTree as E; "
                                            "E.parse(sys.argv[1])' '") + name + "' 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << testco::file_text(name);
    }
}

}  // namespace

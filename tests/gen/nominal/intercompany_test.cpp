// Inter-company postings: short codes spread over their targets, each line of
// another company balanced by a pair of inter-company lines, and a posting
// between two companies kept whole in both or in neither, on both backends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "intcopost.h"
#include "killed_posting.h"
#include "nlpost.h"
#include "nominal_company.h"
#include "runstate.h"
#include "table_rows.h"

namespace {

using namespace nominal_test;

// Builds one fixed-width transfer line without its newline. Tests cut it by column: code at 0,
// base amount at 54, ledger at 93, amount at 99, account amount at 119, currency at 147. The text
// fields are cut to their width, but the numeric ones are not: an amount that prints longer than
// twenty characters pushes every later column along, so amounts must stay below that.
std::string detail(const std::string &code, double amount, const char *ledger = "GJ")
{
    char text[400];
    std::snprintf(text, sizeof text,
                  "%-16.16s%-10.10s%-8.8s%-20.20s%-20.5f%-16.16s%-2.2s%1.1s%-2.2s%-2.2s%-2.2s%20.5f%20.5f%-8.8s%-3.3s%-2.2s"
                  "%20.6f%1.1s%1.1s%-3.3s",
                  code.c_str(), "REF1", "10/03/26", "a posting", amount, "", "", "", ledger, "03", "03", amount, 0.0,
                  "10/03/26", "GBP", "01", 1.0, "O", "*", "V1");
    return text;
}

// A posting of the detail line alone, with no companion lines.
NlPostingEntry entry(const std::string &line)
{
    NlPostingEntry e;
    e.detail = line;
    return e;
}

// A header line that asks for no error journal.
std::string header()
{
    char text[128];
    // The newline is part of the header, whereas detail() leaves it to the caller. This is why
    // file() joins the two directly and tests add a newline after each detail line.
    std::snprintf(text, sizeof text, "%-6.6s%-10.10s%-8.8s%-20.20s%c%c%c%c%-10.10s%-4.4s%-8.8s%-3.3s\n", "HEADER",
                  "BATCH1", "10/03/26", "Batch text", 'N', ' ', 'N', 'N', "GROUP1", "", "", "");
    return text;
}

// Returns the whole log of the current company directory, or an empty string when no log can be
// opened. It serves both as evidence of why a posting was refused and as the message of a failed
// assertion.
std::string system_log()
{
    std::ifstream in(std::string(Get_wdname()) + "/log/system.log");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The widths 4 and 3 match codes such as 1000-100, so the first four characters name the company
// throughout these tests. Only 2000 and 1000 are linked, in that order. Company 3000 has no link
// on purpose, and several tests need it to stay so.
const std::string kSetup = ledger_keys(R"(
NLCCSTR,4
NLACSTR,3
NLMULTI,YES

[cencur.m]
first_currency,rate_year,second_currency,currency_type,description,currconv,type_description,frequency,decimals
,,GBP,,Pound sterling,,,,2
,,,01,,,Period rates,P,0

[nlcost.m]
cost_centre,name
1000,North
2000,South
3000,West

[nlacc.m]
account,name
100,Sales
200,Costs
900,Inter-company
999,Rounding

[nlintco.m]
first_company,second_company,first_account,second_account
2000,1000,2000-900,1000-900
)");

// Stores one short code record with up to three target accounts and their percentages; further
// targets are ignored. The code must have at most ten characters, because the padding length is
// ten minus its length.
void put_short_code(const char *code, const std::vector<std::pair<const char *, double>> &targets)
{
    NlcodeRec r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.short_code, code, std::strlen(code));
    // The short code is padded with blanks to ten and the sequence follows directly, so SPLIT is
    // keyed as SPLIT, five blanks, then 0001.
    std::memset(r.short_code + std::strlen(code), ' ', 10 - std::strlen(code));
    std::snprintf(r.seq_no, sizeof r.seq_no, "%s", "0001");
    char *accounts[] = {r.account_0, r.account_1, r.account_2};
    void *percents[] = {&r.percent_0, &r.percent_1, &r.percent_2};   // packed: copied in byte-wise
    for (size_t i = 0; i < targets.size() && i < 3; ++i) {
        // Seventeen bytes hold a sixteen-character account and its terminator.
        std::snprintf(accounts[i], 17, "%s", targets[i].first);
        const double percent = targets[i].second;
        // A packed double may lie at an unaligned address, so it is copied as bytes and never
        // written through a double pointer.
        std::memcpy(percents[i], &percent, sizeof percent);
    }
    char key[32];
    std::snprintf(key, sizeof key, "%.10s%s", r.short_code, r.seq_no);
    testco::put_row(path(TABLE_NLCODE), &r, sizeof r, key);
}

// A stored transaction cut down to what the balance checks need: the trimmed posting code and the
// signed base amount.
struct Posted {
    std::string code;
    double base;
};

// Reads back every stored transaction, not just those of the last posting. A test that posts more
// than once must clear the table or allow for the earlier rows.
std::vector<Posted> posted()
{
    std::vector<Posted> out;
    // The code is taken as the sixteen bytes that start two past tran_year, so this depends on the
    // record's packed layout and must follow any change to it.
    for (const NltranRec &t : testco::stored_rows<NltranRec>(TABLE_NLTRAN))
        out.push_back({fieldtext::trimmed(std::string(t.tran_year + 2, 16).c_str()), t.base_amount});
    return out;
}

// Adds the base amounts by the first four characters of the code, so 2000-100 and 2000-900 both
// count towards 2000. A company is in balance when its sum is nought, give or take floating-point
// error.
std::map<std::string, double> company_sums(const std::vector<Posted> &rows)
{
    std::map<std::string, double> sums;
    for (const Posted &p : rows) sums[p.code.substr(0, 4)] += p.base;
    return sums;
}

class Intercompany : public NominalCompany {
protected:
    void SetUp() override
    {
        NominalCompany::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be tested here before any rows are written to a company that may not exist.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows(kSetup);
        testco::set_key("WORKDD", (root_.path() + "/").c_str());
        // Masters are made for the bare companies as well as for their accounts. Tests that post
        // to the rounding accounts 1000-999, 2000-999 or 3000-999 add those themselves.
        for (const char *code : {"1000", "1000-100", "1000-200", "1000-900", "2000", "2000-100", "2000-900", "3000",
                                 "3000-100", "9999", "9999-999"})
            put_master(code);
    }
    std::string file(const std::string &text, const char *name = "ic.t")
    {
        const std::string at = root_.file(name);
        // The stream is a temporary and closes at the end of this statement, so the text is on
        // disk before the path is returned. Using a name again overwrites the earlier file.
        std::ofstream(at) << header() << text;
        return at;
    }
};

TEST_P(Intercompany, ShortCodeSharesAddUpExactly)
{
    // Sixty and forty per cent of 10.01 are 6.006 and 4.004, which need the third decimal place.
    // Shares rounded to pence would not show these values.
    put_short_code("SPLIT", {{"1000-100", 60}, {"1000-200", 40}});
    std::vector<NlPostingEntry> entries{entry(detail("SPLIT", 10.01))};
    int codes = dbi_open(path(TABLE_NLCODE).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    // The result -1 means that the line was a short code and has been replaced by its targets
    // within the vector. An ordinary account gives 0, as the second half of the test shows.
    ASSERT_EQ(NlExpandShortCode(entries, 0, codes), -1);
    dbi_close(codes, 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].detail.substr(0, 16), "1000-100        ");
    EXPECT_EQ(entries[0].detail.substr(54, 20), "6.00600             ");
    EXPECT_EQ(entries[1].detail.substr(54, 20), "4.00400             ");
    // Columns 16 to 53 hold the reference, date and description, which each share must carry over
    // unchanged from the original line.
    EXPECT_EQ(entries[1].detail.substr(16, 38), detail("SPLIT", 10.01).substr(16, 38));
    EXPECT_DOUBLE_EQ(std::atof(entries[0].detail.substr(99, 20).c_str()) +
                         std::atof(entries[1].detail.substr(99, 20).c_str()),
                     10.01);
    std::vector<NlPostingEntry> plain{entry(detail("1000-100", 5))};
    codes = dbi_open(path(TABLE_NLCODE).c_str(), DBI_MODE_ENQUIRY, 0, 1);
    EXPECT_EQ(NlExpandShortCode(plain, 0, codes), 0);
    dbi_close(codes, 0);
    char company[17];
    // Resolving the short code gives the company of its targets, not an account; both targets here
    // lie in 1000.
    NlResolvePostingCode(company, "SPLIT");
    EXPECT_STREQ(company, "1000");
}

TEST_P(Intercompany, PairFoundInEitherOrderAndLinesOfTheBatchCompanyUnchanged)
{
    std::vector<NlPostingEntry> own{entry(detail("1000-100", 5)), entry(detail("1000-200", -5))};
    const std::string out_own = root_.file("own.t");
    FILE *f = std::fopen(out_own.c_str(), "w");
    EXPECT_EQ(NlIntercoPostingsEx(own, f, 1, "1000", NlIntercoHandles{}), 0);
    std::fclose(f);
    std::ifstream in(out_own);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, detail("1000-100", 5) + "\n" + detail("1000-200", -5) + "\n");

    // The first line finds its pair although the stored row names 2000 before 1000. The result 3
    // agrees with the place, counted from one, of the line that has no pair; a lone unpaired line
    // gives 1 in PostingsShareTheCallersCache.
    std::vector<NlPostingEntry> mixed{entry(detail("2000-100", 7)), entry(detail("1000-100", -7)),
                                      entry(detail("3000-100", 1))};
    f = std::fopen(root_.file("mixed.t").c_str(), "w");
    EXPECT_EQ(NlIntercoPostingsEx(mixed, f, 1, "1000", NlIntercoHandles{}), 3) << "no accounts link 1000 and 3000";
    std::fclose(f);
}

// The text a call wrote into a fresh file.
template <typename Write>
std::string written(const std::string &at, Write write)
{
    FILE *f = std::fopen(at.c_str(), "w");
    write(f);
    // Closing the file flushes its buffer, so the read below sees everything the call wrote.
    std::fclose(f);
    std::ifstream in(at);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// One line at a time through the caller's pair cache: a line of another
// company is followed by its "from" and "to" lines, the pair found in either
// order is kept both ways round and taken from the cache after its row has
// gone; a line of the batch company is written alone; a full cache keeps
// no more.
TEST_P(Intercompany, OneLineAndItsPairThroughTheCallersCache)
{
    // The number of leading characters of a code that name its company, as in the setup rows.
    const int width = 4;
    NlIntercoPairCache cache;
    // Result 1 means the line and its pair were written, -1 a line of the batch company, and 0
    // another company without a pair. In all three cases the line itself is still written. The
    // account of the batch company comes first in the pair.
    const struct {
        const char *code, *batch;
        int result;
        std::vector<std::string> lines;
    } cases[] = {
        {"2000-100", "1000", 1, {"2000-100", "1000-900", "2000-900"}},
        {"1000-100", "2000", 1, {"1000-100", "2000-900", "1000-900"}},
        {"1000-200", "1000", -1, {"1000-200"}},
        {"3000-100", "1000", 0, {"3000-100"}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code + std::string(" in ") + c.batch);
        int result = 0;
        const std::string text = written(root_.file("one" + std::to_string(n++) + ".t"), [&](FILE *f) {
            result = NlIntercoLinePair(entry(detail(c.code, 7)), NlIntercoHandles{}, c.batch, f, width, 1, cache);
        });
        EXPECT_EQ(result, c.result);
        std::vector<std::string> codes;
        // Each step goes to the character after the next newline, so the loop depends on every
        // written line ending in one.
        for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) codes.push_back(fieldtext::trimmed(text.substr(at, 16).c_str()));
        EXPECT_EQ(codes, c.lines);
        if (c.result != 1) continue;
        EXPECT_DOUBLE_EQ(std::atof(text.substr(text.find('\n') + 1 + 54, 20).c_str()), 7.0);   // "from" as the line
        // The search starts before the final newline and so finds the start of the last line. For
        // 2000-100 in batch 1000, 1000-900 takes 7 and 2000-900 takes -7, which brings company
        // 2000 back to nought.
        EXPECT_DOUBLE_EQ(std::atof(text.substr(text.rfind('\n', text.size() - 2) + 1 + 54, 20).c_str()), -7.0);
    }
    // The third key belongs to the pair that was not found: a failed search is remembered too, so
    // later lines of that company need not read the table again.
    EXPECT_EQ(cache.count("1000|2000") + cache.count("2000|1000") + cache.count("1000|3000"), 3u);
    // The key names the batch company first, and from_account is the account on that company's
    // side.
    EXPECT_EQ(cache["2000|1000"].from_account, "2000-900");
    // The row gone: the cache still knows the pair, a fresh one does not.
    testco::clear_table(path(TABLE_NLINTCO));
    FILE *none = std::fopen(root_.file("none.t").c_str(), "w");
    EXPECT_EQ(NlIntercoLinePair(entry(detail("2000-100", 1)), NlIntercoHandles{}, "1000", none, width, 0, cache), 1);
    NlIntercoPairCache fresh;
    EXPECT_EQ(NlIntercoLinePair(entry(detail("2000-100", 1)), NlIntercoHandles{}, "1000", none, width, 0, fresh), 0);
    std::fclose(none);
    // Fills the cache with made-up keys to exactly one hundred. The 3000 line that follows would
    // need a new key, so an unchanged size proves that nothing was added.
    for (int i = 0; fresh.size() < 100; ++i) fresh["x|" + std::to_string(i)] = NlIntercoPair{};
    FILE *full = std::fopen(root_.file("full.t").c_str(), "w");
    NlIntercoLinePair(entry(detail("3000-100", 1)), NlIntercoHandles{}, "1000", full, width, 0, fresh);
    std::fclose(full);
    EXPECT_EQ(fresh.size(), 100u);
    // The pair writer leaves a line of the batch company alone.
    const NlIntercoPair pair{true, "1000-900", "2000-900", "", ""};
    EXPECT_EQ(written(root_.file("pair.t"), [&](FILE *f) { NlWriteIntercoPair(f, entry(detail("1000-100", 3)), pair, "1000", width); }), "");
    EXPECT_EQ(written(root_.file("pair2.t"),
                      [&](FILE *f) { NlWriteIntercoPair(f, entry(detail("2000-100", 3)), pair, "1000", width); })
                  .substr(0, 16),
              "1000-900        ");
}

// A made line whose field does not fit its column is refused and the field
// named, never cut: an inter-company account of seventeen characters, and a
// base of fourteen whole places whose negation on the "to" line is one
// character wider than its twenty.
TEST_P(Intercompany, AFieldTooLongForItsColumnIsRefusedByName)
{
    // Prints as fourteen digits, a point and five decimals, exactly twenty characters. The minus
    // sign makes it twenty-one.
    const double widest = 99999999999999.0;
    const struct {
        const char *name;
        NlIntercoPair pair;
        double amount;
        const char *field;
    } cases[] = {
        {"account", {true, "1000-900-ABCDEFGH", "2000-900", "", ""}, 3, "code"},
        {"negated base", {true, "1000-900", "2000-900", "", ""}, widest, "base"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with a value that no case expects, so a call that failed to name the field would
        // be noticed.
        char field[32] = "x";
        int result = 0;
        const std::string text = written(root_.file("refused" + std::to_string(n++) + ".t"), [&](FILE *f) {
            result = NlWriteIntercoPair(f, entry(detail("2000-100", c.amount)), c.pair, "1000", 4, field);
        });
        EXPECT_EQ(result, -1);
        EXPECT_STREQ(field, c.field);
        // In the negated base case the "from" line fits and only the "to" line does not, so both
        // must be checked before either is written.
        EXPECT_EQ(text, "") << "nothing of either line";
    }
    // One line through the cache: written itself, its pair refused.
    NlIntercoPairCache cache;
    char field[32] = "";
    const std::string one = written(root_.file("refused_one.t"), [&](FILE *f) {
        // The result -2 differs from the pair writer's -1 because the line itself is already in
        // the file when its pair is refused. A caller must therefore discard the output.
        EXPECT_EQ(NlIntercoLinePair(entry(detail("2000-100", widest)), NlIntercoHandles{}, "1000", f, 4, 1, cache, field),
                  -2);
    });
    EXPECT_STREQ(field, "base");
    EXPECT_EQ(one, detail("2000-100", widest) + "\n");
    // A posting of a file holding such a line posts nothing and names the
    // field: the batch is the last line's company, 2000.
    const std::string at = file(detail("1000-100", widest) + "\n" + detail("2000-100", widest) + "\n");
    EXPECT_NE(NlPostTransferFile(at.c_str(), ""), 0);
    EXPECT_TRUE(posted().empty());
    EXPECT_NE(system_log().find("A detail line has no valid value in its field base"), std::string::npos)
        << system_log();
}

// The batch's lines through one cache over two calls: the second finds the
// pair the first read.
TEST_P(Intercompany, PostingsShareTheCallersCache)
{
    NlIntercoPairCache cache;
    std::vector<NlPostingEntry> first{entry(detail("2000-100", 4)), entry(detail("1000-100", -4))};
    const std::string text =
        written(root_.file("first.t"), [&](FILE *f) { EXPECT_EQ(NlIntercoPostings(first, cache, f, 1, "1000", NlIntercoHandles{}), 0); });
    // Four lines: the foreign line, its two companions, and the batch company's own line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4);
    testco::clear_table(path(TABLE_NLINTCO));
    std::vector<NlPostingEntry> again{entry(detail("2000-100", 4)), entry(detail("1000-100", -4))};
    written(root_.file("again.t"), [&](FILE *f) { EXPECT_EQ(NlIntercoPostings(again, cache, f, 1, "1000", NlIntercoHandles{}), 0); });
    // Without the caller's cache the same line fails, which shows that the cache and not the table
    // answered the call before.
    std::vector<NlPostingEntry> alone{entry(detail("2000-100", 4))};
    written(root_.file("alone.t"), [&](FILE *f) { EXPECT_EQ(NlIntercoPostingsEx(alone, f, 1, "1000", NlIntercoHandles{}), 1); });
}

TEST_P(Intercompany, PostedFileBalancesEveryCompany)
{
    // The last line makes 2000 the batch company, so the 1000-100 line brings 100 to 2000-900 and
    // -100 to 1000-900. Company 1000 then holds 100 and -100, and company 2000 holds -100 and 100.
    const std::string at = file(detail("1000-100", 100) + "\n" + detail("2000-100", -100) + "\n");
    ASSERT_EQ(NlPostTransferFile(at.c_str(), ""), 0) << system_log();
    std::vector<Posted> rows = posted();
    ASSERT_EQ(rows.size(), 4u);
    std::map<std::string, double> sums = company_sums(rows);
    EXPECT_NEAR(sums["1000"], 0, 1e-9);
    EXPECT_NEAR(sums["2000"], 0, 1e-9);
    EXPECT_DOUBLE_EQ(master("2000-900").current_balance, 100) << "the batch company's side";
    EXPECT_DOUBLE_EQ(master("1000-900").current_balance, -100);
    EXPECT_FALSE(std::ifstream(at).good()) << "the file and its copy are removed";
}

// A batch out of balance within the tolerance under NLMULTI: the rounding
// line goes to the rounding account of the last line's cost centre, and when
// that lies in another company the pair of inter-company lines keeps both
// companies balanced, whichever way round "nlintco.m" keeps the pair.
struct RoundingCase {
    const char *name;
    const char *batch_code;       // both lines of the batch
    const char *cost_centre_account;   // rounding account of the batch's cost centre
    std::map<std::string, double> expected;   // what each code other than the batch's received
};

// A suite name of its own needs its own instantiation at the end of the file.
class IntercompanyRounding : public Intercompany {};

TEST_P(IntercompanyRounding, RoundingLineAndItsPairKeepEveryCompanyBalanced)
{
    // Every batch is 50.00 against -49.99, so the rounding line is -0.01. In the first case it
    // goes to 1000-999, 1000-900 takes 0.01 against it, and 2000-900 takes -0.01 against the 0.01
    // left in 2000.
    const RoundingCase cases[] = {
        {"other company, pair kept forward", "2000-100", "1000-999",
         {{"1000-999", -0.01}, {"2000-900", -0.01}, {"1000-900", 0.01}}},
        {"other company, pair kept the other way", "1000-100", "2000-999",
         {{"2000-999", -0.01}, {"1000-900", -0.01}, {"2000-900", 0.01}}},
        {"the batch company's own account", "2000-100", "2000-999", {{"2000-999", -0.01}}},
        {"no account of the cost centre: the system's", "1000-100", "", {{"1000-999", -0.01}}},
    };
    for (const RoundingCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves only this case's transactions for posted(). Account balances still carry over
        // from case to case, so the checks use transactions alone.
        testco::clear_table(path(TABLE_NLTRAN));
        testco::seed_rows(std::string("[nlcost.m]\ncost_centre,name,rounding_account\n") + std::string(c.batch_code, 4) +
                          ",Batch," + c.cost_centre_account + "\n");
        testco::set_key("NLROUNDACC", "1000-999");
        for (const char *code : {"1000-999", "2000-999"}) put_master(code);
        ResetRunState();
        const std::string at = file(detail(c.batch_code, 50) + "\n" + detail(c.batch_code, -49.99) + "\n");
        ASSERT_EQ(NlPostTransferFile(at.c_str(), ""), 0) << system_log();
        std::vector<Posted> rows = posted();
        std::map<std::string, double> others;
        for (const Posted &p : rows)
            if (p.code != c.batch_code) others[p.code] += p.base;
        // The number of codes is compared first, so a line posted to an unexpected account fails
        // even when the expected amounts are all right.
        ASSERT_EQ(others.size(), c.expected.size());
        for (const auto &e : c.expected) EXPECT_NEAR(others[e.first], e.second, 1e-9) << e.first;
        for (const auto &sum : company_sums(rows)) EXPECT_NEAR(sum.second, 0, 1e-9) << "company " << sum.first;
    }
}

TEST_P(IntercompanyRounding, UnpairedRoundingAccountPostsNothing)
{
    testco::seed_rows("[nlcost.m]\ncost_centre,name,rounding_account\n2000,South,3000-999\n");
    // The rounding account exists, so the missing link between 2000 and 3000 is what stops the
    // posting. The two ordinary lines must not be posted without their rounding line.
    put_master("3000-999");
    const std::string at = file(detail("2000-100", 50) + "\n" + detail("2000-100", -49.99) + "\n");
    EXPECT_NE(NlPostTransferFile(at.c_str(), ""), 0);
    EXPECT_TRUE(posted().empty());
    EXPECT_NE(system_log().find("No inter-company accounts link company 2000 with the company of rounding account 3000-999"),
              std::string::npos)
        << system_log();
}

TEST_P(Intercompany, CompanyWithoutAccountsPostsNothing)
{
    // The batch company is 2000, from the last line, and the setup links it with 1000 only.
    const std::string at = file(detail("3000-100", 100) + "\n" + detail("2000-100", -100) + "\n");
    EXPECT_NE(NlPostTransferFile(at.c_str(), ""), 0);
    EXPECT_TRUE(posted().empty());
    EXPECT_NE(system_log().find("No inter-company accounts link company 2000 with company 3000"), std::string::npos)
        << system_log();
}

TEST_P(Intercompany, KilledPostingKeepsBothCompaniesOrNeither)
{
    std::string text;
    // Each round gives one foreign line, its pair and one own line, so 250 rounds make 1000
    // transactions.
    for (int i = 0; i < 250; ++i) text += detail("1000-100", 2.5) + "\n" + detail("2000-100", -2.5) + "\n";
    for (int delay_ms : {40, 150, 500}) {
        // The file is written afresh each time because a posting that finishes before the kill
        // removes it. Transactions are kept between delays, so the count may grow by 1000 or stay
        // as it was.
        post_killed_after(file(text, "big.t"), delay_ms);
        std::vector<Posted> rows = posted();
        EXPECT_EQ(rows.size() % 1000, 0u) << rows.size() << " after " << delay_ms << " ms";
        std::map<std::string, double> sums = company_sums(rows);
        EXPECT_NEAR(sums["1000"], 0, 1e-6) << delay_ms;
        EXPECT_NEAR(sums["2000"], 0, 1e-6) << delay_ms;
        // Adds up the transactions of the inter-company account to compare with its stored
        // balance. A kill between the two updates would leave them apart, even with both companies
        // in balance.
        double side = 0;
        for (const Posted &p : rows)
            if (p.code == "2000-900") side += p.base;
        EXPECT_NEAR(master("2000-900").current_balance, side, 1e-6) << "balances as the transactions";
    }
    const size_t before = posted().size();
    // A complete posting after the kills shows that nothing they left behind blocks the next one,
    // and it must add exactly one full set of rows.
    ASSERT_EQ(NlPostTransferFile(file(text, "big.t").c_str(), ""), 0) << "the same file posts when left alone";
    EXPECT_EQ(posted().size(), before + 1000);
}

// A cash-book transfer line: base amount, amount in its own currency.
std::string cash_line(const std::string &code, double base, double amount, const char *currency, const char *ledger)
{
    std::string line = detail(code, base, ledger);
    // Both amount columns take the line's own currency, while the base amount at column 54 stays
    // as detail() wrote it. Each replacement has the width of its column, so the currency must
    // have three characters.
    line.replace(99, 20, fieldtext::printed("%20.5f", amount));
    line.replace(119, 20, fieldtext::printed("%20.5f", amount));
    line.replace(147, 3, currency);
    return line;
}

// The part of a copied line that the currency checks read: its code, base amount and account
// amount.
struct Expanded {
    std::string code;
    double base, account_amount;
};

// The pre-pass of a file of lines: the copy's lines.
std::vector<Expanded> prepass(const std::string &at, const std::string &copy)
{
    std::vector<Expanded> out;
    FILE *in = std::fopen(at.c_str(), "r");
    char skip[512];
    // The header is read here because the pre-pass starts from the file's current position, which
    // must be the first detail line.
    EXPECT_NE(std::fgets(skip, sizeof skip, in), nullptr) << "the header";
    // Null means success; otherwise the result is the text of the error, which is shown in the
    // failure message.
    const char *error = NlMultiCompanyPrepass(in, copy.c_str());
    std::fclose(in);
    EXPECT_EQ(error, nullptr) << (error ? error : "");
    std::ifstream lines(copy);
    for (std::string l; std::getline(lines, l);)
        out.push_back({fieldtext::trimmed(l.substr(0, 16).c_str()), std::atof(l.substr(54, 20).c_str()),
                       std::atof(l.substr(119, 20).c_str())});
    return out;
}

// Sums the lines of one code. A code that is absent gives nought, which the non-zero amounts
// expected by the callers would expose.
double account_amount_of(const std::vector<Expanded> &lines, const std::string &code)
{
    double sum = 0;
    for (const Expanded &e : lines)
        if (e.code == code) sum += e.account_amount;
    return sum;
}

TEST_P(Intercompany, TwoCashBookLinesPairTheirCurrencies)
{
    // 1000 pays 100.00 GBP out of its bank; 2000 receives 115.00 EUR, worth
    // 100.00, into its own. Both inter-company accounts are kept in EUR.
    put_master("1000-900", "EUR");
    // The batch company is 2000, so the 1000-100 line of -100 GBP is the foreign one. Its
    // companions take the 115 EUR of the other cash-book line, signed as their own base amounts:
    // -115 for 2000-900 and 115 for 1000-900.
    put_master("2000-900", "EUR");
    const std::string two = file(cash_line("1000-100", -100, -100, "GBP", "CB") + "\n" +
                                 cash_line("2000-100", 100, 115, "EUR", "CB") + "\n");
    const std::vector<Expanded> lines = prepass(two, root_.file("copy1.t"));
    ASSERT_EQ(lines.size(), 4u) << "the foreign line and its two inter-company lines";
    EXPECT_DOUBLE_EQ(account_amount_of(lines, "2000-900"), -115) << "the batch company's side: the EUR it received";
    EXPECT_DOUBLE_EQ(account_amount_of(lines, "1000-900"), 115) << "the other side, with the sign of its base amount";
    for (const Expanded &e : lines)
        if (e.code.size() > 4 && e.code.substr(5) == "900") {
            // The length test above comes first because taking the text from position 5 of a bare
            // four-character company code would throw.
            EXPECT_EQ(e.account_amount > 0, e.base > 0) << e.code;
        }

    // The third line is of nought and belongs to 2000, so neither the balance nor the batch
    // company changes. Only the count of cash-book lines differs, and 2000-900 falls back to the
    // -100 of the foreign line.
    const std::string three = file(cash_line("1000-100", -100, -100, "GBP", "CB") + "\n" +
                                   cash_line("2000-100", 100, 115, "EUR", "CB") + "\n" +
                                   cash_line("2000-200", 0, 0, "EUR", "CB") + "\n",
                                   "ic3.t");
    const std::vector<Expanded> unpaired = prepass(three, root_.file("copy2.t"));
    EXPECT_DOUBLE_EQ(account_amount_of(unpaired, "2000-900"), -100)
        << "a third cash-book line: no pairing, the line's own amount as it stands";
}

// Has to follow the tests above and name each parameterised suite, or its cases would not run on
// either backend.
ORDFEED_ON_BOTH_BACKENDS(Intercompany);
ORDFEED_ON_BOTH_BACKENDS(IntercompanyRounding);

}  // namespace

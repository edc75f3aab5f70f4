// Routes of inter-company transactions over the companies and their pseudo
// companies, the staging-table codes, the run's mapping-row list and the
// inter-company browses with scripted keys, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "gcrecs.h"
#include "iebrowse.h"
#include "iecolmap.h"
#include "iegcmap.h"
#include "ieroute.h"
#include "nominal_company.h"
#include "runstate.h"
#include "syskeys_fake.h"
#include "transini.h"

namespace {

using namespace nominal_test;
using Codes = std::vector<std::string>;

// The map fields shared by the direct and the clearing rows, in the order the tests list them.
// put_clearing does not store company, so the tests leave it empty there.
struct Maps {
    const char *company, *mapping, *period, *account, *expense;
};

// Writes a direct route from one company to another. Fields left empty stay zero bytes, which the
// extended lookup treats as blank and fills from a later row.
void put_direct(const char *from, const char *to, Maps m)
{
    IectcsRec r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.source_co, from, 3);
    std::snprintf(r.target_co, sizeof r.target_co, "%s", to);
    std::snprintf(r.company_code, sizeof r.company_code, "%s", m.company);
    std::snprintf(r.mapping_co, sizeof r.mapping_co, "%s", m.mapping);
    std::snprintf(r.period_map, sizeof r.period_map, "%s", m.period);
    std::snprintf(r.account_map, sizeof r.account_map, "%s", m.account);
    std::snprintf(r.expense_map, sizeof r.expense_map, "%s", m.expense);
    char key[8];
    IectcsRecKey1(key, from, to);
    testco::put_row(path(TABLE_IECTCS), &r, sizeof r, key);
}

// Writes a route through a clearing company. The clearing company is part of the key, so one pair
// can have several such routes, each with its own maps and short name.
void put_clearing(const char *from, const char *to, const char *clearing, Maps m, const char *short_name)
{
    IectccRec r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.source_co, from, 3);
    std::memcpy(r.target_co, to, 3);
    std::snprintf(r.clearing_co, sizeof r.clearing_co, "%s", clearing);
    std::snprintf(r.mapping_co, sizeof r.mapping_co, "%s", m.mapping);
    std::snprintf(r.period_map, sizeof r.period_map, "%s", m.period);
    std::snprintf(r.account_map, sizeof r.account_map, "%s", m.account);
    std::snprintf(r.expense_map, sizeof r.expense_map, "%s", m.expense);
    std::snprintf(r.short_name, sizeof r.short_name, "%s", short_name);
    char key[12];
    IectccRecKey1(key, from, to, clearing);
    testco::put_row(path(TABLE_IECTCC), &r, sizeof r, key);
}

// Writes the settings a pair has for one short name; here they carry account and expense maps,
// which go before those of the routes.
void put_pair_settings(const char *from, const char *to, const char *short_name, const char *account,
                       const char *expense)
{
    IectctsnRec r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.source_co, from, 3);
    std::memcpy(r.target_co, to, 3);
    std::snprintf(r.short_name, sizeof r.short_name, "%s", short_name);
    std::snprintf(r.account_map, sizeof r.account_map, "%s", account);
    std::snprintf(r.expense_map, sizeof r.expense_map, "%s", expense);
    char key[12];
    IectctsnRecKey1(key, from, to, short_name);
    testco::put_row(path(TABLE_IECTCTSN), &r, sizeof r, key);
}

// Starts without any project installed, so the plain lookup is in force. A test that wants the
// extended one installs DA0582 and resets the run state itself.
class IeRoutes : public NominalWithoutProjects {
protected:
    void SetUp() override
    {
        NominalWithoutProjects::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        put_ie_company("AAA", 'N', "PAA", "north");
        put_ie_company("BBB", 'N', "PBB", "company");
        put_ie_company("CCC", 'N', "PCC", "company");
        // DDD is the one real company without a pseudo company; tests use it for routes that
        // cannot be found through one.
        put_ie_company("DDD", 'n', "", "south");
        put_ie_company("PAA", 'Y', "", "");
        put_ie_company("PBB", 'Y', "", "");
        put_ie_company("PCC", 'y', "", "");
    }

    // The output buffers of IeResolveRoute copied into strings, so that a result outlives the call
    // and compares by content.
    struct Route {
        int found;
        std::string mapping, account, period, expense, clearing_short;
    };
    // The parameters follow how often the tests need them and differ in order from IeResolveRoute,
    // which takes the short name second.
    Route resolve(const char *status, const char *source, const char *target, const char *clearing = "",
                  const char *short_name = "")
    {
        // Each buffer holds its code and a terminator. They are filled beforehand so that a test
        // can tell a value that was left alone from one that was set to blank.
        char mapping[4] = "kk", account[5] = "kk", period[3] = "k", expense[5] = "kk", clearing_short[4] = "kk";
        Route r;
        r.found = IeResolveRoute(status, short_name, source, target, clearing, mapping, account, period, expense,
                                 clearing_short, 3, 3);
        r.mapping = mapping, r.account = account, r.period = period, r.expense = expense;
        r.clearing_short = clearing_short;
        return r;
    }
};

// The rows are added from the last choice to the first, and each new one must take over: first PAA
// to PBB, then AAA to PBB, then AAA to BBB. So the pair's own row wins, then the real source with
// the target's pseudo company, then both pseudo companies.
TEST_P(IeRoutes, PseudoPairServesTheCompaniesAndNamesThemForReal)
{
    put_direct("PAA", "PBB", {"PAA", "PBB", "P1", "ACC1", "EXP1"});
    IectcsRec direct;
    IectccRec through;
    ASSERT_EQ(IeFindRoute("AAA", "BBB", "", &direct, &through, 3, 3), -1) << "only the pseudo pair has a row";
    // The row says PBB, but the caller gets BBB: a pseudo company in the found row is replaced by
    // the real company of this request that it stands for.
    EXPECT_STREQ(direct.mapping_co, "BBB") << "the target's pseudo company means the target";
    EXPECT_STREQ(direct.company_code, "AAA") << "the source's pseudo company means the source";
    EXPECT_STREQ(direct.account_map, "ACC1");
    // 0 has two causes here. DDD is registered but no row leads to it, while ZZZ is not in the
    // register at all.
    EXPECT_EQ(IeFindRoute("AAA", "DDD", "", &direct, &through, 3, 3), 0) << "DDD has no pseudo company";
    EXPECT_EQ(IeFindRoute("AAA", "ZZZ", "", &direct, &through, 3, 3), 0) << "not in the register";

    put_direct("AAA", "PBB", {"", "MMM", "P2", "ACC2", ""});
    ASSERT_EQ(IeFindRoute("AAA", "BBB", "", &direct, &through, 3, 3), -1);
    EXPECT_STREQ(direct.mapping_co, "MMM") << "the company itself before its pseudo company";
    put_direct("AAA", "BBB", {"", "NNN", "P3", "ACC3", ""});
    ASSERT_EQ(IeFindRoute("AAA", "BBB", "", &direct, &through, 3, 3), -1);
    EXPECT_STREQ(direct.mapping_co, "NNN") << "the pair's own row first";
}

// The clearing route is stored wholly under pseudo companies and must still be found for AAA, BBB
// and CCC. Its mapping company PCC comes back as CCC, just as in the direct row.
TEST_P(IeRoutes, ClearingCompanyNeedsItsRouteAndItsRegisterRow)
{
    put_direct("PAA", "PBB", {"", "PBB", "P1", "ACC1", ""});
    put_clearing("PAA", "PBB", "PCC", {"", "PCC", "C1", "CAC1", "CEX1"}, "CLR");
    IectcsRec direct;
    IectccRec through;
    ASSERT_EQ(IeFindRoute("AAA", "BBB", "CCC", &direct, &through, 3, 3), -1)
        << "the clearing route under the found pair and the clearing company's pseudo company";
    EXPECT_STREQ(through.mapping_co, "CCC");
    EXPECT_STREQ(through.short_name, "CLR");
    // Both refusals answer 0 although the direct route exists: asking for a clearing company makes
    // its route a condition.
    EXPECT_EQ(IeFindRoute("AAA", "BBB", "ZZZ", &direct, &through, 3, 3), 0) << "a clearing company not on file";
    EXPECT_EQ(IeFindRoute("AAA", "BBB", "DDD", &direct, &through, 3, 3), 0) << "no route through DDD";
}

// Status and clearing company decide which row supplies the maps. A source takes the direct row,
// or the clearing row when a clearing company is given. The clearing company itself takes the
// direct row, and a re-routed transaction has its buffers left alone.
TEST_P(IeRoutes, ResolvedMapsComeFromTheRouteTheRoleUses)
{
    put_direct("AAA", "BBB", {"", "DMC", "D1", "DACC", "DEXP"});
    put_clearing("AAA", "BBB", "CCC", {"", "CMC", "C1", "CACC", "CEXP"}, "CLR");
    Route r = resolve("S", "AAA", "BBB");
    ASSERT_EQ(r.found, -1);
    EXPECT_EQ(r.mapping, "DMC");
    EXPECT_EQ(r.account, "DACC");
    EXPECT_EQ(r.period, "D1");
    EXPECT_EQ(r.expense, "DEXP");
    r = resolve("S", "AAA", "BBB", "CCC");
    EXPECT_EQ(r.mapping, "CMC") << "a source through a clearing company";
    EXPECT_EQ(r.clearing_short, "CLR");
    // The companies are swapped on purpose: a target looks up the route from its second company to
    // its first, so this reaches the same AAA to BBB rows as the calls above.
    r = resolve("T", "BBB", "AAA", "CCC");
    ASSERT_EQ(r.found, -1) << "the target's route runs from the target to the source";
    EXPECT_EQ(r.account, "CACC");
    r = resolve("C", "AAA", "BBB", "CCC");
    EXPECT_EQ(r.account, "DACC") << "the clearing company takes the direct maps";
    r = resolve("R", "BBB", "AAA");
    ASSERT_EQ(r.found, -1);
    EXPECT_EQ(r.mapping, "kk") << "a re-routed transaction keeps the maps it had";
    // With the companies in this order a target would need a row from BBB to AAA, and none was
    // written.
    EXPECT_EQ(resolve("T", "AAA", "BBB").found, 0) << "no route from BBB to AAA";
    EXPECT_EQ(resolve(" ", "AAA", "BBB").found, 0) << "no status";
}

// With the project installed the fields are gathered one by one instead of from a single row. For
// AAA to BBB with ABC the account comes from the pair settings (ACC1), the period from AAA to PBB
// (P8), and expense and mapping company from PAA to PBB, where PBB is returned as BBB.
TEST_P(IeRoutes, ExtendedRouteTakesEachFieldFromTheFirstRowThatHasIt)
{
    projects.install({"DA0582"});
    // The project was installed after the fixture's start, so the run state is reset before the
    // first lookup.
    ResetRunState();
    put_direct("PAA", "PBB", {"PAA", "PBB", "P9", "ACC9", "EXP9"});
    put_direct("AAA", "PBB", {"", "", "P8", "", ""});
    put_pair_settings("AAA", "BBB", "ABC", "ACC1", "");
    Route r = resolve("S", "AAA", "BBB", "", "ABC");
    ASSERT_EQ(r.found, -1);
    EXPECT_EQ(r.account, "ACC1") << "the short name's pair settings first";
    EXPECT_EQ(r.expense, "EXP9") << "a blank field taken from a later row";
    EXPECT_EQ(r.period, "P8") << "the first row that has it";
    EXPECT_EQ(r.mapping, "BBB");
    r = resolve("S", "AAA", "BBB");
    EXPECT_EQ(r.account, "ACC9") << "without a short name the routes alone";
    // The direct fields would all be found, but the missing clearing route still makes the whole
    // answer 0.
    EXPECT_EQ(resolve("S", "AAA", "BBB", "CCC", "ABC").found, 0) << "no clearing route";
    // Stored under the real pair and the clearing company's pseudo company, a mix that the lookup
    // must also try. The maps then come from this row, so the account is CACC and not the ACC1 of
    // the pair settings.
    put_clearing("AAA", "BBB", "PCC", {"", "PCC", "C1", "CACC", ""}, "CLR");
    r = resolve("S", "AAA", "BBB", "CCC", "ABC");
    ASSERT_EQ(r.found, -1);
    EXPECT_EQ(r.mapping, "CCC");
    EXPECT_EQ(r.account, "CACC");
}

// The fields of the extended routes over the companies' pairs, as found:
// the pseudo companies they name are left for the caller to replace.
TEST_P(IeRoutes, RouteFieldsTakenPairByPair)
{
    put_direct("PAA", "PBB", {"PAA", "PBB", "P9", "ACC9", "EXP9"});
    put_direct("AAA", "PBB", {"", "", "P8", "", ""});
    // IeRouteFields gets the companies and their pseudo companies ready made, so they are filled
    // in by hand. The zeroed clearing field means a direct route.
    IeRouteCompanies c{};
    std::snprintf(c.from, sizeof c.from, "AAA");
    std::snprintf(c.to, sizeof c.to, "BBB");
    std::snprintf(c.pseudo_from, sizeof c.pseudo_from, "PAA");
    std::snprintf(c.pseudo_to, sizeof c.pseudo_to, "PBB");
    IectcsRec direct;
    IectccRec through;
    ASSERT_EQ(IeRouteFields(&c, "", &direct, &through), -1);
    EXPECT_EQ(fieldtext::trimmed(direct.period_map), "P8") << "the first pair that has it";
    EXPECT_EQ(fieldtext::trimmed(direct.account_map), "ACC9") << "a blank field from a later pair";
    EXPECT_EQ(fieldtext::trimmed(direct.mapping_co), "PBB") << "not yet the real company";
    std::snprintf(c.clearing, sizeof c.clearing, "CCC");
    // Once a clearing company is named, the direct fields alone no longer count as found.
    EXPECT_EQ(IeRouteFields(&c, "", &direct, &through), 0) << "a clearing company without its route";
    put_clearing("AAA", "PBB", "CCC", {"", "CMC", "C1", "CACC", ""}, "CLR");
    ASSERT_EQ(IeRouteFields(&c, "", &direct, &through), -1);
    EXPECT_EQ(fieldtext::trimmed(through.short_name), "CLR");
    EXPECT_EQ(fieldtext::trimmed(through.account_map), "CACC");
    // Clears the pseudo companies and the clearing company too; left in place, they would still
    // lead to the rows above.
    std::memset(&c, 0, sizeof c);
    std::snprintf(c.from, sizeof c.from, "XXX");
    std::snprintf(c.to, sizeof c.to, "YYY");
    EXPECT_EQ(IeRouteFields(&c, "", &direct, &through), 0) << "no route at all";
}

// Adds a staging table under its code, which is also the row's key.
void put_staging_table(const char *code, const char *name)
{
    IecmtabRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.table_code, sizeof r.table_code, "%s", code);
    std::snprintf(r.table_name, sizeof r.table_name, "%s", name);
    testco::put_row(path(TABLE_IECMTAB), &r, sizeof r, r.table_code);
}

// Two ways to the same codes: IeTransactionTypeCode answers 1 when found, while the column map
// functions answer -1 from a list that IeColumnMapLoad has to fill first. A name or code that is
// not found gives 0 and an empty buffer.
TEST_P(IeRoutes, StagingTablesByCodeAndName)
{
    put_staging_table("GLJ", "ie_glj_header");
    put_staging_table("GLP", "ie_glp_header");
    // Room for three and for twenty characters with their terminators.
    char code[4], name[21];
    EXPECT_EQ(IeTransactionTypeCode("ie_glp_header", code), 1);
    EXPECT_STREQ(code, "GLP");
    EXPECT_EQ(IeTransactionTypeCode("ie_xxx_header", code), 0);
    EXPECT_STREQ(code, "");
    IeColumnMapLoad();
    EXPECT_EQ(IeColumnMapCode("ie_glj_header", code), -1);
    EXPECT_STREQ(code, "GLJ");
    // The row for GLP is on file, as the first lookup showed, yet the loaded list leaves it out
    // until the project is installed.
    EXPECT_EQ(IeColumnMapCode("ie_glp_header", code), 0) << "listed only with the extended functions";
    EXPECT_EQ(IeColumnMapName("GLJ", name), -1);
    EXPECT_STREQ(name, "ie_glj_header");
    projects.install({"DA0582"});
    ResetRunState();
    // Installing the project does not change a list already loaded, so the list is loaded again
    // after the reset.
    IeColumnMapLoad();
    EXPECT_EQ(IeColumnMapName("GLP", name), -1);
    EXPECT_STREQ(name, "ie_glp_header");
    // After this the list is empty, and a lookup answers "not found" instead of the name it had a
    // moment ago.
    IeColumnMapDestroy();
    EXPECT_EQ(IeColumnMapName("GLP", name), 0);
    EXPECT_STREQ(name, "");
}

TEST_P(IeRoutes, MissingStagingTableEndsTheRunNamingIt)
{
    // The exit happens in a child process. On the server backend the child shares the parent's
    // connection and would close it under the tests that follow.
    if (pg()) GTEST_SKIP() << "the child would end the shared server connection";
    // In this style the child starts the test program afresh and runs this test from the
    // beginning, so it does not depend on threads or state copied in a fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    put_staging_table("GLJ", "ie_glj_header");
    projects.install({"DA0582"});
    ResetRunState();
    // GLP was left out of the table on purpose. The load must end the program with status 3, and
    // the pattern is searched for in what the child wrote to standard error.
    EXPECT_EXIT(IeColumnMapLoad(), ::testing::ExitedWithCode(3), "ie_glp_header");
}

// Writes a row with group and pattern alone, as the list tests read nothing else. The pattern is
// padded to 16 characters, so the key has its full length of 20.
void put_pattern(const char *group, const char *source)
{
    GcmapdRec r;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.map_group, group, 4);
    std::snprintf(r.source_pattern, sizeof r.source_pattern, "%-16.16s", source);
    char key[32];
    std::snprintf(key, sizeof key, "%.4s%-16.16s", group, source);
    testco::put_row(path(TABLE_GCMAPD), &r, sizeof r, key);
}

TEST_P(IeRoutes, MappingRowsListReadAtOrAfterAKey)
{
    put_pattern("GRP1", "1?\?-!!");
    put_pattern("GRP1", "5");
    put_pattern("GRP2", "!!!");
    // The first argument selects the action: 1 fills the list, 2 reads the first row at or after
    // the key, 3 destroys it.
    IeGroupMapList(1, "");
    auto at = [](const char *key) {
        const GcmapdRec *r = reinterpret_cast<const GcmapdRec *>(IeGroupMapList(2, key));
        // map_group holds four characters without a terminator, so its length is bounded by
        // strnlen.
        return std::string(r->map_group, strnlen(r->map_group, 4)) + "/" + fieldtext::trimmed(r->source_pattern);
    };
    EXPECT_EQ(at("GRP1"), "GRP1/1?\?-!!");
    EXPECT_EQ(at("GRP11?\?-!!           "), "GRP1/1?\?-!!") << "at the key";
    EXPECT_EQ(at("GRP12"), "GRP1/5") << "after it";
    EXPECT_EQ(at("GRP15x"), "GRP2/!!!");
    // Written after the list was filled, so the list must not show it yet: "GRP0" still leads to
    // GRP1.
    put_pattern("GRP0", "9");
    EXPECT_EQ(at("GRP0"), "GRP1/1?\?-!!") << "held for the run once filled";
    // Past the last row the call still returns a row, with empty fields, which is why the helper
    // may read it without testing the pointer.
    EXPECT_EQ(at("GRP3"), "/") << "none: an empty row";
    IeGroupMapList(3, "");
    // Reading after the list was destroyed fills it again, and now the new group is there.
    EXPECT_EQ(at("GRP0"), "GRP0/9") << "filled again after it was destroyed";
    // The list would otherwise stay filled beyond this test.
    IeGroupMapList(3, "");
}

using nominal_test::keys;
using nominal_test::offered;

// keys() scripts what the operator presses and offered() gives the codes the browse showed. F1
// leaves without a choice and F9 takes the row under the cursor, so "DOWN,F9" takes the second
// row.
TEST_P(IeRoutes, CompanyBrowsesOfferTheirRows)
{
    char code[4] = "";
    keys("F1");
    IeBrowseCompanies(code);
    EXPECT_EQ(offered(), (Codes{"AAA", "BBB", "CCC", "DDD"})) << "no pseudo companies";
    keys("DOWN,F9");
    EXPECT_EQ(IeBrowseCompanies(code), 9);
    EXPECT_STREQ(code, "BBB");
    keys("F1");
    IeBrowsePseudoCompanies(3, code);
    EXPECT_EQ(offered(), (Codes{"PAA", "PBB", "PCC"}));
    keys("F1");
    // code still holds BBB from the browse above. This browse begins at the code it is given, so
    // AAA is not offered until the code is blanked.
    IeBrowseCompanyCodes(3, code);
    EXPECT_EQ(offered(), (Codes{"BBB", "CCC", "DDD", "PAA", "PBB", "PCC"})) << "from the code given on";
    code[0] = '\0';
    keys("F1");
    IeBrowseCompanyCodes(3, code);
    EXPECT_EQ(offered().size(), 7u);
    keys("F9");
    // An empty directory name means the current directory, which is "company" here, hence BBB and
    // CCC. "ALL" further down offers all seven register rows, pseudo companies included.
    EXPECT_EQ(IeBrowseCompaniesOfDir(3, code, ""), -1);
    EXPECT_EQ(offered(), (Codes{"BBB", "CCC"})) << "the current directory's companies";
    EXPECT_GE(scr_log_find("Companies of directory company", 0), 0);
    keys("F1");
    EXPECT_EQ(IeBrowseCompaniesOfDir(3, code, "north"), 0);
    EXPECT_EQ(offered(), (Codes{"AAA"}));
    code[0] = '\0';
    keys("F1");
    IeBrowseCompaniesOfDir(3, code, "ALL");
    EXPECT_EQ(offered().size(), 7u);
}

// The answers of the two browses differ: the machine browse gives 9 for a choice and 1 for
// leaving, the transaction type browse 1 and 0. A caller cannot treat them alike.
TEST_P(IeRoutes, MachineAndTransactionTypeBrowses)
{
    IemcdetRec m;
    for (const char *code : {"M01", "M02"}) {
        std::memset(&m, 0, sizeof m);
        std::snprintf(m.machine_code, sizeof m.machine_code, "%s", code);
        std::snprintf(m.description, sizeof m.description, "Machine %s", code);
        testco::put_row(path(TABLE_IEMCDET), &m, sizeof m, m.machine_code);
    }
    IecmtypRec t;
    std::memset(&t, 0, sizeof t);
    std::snprintf(t.trans_type, sizeof t.trans_type, "JRN");
    testco::put_row(path(TABLE_IECMTYP), &t, sizeof t, t.trans_type);
    char code[4] = "";
    keys("F1");
    EXPECT_EQ(IeBrowseMachines(3, code), 1);
    EXPECT_EQ(offered(), (Codes{"M01", "M02"}));
    EXPECT_STREQ(code, "") << "left as it was";
    // A code already in the field places the cursor: from M02 one step up reaches M01, while
    // starting at the top would have nowhere to go.
    std::snprintf(code, sizeof code, "M02");
    keys("UP,F9");
    EXPECT_EQ(IeBrowseMachines(3, code), 9);
    EXPECT_STREQ(code, "M01") << "started on M02";
    keys("F9");
    EXPECT_EQ(IeBrowseTransactionTypes(3, code), 1);
    EXPECT_STREQ(code, "JRN");
    keys("F1");
    EXPECT_EQ(IeBrowseTransactionTypes(3, code), 0);
}

TEST_P(IeRoutes, TransferFilesOfTheInputDirectory)
{
    std::string in = root_.path() + "/in/";
    testco::set_key("IEINDD", in.c_str());
    ASSERT_EQ(std::system(("mkdir -p '" + in + "north'").c_str()), 0);
    // 17 characters and the terminator, which is the reason longer names must not be offered.
    char name[18] = "";
    keys("F1");
    // The directory exists but is empty, so the browse ends at once with a message and the answer
    // 0.
    EXPECT_EQ(IeBrowseAsciiFiles(name, "north"), 0);
    EXPECT_GE(scr_log_find("No transfer files found", 0), 0);
    // "abcdefghijklm.IUF" has 13 + 4 = 17 characters and just fits; with the n it has 18 and is
    // dropped, as is c.iuf with its small suffix. "a.IUF" comes before it because '.' sorts before
    // 'b'.
    for (const char *f : {"b.IUF", "a.IUF", "abcdefghijklm.IUF", "abcdefghijklmn.IUF", "c.iuf"})
        std::ofstream(in + "north/" + f) << "x";
    keys("DOWN,F9");
    EXPECT_EQ(IeBrowseAsciiFiles(name, "north"), 3);
    EXPECT_EQ(offered(), (Codes{"a.IUF", "abcdefghijklm.IUF", "b.IUF"})) << "names of 17 characters at most";
    EXPECT_STREQ(name, "abcdefghijklm.IUF");
    keys("F1");
    EXPECT_EQ(IeBrowseAsciiFiles(name, "../north"), 0) << "outside the input directory";
}

// A section is offered if it has a DESCRIPTION of its own. NOD stands right before XYZ to show
// that it does not borrow the next section's text, and XYZ has another entry before its
// description. END, the last section, is empty and left out.
TEST_P(IeRoutes, SettingsSectionsWithADescriptionAreOffered)
{
    testco::set_key("CEFILESDD", (root_.path() + "/").c_str());
    std::ofstream(root_.file("trans.ini")) << "[ABC]\nDESCRIPTION=\"Stock transfer\"\n"
                                              "[NOD]\nTRANTYPE=\"JRN\"\n"
                                              "[XYZ]\nAUTOPOST=\"y\"\nDESCRIPTION=\"Cost recharge\"\n"
                                              "[END]\n";
    char name[4] = "";
    keys("F1");
    EXPECT_EQ(IeBrowseTransIni(name), 0);
    EXPECT_EQ(offered(), (Codes{"ABC", "XYZ"})) << "NOD has no description; XYZ keeps its own";
    EXPECT_GE(scr_log_find("Cost recharge", 0), 0);
    EXPECT_STREQ(name, "");
    // The name in the field places the cursor on XYZ, so one step up chooses ABC.
    std::snprintf(name, sizeof name, "XYZ");
    keys("UP,F9");
    EXPECT_EQ(IeBrowseTransIni(name), 1);
    EXPECT_STREQ(name, "ABC") << "started on XYZ, one up";
    // Without the file the browse must still work: it answers 0, offers no rows and leaves a new
    // trans.ini behind.
    std::remove(root_.file("trans.ini").c_str());
    keys("F1");
    EXPECT_EQ(IeBrowseTransIni(name), 0);
    EXPECT_TRUE(offered().empty());
    EXPECT_TRUE(std::ifstream(root_.file("trans.ini")).good()) << "a missing file is made empty";
}

ORDFEED_ON_BOTH_BACKENDS(IeRoutes);

}  // namespace

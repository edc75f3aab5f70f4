// The expense/revenue code and project browses run headless with scripted
// keys: what each window offers under its filters, the project's own codes,
// the other order after F4 and one customer's projects; on both backends.
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commit_company.h"
#include "cwin.h"
#include "defs.h"
#include "fxrecs.h"
#include "korel.h"
#include "korprint.h"
#include "porecs.h"
#include "ponlcom.h"
#include "prvalid.h"
#include "spool_text.h"

namespace {

using testco::seed_rows;
using testco::seed_value;

class ProjectBrowses : public CommitCompany {
protected:
    void SetUp() override
    {
        CommitCompany::SetUp();
        // The base class may have skipped or failed the test, and then there is no company to
        // seed.
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("PREXPSTR", "3-2");
        // The third project key sorts the projects differently from the first: ALPHA, MIKE, ZULU
        // is B2, C3, A1. The codes come as types (LAB, FEE) and details (LAB-01 and so on), and
        // only B2 has a list of its own codes.
        seed_rows("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind,description\n"
                  "LAB,GRPLAB,E,Labour\nLAB-01,GRPLAB,E,Fitters\nLAB-02,GRPLAB,E,Welders\n"
                  "FEE,GRPFEE,R,Fees\nFEE-01,GRPFEE,R,Consulting\n"
                  "[prpj.m]\nprpjkey_string,prpjkey3_string,post_status,customer\n"
                  "A1,ZULU,O,C1\nB2,ALPHA,P,\"O'BRIEN\"\nC3,MIKE,S,C1\n"
                  "[prvt.m]\nprvtkey_string\n" +
                  seed_value(valid("B2", 1, "LAB")) + "\n" + seed_value(valid("B2", 2, "LAB-02")) + "\n" +
                  seed_value(valid("B2", 4, "FEE-01")) + "\n");
    }
    static std::string valid(const char *project, int kind, const char *code)
    {
        // Project and code are padded and cut to 20 each, with the kind digit between them, so the
        // key is 41 characters long.
        return fieldtext::printed("%-20.20s%d%-20.20s", project, kind, code);
    }
    // The code browse's answer and code after the keys.
    template <typename Browse>
    static std::pair<int, std::string> run(const char *keys, Browse browse_fn, const char *start = "")
    {
        // The reset comes before the keys are pushed, so that nothing left from an earlier window
        // reaches this one.
        scr_reset();
        scr_script_push(keys);
        char code[21];
        // The buffer carries the code both ways: the window starts from it, and the chosen code
        // comes back in it.
        std::snprintf(code, sizeof code, "%s", start);
        const int answer = browse_fn(code);
        return {answer, fieldtext::trimmed(code)};
    }
};

TEST_P(ProjectBrowses, TheFiltersChooseWhatTheCodeWindowOffers)
{
    // Type 'B' lets expense and revenue through; level 1 gives type codes, 2 detail codes and 0
    // both. For 'B' and 2 the window holds FEE-01, LAB-01, LAB-02, so one DOWN picks LAB-01. Under
    // 'R' only FEE-01 remains and DOWN cannot leave it. F1 answers 0 and leaves the "A" given.
    struct Case {
        char type;
        int level;
        const char *keys;
        int answer;
        const char *code;
    } cases[] = {
        {'B', 2, "F9", -1, "FEE-01"},    {'B', 2, "DOWN,F9", -1, "LAB-01"}, {'B', 1, "DOWN,F9", -1, "LAB"},
        {'E', 0, "F9", -1, "LAB"},       {'R', 2, "DOWN,DOWN,F9", -1, "FEE-01"}, {'E', 2, "F1", 0, "A"},
    };
    for (const Case &c : cases) {
        // A first argument of 1 sets the filter. Both are set anew for each case, because they
        // stay in force between windows.
        PrExpRevTypeFilter(1, c.type);
        PrExpRevLevelFilter(1, c.level);
        const auto got = run(c.keys, PrBrowseExpRev, "A");   // the window starts at the code given
        EXPECT_EQ(got.first, c.answer) << c.type << c.level << " " << c.keys;
        EXPECT_EQ(got.second, c.code) << c.type << c.level << " " << c.keys;
    }
}

TEST_P(ProjectBrowses, TypeAndDetailWindowsKeepTheCallersLevel)
{
    PrExpRevTypeFilter(1, 'E');
    PrExpRevLevelFilter(1, 0);
    // The caller's level 0 would have put LAB-01 second. The window stays on LAB, so it applies a
    // level of its own.
    EXPECT_EQ(run("DOWN,F9", PrBrowseExpRevTypes).second, "LAB") << "only one type code";
    EXPECT_EQ(run("DOWN,F9", PrBrowseExpRevDetails).second, "LAB-02");
    // Neither window has left its own level behind: the filter still stands at the 0 set above.
    EXPECT_EQ(PrExpRevLevelFilter(0, 0), 0);
}

TEST_P(ProjectBrowses, ARestrictedProjectOffersItsOwnCodes)
{
    // The wrapper fixes project and selection, so that run can call this browse with just the code
    // buffer.
    const auto b2 = [](char *code) { return PrBrowseProjectExpRev("B2", code, 0); };
    EXPECT_EQ(run("F9", b2), std::make_pair(-1, std::string("LAB-02")));
    EXPECT_EQ(run("DOWN,DOWN,F9", b2).second, "LAB-02") << "nothing else is offered";
    const auto b2_revenue = [](char *code) { return PrBrowseProjectExpRev("B2", code, 1); };
    EXPECT_EQ(run("F9", b2_revenue).second, "") << "no revenue type is listed for B2";
    // One DOWN reaches LAB-02, so the list is FEE-01, LAB-02. B2's type code LAB, under kind 1, is
    // not among them or it would stand second.
    const auto b2_all = [](char *code) { return PrBrowseProjectExpRev("B2", code, 2); };
    EXPECT_EQ(run("DOWN,F9", b2_all).second, "LAB-02") << "level 0: FEE-01 under kind 4, LAB-02 under kind 2";
    // A1 has status 'O' and no codes listed for it, and its window goes by the general codes
    // LAB-01, LAB-02.
    const auto a1 = [](char *code) { return PrBrowseProjectExpRev("A1", code, 0); };
    EXPECT_EQ(run("DOWN,F9", a1).second, "LAB-02") << "an open project offers every detail code";
}

TEST_P(ProjectBrowses, ProjectsByKindAndInTheOtherOrderAfterF4)
{
    // The second text lists the statuses let through, and an empty one lets all through. "OoPp"
    // drops C3 with its status S, so two DOWNs end on B2. After F4 the order is that of the third
    // key and B2 (ALPHA) comes first; a second F4 returns to the first order.
    struct Case {
        const char *kinds, *keys;
        int answer;
        const char *project;
    } cases[] = {
        {"", "F9", 1, "A1"},          {"", "DOWN,DOWN,F9", 1, "C3"}, {"OoPp", "DOWN,DOWN,F9", 1, "B2"},
        {"", "F4,F9", 1, "B2"},       {"", "F4,F4,F9", 1, "A1"},     {"Pp", "F1", 0, "A"},
    };
    for (const Case &c : cases) {
        scr_reset();
        scr_script_push(c.keys);
        char project[21] = "A";   // the window starts at the project given
        EXPECT_EQ(PrBrowseProjects(project, c.kinds), c.answer) << c.kinds << " " << c.keys;
        EXPECT_EQ(fieldtext::trimmed(project), c.project) << c.kinds << " " << c.keys;
    }
}

TEST_P(ProjectBrowses, OneCustomersProjectsWithItsCodeQuoted)
{
    install({"DA1197"});
    // The first RETURN answers a choice between the customer's projects and all of them. For C1
    // the first choice holds A1 and C3, so DOWN gives C3; over all projects the same DOWN gives
    // B2. The code O'BRIEN contains a quote itself and must still find its project.
    struct Case {
        const char *customer, *keys, *project;
    } cases[] = {
        {"C1", "RETURN,DOWN,F9", "C3"},
        {"O'BRIEN", "RETURN,F9", "B2"},
        {"C1", "DOWN,RETURN,DOWN,F9", "B2"},   // all projects
    };
    for (const Case &c : cases) {
        scr_reset();
        scr_script_push(c.keys);
        char project[21] = "";
        EXPECT_EQ(PrBrowseCustomerProjects(project, "", c.customer), 1) << c.customer << " " << c.keys;
        EXPECT_EQ(fieldtext::trimmed(project), c.project) << c.customer << " " << c.keys;
    }
    scr_reset();
    scr_script_push("F9");
    char project[21] = "";
    EXPECT_EQ(PrBrowseProjects(project, ""), 1);
    EXPECT_EQ(fieldtext::trimmed(project), "A1") << "the customer's filter is gone after its window";
}

// The text of the last spooled code list.
std::string last_code_list() { return testco::last_spool_of("32311def-2808-41dd-9108-51d98829f1b3"); }

TEST_P(ProjectBrowses, TheCodeListPrintsTheCodesTheFiltersPass)
{
    ASSERT_EQ(PrExpCodeStructure(1, "3-2", nullptr, nullptr), -1);
    PrExpRevTypeFilter(1, 'E');
    PrExpRevLevelFilter(1, 2);
    scr_reset();
    scr_script_push(nullptr);
    // The answer is the number of codes printed, here LAB-01 and LAB-02.
    EXPECT_EQ(PrPrintExpRev(nullptr), 2);
    std::string text = last_code_list();
    // Searching backwards from position 0 can match only at the very start of the text.
    EXPECT_EQ(text.rfind("Expense ", 0), 0u) << "the filter's name heads the list: " << text;
    // The line break in front ties the code to the start of a line.
    EXPECT_NE(text.find("\nLAB-01 "), std::string::npos) << text;
    EXPECT_NE(text.find("Fitters"), std::string::npos) << text;
    EXPECT_NE(text.find("\nLAB-02 "), std::string::npos) << text;
    EXPECT_EQ(text.find("Consulting"), std::string::npos) << "a revenue code: " << text;
    EXPECT_EQ(text.find("Labour"), std::string::npos) << "a type code: " << text;
    EXPECT_NE(text.find("Codes printed      2"), std::string::npos) << text;
    PrerRec one;
    std::memset(&one, 0, sizeof one);
    std::snprintf(one.prerkey_string, sizeof one.prerkey_string, "FEE");
    std::snprintf(one.prerkey2_string, sizeof one.prerkey2_string, "GRPFEE");
    std::snprintf(one.description, sizeof one.description, "Fees");
    // A record passed in is printed as it is: FEE is a revenue type code, which the filters still
    // in force, 'E' and 2, would keep out.
    EXPECT_EQ(PrPrintExpRev(&one), 1);
    text = last_code_list();
    EXPECT_NE(text.find("GRPFEE"), std::string::npos) << "a type code shows its group: " << text;
    EXPECT_EQ(text.find("Codes printed"), std::string::npos) << "one code has no total: " << text;
}

// The browse source over the projects of code shares: kind 'O' gives each
// project's distinct orders in turn (a project without order shares passed
// over) and ends on high characters; another kind gives that kind's shares
// of the one project asked for.
TEST_P(ProjectBrowses, TheShareSourceGivesEachProjectsOrdersOrOneProjectsSharesOfAKind)
{
    // A share's key is the kind, the document in 10 and the line in 4, padded together to 22, then
    // the split number in six digits.
    const auto share = [](char kind, const char *document, int line, int split, const char *project) {
        const std::string line_key = fieldtext::printed("%-10.10s%4d", document, line);
        return seed_value(fieldtext::printed("%c%-22.22s%06d", kind, line_key.c_str(), split)) + "," + project +
               ",LAB-01\n";
    };
    // ORD1 has three shares under P1, over two lines and one split, and must still come out once.
    // P2 has a requisition share only.
    seed_rows("[ponlext.m]\nnl_key,project,exprev\n" + share('O', "ORD1", 1, 0, "P1") + share('O', "ORD1", 2, 0, "P1") +
              share('O', "ORD1", 2, 1, "P1") + share('O', "ORD2", 1, 0, "P1") + share('R', "REQ1", 1, 0, "P1") +
              share('R', "REQ2", 1, 0, "P2") + share('O', "ORD3", 5, 0, "P3"));
    const auto read_all = [](char kind, const char *from) {
        std::vector<std::string> seen;
        char key[31];
        std::snprintf(key, sizeof key, "%s", from);
        PonlextRec row;
        // The key holds the position and is moved on by each read, so 'N' carries on from where
        // the last call stopped. The limit of 20 ends the loop if the source never does.
        for (char mode = 'F'; seen.size() < 20 && PoNlExtBrowseRead(key, kind, mode, &row); mode = 'N')
            seen.push_back(fieldtext::trimmed(row.project) + "/" + fieldtext::trimmed(row.nl_key) + "|" +
                           fieldtext::trimmed(key));
        // The loop also stops on a failed read; this tells the proper end from any other error.
        EXPECT_EQ(*Geterrcode(), ENDFILE) << kind << " from " << from;
        return seen;
    };
    // Each text is project/row key|position. The row key is cut to kind and document, without line
    // or split, and the position is the project padded to 20 followed by the document.
    const std::vector<std::string> all_orders{"P1/OORD1|P1                  ORD1",
                                              "P1/OORD2|P1                  ORD2",
                                              "P3/OORD3|P3                  ORD3"};
    EXPECT_EQ(read_all('O', ""), all_orders);
    EXPECT_EQ(read_all('O', "P1"), all_orders);
    // The start is a lower bound: nothing fits P2, so reading begins at the next project that has
    // orders.
    EXPECT_EQ(read_all('O', "P2"), std::vector<std::string>{all_orders[2]}) << "P2 has no order shares";
    char key[31] = "P3";
    PonlextRec row;
    ASSERT_EQ(PoNlExtBrowseRead(key, 'O', 'F', &row), 1);
    EXPECT_EQ(PoNlExtBrowseRead(key, 'O', 'N', &row), 0);
    EXPECT_EQ(std::string(key), std::string(HighChar(20))) << "the end is marked by high characters";
    // Orders run on from project to project, but this kind stops at the end of P1 and does not
    // reach REQ2 of P2.
    const std::vector<std::string> requisitions = read_all('R', "P1");
    ASSERT_EQ(requisitions.size(), 1u);
    // Only project, kind and document are compared.
    EXPECT_EQ(requisitions[0].substr(0, 8), "P1/RREQ1");
    EXPECT_TRUE(read_all('R', "P3").empty()) << "P3 has order shares only";
}

ORDFEED_ON_BOTH_BACKENDS(ProjectBrowses);

}  // namespace

// Works orders: the blank header and line records, the project expense
// category and codes of an item, the codes of an order's lines rewritten by
// mode, and the project kinds a stock movement posts to; both backends.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

#include <cstring>
#include <string>
#include <vector>

#include "bmorder.h"
#include "child_process.h"
#include "dbihdr.h"
#include "fxrecs.h"
#include "company_rows.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "runstate.h"
#include "stmove.h"
#include "stock_company.h"
#include "stsettings.h"
#include "syskeys.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "typedrow.h"

namespace {

std::string blanks(size_t n) { return std::string(n, ' '); }

// The four codes of an item or line: material, overhead, labour, outwork.
struct Codes {
    char code[4][22];
};

std::vector<std::string> trimmed_codes(const char *const codes[4])
{
    std::vector<std::string> out;
    for (int i = 0; i < 4; ++i) out.push_back(fieldtext::trimmed(codes[i]));
    return out;
}

class WorksOrders : public StockCompany {
protected:
    fakekeys::Projects projects_;

    void SetUp() override
    {
        StockCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("STPRMATEXP", "MATDEF");
        testco::set_key("STPROVREXP", "OVRDEF");
        testco::set_key("STPRLABEXP", "LABDEF");
        testco::set_key("STPROUTEXP", "OUTDEF");
    }
    // Bill-of-materials postings to projects: the project files of the
    // stock, BOM material and works-order tables are in use.
    void bom_project_posting()
    {
        projects_.install({"DA0550"});
        testco::set_key("PR_INSTAL", "YES");
        testco::set_key("BM_INSTAL", "YES");
        testco::set_key("BMPRPOST", "YES");
        FileCloseAllSlots();
        ResetRunState();
    }
    static std::vector<std::string> line_codes(const char *line_key)
    {
        char key[FILE_KEY_LEN + 1];
        BmwodprRecKey1(key, line_key);
        BmwodprRec row;
        if (!FileReadRow(TABLE_BMWODPR, 1, 'D', 1, key, 0, row)) return {"missing"};
        const char *codes[4] = {row.material_expense, row.overhead_expense, row.labour_expense, row.outwork_expense};
        return trimmed_codes(codes);
    }
};

// Every text of a new header or line is blanks to its width, the line's
// three single characters are blanks, the numbers are zero; the project
// extension is cleared.
TEST_P(WorksOrders, NewHeadersAndLinesStartBlank)
{
    BmwohRec header;
    std::memset(&header, 'x', sizeof header);
    BmwohX hx;
    std::memset(&hx, 'x', sizeof hx);
    BmOrderHeaderInit(&header, &hx);
    const struct {
        const char *name;
        std::string value, expected;
    } header_texts[] = {
        {"order reference", header.order_ref, blanks(10)},
        {"stock key", header.stock_key, blanks(22)},
        {"description", header.description, blanks(40)},
        {"first of the four 30s", header.text_06, blanks(30)},
        {"the 16 after the 10", header.text_23, blanks(16)},
        {"the closing 80", header.text_41, blanks(80)},
        {"the last one-character field", header.end_flag, blanks(1)},
    };
    for (const auto &t : header_texts) EXPECT_EQ(t.value, t.expected) << t.name;
    EXPECT_EQ(+header.amount_01, 0);
    EXPECT_EQ(+header.amount_27, 0);
    EXPECT_EQ(+header.number_6, 0);
    EXPECT_EQ(hx.project[0], '\0');
    EXPECT_EQ(std::string(hx.outwork_expense, sizeof hx.outwork_expense), std::string(22, '\0'));
    EXPECT_EQ(std::string(hx.sales_order_line, sizeof hx.sales_order_line), std::string(16, '\0'));

    BmwodRec line;
    std::memset(&line, 'x', sizeof line);
    EXPECT_EQ(BmOrderLineBlank(&line), 0);
    EXPECT_EQ(std::string(line.line_key), blanks(14));
    EXPECT_EQ(std::string(line.item_type), blanks(1));
    EXPECT_EQ(std::string(line.stock_key), blanks(22));
    EXPECT_EQ(std::string(line.text_18), blanks(3));
    EXPECT_EQ(std::string() + line.single_a[0] + line.single_b[0] + line.single_c[0], "   ");
    EXPECT_EQ(+line.amount_01, 0);
    EXPECT_EQ(+line.amount_29, 0);
    EXPECT_EQ(+line.number_1, 0);
    BmwodX lx;
    std::memset(&lx, 'x', sizeof lx);
    BmOrderLineInit(nullptr, &lx);
    EXPECT_EQ(std::string(lx.material_expense, 22), std::string(22, '\0'));
    EXPECT_EQ(std::string(lx.pick_control, 2), std::string(2, '\0'));
}

// A "P" item's category comes from its stock row, an "S" item's from the
// BOM material row of its product; other types and missing rows give "".
TEST_P(WorksOrders, TheExpenseCategoryFollowsTheItemType)
{
    bom_project_posting();
    testco::seed_rows("[stock.m]\nwarehouse,product,description\nW1,PART,Part\nW1,ASSY,Assembly stock row\n"
                      "[stockpr.m]\nkey_text,material_category\nW1PART,CATPART\nW1ASSY,CATSTOCK\n"
                      "[bmmat.m]\nproduct\nASSY\nBARE\n"
                      "[bmmatpr.m]\nkey_text,material_category\nASSY,CATBOM\n");
    const struct {
        const char *type, *stock_key, *category;
    } cases[] = {
        {"P", "W1PART", "CATPART"},
        {"p", "W1PART", "CATPART"},
        {"S", "W1ASSY", "CATBOM"},   // the BOM row's, not the stock row's
        {"s", "W2ASSY", "CATBOM"},   // any warehouse: the product decides
        {"S", "W1BARE", ""},         // a material row without category
        {"S", "W1NONE", ""},
        {"P", "W1NONE", ""},
        {"X", "W1PART", ""},
        {"", "W1PART", ""},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(StItemExpenseCategory(c.type, c.stock_key), c.category) << c.type << " " << c.stock_key;
}

// Item types other than P and S have no codes; "TOTAL" keeps the material
// code only; with fill set a blank material code takes the company's
// defaults for every blank code.
TEST_P(WorksOrders, AnItemsProjectCodesFollowTypeAndBreakdown)
{
    const struct {
        const char *breakdown, *type;
        int fill;
        std::vector<std::string> given, expected;
    } cases[] = {
        {"SPLIT", "X", 1, {"M", "O", "L", "S"}, {"", "", "", ""}},
        {"SPLIT", "P", 0, {"", "O", "", ""}, {"", "O", "", ""}},
        {"SPLIT", "p", 1, {"", "O", "", ""}, {"MATDEF", "O", "LABDEF", "OUTDEF"}},
        {"SPLIT", "S", 1, {"M", "", "", ""}, {"M", "", "", ""}},
        {"TOTAL", "S", 0, {"M", "O", "L", "S"}, {"M", "", "", ""}},
        {"TOTAL", "P", 1, {"", "O", "L", "S"}, {"MATDEF", "", "", ""}},
    };
    for (const auto &c : cases) {
        testco::set_key("BMPRMATBRK", c.breakdown);
        Codes codes{};
        for (int i = 0; i < 4; ++i) fieldtext::copy(codes.code[i], c.given[i].c_str());
        StItemProjectAccounts(c.fill, c.type, "W1PART", codes.code[0], codes.code[1], codes.code[2], codes.code[3]);
        const char *out[4] = {codes.code[0], codes.code[1], codes.code[2], codes.code[3]};
        EXPECT_EQ(trimmed_codes(out), c.expected) << c.breakdown << " " << c.type << " fill " << c.fill;
    }
}

// Mode "A" blanks the codes of the order's P and S lines; another mode
// fills their blank codes; other item types and other orders stay.
TEST_P(WorksOrders, AnOrdersLinesAreRecodedByMode)
{
    bom_project_posting();
    testco::seed_rows("[bmwod.m]\nline_key,item_type,stock_key\n" + testco::seed_value("WO1       0001") +
                      ",P,W1PART\n" + testco::seed_value("WO1       0002") + ",S,W1ASSY\n" +
                      testco::seed_value("WO1       0003") + ",X,W1TOOL\n" + testco::seed_value("WO10      0001") +
                      ",P,W1PART\n" + testco::seed_value("WO2       0001") + ",P,W1PART\n" +
                      "[bmwodpr.m]\nkey_text,material_expense\n" + testco::seed_value("WO1       0001") + ",OLDMAT\n" +
                      testco::seed_value("WO1       0003") + ",KEEP\n" + testco::seed_value("WO10      0001") +
                      ",\n");
    const std::vector<std::string> none = {"", "", "", ""}, defaults = {"MATDEF", "OVRDEF", "LABDEF", "OUTDEF"},
                                   kept = {"KEEP", "", "", ""}, old = {"OLDMAT", "", "", ""};
    ASSERT_EQ(WsOrderLinesProjectAccounts("WO1", "FILL"), 1);
    EXPECT_EQ(line_codes("WO1       0001"), old) << "a given material code stays";
    EXPECT_EQ(line_codes("WO1       0002"), defaults) << "the line had no project row";
    EXPECT_EQ(line_codes("WO1       0003"), kept);
    EXPECT_EQ(line_codes("WO10      0001"), none) << "another order";

    ASSERT_EQ(WsOrderLinesProjectAccounts("WO1", "a"), 1);
    EXPECT_EQ(line_codes("WO1       0001"), none);
    EXPECT_EQ(line_codes("WO1       0002"), none);
    EXPECT_EQ(line_codes("WO1       0003"), kept);

    testco::set_key("BMPRMATBRK", "TOTAL");
    ASSERT_EQ(WsOrderLinesProjectAccounts("WO1", "B"), 1);
    EXPECT_EQ(line_codes("WO1       0002"), (std::vector<std::string>{"MATDEF", "", "", ""}));
    EXPECT_EQ(WsOrderLinesProjectAccounts("NOORDER", "B"), 1) << "an order without lines has nothing to do";
}

// An order's lines are recoded all or none: a run killed after its first
// line leaves every line as it was, the rerun recodes them all; two
// processes at once both succeed and leave the same codes.
TEST_P(WorksOrders, RecodingAnOrderIsWholeAfterAKillAndAtOnce)
{
    bom_project_posting();
    std::string rows = "[bmwod.m]\nline_key,item_type,stock_key\n";
    for (const char *n : {"0001", "0002", "0003"})
        rows += testco::seed_value(std::string("WO1       ") + n) + ",P,W1PART\n";
    testco::seed_rows(rows);
    const std::vector<std::string> missing = {"missing"}, defaults = {"MATDEF", "OVRDEF", "LABDEF", "OUTDEF"};
    FileCloseAllSlots();
    const int status = testco::status_of_child("ORDFEED_TEST_KILL_IN_ORDER_LINES", "1",
                                               [] { return WsOrderLinesProjectAccounts("WO1", "F") == 1; });
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    for (const char *n : {"0001", "0002", "0003"})
        EXPECT_EQ(line_codes((std::string("WO1       ") + n).c_str()), missing) << n << ": nothing kept";
    ASSERT_EQ(WsOrderLinesProjectAccounts("WO1", "F"), 1);
    for (const char *n : {"0001", "0002", "0003"})
        EXPECT_EQ(line_codes((std::string("WO1       ") + n).c_str()), defaults) << n;

    ASSERT_EQ(WsOrderLinesProjectAccounts("WO1", "A"), 1);
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<testco::LineWriter> writers;
    for (int p = 0; p < 2; ++p)
        writers.push_back(testco::spawn_line_writer([](int fd) {
            testco::write_text(fd, std::to_string(WsOrderLinesProjectAccounts("WO1", "F")) + "\n");
            return 0;
        }));
    EXPECT_EQ(testco::drain_all(writers), (std::vector<std::string>{"1", "1"}));
    for (const char *n : {"0001", "0002", "0003"})
        EXPECT_EQ(line_codes((std::string("WO1       ") + n).c_str()), defaults) << n;
}

// A layer's project takes the movement's value by element only when its
// kind is P or O (either case) or blank; a suspended or closed project, or
// one not on file, gets one plain entry.
TEST_P(WorksOrders, OnlyProjectsOfAPostingKindTakeTheLayersValue)
{
    testco::set_key("BMPRMATBRK", "TOTAL");
    testco::set_key("LOCALDEC", "2");
    StRoundLocalDecReset();
    testco::seed_rows("[prpj.m]\nprpjkey_string,post_status\nRESTR,P\nOPEN,O\nLOWER,o\nLOWP,p\nBLANK,\n"
                      "SUSP,S\nCLOSED,C\n");
    const struct {
        const char *project;
        bool split;
    } cases[] = {{"RESTR", true}, {"OPEN", true},    {"LOWER", true},  {"LOWP", true},
                 {"BLANK", true}, {"SUSP", false},   {"CLOSED", false}, {"NOPROJ", false}};
    StockSettings &s = *StockSettingsBlock();
    for (const auto &c : cases) {
        StMovePostListsCreate();
        StMovementSetAccountFields(&s);
        s.movement.value = 100;
        StqueprRec layer{};
        fieldtext::copy(layer.project_code, c.project);
        StMovementSplitValue(&layer, &s);
        StPostingEntry e{};
        ASSERT_EQ(StPostingListEntry(StMoveProjPostings(), 0, &e), 1) << c.project;
        EXPECT_EQ(StPostingListEntry(StMoveProjPostings(), 1, &e), 0) << "one entry under TOTAL";
        StPostingListEntry(StMoveProjPostings(), 0, &e);
        EXPECT_EQ(std::string(e.project), c.split ? c.project : "") << c.project;
        EXPECT_EQ(std::string(e.account), c.split ? "MATDEF" : "") << c.project;
        EXPECT_EQ(+e.amount, 100) << c.project;
        StMovePostListsFree();
    }
}

ORDFEED_ON_BOTH_BACKENDS(WorksOrders);

}  // namespace

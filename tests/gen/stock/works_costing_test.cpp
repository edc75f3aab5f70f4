// Landed costs, the material breakdown of a works-order movement, the
// mapping of a resource to a nominal code and the works cost entries as
// stock movement rows, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "company_rows.h"
#include "commit_services.h"
#include "cwin.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "landcost.h"
#include "prvalid.h"
#include "runstate.h"
#include "stmove.h"
#include "stock_company.h"
#include "stock_rows.h"
#include "stsettings.h"
#include "syskeys.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "typedrow.h"
#include "wscost.h"

namespace {

using Leg = std::pair<std::string, double>;

class WorksCosting : public StockCompany {
protected:
    fakekeys::Projects projects_;

    void SetUp() override
    {
        StockCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("LOCALDEC", "2");
        StockSettingsBlock()->value_decimals = 2;
        StRoundLocalDecReset();
    }
    // Every nominal movement row in key (written) order.
    std::vector<Leg> legs()
    {
        std::vector<Leg> all;
        const int h = dbi_open(stockrows::path(TABLE_STNLMOV).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        if (h < 0) return all;
        char key[FILE_KEY_LEN + 1] = "";
        StnlmovRec row;
        for (int m = DBI_READ_F; ARead(h, m, key, 1, 0, &row, sizeof row) >= 0; m = DBI_READ_N)
            all.emplace_back(fieldtext::trimmed(row.account, sizeof row.account), +row.amount);
        dbi_close(h, 0);
        return all;
    }
    std::vector<StprtrRec> movement_rows()
    {
        std::vector<StprtrRec> all;
        const int h = dbi_open(stockrows::path(TABLE_STPRTR).c_str(), DBI_MODE_ENQUIRY, 0, 1);
        if (h < 0) return all;
        char key[FILE_KEY_LEN + 1] = "";
        StprtrRec row;
        for (int m = DBI_READ_F; ARead(h, m, key, 1, 0, &row, sizeof row) >= 0; m = DBI_READ_N) all.push_back(row);
        dbi_close(h, 0);
        return all;
    }
    static StMovementPosting posting(const char *account)
    {
        StMovementPosting p{};
        fieldtext::copy(p.account, account);
        fieldtext::copy(p.reference, "WO1");
        fieldtext::copy(p.description, "works order");
        fieldtext::copy(p.date, "01/02/26");
        fieldtext::copy(p.project_ledger, "N");
        return p;
    }
};

// The definition's elements: a fixed amount, a percentage of the goods
// value and a percentage of the first two elements.
TEST_P(WorksCosting, LandedCostsAreComputedFromTheDefinitionRow)
{
    testco::seed_rows("[stlcdef]\ndef_key,amount_1,amount_2,amount_3,amount_4,percent_2,percent_3,percent_4,base_2,"
                      "base_3,first_account_1\n"
                      "LC1,10,5,10,2,Y,Y,y,V,12,7000\n");
    const std::string path = std::string(GetSysKey("STFILESDD", "00")) + "stlcdef";
    int h = -1;
    AOpen(path.c_str(), nullptr, DBI_MODE_ENQUIRY, 0, &h, 0, 0);
    ASSERT_GE(h, 0) << path;
    LandedCostContext c{};
    c.decimals = 2;
    fieldtext::copy(c.definition.def_key, "LC1");
    EXPECT_EQ(StLandedCostCalc(h, &c, 200, "CALC"), -1);
    EXPECT_EQ(c.costs[0], 10);
    EXPECT_EQ(c.costs[1], 10) << "5% of the goods value 200";
    EXPECT_EQ(c.costs[2], 2) << "10% of elements 1 and 2";
    EXPECT_EQ(c.costs[3], 4) << "a blank pattern takes the goods value";
    LandedCostContext missing{};
    fieldtext::copy(missing.definition.def_key, "NONE");
    missing.costs[0] = 3;
    EXPECT_EQ(StLandedCostCalc(h, &missing, 200, "CALC"), 0);
    EXPECT_EQ(missing.costs[0], 3) << "the costs stay";
    dbi_close(h, 0);
}

// Each element with a cost gives two rows that sum to zero; a cost that is
// zero at nine decimals gives none; the receipt's value loses the costs.
TEST_P(WorksCosting, LandedCostsPostAPairOfRowsPerElement)
{
    LandedCostContext &c = *StLandedCostContext();
    c = LandedCostContext{};
    c.active = 1;
    c.decimals = 2;
    fieldtext::copy(c.definition.first_account_1, "7000");
    fieldtext::copy(c.definition.second_account_1, "2100");
    fieldtext::copy(c.definition.first_account_2, "7010");
    fieldtext::copy(c.definition.second_account_2, "2110");
    fieldtext::copy(c.definition.first_account_3, "7020");
    fieldtext::copy(c.definition.second_account_3, "2120");
    c.costs[0] = 10;
    c.costs[1] = 0.0000000001;
    c.costs[2] = 2.5;
    StMovementPosting p = posting("1000");
    double value = 200;
    StockRec stock{};
    ASSERT_EQ(StLandedCostPost(&p, StockSettingsBlock(), &stock, &value), 1);
    EXPECT_EQ(legs(), (std::vector<Leg>{{"7000", 10}, {"2100", -10}, {"7020", 2.5}, {"2120", -2.5}}));
    EXPECT_DOUBLE_EQ(value, 187.5);
    c.active = 0;
    ASSERT_EQ(StLandedCostPost(&p, StockSettingsBlock(), &stock, &value), 1);
    EXPECT_EQ(legs().size(), 4u) << "nothing while the context is not active";
}

// The receipt's landed costs kept as a record: the four-element record
// with the costs and the number typed, the ten-element one with both sets
// of amounts and their totals; nothing while landed costs do not apply.
TEST_P(WorksCosting, LandedCostRecordsKeepTheReceiptsCosts)
{
    LandedCostContext c{};
    c.active = 1;
    fieldtext::copy(c.definition.first_account_1, "7000");
    fieldtext::copy(c.definition.second_account_1, "2100");
    fieldtext::copy(c.first_accounts[5], "7090");
    fieldtext::copy(c.second_accounts[5], "2190");
    c.costs[0] = 10;
    c.costs[3] = 2.5;
    for (int e = 0; e < LC_ELEMENTS_10; ++e) {
        c.posted[e] = e + 1;
        c.second[e] = 0.5;
    }
    PoheadRec order;
    std::memset(&order, 0, sizeof order);
    fieldtext::copy(order.order_no, "PO00012345X");
    fieldtext::copy(order.trans_code_1, "TC1");
    fieldtext::copy(order.trans_code_3, "TC3");
    const LandedCostTexts texts{"RECEIPT-1", "GRN001", "01/02/26", &order, "01SUPPLIER", "LINE0001", "Widgets"};

    const std::string dir = GetSysKey("STFILESDD", "00");
    const int h4 = dbi_open((dir + "stlcrec").c_str(), DBI_MODE_UPDATE, 0, 1);
    const int h10 = dbi_open((dir + "stlcrec10").c_str(), DBI_MODE_UPDATE, 0, 1);
    ASSERT_GE(h4, 0);
    ASSERT_GE(h10, 0);
    ASSERT_EQ(StLandedCostRecord(h4, &texts, 200, "12.123456789", &c), 1);
    ASSERT_EQ(StLandedCostRecord10(h10, &texts, 200, 7, &c), 1);
    dbi_unlock(h4, 0);
    dbi_unlock(h10, 0);

    char key[FILE_KEY_LEN + 1] = "";
    StlcrecRec r4;
    ASSERT_GE(AReadRow(h4, DBI_READ_F, key, 1, 0, r4), 0);
    EXPECT_EQ(fieldtext::trimmed(r4.first_text), "RECEIPT-1");
    EXPECT_EQ(fieldtext::trimmed(r4.order_ref), "PO00012345") << "the order's first ten characters";
    EXPECT_EQ(fieldtext::trimmed(r4.trans_code_1), "TC1");
    EXPECT_EQ(fieldtext::trimmed(r4.trans_code_3), "TC3");
    EXPECT_EQ(fieldtext::trimmed(r4.fourth_prefix), "01");
    EXPECT_EQ(fieldtext::trimmed(r4.fourth_text), "SUPPLIER");
    EXPECT_EQ(fieldtext::trimmed(r4.sixth_text), "Widgets");
    EXPECT_EQ(fieldtext::trimmed(r4.first_account_1), "7000");
    EXPECT_EQ(fieldtext::trimmed(r4.second_account_1), "2100");
    EXPECT_EQ(+r4.cost_1, 10);
    EXPECT_EQ(+r4.cost_4, 2.5);
    EXPECT_EQ(+r4.value, 200);
    EXPECT_DOUBLE_EQ(r4.number, 12.123456789);

    Stlcrec10Rec r10;
    ASSERT_GE(AReadRow(h10, DBI_READ_F, key, 1, 0, r10), 0);
    EXPECT_EQ(fieldtext::trimmed(r10.first_account_1), "7000");
    EXPECT_EQ(fieldtext::trimmed(r10.first_account_10), "7090") << "elements 5-10 from the further accounts";
    EXPECT_EQ(fieldtext::trimmed(r10.second_account_10), "2190");
    EXPECT_EQ(+r10.posted_10, 10);
    EXPECT_EQ(+r10.second_value, 7);
    EXPECT_DOUBLE_EQ(r10.second_total, 5);
    EXPECT_DOUBLE_EQ(r10.value_total, 255) << "the value and the posted amounts 1 to 10";

    c.active = 0;
    const LandedCostTexts other{"RECEIPT-2", "", "", nullptr, "", "", ""};
    EXPECT_EQ(StLandedCostRecord(h4, &other, 1, "1", &c), 1);
    EXPECT_LT(AReadRow(h4, DBI_READ_N, key, 1, 0, r4), 0) << "nothing written while not active";
    dbi_close(h4, 0);
    dbi_close(h10, 0);
}

// The actual-cost form, headless: typed costs are taken on F9 and kept on
// F1; with no element in use it closes without input.
TEST_P(WorksCosting, TheActualCostFormTakesTheTypedCosts)
{
    LandedCostContext c{};
    c.decimals = 2;
    fieldtext::copy(c.definition.first_account_1, "7000");
    fieldtext::copy(c.definition.first_account_3, "7020");
    c.costs[0] = 1;
    c.costs[2] = 1;
    scr_script_push("=12.34,=3,F9");
    StLandedCostEntry(&c);
    EXPECT_EQ(c.costs[0], 12.34);
    EXPECT_EQ(c.costs[2], 3);
    scr_script_push("=99,F1");
    StLandedCostEntry(&c);
    EXPECT_EQ(c.costs[0], 12.34) << "F1 keeps them";
    LandedCostContext unused{};
    scr_script_push("=5,F9");
    StLandedCostEntry(&unused);
    EXPECT_EQ(scr_script_left(), 2) << "no input asked";
}

// A material movement of 100 with labour 10, overhead 5 and subcontract 0
// on a project: material 85, overhead 5, labour 10, the 0 not written;
// with "TOTAL" one line of 100; 'Z' negates and leaves the settings as
// they were.
TEST_P(WorksCosting, TheMaterialBreakdownSplitsTheValueByElement)
{
    testco::set_key("BMNLSPMAT", "5000");
    testco::set_key("BMNLSPLAB", "5100");
    testco::set_key("BMNLSPOVH", "5200");
    testco::set_key("BMNLSPSUB", "5300");
    StockSettings &s = *StockSettingsBlock();
    s.movement.value = 100;
    s.movement.value_labour = 10;
    s.movement.value_overhead = 5;
    s.movement.value_subcontract = 0;
    BmwohprRec &project = *WsCurrentOrderProject();
    std::memset(&project, 0, sizeof project);
    fieldtext::copy(project.project, "PROJ1");
    StockRec stock{};
    StMovementPosting p = posting("1400");
    ASSERT_EQ(StPostOrderMaterialBreakdown('Y', &p, &s, &stock), 1);
    EXPECT_EQ(legs(), (std::vector<Leg>{{"5000", 85}, {"5200", 5}, {"5100", 10}}));

    testco::set_key("BMPRMATBRK", "TOTAL");
    p = posting("1400");
    ASSERT_EQ(StPostOrderMaterialBreakdown('Z', &p, &s, &stock), 1);
    EXPECT_EQ(legs().back(), (Leg{"1400", -100}));
    EXPECT_EQ(legs().size(), 4u);
    EXPECT_EQ(+s.movement.value, 100);
    EXPECT_EQ(s.movement.value_labour, 10);

    std::memset(&project, 0, sizeof project);
    p = posting("1400");
    ASSERT_EQ(StPostOrderMaterialBreakdown('Y', &p, &s, &stock), 1);
    EXPECT_EQ(legs().back(), (Leg{"1400", 100})) << "without a project the value goes whole";
}

// The order's project codes: a line's codes replace the header's, blank
// ones take the system defaults; with "TOTAL" only the material code.
TEST_P(WorksCosting, TheOrderProjectTakesLineCodesAndDefaults)
{
    testco::set_key("STPRMATEXP", "MATDEF");
    testco::set_key("STPROVREXP", "OVRDEF");
    testco::set_key("STPRLABEXP", "LABDEF");
    testco::set_key("STPROUTEXP", "OUTDEF");
    testco::seed_rows("[bmwohpr.m]\nkey_text,project,overhead_expense\nWO1,PROJ1,HDROVR\n"
                      "[bmwodpr.m]\nkey_text,labour_expense\nWO1L1,LINELAB\n");
    BmLoadOrderProject("WO1", "WO1L1");
    const BmwohprRec &r = *WsCurrentOrderProject();
    EXPECT_EQ(fieldtext::trimmed(r.project), "PROJ1");
    EXPECT_EQ(fieldtext::trimmed(r.material_expense), "MATDEF");
    EXPECT_EQ(fieldtext::trimmed(r.overhead_expense), "HDROVR");
    EXPECT_EQ(fieldtext::trimmed(r.labour_expense), "LINELAB");
    EXPECT_EQ(fieldtext::trimmed(r.outwork_expense), "OUTDEF");
    testco::set_key("BMPRMATBRK", "TOTAL");
    testco::seed_rows("[bmwodpr.m]\nkey_text,overhead_expense\nWO1L2,LINEOVR\n");
    BmLoadOrderProject("WO1", "WO1L2");
    EXPECT_EQ(fieldtext::trimmed(r.overhead_expense), "HDROVR") << "TOTAL leaves the overhead code";
    EXPECT_EQ(fieldtext::trimmed(r.labour_expense), "");
    BmLoadOrderProject("WO1", "NOLINE");
    EXPECT_EQ(fieldtext::trimmed(r.material_expense), "") << "no line row: the header as read";
    // A blank code is replaced by the stock account.
    testco::set_key("STNLWIPACC", "1400");
    char code[22] = "";
    char account[32] = "";
    EXPECT_EQ(BmOrderExpenseCode("PROJ1", code, account, "STNLWIPACC"), 0);
    EXPECT_STREQ(code, "1400");
}

class ResourceMapping : public WorksCosting {
protected:
    void SetUp() override
    {
        WorksCosting::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("NLCODESTR", "4");
        testco::seed_rows("[prpj.m]\nprpjkey_string,post_status\nPROJ1,A\n"
                          "[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind\nLAB,LAB,E\n"
                          "[nlmast.m]\npost_code,suspended\n4000,N\n4999,Y\n"
                          "[rlig.m]\ngroup_code,mask_1\nG1,9999\nG2,4000\nGS,4999\n"
                          "[rlrs.m]\nresource_code,description,intg_group_1,intg_group_2,intg_group_3\n"
                          "R1,Fitter,G1,G2,\nR2,Blank,,,\nR3,Gone,GX,G2,\nR4,Susp,GS,G2,\nR5,Only missing,G1,,\n");
    }
    // An open project "OPEN" whose integration group maps the expense
    // codes MCH-01 and MAT-01 to the posting codes 4000 and 4010.
    static void seed_open_project()
    {
        testco::set_key("PRPERIOD", "2501");
        // No project calendar here: the stock period stands as the later.
        testco::set_key("ST_INSTAL", "YES");
        testco::set_key("STYEAR", "25");
        testco::set_key("STPERIOD", "02");
        testco::set_key("PRPOSTMISS", "ERROR");
        auto detail = [](const char *code) {
            return testco::seed_value(fieldtext::printed("%-4.4s%d%-20.20s%-20.20s", "PG1", 1, code, ""));
        };
        testco::seed_rows("[prer.m]\nprerkey_string,prerkey2_string,exp_rev_ind\nMCH-01,GRPMCH,E\nMAT-01,GRPMAT,E\n"
                          "[prig.m]\nprigkey_string,mapping_0,structure_7\nPG1,XXXX,1\n"
                          "[prid.m]\npridkey_string,segment\n" +
                          detail("MCH-01") + ",4000\n" + detail("MAT-01") + ",4010\n" +
                          "[nlmast.m]\npost_code,suspended\n4010,N\n"
                          "[prpj.m]\nprpjkey_string,post_status,integration_code,project_status\n"
                          "OPEN,O," +
                          testco::seed_value(fieldtext::printed("%-20.20s", "PG1")) + ",CURRENT\n");
    }
};

// With RLPOSTMISS "SKIP" a first group whose code is not on file passes to
// the second; five blank groups, a missing group and a suspended code are
// refused with their messages.
TEST_P(ResourceMapping, ResourcesMapThroughTheirGroups)
{
    const struct {
        const char *resource, *missing;
        int result;
        const char *code, *message;
    } cases[] = {
        {"R1", "SKIP", 2, "4000", nullptr},
        {"R1", "WARNSKIP", 2, "4000", "nl_missing_skip"},
        {"R1", "ERROR", -9, "9999", "nl_code_missing"},
        {"R2", "SKIP", -5, "", "intg_code_all_blank"},
        {"R3", "SKIP", -4, "", "intg_code_missing"},
        {"R4", "SKIP", -7, "4999", "nl_code_suspended"},
        {"R5", "SKIP", -9, "9999", "nl_not_mapped"},
        {"NOPE", "SKIP", -1, "", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.resource) + " " + c.missing);
        scr_log_clear();
        testco::set_key("RLPOSTMISS", c.missing);
        char code[17] = "x";
        EXPECT_EQ(RlMapNlCode(c.resource, "PROJ1", "LAB", code, 1), c.result);
        EXPECT_EQ(fieldtext::trimmed(code), c.code);
        if (c.message) {
            EXPECT_TRUE(fakekeys::popped(c.message)) << c.message;
        }
    }
    char code[17];
    EXPECT_EQ(RlMapNlCode("R1", "NOPROJ", "LAB", code, 1), -2);
    EXPECT_EQ(RlMapNlCode("R1", "PROJ1", "NOEXP", code, 1), -10);
}

// The resource's text at 32 (the second integration value) and its
// forty-character description lie apart in the resource row: both read
// back whole.
TEST_P(ResourceMapping, TheSecondValueIsTheResourcesTextAt32)
{
    const std::string description = "A description forty characters long!!!!!";
    ASSERT_EQ(description.size(), 40u);
    testco::seed_rows("[rlrs.m]\nresource_code,text_32,description,intg_group_1\nR6,LATHE," +
                      testco::seed_value(description) + ",GT\n");
    char key[FILE_KEY_LEN + 1];
    RlrsRecKey1(key, "R6");
    RlrsRec resource;
    ASSERT_TRUE(FileReadRow(TABLE_RLRS, 1, 'D', 1, key, 0, resource));
    EXPECT_EQ(fieldtext::trimmed(resource.text_32), "LATHE");
    EXPECT_EQ(fieldtext::trimmed(resource.description), description);
}

// An element whose project or expense code is not on file is not booked:
// the single overhead says so on a pop-up, the other elements quietly.
TEST_P(ResourceMapping, AnElementWithoutProjectOrExpenseIsNotBooked)
{
    WsCostListsCreate();
    EXPECT_EQ(WsPostCostElement(0, "NOPROJ", "R1", "LAB", "WSNLMWOVR", "WO1", 0, 60, 6, ""), 0);
    EXPECT_TRUE(fakekeys::popped("invalid_project"));
    scr_log_clear();
    EXPECT_EQ(WsPostCostElement(1, "PROJ1", "R1", "NOEXP", "WSNLMWSET", "WO1", 0, 60, 6, ""), 0);
    EXPECT_FALSE(fakekeys::popped("invalid_expense"));
    EXPECT_EQ(WsProjectCostList()->count, 0);
    EXPECT_EQ(WsResourceCostList()->count, 0);
    WsCostListsFree();
}

// An element whose project takes the expense code is booked: one project
// entry keyed by the posting code the validation returns, and, with
// resource posting off, no hours.
TEST_P(ResourceMapping, AnElementTheProjectTakesIsBooked)
{
    seed_open_project();
    testco::set_key("WSNLMWSET", "7100");
    WsCostListsCreate();
    ASSERT_EQ(WsPostCostElement(1, "OPEN", "", "MCH-01", "WSNLMWSET", "WO1", 0, 90, 15, ""), -1)
        << PrLastValidation()->message;
    ASSERT_EQ(WsProjectCostList()->count, 1);
    WsCostEntry e;
    ASSERT_NE(ListReadNthRec(WsProjectCostList(), 1, &e), 0);
    EXPECT_EQ(fieldtext::trimmed(e.row.first_ref, 16), "4000") << "the posting code of the validation";
    EXPECT_EQ(fieldtext::trimmed(e.row.second_ref, 10), "WO1");
    EXPECT_EQ(e.row.movement_type[0], 'w');
    EXPECT_EQ(e.row.posting_kind[0], 'P');
    EXPECT_EQ(fieldtext::trimmed(e.row.project_code), "OPEN");
    EXPECT_EQ(fieldtext::trimmed(e.row.expense_code), "MCH-01");
    EXPECT_EQ(+e.row.amount, 15);
    EXPECT_EQ(+e.row.quantity, 0) << "hours only with resource posting";
    WsCostListsFree();
}

// The works order's project is remembered until the next refresh; an order
// without one gives a blank code and a cleared project.
TEST_P(ResourceMapping, TheWorksOrderProjectIsKeptUntilRefreshed)
{
    seed_open_project();
    testco::seed_rows("[bmwohpr.m]\nkey_text,project\nWO1,OPEN\nWO2,\n");
    char code[21] = "x";
    PrpjRec row;
    WsOrderProject(1, "WO1", code, &row);
    EXPECT_STREQ(code, "OPEN");
    EXPECT_EQ(fieldtext::trimmed(row.prpjkey_string), "OPEN");
    WsOrderProject(0, "WO2", code, &row);
    EXPECT_STREQ(code, "OPEN") << "without refresh the last order's project";
    WsOrderProject(1, "WO2", code, &row);
    EXPECT_STREQ(code, "");
    EXPECT_EQ(fieldtext::trimmed(row.prpjkey_string), "");
}

// The line project takes the codes given and the system keys for blank
// ones, and keeps the line reference each validation returns; a code the
// project does not take makes the line project invalid.
TEST_P(ResourceMapping, TheLineProjectIsSetAndValidated)
{
    seed_open_project();
    testco::set_key("STPRMATEXP", "MAT-01");
    testco::set_key("BMPRMATBRK", "TOTAL");
    PrpjRec project{};
    fieldtext::copy(project.prpjkey_string, "OPEN");
    StockSettings *settings = StockSettingsBlock();
    const char *blank[4] = {"", "OVR-01", "LAB-01", "SUB-01"};
    EXPECT_EQ(StSetLineProject(&project, blank, nullptr, settings), -1);
    EXPECT_EQ(fieldtext::trimmed(settings->movement.current_project), "OPEN");
    EXPECT_EQ(fieldtext::trimmed(settings->movement.line_accounts[0]), "MAT-01") << "from STPRMATEXP";
    EXPECT_EQ(fieldtext::trimmed(settings->movement.line_refs[0]), "4010");
    EXPECT_EQ(fieldtext::trimmed(settings->movement.line_accounts[1]), "") << "a total takes the material only";

    testco::set_key("BMPRMATBRK", "SPLIT");
    const char *split[4] = {"MCH-01", "MCH-01", "MCH-01", "NOEXP"};
    EXPECT_EQ(StSetLineProject(&project, split, "01/02/26", settings), 0) << "NOEXP is not the project's";
    EXPECT_EQ(fieldtext::trimmed(settings->movement.line_refs[2]), "4000");
    EXPECT_EQ(fieldtext::trimmed(settings->movement.line_refs[3]), "");
}

// The project's own default codes: the project row holds none, so each
// code in use takes its system key and is validated with the project.
TEST_P(ResourceMapping, TheLineProjectDefaultsComeFromTheSystemKeys)
{
    seed_open_project();
    testco::set_key("STPRMATEXP", "MAT-01");
    testco::set_key("STPROVREXP", "MCH-01");
    testco::set_key("STPRLABEXP", "MCH-01");
    testco::set_key("STPROUTEXP", "MAT-01");
    PrpjRec project{};
    fieldtext::copy(project.prpjkey_string, "OPEN");
    StockSettings *settings = StockSettingsBlock();
    EXPECT_EQ(StSetLineProjectDefaults(&project, nullptr, settings), -1) << PrLastValidation()->message;
    const std::vector<std::string> accounts = {"MAT-01", "MCH-01", "MCH-01", "MAT-01"},
                                   refs = {"4010", "4000", "4000", "4010"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fieldtext::trimmed(settings->movement.line_accounts[i]), accounts[i]) << i;
        EXPECT_EQ(fieldtext::trimmed(settings->movement.line_refs[i]), refs[i]) << i;
    }
    testco::set_key("STPROUTEXP", "NOEXP");
    EXPECT_EQ(StSetLineProjectDefaults(&project, nullptr, settings), 0) << "the project does not take NOEXP";
}

// One operation's elements by the company's analysis and breakdown: the
// overhead total of 10 + 20 + 30 minutes and 1 + 2 + 3; by operation with
// "OVERHEAD/LABOUR" both labour elements on code 2; a zero amount adds no
// entry; the resource list mirrors each entry negated.
TEST_P(ResourceMapping, OperationsBookTheirElementsByBreakdown)
{
    seed_open_project();
    WsCodeBlock codes{};
    fieldtext::copy(codes.code[0], "MAT-01");
    fieldtext::copy(codes.code[1], "MCH-01");
    fieldtext::copy(codes.code[2], "MCH-01");
    fieldtext::copy(codes.code[3], "MCH-01");
    fieldtext::copy(codes.code[4], "MAT-01");
    struct Entry {
        std::string expense;
        double amount;
        bool operator==(const Entry &o) const { return expense == o.expense && amount == o.amount; }
    };
    auto entries = [](LinkedList *list) {
        std::vector<Entry> all;
        WsCostEntry e;
        for (int mode = 'F'; ListReadRec(list, mode, &e) == -1; mode = 'N')
            all.push_back({fieldtext::trimmed(e.row.expense_code), e.row.amount});
        return all;
    };
    testco::set_key("WSPROPANAL", "RESOURCE");
    testco::set_key("WSPROVRBRK", "TOTAL");
    WsCostListsCreate();
    EXPECT_EQ(WsPostOverheadCosts("OPEN", &codes, "", 10, 20, 30, 1, 2, 3, "WO1", 0, ""), -1);
    EXPECT_EQ(entries(WsProjectCostList()), (std::vector<Entry>{{"MAT-01", 6}})) << "one total on code 1";
    const std::vector<Entry> mirror = entries(WsResourceCostList());
    ASSERT_EQ(mirror.size(), 1u);
    EXPECT_EQ(+mirror[0].amount, -6);
    EXPECT_EQ(mirror[0].expense, "") << "without resource posting the mirror names no expense code";
    WsCostListsFree();

    testco::set_key("WSPROPANAL", "OPERATION");
    testco::set_key("WSPROPBRK", "OVERHEAD/LABOUR");
    WsCostListsCreate();
    EXPECT_EQ(WsPostLabourCosts("OPEN", &codes, "", "", 15, 45, 4, 0, "WO1", 0, ""), -1);
    EXPECT_EQ(entries(WsProjectCostList()), (std::vector<Entry>{{"MCH-01", 4}})) << "code 2; the zero run adds none";
    WsCostListsFree();

    testco::set_key("WSPROPBRK", "SPLIT");
    fieldtext::copy(codes.code[1], "NOEXP");
    WsCostListsCreate();
    EXPECT_EQ(WsPostOperationCostsAsGiven("OPEN", &codes, "", "", "", 10, 20, 30, 1, 2, 3, 4, 5, "WO1", 0, ""), 0);
    EXPECT_EQ(entries(WsProjectCostList()), (std::vector<Entry>{{"MAT-01", 1}}))
        << "setup booked, run refused: delay and labour not tried";
    WsCostListsFree();
}

// The plain copies of an operation's texts and of a code block.
TEST_P(WorksCosting, OperationCodesAreCopiedWhole)
{
    char a[6][22] = {"C1", "C2", "C3", "C4", "C5", "C6"}, b[6][22] = {};
    const char *from[6] = {a[0], a[1], a[2], a[3], a[4], a[5]};
    char *to[6] = {b[0], b[1], b[2], b[3], b[4], b[5]};
    WsCopyOperationCodes(to, from, sizeof b[0]);
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(b[i], a[i]);
    WsCodeBlock source{}, target{};
    for (int i = 0; i < 5; ++i) fieldtext::copy(source.code[i], std::string("E").append(std::to_string(i)).c_str());
    char machine[6] = "", setup[6] = "", run[6] = "";
    WsCopyCodeBlock(&target, machine, setup, run, &source, "MC1", "OP1", "OP2");
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(target.code[i], std::string("E").append(std::to_string(i)).c_str());
    EXPECT_STREQ(machine, "MC1");
    EXPECT_STREQ(setup, "OP1");
    EXPECT_STREQ(run, "OP2");
}

// The defaults of an operation's codes by resource and by operation.
TEST_P(WorksCosting, OperationCodesTakeTheCompanyDefaults)
{
    testco::set_key("WSPROPANAL", "RESOURCE");
    testco::set_key("WSPROVRBRK", "TOTAL");
    testco::set_key("WSPRMWOVR", "MWOVR");
    testco::set_key("WSPROSSET", "OSSET");
    testco::set_key("WSPROSRUN", "OSRUN");
    WsCodeBlock codes{};
    fieldtext::copy(codes.code[1], "TYPED");
    char machine[6] = "", setup[6] = "", run[6] = "";
    WsFillOperationDefaults(&codes, machine, setup, run);
    EXPECT_EQ(fieldtext::trimmed(codes.code[0]), "MWOVR");
    EXPECT_EQ(fieldtext::trimmed(codes.code[1]), "") << "a machine total has no run code";
    EXPECT_EQ(fieldtext::trimmed(codes.code[3]), "OSSET");
    EXPECT_EQ(fieldtext::trimmed(codes.code[4]), "OSRUN");
    testco::set_key("WSPROPANAL", "OPERATION");
    testco::set_key("WSPROPBRK", "OVERHEAD/LABOUR");
    testco::set_key("WSPROPOVR", "OPOVR");
    testco::set_key("WSPROPLAB", "OPLAB");
    WsCodeBlock op{};
    WsFillOperationDefaults(&op, machine, setup, run);
    EXPECT_EQ(fieldtext::trimmed(op.code[0]), "OPOVR");
    EXPECT_EQ(fieldtext::trimmed(op.code[1]), "OPLAB");
    EXPECT_EQ(fieldtext::trimmed(op.code[3]), "") << "by operation the labour codes are blank";
}

// The machine and labour code defaults of one operation, as a table of the
// analysis and breakdown settings: by operation every code is blank; by
// resource the company's codes fill the blank ones and a typed code stays;
// without resource posting the resource codes are blank.
TEST_P(WorksCosting, MachineAndLabourCodesTakeTheirDefaults)
{
    testco::set_key("WSPRMWOVR", "MWOVR");
    testco::set_key("WSPRMWSET", "MWSET");
    testco::set_key("WSPRMWRUN", "MWRUN");
    testco::set_key("WSPRMWDEL", "MWDEL");
    testco::set_key("WSPROSLAB", "OSLAB");
    testco::set_key("WSPROSSET", "OSSET");
    testco::set_key("WSPROSRUN", "OSRUN");
    const struct {
        const char *analysis, *machine_break, *labour_break;
        const char *typed1;   // machine code 1 and setup labour code as typed
        const char *machine[3];
        const char *setup, *run;
    } cases[] = {
        {"OPERATION", "SPLIT", "SPLIT", "OWN", {"", "", ""}, "", ""},
        {"RESOURCE", "SPLIT", "SPLIT", "", {"MWSET", "MWRUN", "MWDEL"}, "OSSET", "OSRUN"},
        {"RESOURCE", "TOTAL", "TOTAL", "", {"MWOVR", "", ""}, "OSLAB", "OSLAB"},
        {"RESOURCE", "SPLIT", "TOTAL", "OWN", {"OWN", "MWRUN", "MWDEL"}, "OWN", "OSLAB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.analysis) + " " + c.machine_break + " " + c.labour_break + " " + c.typed1);
        testco::set_key("WSPROPANAL", c.analysis);
        testco::set_key("WSPROVRBRK", c.machine_break);
        testco::set_key("WSPRLABBRK", c.labour_break);
        char m1[22] = "", m2[22] = "OLD2", m3[22] = "OLD3", setup[22] = "", run[22] = "";
        char machine_resource[6] = "MC1", labour_resource[6] = "OP1";
        fieldtext::copy(m1, c.typed1);
        fieldtext::copy(setup, c.typed1);
        if (std::string(c.analysis) == "RESOURCE" && std::string(c.machine_break) == "SPLIT") m2[0] = m3[0] = '\0';
        WsMachineCodeDefaults(m1, m2, m3, machine_resource);
        WsLabourCodeDefaults(setup, run, labour_resource);
        EXPECT_EQ(fieldtext::trimmed(m1), c.machine[0]);
        EXPECT_EQ(fieldtext::trimmed(m2), c.machine[1]);
        EXPECT_EQ(fieldtext::trimmed(m3), c.machine[2]);
        EXPECT_EQ(fieldtext::trimmed(setup), c.setup);
        EXPECT_EQ(fieldtext::trimmed(run), c.run);
        EXPECT_EQ(fieldtext::trimmed(machine_resource), "") << "no resource posting";
        EXPECT_EQ(fieldtext::trimmed(labour_resource), "");
    }
}

// The project-code browses are left offering expense codes without '-'.
TEST_P(WorksCosting, ExpenseBrowseFiltersAreExpenseDetailCodes)
{
    PrExpRevTypeFilter(1, 'R');
    PrExpRevLevelFilter(1, 0);
    PrSetExpenseBrowseFilters();
    EXPECT_EQ(PrExpRevTypeFilter(0, 'B'), 'E');
    EXPECT_EQ(PrExpRevLevelFilter(0, 0), 2);
    PrExpRevTypeFilter(1, 'B');
    PrExpRevLevelFilter(1, 0);
}

// Changing an operation's machine from one 'M' resource to another blanks
// and refills codes 1-3 from the new machine's extension; keeping the same
// resource keeps codes the operator typed.
TEST_P(WorksCosting, AChangedMachineRefillsItsCodes)
{
    testco::set_key("WSPROPANAL", "RESOURCE");
    testco::seed_rows("[wsmcpr.m]\nkey_text,expense_0,expense_1,expense_2\nMC1,S1,R1,D1\nMC2,S2,R2,D2\n");
    WsCodeBlock codes{};
    fieldtext::copy(codes.code[0], "S1");
    fieldtext::copy(codes.code[1], "TYPED");
    fieldtext::copy(codes.code[2], "D1");
    char m[6] = "", s_[6] = "", r[6] = "";
    WsOperationCodes("M", "MC1", "M", "MC1", "", "", "", "", "", "", "", "", &codes, m, s_, r);
    EXPECT_EQ(fieldtext::trimmed(codes.code[1]), "TYPED") << "the same machine keeps what was typed";
    WsOperationCodes("M", "MC1", "m", "mc2", "", "", "", "", "", "", "", "", &codes, m, s_, r);
    EXPECT_EQ(fieldtext::trimmed(codes.code[0]), "") << "the extension is read by the code as given";
    WsOperationCodes("M", "MC1", "M", "MC2", "", "", "", "", "", "", "", "", &codes, m, s_, r);
    EXPECT_EQ(fieldtext::trimmed(codes.code[0]), "S2");
    EXPECT_EQ(fieldtext::trimmed(codes.code[1]), "R2");
    EXPECT_EQ(fieldtext::trimmed(codes.code[2]), "D2");
}

// The entries of the lists become stock movement rows numbered per posting
// code and works reference; two processes writing the same references at
// once never take one number twice.
TEST_P(WorksCosting, CostEntriesBecomeMovementRowsNumberedOnce)
{
    auto entry = [](const char *code, double amount) {
        WsCostEntry e;
        std::memset(&e, 0, sizeof e);
        fieldtext::fill(e.row.first_ref, (std::string(code) + std::string(16 - std::strlen(code), ' ')).c_str());
        fieldtext::fill(e.row.second_ref, "WO1       ");
        fieldtext::copy(e.row.posting_kind, "P");
        e.row.amount = amount;
        return e;
    };
    auto run = [&](int n) {
        WsCostListsCreate();
        for (int i = 0; i < n; ++i) {
            const WsCostEntry e = entry(i % 2 ? "6100" : "6000", i + 1);
            ListWrite(WsProjectCostList(), &e);
        }
        StMovementPosting p = posting("1400");
        const int ok = WsProjectCostsToMovements(0, 0, &p);
        WsCostListsFree();
        return ok;
    };
    ASSERT_EQ(run(3), 1);
    auto rows = movement_rows();
    ASSERT_EQ(rows.size(), 3u);
    std::map<std::string, int> per_key;
    for (const auto &r : rows) {
        EXPECT_EQ(r.movement_type[0], 'w');
        ++per_key[std::string(r.first_ref, 16) + std::string(r.sequence, 6)];
    }
    EXPECT_EQ(per_key.size(), 3u);
    FileCloseAllSlots();
    dbi_disconnect();
    std::vector<int> statuses;
    std::vector<pid_t> pids;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int ok = run(6);
            dbi_disconnect();
            std::_Exit(ok == 1 ? 0 : 1);
        }
        pids.push_back(pid);
    }
    for (pid_t pid : pids) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    rows = movement_rows();
    EXPECT_EQ(rows.size(), 15u) << "every entry of both processes written";
    std::map<std::string, int> keys;
    for (const auto &r : rows) ++keys[std::string(r.first_ref, 16) + std::string(r.second_ref, 10) + r.sequence];
    EXPECT_EQ(keys.size(), rows.size()) << "no number taken twice";
}

ORDFEED_ON_BOTH_BACKENDS(WorksCosting);
ORDFEED_ON_BOTH_BACKENDS(ResourceMapping);

}  // namespace

// The full asset template entry headless with scripted keys: a new template
// from a purchase invoice line on the main form (a blank description sent
// back, the period confirmed), a disposal template of a sales-order line on
// the disposal form (F6 does nothing there, the line's value comes back as
// the proceeds), an applied template opened read-only, F1 writing nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fa_company.h"
#include "fatemplates.h"

namespace {

using fatest::mark;
using fatest::screen_log;
using fatest::since;
using fatest::template_on_file;

class FaEntry : public FaCompany {
protected:
    void SetUp() override
    {
        FaCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nFATEMPLATE,00041\nFANLCAT,EQP1\nFADEPCAT,SL5\n"
                          "FATPSTATUS,A\n");
        fresh();
    }
    static FaSourceLine line_of(char kind, double value, char type = 'N')
    {
        FaSourceLine line{};
        fieldtext::copy(line.batch, kind == '9' ? "0001" : "B1");
        fieldtext::copy(line.invoice, kind == '9' ? "SO00000007" : "INV5");
        fieldtext::copy(line.account, "CUST1");
        line.sourceKind[0] = kind;
        line.lineValue = value;
        line.templateType[0] = type;
        line.capitalEntered = 1;
        fieldtext::copy(line.tranDate, "15/05/01");
        return line;
    }
};

TEST_P(FaEntry, ANewTemplateOnTheMainFormIsCheckedConfirmedAndSaved)
{
    projects.install({"DA0237"});
    fresh();
    FaSourceLine line = line_of('1', 250);
    char code[9] = "";
    const size_t from = mark();
    // F9 with no description: sent back to it; then the period confirmed and
    // the save confirmed.
    scr_script_push("F9,RETURN,=Lathe,F9,=05/01,F9,F9");
    EXPECT_EQ(FaTemplateEntry(code, &line, 0), 1) << since(from);
    EXPECT_STREQ(code, "T00042  ");
    const std::string shown = since(from);
    EXPECT_NE(shown.find("FORM OPEN fa/fa_integration/fa_fat1"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Enter a description"), std::string::npos) << shown;
    const FatempRec t = fatest::read_template("T00042");
    EXPECT_EQ(fieldtext::trimmed(t.description), "Lathe");
    EXPECT_EQ(+t.capital_cost, 250);
    EXPECT_EQ(fieldtext::trimmed(t.nl_category), "EQP1");
    EXPECT_EQ(fieldtext::trimmed(t.dep_category), "SL5");
    EXPECT_EQ(fieldtext::trimmed(t.tran_period), "05/01");
    EXPECT_EQ(fieldtext::trimmed(t.invoice_no), "INV5");
    EXPECT_STREQ(t.status, "0");
    EXPECT_EQ(std::string(line.nlCategory, 4), "EQP1");
    EXPECT_EQ(+line.lineValue, 250);
    EXPECT_NE(system_log().find("Template T00042 added"), std::string::npos) << system_log();
}

TEST_P(FaEntry, F1OnANewTemplateWritesNothingButUsesTheNumber)
{
    projects.install({"DA0237"});
    fresh();
    FaSourceLine line = line_of('1', 250);
    char code[9] = "";
    scr_script_push("F1");
    EXPECT_EQ(FaTemplateEntry(code, &line, 0), 0);
    EXPECT_STREQ(code, "T00042  ");   // handed back all the same
    EXPECT_FALSE(template_on_file("T00042"));
    EXPECT_EQ(testco::key_value("FATEMPLATE").substr(0, 5), "00042");
}

TEST_P(FaEntry, ADisposalOfASalesOrderLineOpensTheDisposalForm)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000007", 1000, 600)));
    FaSourceLine line = line_of('9', 400, 'D');
    char code[9] = "";
    const size_t from = mark();
    // F6 is not a key of the disposal form; then the asset and date, F9 twice.
    scr_script_push("F6,=0000000007,RETURN,=20/05/01,F9,F9");
    EXPECT_EQ(FaTemplateEntry(code, &line, 0), 1) << since(from);
    const std::string shown = since(from);
    const size_t disposal = shown.find("FORM OPEN fa/fa_integration/fa_disposal");
    ASSERT_NE(disposal, std::string::npos) << shown;
    EXPECT_EQ(shown.find("FORM OPEN fa/fa_integration/fa_fat", disposal), std::string::npos) << shown;
    EXPECT_NE(shown.find("REFUSED F6"), std::string::npos) << shown;
    EXPECT_EQ(+line.lineValue, 400);   // the proceeds
    FatempRec t{};
    FatempX x{};
    char key[FATEMP_M_KEY1_LEN + 1];
    FatempRecKey1(key, "T00042");
    SelectExtensions(TABLE_FATEMP, -1);
    ASSERT_TRUE(FileReadX(TABLE_FATEMP, 1, -1, 'D', 1, key, 0, &t, &x, 0, 0, 0));
    EXPECT_EQ(+x.fat_proceeds, 400);
    EXPECT_EQ(+t.capital_cost, 0);
    EXPECT_STREQ(x.fat_template_type, "D");
    EXPECT_STREQ(x.fat_module, "op");
    EXPECT_EQ(std::string(x.fat_orderkey), "SO000000070001");
    EXPECT_EQ(fieldtext::trimmed(t.asset_no), "0000000007");
    EXPECT_EQ(fieldtext::trimmed(t.description), "Asset 0000000007");   // taken from the asset
}

TEST_P(FaEntry, ADisposalNeedsProceedsUnlessZeroIsAllowed)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000007")));
    FaSourceLine line = line_of('9', 0, 'D');
    char code[9] = "";
    size_t from = mark();
    scr_script_push("=0000000007,RETURN,=20/05/01,F9,RETURN,F1");
    EXPECT_EQ(FaTemplateEntry(code, &line, 0), 0);
    EXPECT_NE(since(from).find("proceeds must be more than zero"), std::string::npos) << since(from);
    set_key("OPDSPLZERO", "YES");
    char other[9] = "";
    from = mark();
    scr_script_push("=0000000007,RETURN,=20/05/01,F9,F9");
    EXPECT_EQ(FaTemplateEntry(other, &line, 0), 1) << since(from);
}

TEST_P(FaEntry, AnAppliedTemplateOpensReadOnly)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"DONE", 'N', "0000000003", 500, 500, 'A', '1'}));
    FaSourceLine line = line_of('8', 999);
    char code[9] = "DONE";
    const size_t from = mark();
    scr_script_push("=changed,F1");
    EXPECT_EQ(FaTemplateEntry(code, &line, 0), 0);
    const std::string shown = since(from);
    EXPECT_EQ(shown.find("INPUT"), std::string::npos) << shown;   // no field was entered
    EXPECT_EQ(+fatest::read_template("DONE").capital_cost, 500);
    EXPECT_EQ(+line.lineValue, 500);   // the template's cost handed back
}

ORDFEED_ON_BOTH_BACKENDS(FaEntry);

}  // namespace

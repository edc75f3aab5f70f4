// Use and excise types, codes and matrices, and the excise of discounts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "excise.h"
#include "narrative.h"
#include "oprecs.h"
#include "tables.h"
#include "predicates.h"
#include "useexcise.h"
#include "../core/backend_company.h"
#include "vat_fixture.h"

namespace {

// Each test starts with two complete chains on file: item type DISCOUNT with account type TRADE
// gives excise code D10 at rate 10, and FOOD with RETAIL gives use code RESALE. The settings
// OPDISCEXC and OPSPLITVAT start unset, so a test that needs one puts it itself.
class UseExcise : public BackendCompany {
protected:
    void SetUp() override
    {
        BackendCompany::SetUp();
        // The base class may have skipped the test or failed fatally; no rows are written after
        // that.
        if (IsSkipped() || HasFatalFailure()) return;
        vatfix::fresh_caches();
        vatfix::drop_key("OPDISCEXC");
        vatfix::drop_key("OPSPLITVAT");
        put_type(TABLE_CEEXTYP, 'A', "TRADE");
        put_type(TABLE_CEEXTYP, 'I', "DISCOUNT");
        put_type(TABLE_CEUSETYP, 'A', "RETAIL");
        put_type(TABLE_CEUSETYP, 'I', "FOOD");
        put_excise("D10", 10, " ");
        // DEX has the same rate as D10 and differs in its exempt flag, so a zero rate for DEX
        // points to the flag and not to the rate.
        put_excise("DEX", 10, "y");
        CeusecodRec u;
        std::memset(&u, 0, sizeof u);
        std::snprintf(u.use_code, sizeof u.use_code, "RESALE");
        std::snprintf(u.description, sizeof u.description, "Bought for resale");
        vatfix::put_row(TABLE_CEUSECOD, &u, sizeof u, "RESALE");
        CeusematRec m;
        std::memset(&m, 0, sizeof m);
        // The matrix holds the item type as ten blank-padded characters, and the row key is that
        // padded type followed by the account type.
        std::memcpy(m.item_type, "FOOD      ", 10);
        std::snprintf(m.account_type, sizeof m.account_type, "RETAIL");
        std::snprintf(m.use_code, sizeof m.use_code, "RESALE");
        vatfix::put_row(TABLE_CEUSEMAT, &m, sizeof m, "FOOD      RETAIL");
        put_excise_matrix("DISCOUNT", "TRADE", "D10");
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        FileCloseAllSlots();
        vatfix::drop_key("OPDISCEXC");
        vatfix::drop_key("OPSPLITVAT");
        fakekeys::restore_all();
        BackendCompany::TearDown();
    }
    // The row key is the side letter followed directly by the type, so TRADE on side 'A' is filed
    // under "ATRADE" and is not found from side 'I'.
    static void put_type(int table, char side, const char *type)
    {
        CeusetypRec r;   // the excise types share the layout
        std::memset(&r, 0, sizeof r);
        r.side[0] = side;
        std::snprintf(r.use_type, sizeof r.use_type, "%s", type);
        char key[16];
        std::snprintf(key, sizeof key, "%c%s", side, type);
        vatfix::put_row(table, &r, sizeof r, key);
    }
    static void put_excise(const char *code, double rate, const char *disc_exempt)
    {
        CeexcodRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.excise_code, sizeof r.excise_code, "%s", code);
        std::snprintf(r.description, sizeof r.description, "Excise %s", code);
        std::snprintf(r.disc_exempt, sizeof r.disc_exempt, "%s", disc_exempt);
        r.rate = rate;
        vatfix::put_row(TABLE_CEEXCOD, &r, sizeof r, code);
    }
    // Putting a pair a second time replaces its code, which DiscountExciseRate uses to move TRADE
    // from D10 to DEX. The order here is item then account; CeExciseCodeForTypes takes account
    // then item.
    static void put_excise_matrix(const char *item, const char *account, const char *code)
    {
        CeexmatRec m;
        std::memset(&m, 0, sizeof m);
        char padded[11];
        // Pads to ten characters and cuts at ten, so the eleven bytes hold the terminator too.
        // DISCOUNT with TRADE gives the key "DISCOUNT  TRADE".
        std::snprintf(padded, sizeof padded, "%-10.10s", item);
        std::memcpy(m.item_type, padded, 10);
        std::snprintf(m.account_type, sizeof m.account_type, "%s", account);
        std::snprintf(m.excise_code, sizeof m.excise_code, "%s", code);
        vatfix::put_row(TABLE_CEEXMAT, &m, sizeof m, (std::string(padded) + account).c_str());
    }
};

// The checks answer 1 for a row found, 0 for none, and -1 for a blank key that the last argument
// permits.
TEST_P(UseExcise, TypesAndCodesOnFile)
{
    EXPECT_EQ(CeValidateExciseType('A', "TRADE", 1, 0), 1);
    EXPECT_EQ(CeValidateExciseType('I', "TRADE", 0, 0), 0) << "the item side has no such type";
    EXPECT_EQ(CeValidateUseType('I', "FOOD", 1, 0), 1);
    // The row pop-up logs its text, not its message id.
    const int before = scr_log_count();
    // A permitted blank type leaves no message; the same call without the permission answers 0 and
    // logs one. The search starts at the earlier log count, so older entries cannot satisfy it.
    EXPECT_EQ(CeValidateUseType('A', "", 1, 1), -1);
    EXPECT_LT(scr_log_find("no key given", before), 0);
    EXPECT_EQ(CeValidateUseType('A', "", 1, 0), 0);
    EXPECT_GE(scr_log_find("no key given", before), 0);
    EXPECT_EQ(CeValidateUseCode("RESALE", 0, 0), 1);
    EXPECT_EQ(CeValidateUseCode("OTHER", 0, 0), 0);
    EXPECT_EQ(CeValidateExciseCode("D10", 0, 0), 1);
    // Three blanks count as no code given, so the answer is -1 and not the 0 of an unknown code.
    EXPECT_EQ(CeValidateExciseCode("   ", 0, 1), -1);
    CeexcodRec row;
    std::memset(&row, 0, sizeof row);
    EXPECT_EQ(CeReadExciseCodeChecked("DEX", &row, 0, 0), 1);
    EXPECT_DOUBLE_EQ(row.rate, 10);
    EXPECT_STREQ(row.disc_exempt, "y");
    EXPECT_EQ(CeReadExciseCodeChecked("ZZZ", &row, 0, 0), 0);
    EXPECT_STREQ(row.excise_code, "DEX") << "a missing code leaves the record alone";
    EXPECT_EQ(CeReadExciseCodeChecked("", &row, 0, 1), -1);

    // Filled beforehand so that a failed lookup can be seen to leave the caller's buffer as it
    // was.
    char use[11] = "untouched", excise[4] = "unt";
    EXPECT_EQ(CeUseCodeForTypes(use, "RETAIL", "FOOD"), 1);
    EXPECT_STREQ(use, "RESALE");
    EXPECT_EQ(CeExciseCodeForTypes(excise, "TRADE", "DISCOUNT"), 1);
    EXPECT_STREQ(excise, "D10");
    std::snprintf(excise, sizeof excise, "unt");
    EXPECT_EQ(CeExciseCodeForTypes(excise, "DISCOUNT", "TRADE"), 0) << "item type first";
    EXPECT_STREQ(excise, "unt");

    EXPECT_STREQ(CeUseCodeDesc("RESALE"), "Bought for resale");
    EXPECT_STREQ(CeUseCodeDesc("NONE"), "");
    EXPECT_STREQ(CeExciseCodeDesc("D10"), "Excise D10");
    EXPECT_STREQ(CeExciseCodeDesc(""), "");
}

// OPDISCEXC names the item type, which picks an excise code from the matrix together with the
// account type, and the code's row gives the rate. A step that finds nothing gives 0; the cases
// break the steps in turn.
TEST_P(UseExcise, DiscountExciseRate)
{
    EXPECT_DOUBLE_EQ(OpDiscountExciseRate("TRADE"), 0) << "OPDISCEXC not set";
    vatfix::put_key("OPDISCEXC", "DISCOUNT");
    EXPECT_DOUBLE_EQ(OpDiscountExciseRate("TRADE"), 10);
    EXPECT_DOUBLE_EQ(OpDiscountExciseRate("UNKNOWN"), 0) << "not an account type";
    EXPECT_DOUBLE_EQ(OpDiscountExciseRate(""), 0) << "a blank type passes but no matrix row names it";
    put_excise_matrix("DISCOUNT", "TRADE", "DEX");
    EXPECT_DOUBLE_EQ(OpDiscountExciseRate("TRADE"), 0) << "a code exempt for discounts";
    put_excise_matrix("DISCOUNT", "TRADE", "ZZZ");
    EXPECT_DOUBLE_EQ(OpDiscountExciseRate("TRADE"), 0) << "a code not on file";
    vatfix::put_key("OPDISCEXC", "TRADE");
    EXPECT_DOUBLE_EQ(OpDiscountExciseRate("TRADE"), 0) << "not an item type";
}

// The same 0.12 is added to both figures: tax 17.50 + 0.12 = 17.62 and total 100 + 0.12 = 100.12.
// This needs OPDISCEXC set and OPSPLITVAT not at YES; otherwise both stay as they were.
TEST_P(UseExcise, DiscountExciseJoinsTheOrdersTaxAndTotal)
{
    OpheadRec h;
    std::memset(&h, 0, sizeof h);
    h.discount_value = 1.234;   // 1.23 at 2 decimals: excise 0.123, 0.12
    double total = 100, tax = 17.50;
    OpAddDiscountExcise(&h, &total, &tax, 2, "TRADE");
    EXPECT_DOUBLE_EQ(total, 100);
    EXPECT_DOUBLE_EQ(tax, 17.50) << "OPDISCEXC blank: nothing";
    vatfix::put_key("OPDISCEXC", "DISCOUNT");
    OpAddDiscountExcise(&h, &total, &tax, 2, "TRADE");
    EXPECT_DOUBLE_EQ(tax, 17.62);
    EXPECT_DOUBLE_EQ(total, 100.12);
    vatfix::put_key("OPSPLITVAT", "YES");
    // The call adds to what the variables already hold, so they are set back before the next case.
    total = 100;
    tax = 17.50;
    OpAddDiscountExcise(&h, &total, &tax, 2, "TRADE");
    EXPECT_DOUBLE_EQ(total, 100);
    EXPECT_DOUBLE_EQ(tax, 17.50) << "OPSPLITVAT: nothing";
}

TEST_P(UseExcise, CompactBlockAndWholePacks)
{
    CompactExcise block;
    std::memset(&block, 0, sizeof block);
    std::snprintf(block.code, sizeof block.code, "D10");
    std::snprintf(block.included, sizeof block.included, "y");
    // With the excise included, 110 is the net plus 10 percent: 110 - 110 / 1.1 = 10. Not
    // included, 110 is itself the net, and 10 percent of it is 11. The block names only the code;
    // the rate comes from the row of D10.
    EXPECT_DOUBLE_EQ(CeCompactExciseTaxAmount(110, &block, 2), 10.00);
    std::snprintf(block.included, sizeof block.included, "N");
    EXPECT_DOUBLE_EQ(CeCompactExciseTaxAmount(110, &block, 2), 11.00);
    std::snprintf(block.exempt, sizeof block.exempt, "Y");
    EXPECT_DOUBLE_EQ(CeCompactExciseTaxAmount(110, &block, 2), 0);

    // The divisor comes first: 10 / 4 = 2.5 goes up to 3, while 8 / 4 stays 2. A divisor of zero
    // gives 0.
    EXPECT_DOUBLE_EQ(CeilDivide(4, 10), 3);
    EXPECT_DOUBLE_EQ(CeilDivide(4, 8), 2);
    EXPECT_DOUBLE_EQ(CeilDivide(0, 8), 0);
    // In binary 0.3 / 0.1 comes out just below 3, and the answer must still be 3.
    EXPECT_DOUBLE_EQ(CeilDivide(0.1, 0.3), 3);
}

TEST(Narrative019, DescriptionOfAClassificationCode)
{
    // This test does not use the fixture, so it prepares the state here and puts it back at its
    // end. The checks are EXPECT, which goes on after a failure, so the clean-up is reached even
    // then.
    vatfix::fresh_run();
    NarrativeCodeRec r;
    std::memset(&r, 0, sizeof r);
    std::snprintf(r.key, sizeof r.key, "019%-10.10s", "8471");
    std::snprintf(r.description, sizeof r.description, "Data processing machines");
    vatfix::put_row(TABLE_CENACODE, &r, sizeof r, r.key);
    EXPECT_STREQ(CeNarrative019Desc("8471"), "Data processing machines");
    EXPECT_STREQ(CeNarrative019Desc("9999"), "");
    EXPECT_STREQ(CeNarrative019Desc(""), "");
    ResetNarrativeCaches();
    fakekeys::restore_all();
}

TEST_P(UseExcise, LineValueInItsPricingUnit)
{
    fakekeys::Projects projects;
    OpdetRec line;
    std::memset(&line, 0, sizeof line);
    // The two factors differ so that the answer shows which one was used: 12 x 3 = 36 from the
    // line, 0.5 x 3 = 1.5 from the extension.
    line.list_price = 12;
    OpdetX item;
    std::memset(&item, 0, sizeof item);
    item.assessable_value = 0.5;
    projects.install({});
    // Reset after each change of projects, so that the predicates are asked afresh and do not
    // answer for the projects installed before.
    ResetPredicateCells();
    EXPECT_DOUBLE_EQ(OpLineUnitValue(&line, &item, 3), 36) << "the line's own factor";
    projects.install({"DA0690"});
    ResetPredicateCells();
    EXPECT_DOUBLE_EQ(OpLineUnitValue(&line, &item, 3), 1.5) << "the extension's factor under DA0690";
    ResetPredicateCells();
}

TEST_P(UseExcise, TaxFormsByTheirThreeKeyParts)
{
    // One character of ledger, ten of form name and one of issue, plus the terminator.
    char key[13];
    EXPECT_STREQ(CeTaxFormKey(key, "S", "VAT100", "I"), "SVAT100    I");
    char ledger[2], form[11], issue[2];
    CeTaxFormKeySplit("SVAT100    I", ledger, form, issue);
    EXPECT_STREQ(ledger, "S");
    EXPECT_STREQ(form, "VAT100");
    EXPECT_STREQ(issue, "I");
    CeTaxFormKeySplit("P", ledger, form, issue);
    EXPECT_STREQ(form, "");
    EXPECT_STREQ(issue, "");

    for (const char *f : {"SVAT100    I", "SVAT200    C", "PEXC       I"}) {
        CeformsRec r;
        std::memset(&r, 0, sizeof r);
        // The parts are cut by position from the twelve-character key: ledger at 0, form name from
        // 1 to 10, issue at 11.
        std::memcpy(r.ledger, f, 1);
        std::memcpy(r.form_name, f + 1, 10);
        r.issue_collect[0] = f[11];
        std::snprintf(r.description, sizeof r.description, "Form %.6s", f + 1);
        vatfix::put_row(TABLE_CEFORMS, &r, sizeof r, f);
    }
    CeformsRec found;
    EXPECT_EQ(CeReadTaxForm("S", "VAT200", "C", &found, 0, 0), 1);
    EXPECT_STREQ(found.description, "Form VAT200");
    EXPECT_EQ(CeReadTaxForm("S", "VAT200", "I", &found, 0, 0), 0);
    const int before = scr_log_count();
    EXPECT_EQ(CeReadTaxForm("", "", "", nullptr, 1, 0), 0);
    EXPECT_GE(scr_log_find("no key given", before), 0);
    // A permitted blank key answers 1 here, not the -1 of the type and code checks.
    EXPECT_EQ(CeReadTaxForm("", "", "", nullptr, 1, -1), 1) << "a blank key allowed";

    // The browse starts at the given form; F9 takes the row under the cursor.
    std::snprintf(ledger, sizeof ledger, "S");
    std::snprintf(form, sizeof form, "VAT100");
    std::snprintf(issue, sizeof issue, "I");
    // The rows sort as PEXC, SVAT100, SVAT200. The browse opens on SVAT100 I, and one DOWN reaches
    // SVAT200 C.
    scr_script_push("DOWN,F9");
    EXPECT_EQ(CeTaxFormBrowse(ledger, form, issue), 1);
    EXPECT_STREQ(ledger, "S");
    EXPECT_STREQ(form, "VAT200");
    EXPECT_STREQ(issue, "C");
    scr_script_push("DOWN,F1");
    EXPECT_EQ(CeTaxFormBrowse(ledger, form, issue), 0);
    EXPECT_STREQ(form, "VAT200") << "abandoned: the parts stay";
}

TEST_P(UseExcise, BrowsesCopyTheChosenCodes)
{
    // Gives the account side a row after RETAIL, so that DOWN has somewhere to go.
    put_type(TABLE_CEUSETYP, 'A', "WHOLESALE");
    char type[11] = "RETAIL";
    scr_script_push("DOWN,F9");
    EXPECT_EQ(CeUseTypeBrowse(type, 'A'), 1);
    EXPECT_STREQ(type, "WHOLESALE") << "the next account type";
    scr_script_push("F9");
    // The variable still holds WHOLESALE, which is no item type; the browse must still land on
    // FOOD.
    EXPECT_EQ(CeUseTypeBrowse(type, 'I'), 1);
    EXPECT_STREQ(type, "FOOD") << "only item types on the item side";
    scr_script_push("DOWN,F1");
    EXPECT_EQ(CeUseTypeBrowse(type, 'I'), 0);
    EXPECT_STREQ(type, "FOOD");
    char excise_type[11] = "";
    scr_script_push("F9");
    EXPECT_EQ(CeExciseTypeBrowse(excise_type, 'I'), 1);
    EXPECT_STREQ(excise_type, "DISCOUNT");

    char use[11] = "", excise[4] = "D10";
    scr_script_push("F9");
    EXPECT_EQ(CeUseCodeBrowse(use), 1);
    EXPECT_STREQ(use, "RESALE");
    // D10 sorts before DEX, so one DOWN from the given code reaches DEX.
    scr_script_push("DOWN,F9");
    EXPECT_EQ(CeExciseCodeBrowse(excise), 1);
    EXPECT_STREQ(excise, "DEX");

    char item[11] = "", account[11] = "";
    scr_script_push("F9");
    EXPECT_EQ(CeUseMatrixBrowse(item, account), 1);
    EXPECT_STREQ(item, "FOOD");
    EXPECT_STREQ(account, "RETAIL");
    EXPECT_GE(scr_log_find("FOOD       / RETAIL", 0), 0) << "both types in one column";
    // The account still holds RETAIL from the browse before. No row pairs it with DISCOUNT, and
    // the browse lands on the next one, DISCOUNT with TRADE.
    std::snprintf(item, sizeof item, "DISCOUNT");
    scr_script_push("F9");
    EXPECT_EQ(CeExciseMatrixBrowse(item, account), 1);
    EXPECT_STREQ(account, "TRADE");
}

// TEST_P bodies run only once their suite is instantiated, so a parameterised fixture needs such a
// line.
ORDFEED_ON_BOTH_BACKENDS(UseExcise);

} // namespace

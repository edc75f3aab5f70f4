// The look-up windows of the template entry headless with scripted keys:
// templates by code (status words, applied ones only), by invoice and asset,
// assets by number and through the look-up menu, the extension windows (only
// ten serial characters shown), nominal categories without their parents,
// depreciation categories; and the field helpers beside them.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fa_company.h"
#include "fatemplates.h"
#include "fxrecs.h"
#include "plrecs.h"
#include "spool_text.h"

namespace {

using fatest::mark;
using fatest::screen_log;
using fatest::since;
using fatest::template_on_file;

// Scripted keys drive the look-up windows, and the result is judged by the answer, the caller's
// key or code buffer and the text logged to the screen. Keys are pushed before the call that
// consumes them, and a mark taken beforehand limits the log to that call. A template chosen with
// F9 comes back locked, so tests unlock it before browsing again. The later tests open the asset
// file set and check the field helpers and the printed template, read back from the spool.
class FaLookups : public FaCompany {
protected:
    int templates = -1;

    void SetUp() override
    {
        FaCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The two rows sort differently by key: T00001 comes first by code, but T00002 carries the
        // lower asset number and comes first by asset. T00002 also has status 1, which makes it
        // the only applied one.
        ASSERT_NO_FATAL_FAILURE(fatest::put_template({"T00001", 'N', "0000000003", 100}));
        ASSERT_NO_FATAL_FAILURE(fatest::put_template({"T00002", 'D', "0000000002", 200, 100, 'A', '1'}));
        ASSERT_EQ(FaTemplateFileOpen(&templates, 1, ctx.faDir, 1), 1);
    }
    void TearDown() override
    {
        FaCloseHandle(&templates);
        FaCompany::TearDown();
    }
    // A table of the FA directory opened for enquiry (-1 when it is not).
    int open_fa_table(const char *name) const
    {
        int handle = -1;
        AOpen((std::string(ctx.faDir) + name).c_str(), nullptr, DBI_MODE_ENQUIRY, 0, &handle, 0, 0);
        return handle;
    }
    // Writes an extension row without asking whether the asset is on the master, which lets a test
    // create one that has no asset. Its ASSERT only leaves this helper, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    static void put_extension(const char *asset, const char *model_serial, const char *system, const char *contract)
    {
        FamastcRec row{};
        fieldtext::pad(row.key_text, asset);
        fieldtext::pad(row.model_ser_no, model_serial);
        fieldtext::pad(row.system_number, system);
        fieldtext::pad(row.contract_number, contract);
        ASSERT_TRUE(FileWriteRow(TABLE_FAMASTC, 2, row)) << *Geterrcode();
    }
};

TEST_P(FaLookups, TemplatesShowTheirStatusAndF9ReadsTheChoiceLocked)
{
    FatempRec chosen{};
    char code[9] = "";
    size_t from = mark();
    // The cursor starts on T00001; DOWN moves it to T00002 before F9 chooses.
    scr_script_push("DOWN,F9");
    EXPECT_EQ(FaBrowseTemplates(templates, &chosen, code), 1);
    // Codes come back padded to eight characters, so the buffer needs nine.
    EXPECT_STREQ(code, "T00002  ");
    EXPECT_EQ(fieldtext::trimmed(chosen.template_code), "T00002");
    const std::string shown = since(from);
    EXPECT_NE(shown.find("BROWSE Asset templates"), std::string::npos) << shown;
    EXPECT_NE(shown.find("TEMPLATE"), std::string::npos) << shown;
    EXPECT_NE(shown.find("HISTORY"), std::string::npos) << shown;
    // The choice was read with a lock, and the next browse chooses the same row, so the lock is
    // released first.
    dbi_unlock(templates, 0);

    // Only applied templates; any key but F9 chooses nothing.
    from = mark();
    std::strcpy(code, "");
    scr_script_push("F9");
    EXPECT_EQ(FaBrowseAppliedTemplates(templates, &chosen, code), 1);
    EXPECT_STREQ(code, "T00002  ");
    // The mark was taken again before this browse; without that, T00001 from the first window
    // would still be found.
    EXPECT_EQ(since(from).find("T00001"), std::string::npos) << since(from);
    dbi_unlock(templates, 0);
    scr_script_push("F1");
    EXPECT_EQ(FaBrowseTemplates(templates, &chosen, code), 0);
}

TEST_P(FaLookups, TemplatesByInvoiceAndByAsset)
{
    FatempRec chosen{};
    char code[9] = "";
    scr_script_push("F9");   // by asset: 0000000002 first
    EXPECT_EQ(FaBrowseTemplatesByAsset(templates, &chosen, code), 1);
    EXPECT_STREQ(code, "T00002  ");
    dbi_unlock(templates, 0);
    scr_script_push("F9");
    // Only the answer is checked here, not which of the two templates comes first by invoice.
    EXPECT_EQ(FaBrowseTemplatesByInvoice(templates, &chosen, code), 1);
    dbi_unlock(templates, 0);
}

TEST_P(FaLookups, NominalCategoriesNeverOfferATwoCharacterParent)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_category("EQ", "0030-100"));
    // A second category with a full four-character code shows that the list goes on after EQP1 and
    // that only the parent is left out.
    ASSERT_NO_FATAL_FAILURE(fatest::put_category("EQP2", "0030-100"));
    const int categories = open_fa_table("fanlcat.m");
    ASSERT_GE(categories, 0);
    FanlcatRec row{};
    char code[5] = "";
    const size_t from = mark();
    scr_script_push("F9");
    EXPECT_EQ(FaBrowseNominalCategories(categories, &row, code), 1);
    dbi_close(categories, 0);
    EXPECT_STREQ(code, "EQP1");   // "EQ" sorts first but is not shown
    const std::string shown = since(from);
    // The trailing blanks matter: a search for "ROW EQ" alone would also match the rows of EQP1
    // and EQP2.
    EXPECT_EQ(shown.find("ROW EQ  "), std::string::npos) << shown;
    EXPECT_NE(shown.find("EQP2"), std::string::npos) << shown;
}

TEST_P(FaLookups, DepreciationCategoriesAndAssetsByNumber)
{
    // RB3 sorts before SL5, so DOWN is needed to reach SL5 and the test shows that the cursor
    // moved.
    ASSERT_NO_FATAL_FAILURE(fatest::put_dep("RB3", 0));
    const int deps = open_fa_table("fadep.m");
    ASSERT_GE(deps, 0);
    FadepRec dep{};
    char code[4] = "";
    scr_script_push("DOWN,F9");
    EXPECT_EQ(FaBrowseDepCategories(deps, &dep, code), 1);
    dbi_close(deps, 0);
    EXPECT_STREQ(code, "SL5");

    // Assets 4 and 6 leave a gap at 5, the number the browse is asked to start from.
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000004")));
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000006")));
    int assets = -1;
    ASSERT_EQ(FaAssetFileOpen(&assets, 0, ctx.faDir, 1), 1);
    FamastRec a{};
    char key[16] = "0000000005";
    scr_script_push("F9");   // starts at the next number on file
    EXPECT_EQ(FaBrowseAssetsByKey(assets, &a, key), 1);
    EXPECT_STREQ(key, "0000000006    ");
    FaCloseHandle(&assets);
}

TEST_P(FaLookups, SerialWindowsShowTenSerialCharacters)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000008")));
    // Model and serial share one field: the first ten characters, MODEL-0001, are the model and
    // the serial starts at the eleventh. Ten characters of that serial are SERIAL-LON.
    ASSERT_NO_FATAL_FAILURE(put_extension("0000000008", "MODEL-0001SERIAL-LONG-12345", "SYS42", ""));
    // Asset 9 has an extension row but no master row, and is the only one with a contract.
    ASSERT_NO_FATAL_FAILURE(put_extension("0000000009", "M2", "SYS43", "CON-7"));
    FamastcRec row{};
    char key[16] = "";
    size_t from = mark();
    scr_script_push("F9");
    EXPECT_EQ(FaBrowseAssetsBySystemNumber(0, &row, key), 1);
    EXPECT_STREQ(key, "0000000008    ");
    std::string shown = since(from);
    // The blank after LON shows that the column ends there; the check below rules out an eleventh
    // character.
    EXPECT_NE(shown.find("SERIAL-LON "), std::string::npos) << shown;
    EXPECT_EQ(shown.find("SERIAL-LONG"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Asset 0000000008"), std::string::npos) << shown;   // the asset's description

    // Only rows with a contract; an asset missing from the master shows blank.
    from = mark();
    scr_script_push("F9");
    EXPECT_EQ(FaBrowseAssetsByContract(0, &row, key), 1);
    EXPECT_STREQ(key, "0000000009    ");
    shown = since(from);
    // SYS42 belongs to asset 8, whose contract is blank, so its row must not be listed.
    EXPECT_EQ(shown.find("SYS42"), std::string::npos) << shown;
}

TEST_P(FaLookups, TheLookupMenuReadsTheAssetChosen)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000011")));
    int assets = -1;
    ASSERT_EQ(FaAssetFileOpen(&assets, 0, ctx.faDir, 1), 1);
    FamastRec a{};
    char key[16] = "";
    const size_t from = mark();
    scr_script_push("DOWN,F9,F9");   // "Asset Number", then the first asset
    // The answer 9 means that an asset was chosen and read into the record. Callers must compare
    // with 9, since F1 is only known to give some other value.
    EXPECT_EQ(FaAssetLookup(assets, &a, key), 9) << since(from);
    EXPECT_EQ(fieldtext::trimmed(a.asset_key), "0000000011");
    EXPECT_NE(since(from).find("MENU fa_asset_browse item 2"), std::string::npos) << since(from);
    scr_script_push("F1");
    EXPECT_NE(FaAssetLookup(assets, &a, key), 9);
    FaCloseHandle(&assets);
}

TEST_P(FaLookups, FieldHelpers)
{
    EXPECT_STREQ(FaTemplateTypeWord('N'), "addition");
    // A lower-case type is accepted too, while an unknown letter gives an empty string rather than
    // a null pointer.
    EXPECT_STREQ(FaTemplateTypeWord('d'), "disposal");
    EXPECT_STREQ(FaTemplateTypeWord('A'), "adjustment");
    EXPECT_STREQ(FaTemplateTypeWord('X'), "");
    EXPECT_STREQ(FaTemplateStatusText('0'), "TEMPLATE");
    EXPECT_STREQ(FaTemplateStatusText('1'), "HISTORY");
    EXPECT_STREQ(FaTemplateApprovalText('A', '0'), "APPROVED");   // DA0476 is installed
    EXPECT_STREQ(FaTemplateApprovalText('H', '0'), "HELD");
    // Approval is shown only while a template is pending; with status 1 the same 'A' gives no
    // text.
    EXPECT_STREQ(FaTemplateApprovalText('A', '1'), "");

    FaAssetFileSet set{};
    ASSERT_EQ(FaOpenAssetFiles(&set, &ctx), 1);
    const FatempRec t = fatest::template_row({"LIFE"});
    char life[80] = "";
    EXPECT_EQ(FaShowLife(&set, &t, "", life), 1);
    EXPECT_STREQ(life, "Method SLL  life 60 periods");
    // Works on a copy, so the template with a valid category stays as it was. A category not on
    // file answers 0.
    FatempRec none = t;
    fieldtext::pad(none.dep_category, "ZZZ");
    EXPECT_EQ(FaShowLife(&set, &none, "", life), 0);
    FaCloseAssetFiles(&set);

    ASSERT_NO_FATAL_FAILURE(put_extension("0000000020", "M", "S", ""));
    // Zero or more is no error but does not prove that a row went; the read by key below does.
    EXPECT_GE(FaDeleteAssetExtension("0000000020"), 0);
    char key[FAMASTC_M_KEY1_LEN + 1];
    FamastcRecKey1(key, "0000000020");
    FamastcRec row{};
    EXPECT_FALSE(FileReadRow(TABLE_FAMASTC, 1, 'D', 1, key, 0, row));
}

// The print of a template: the asset's figures only once it is applied.
TEST_P(FaLookups, APrintedTemplateShowsTheAssetOnlyOnceApplied)
{
    PlsuppRec supplier{};
    fieldtext::pad(supplier.supplier, "SUPP1");
    fieldtext::pad(supplier.address_1, "1 Mill Lane");
    fieldtext::pad(supplier.town_city, "Leeds");
    ASSERT_TRUE(FileWriteRow(TABLE_PLSUPP, 2, supplier));
    // The value 4321.5 and the 11.25 below are easy to find on the page and differ from the
    // template's cost of 100, so a match can only come from the asset.
    FamastRec a = fatest::asset_row("0000000003", 5000, 4321.5);
    a.acc_7 = 11.25;   // depreciation of the period
    a.acc_4 = 7;       // periods depreciated
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(a));
    FaAssetFileSet set{};
    ASSERT_EQ(FaOpenAssetFiles(&set, &ctx), 1);
    // Prints once and returns the text of the latest fa_template spool, so each set of checks sees
    // its own page and not an earlier one. Module and approval come from the extension record, not
    // from the template row.
    auto printed = [&](const FatempRec &t) {
        FatempX x{};
        fieldtext::copy(x.fat_module, "pl");
        fieldtext::copy(x.fat_approved, "A");
        EXPECT_EQ(FaPrintTemplate("", &t, &x, &ctx, &set), 1);
        return testco::last_spool_of("fa_template");
    };
    FatempRec t = fatest::template_row({"P1", 'N', "", 100});
    // With module "pl" the account is a supplier's, which is how the address from the supplier row
    // gets onto the page.
    fieldtext::pad(t.account, "SUPP1");
    std::string page = printed(t);
    EXPECT_NE(page.find("Asset       NOT ALLOCATED"), std::string::npos) << page;
    EXPECT_NE(page.find("1 Mill Lane"), std::string::npos) << page;
    EXPECT_NE(page.find("TEMPLATE PENDING"), std::string::npos) << page;
    EXPECT_NE(page.find("APPROVED"), std::string::npos) << page;

    // Pending with the number of an asset on file: its figures stay blank.
    fieldtext::pad(t.asset_no, "0000000003");
    page = printed(t);
    EXPECT_NE(page.find("Asset       0000000003"), std::string::npos) << page;
    EXPECT_EQ(page.find("11.25"), std::string::npos) << page;
    EXPECT_EQ(page.find("4321.50"), std::string::npos) << page;

    // Only the status differs from the print before, so the figures that now appear depend on it
    // alone and not on the asset number.
    t.status[0] = '1';
    page = printed(t);
    EXPECT_NE(page.find("TEMPLATE HISTORY"), std::string::npos) << page;
    EXPECT_NE(page.find("11.25"), std::string::npos) << page;
    EXPECT_NE(page.find("4321.50"), std::string::npos) << page;
    EXPECT_NE(page.find("Periods     7"), std::string::npos) << page;
    FaCloseAssetFiles(&set);
}

// No spool can be made (a file where the spool directory belongs): the print
// says so with the cause and answers 0.
TEST_P(FaLookups, APrintWithoutASpoolSaysWhy)
{
    // The directory has to go first, because a file cannot be created under a name that a
    // directory still holds.
    std::filesystem::remove_all(company_ + "/spool");
    { std::ofstream(company_ + "/spool") << "not a directory"; }
    FaAssetFileSet set{};
    ASSERT_EQ(FaOpenAssetFiles(&set, &ctx), 1);
    const FatempRec t = fatest::template_row({"P1"});
    const size_t from = mark();
    scr_script_push("RETURN");
    EXPECT_EQ(FaPrintTemplate("", &t, nullptr, &ctx, &set), 0);
    EXPECT_NE(since(from).find("could not be printed"), std::string::npos) << since(from);
    // The message has to name the cause as well, not just say that printing failed.
    EXPECT_NE(since(from).find("spool"), std::string::npos) << since(from);
    FaCloseAssetFiles(&set);
}

ORDFEED_ON_BOTH_BACKENDS(FaLookups);

}  // namespace

// The checks before a sales invoice batch or a sales order is posted: one
// pop-up per failing invoice in batch order, posted invoices passed over, the
// asset tests by template type, and the scan for templates within a batch.
#include <gtest/gtest.h>

#include <string>

#include "fa_company.h"
#include "oprecs.h"

namespace {

// Drives the pre-posting checks through one open sales-invoice handle and one invoice buffer,
// which the batch check and the scan both use. Cases put in invoices, order lines, templates and
// assets, call a check, and compare its result with the pop-up texts in the session log. Because
// that log keeps growing, cases that look for messages clear it after their setup and before the
// check. A text's position in the log also shows which message came first.
class FaChecks : public FaCompany {
protected:
    SlinvRec invoice{};
    int invoices = -1;

    void SetUp() override
    {
        FaCompany::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so it has to be
        // tested here before the tables are used.
        if (IsSkipped() || HasFatalFailure()) return;
        // Taken after the base SetUp, because fresh() in there closes the table slots.
        invoices = FileHandle(TABLE_SLINV, 3);
        ASSERT_GE(invoices, 0);
    }
    int check_batch(const char *batch) { return FaUpdateSlTemplate(invoices, &invoice, 0, batch, &ctx); }
    // Where a text first shows in the session log (npos when not at all).
    static size_t shown(const std::string &text) { return fatest::screen_log().find(text); }
};

TEST_P(FaChecks, EachFailingInvoiceShowsItsFirstProblemInOrder)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"OK1"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"UNAPP", 'N', "", 1, 1, 'n'}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00001", "INV1", {"OK1"}));
    // Both templates are bad, but only UNAPP, the first, may be reported. INV4 further on shows
    // that the batch carries on after a failing invoice.
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00001", "INV2", {"UNAPP", "MISSING1"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00001", "INV3", {"OK1"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00001", "INV4", {"MISSING2"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00001", "INV5", {"GONE"}, 'Y'));   // already posted
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00002", "INV6", {"GONE"}));        // another batch
    scr_log_clear();
    EXPECT_EQ(check_batch("B00001"), 0);
    const size_t unapproved = shown("INV2      : template UNAPP is not approved");
    const size_t missing = shown("INV4      : template MISSING2 is not on file");
    EXPECT_NE(unapproved, std::string::npos) << fatest::screen_log();
    EXPECT_NE(missing, std::string::npos) << fatest::screen_log();
    EXPECT_LT(unapproved, missing);
    EXPECT_EQ(shown("MISSING1"), std::string::npos);   // the rest of a failing invoice is skipped
    // GONE is on no template row, so it would be reported if either the posted INV5 or INV6 of the
    // other batch were checked.
    EXPECT_EQ(shown("GONE"), std::string::npos);
    EXPECT_STREQ(fatest::read_template("OK1").status, "0");   // the checks change nothing
}

TEST_P(FaChecks, AssetTestsByTemplateType)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000090")));
    FamastRec disposed = fatest::asset_row("0000000091");
    // A filled disposal date is what marks an asset as disposed of; asset_row leaves it blank.
    fieldtext::pad(disposed.disp_date, "01/04/01");
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(disposed));
    // A null message means only the result is compared. ADDUSED and ADDSUB name the same asset,
    // 90: as a new number it is refused, but with add_to_existing set it is the parent and has to
    // be on file. BLANK passes because it names no asset to look up.
    struct Case {
        fatest::TemplateSpec spec;
        int expected;
        const char *message;
    } cases[] = {
        {{"ADDNEW", 'N', "0000000099"}, 1, nullptr},                    // its number not on file yet
        {{"DISPNEW", 'D', "0000000099"}, 0, "names asset 0000000099, which is not on file"},
        {{"ADDUSED", 'N', "0000000090"}, 0, "Asset 0000000090 is already on file"},
        {{"ADDSUB", 'N', "0000000090", 1, 1, 'A', '0', 1}, 1, nullptr},
        {{"ADJGONE", 'A', "0000000091"}, 0, "names asset 0000000091, which is disposed of"},
        {{"ADJHELD", 'A', "0000000090"}, 1, nullptr},
        {{"BLANK", 'D', ""}, 1, nullptr},
    };
    int templates = -1, assets = -1;
    // Both handles stay open for the whole loop, so each check has to find a template written
    // after its handle was opened.
    ASSERT_EQ(FaTemplateFileOpen(&templates, 1, ctx.faDir, 1), 1);
    ASSERT_EQ(FaAssetFileOpen(&assets, 0, ctx.faDir, 1), 1);
    SlinvRec inv{};
    // This invoice is not written to the table; only its number is filled in.
    fieldtext::fill(inv.invoice_no, "INV9");
    for (const Case &c : cases) {
        ASSERT_NO_FATAL_FAILURE(fatest::put_template(c.spec));
        scr_log_clear();
        FatempRec buffer{};
        EXPECT_EQ(FaCheckSlTemplate(templates, assets, &inv, &buffer, c.spec.code), c.expected) << c.spec.code;
        if (c.message) {
            EXPECT_NE(shown(c.message), std::string::npos) << c.spec.code << "\n" << fatest::screen_log();
        }
    }
    FaCloseHandle(&templates);
    FaCloseHandle(&assets);
}

TEST_P(FaChecks, ScanStopsAtTheBatchOrTheInvoice)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00001", "INV1", {}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00002", "INV2", {"T9"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00003", "INV3", {"T8"}, 'Y'));
    EXPECT_EQ(FaScanIntegrationRows(invoices, &invoice, 0, "B00001"), 0);
    EXPECT_EQ(FaScanIntegrationRows(invoices, &invoice, 0, "B00002"), 1);
    EXPECT_EQ(FaScanIntegrationRows(invoices, &invoice, 0, "B00003"), 0);   // posted
    // With 1 as the third argument the text is a full invoice key (batch, customer, number and
    // page) and the scan covers that invoice; with 0 it is a batch number.
    EXPECT_EQ(FaScanIntegrationRows(invoices, &invoice, 1, fatest::invoice_key("B00001", "INV1").c_str()), 0);
    EXPECT_EQ(FaScanIntegrationRows(invoices, &invoice, 1, fatest::invoice_key("B00002", "INV2").c_str()), 1);
}

TEST_P(FaChecks, OrderTemplatesUseTheOrderMessages)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_order_line("ORD00000020001", {"OK2", "NOPE"}));
    // The values are spelled out to reach the last field, the module, which has to be "op" for an
    // order template instead of the default "sl".
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"OK2", 'N', "", 1, 1, 'A', '0', 0, "EQP1", "SL5", "op"}));
    scr_log_clear();
    EXPECT_EQ(FaCheckOrderTemplates("ORD0000002", &ctx), 0);
    EXPECT_NE(shown("Order ORD0000002: template NOPE is not on file"), std::string::npos) << fatest::screen_log();
    // A result of -1 keeps an order without lines apart from 0, a failed check.
    EXPECT_EQ(FaCheckOrderTemplates("ORD0000003", &ctx), -1);   // no lines: nothing to fail
}

ORDFEED_ON_BOTH_BACKENDS(FaChecks);

}  // namespace

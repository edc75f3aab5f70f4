// The templates of a posted sales invoice, order line and purchase-order
// invoice line applied to the register: the count, the report lines, the
// re-analysis transfer lines column by column, a refused posting undoing the
// document, and a kill part way leaving the document to be applied whole by
// the next run.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../nominal/nominal_company.h"
#include "child_process.h"
#include "filelock.h"
#include "held_row.h"
#include "run_log.h"
#include "fa_company.h"
#include "oprecs.h"

namespace {

// Each document goes through the integration calls, and the asset rows, template status and
// last-number key FALASTNO are then read back to see whether it was applied whole, in part or not
// at all. Tests put templates and document lines on file first, then pass the shared handle and
// record buffer to the call, which answers with a count of what it applied. The handle must be
// open before such a call, so a test that drops the connection opens it again. The fixture's last
// number is 0000000041, so the first asset created is 0000000042.
class FaIntegration : public FaCompany {
protected:
    // Stays -1 until a file is open; TearDown hands it to FaCloseHandle even when SetUp left
    // early.
    int templates = -1;
    FatempRec buffer{};

    void SetUp() override
    {
        FaCompany::SetUp();
        // A skip or fatal failure in the base SetUp only returns from that function, so it has to
        // be asked for here before any file is opened.
        if (IsSkipped() || HasFatalFailure()) return;
        open_templates();
    }
    void TearDown() override
    {
        FaCloseHandle(&templates);
        FaCompany::TearDown();
    }
    // A failed ASSERT returns from this helper only; a caller that does not check for it runs on
    // with the handle unopened.
    void open_templates() { ASSERT_EQ(FaTemplateFileOpen(&templates, 1, ctx.faDir, 1), 1); }
    // Fills only the fields that identify the invoice. No template code is handed over here, so
    // the codes have to come from the invoice lines put on file under the same batch and number.
    int integrate(const char *batch, const char *number)
    {
        SlinvRec inv{};
        fieldtext::fill(inv.batch_no, batch);
        fieldtext::fill(inv.customer, "CUST1");
        fieldtext::fill(inv.invoice_no, number);
        fieldtext::pad(inv.page_no, "0001");
        SlinvX x{};
        return FaIntegrateSlInvoice(0, templates, 0, &inv, &ctx, &buffer, "N", "05", "01", &x);
    }
    std::string report() const { return system_log(); }
};

// One transfer line as written for invoice line 0.
std::string transfer_line(const SlinvRec &inv, int sign)
{
    // The temporary file has no name to clean up and goes away when it is closed.
    FILE *file = std::tmpfile();
    SlinvX x{};
    EXPECT_EQ(FaPutSlTransferLine(file, 0, "0030-100", "INV1", &inv, "05", "01", sign, 'n', &x), 1);
    // A stream that was written needs a repositioning call before it may be read; this one also
    // goes back to the start of the line.
    std::rewind(file);
    char line[512] = "";
    EXPECT_NE(std::fgets(line, sizeof line, file), nullptr);
    std::fclose(file);
    return line;
}

// The figures agree with each other: 250 in USD at a rate of 1.25 is 200 in base. The document
// value is left-aligned with five decimals from column 54 (counted from 0), the base value
// right-aligned from column 99.
TEST_P(FaIntegration, TransferLinesCarryCurrencyAndBaseValues)
{
    SlinvRec inv{};
    fieldtext::pad(inv.currency, "USD");
    fieldtext::pad(inv.invoice_date, "15/05/01");
    inv.value_0 = 250;            // in the invoice's currency
    inv.foreign_value_0 = 200;    // in base
    inv.exchange_rate = 1.25;
    const std::string plus = transfer_line(inv, 1), minus = transfer_line(inv, -1);
    // Must be fatal: substr throws when its start lies beyond the end, so a short line would
    // otherwise end the test with an exception. fgets keeps the new line, hence 248.
    ASSERT_EQ(plus.size(), 248u) << plus;   // 247 columns and the new line
    EXPECT_EQ(plus.substr(0, 16), "0030-100        ");
    EXPECT_EQ(plus.substr(16, 10), "INV1      ");
    EXPECT_EQ(plus.substr(26, 8), "15/05/01");
    EXPECT_EQ(plus.substr(34, 20), "FA additions        ");
    EXPECT_EQ(plus.substr(54, 20), "250.00000           ");
    EXPECT_EQ(minus.substr(54, 20), "-250.00000          ");
    EXPECT_EQ(plus.substr(92, 3), "NSI");
    // Year and period run together: the arguments "05" and "01" fill four columns with nothing
    // between them.
    EXPECT_EQ(plus.substr(95, 4), "0501");
    EXPECT_EQ(plus.substr(99, 20), "           200.00000");
    EXPECT_EQ(minus.substr(99, 20), "          -200.00000");
    EXPECT_EQ(plus.substr(147, 3), "USD");
    EXPECT_EQ(plus.substr(152, 20), "            1.250000");
    EXPECT_EQ(plus.substr(172, 2), "O*");
    // Without a currency the base value goes in both places.
    fieldtext::pad(inv.currency, "");
    // value_0 still holds 250, so a 200 in this column can only have come from foreign_value_0.
    EXPECT_EQ(transfer_line(inv, 1).substr(54, 20), "200.00000           ");
}

TEST_P(FaIntegration, InvoiceWithoutTemplatesAppliesNothing)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00001", "INV1", {}));
    EXPECT_EQ(integrate("B00001", "INV1"), 0);
    EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 0);
    // Opening for reading cannot create the file, so the check leaves nothing behind. The name
    // carries this process's uniqueno(), as the work file's does.
    EXPECT_FALSE(std::ifstream(rmc(("slfn" + std::to_string(uniqueno()) + ".t").c_str())).good());
    EXPECT_NE(report().find("Fixed asset integration"), std::string::npos) << report();
}

// Of four codes two count: NEW1 creates an asset and DISP1 disposes of one. DISP2 names an asset
// not on file and NOSUCH has no template, yet neither undoes the two that worked.
TEST_P(FaIntegration, AppliesEachTemplateAndReportsFailures)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000070", 1000, 700)));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"NEW1"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"DISP1", 'D', "0000000070"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"DISP2", 'D', "0000000071"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00001", "INV1", {"NEW1", "DISP1", "DISP2", "NOSUCH"}));
    EXPECT_EQ(integrate("B00001", "INV1"), 2);
    FamastRec a{};
    EXPECT_TRUE(fatest::read_asset("0000000042", a));
    ASSERT_TRUE(fatest::read_asset("0000000070", a));
    EXPECT_STREQ(a.disp_period, "05/01");
    // The failed disposal keeps status 0, so the template is still pending.
    EXPECT_STREQ(fatest::read_template("DISP2").status, "0");
    const std::string log = report();
    EXPECT_NE(log.find("Asset 0000000042 Asset of NEW1 invoice INV1       template NEW1 category EQP1"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Template DISP2: asset not disposed of"), std::string::npos) << log;
}

TEST_P(FaIntegration, AKilledDocumentIsAppliedWholeByTheNextRun)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"K1"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"K2"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00002", "INV2", {"K1", "K2"}));
    // The handle, the file slots and the database connection are given up before the child runs,
    // so that it opens its own rather than sharing the parent's.
    FaCloseHandle(&templates);
    FileCloseAllSlots();
    dbi_disconnect();
    EXPECT_TRUE(testco::killed_at_hook("ORDFEED_TEST_KILL_FA_AFTER_TEMPLATE", [&] {
        ResetRunState();
        open_templates();
        integrate("B00002", "INV2");
    }));
    fresh();
    EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 0);
    EXPECT_STREQ(fatest::read_template("K1").status, "0");
    // The number taken for K1 is undone with its asset row; otherwise the next run would leave a
    // gap after 41.
    EXPECT_EQ(testco::key_value("FALASTNO").substr(0, 10), "0000000041");
    open_templates();
    // Both count, K1 included, which shows that nothing of the killed run was kept.
    EXPECT_EQ(integrate("B00002", "INV2"), 2);
    EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 2);
    EXPECT_EQ(integrate("B00002", "INV2"), 0);   // applied templates are not applied again
    EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 2);
}

TEST_P(FaIntegration, RefusedReanalysisPostingUndoesTheDocument)
{
    set_key("FAIGLENT", "YES");
    open_templates();
    // The line was posted to 4999, the category wants 0030-100: re-analysis,
    // which the nominal ledger refuses (no such accounts on file).
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"R1"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00003", "INV3", {"R1"}, 'N', "4999"));
    // Unlike a template that merely fails, a refused posting takes the asset, the template status
    // and the number back together.
    EXPECT_EQ(integrate("B00003", "INV3"), 0);
    EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 0);
    EXPECT_STREQ(fatest::read_template("R1").status, "0");
    EXPECT_EQ(testco::key_value("FALASTNO").substr(0, 10), "0000000041");
    EXPECT_NE(report().find("Template R1: no asset created"), std::string::npos) << report();
}

// The category's account 0030-1xx agrees with the posted 0030-100 in its first six characters, and
// the x positions accept the two zeros. No transfer is needed, so the nominal ledger has nothing
// to refuse.
TEST_P(FaIntegration, MatchingAccountNeedsNoReanalysis)
{
    set_key("FAIGLENT", "YES");
    open_templates();
    ASSERT_NO_FATAL_FAILURE(fatest::put_category("EQP2", "0030-1xx"));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"M1", 'N', "", 1000, 1000, 'A', '0', 0, "EQP2"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00004", "INV4", {"M1"}, 'N', "0030-100"));
    EXPECT_EQ(integrate("B00004", "INV4"), 1);
    EXPECT_EQ(report().find("Re-analysed"), std::string::npos) << report();
}

TEST_P(FaIntegration, OrderLineTemplatesEachStandAlone)
{
    // Ten characters of order number and four of line number; the report names the order alone in
    // one place and the whole key in another.
    const std::string key = "ORD00000010001";
    ASSERT_NO_FATAL_FAILURE(fatest::put_order_line(key, {"O1", "O2"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"O1", 'N', "", 500, 500, 'A', '0', 0, "EQP1", "SL5", "op"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000080")));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"O2", 'N', "0000000080", 500, 500, 'A', '0', 0, "EQP1", "SL5", "op"}));
    // Goes in as 1 and comes back as 0, so a caller can pass the same variable for the next order
    // line.
    int first_page = 1;
    EXPECT_EQ(FaIntegrateOrderLine(0, templates, 0, key.c_str(), &ctx, &buffer, &first_page), 1);
    EXPECT_EQ(first_page, 0);
    EXPECT_STREQ(fatest::read_template("O1").status, "1");
    EXPECT_STREQ(fatest::read_template("O2").status, "0");   // its asset exists
    const std::string log = report();
    EXPECT_NE(log.find("order line ORD0000001"), std::string::npos) << log;
    EXPECT_NE(log.find("for sales order line ORD00000010001"), std::string::npos) << log;
}

TEST_P(FaIntegration, PurchaseOrderLineMakesOneAssetPerUnitWhenFlagged)
{
    set_key("FAHISTORY", "NO");
    open_templates();
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"P1", 'N', "", 400, 400, 'A', '0', 0, "EQP1", "SL5", "pl"}));
    char po_line[16] = {};
    // The first byte is the asset flag and the template code starts at the third, padded to eight;
    // the rest of the buffer stays zero.
    std::memcpy(po_line, "n P1      ", 10);
    EXPECT_EQ(FaIntegratePoInvoiceLine(0, templates, 0, "PODOC", 2.5, &ctx, &buffer, po_line, 1), 0);
    EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 0);   // not an asset line
    po_line[0] = 'Y';
    // A quantity of 2.5 is rounded up to three units, giving assets 42, 43 and 44 from one
    // template.
    EXPECT_EQ(FaIntegratePoInvoiceLine(0, templates, 0, "PODOC", 2.5, &ctx, &buffer, po_line, 1), 3);
    FamastRec a{};
    for (const char *k : {"0000000042", "0000000043", "0000000044"}) EXPECT_TRUE(fatest::read_asset(k, a)) << k;
    EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 3);
    // One template has room for one asset number, and the last one created is what remains.
    EXPECT_STREQ(fatest::read_template("P1").asset_no, "0000000044    ");
}

// A transfer work file that cannot be made stops the document before any
// template is applied, and says which file and why.
TEST_P(FaIntegration, WorkFileThatCannotBeMadeLeavesTheDocument)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"W1"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00006", "INV6", {"W1"}));
    // A directory under the work file's own name makes the open fail for every user, whereas a
    // permission bit would not stop root.
    const std::string in_the_way = company_ + "/slfn" + std::to_string(uniqueno()) + ".t";
    ASSERT_TRUE(std::filesystem::create_directory(in_the_way));
    EXPECT_EQ(integrate("B00006", "INV6"), 0);
    EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 0);
    EXPECT_STREQ(fatest::read_template("W1").status, "0");
    EXPECT_NE(testco::run_log().find("slfn" + std::to_string(uniqueno()) + ".t cannot be written: Is a directory"),
              std::string::npos)
        << testco::run_log();
    EXPECT_TRUE(std::filesystem::is_directory(in_the_way));   // not ours: left alone
    std::filesystem::remove(in_the_way);
    EXPECT_EQ(integrate("B00006", "INV6"), 1);
}

// A template another process holds is waited for, bounded when nobody can
// answer, and the document is then left whole for a later run.
TEST_P(FaIntegration, HeldTemplateFailsTheDocumentCleanlyUntilFreed)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"H1"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"H2"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_invoice("B00005", "INV5", {"H1", "H2"}));
    char key[FATEMP_M_KEY1_LEN + 1];
    // The second template is the one held, so H1 has already been dealt with when the wait runs
    // out and the undoing has something to undo.
    FatempRecKey1(key, "H2");
    FaCloseHandle(&templates);
    testco::HeldRow held;
    ASSERT_NO_FATAL_FAILURE(held.hold(TABLE_FATEMP, key));
    // Returns the former limit, which is put back right after the call so that later tests wait as
    // before.
    const int limit = FileLockSetWaitLimit(1);
    open_templates();
    EXPECT_EQ(integrate("B00005", "INV5"), 0);
    FileLockSetWaitLimit(limit);
    EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 0);   // H1's asset went with the document
    EXPECT_STREQ(fatest::read_template("H1").status, "0");
    EXPECT_NE(testco::run_log().find("Invoice B00005 INV5"), std::string::npos) << testco::run_log();
    held.release();
    EXPECT_EQ(integrate("B00005", "INV5"), 2);
}

// TEST_P bodies do not run until their suite is instantiated, which happens here.
ORDFEED_ON_BOTH_BACKENDS(FaIntegration);

}  // namespace

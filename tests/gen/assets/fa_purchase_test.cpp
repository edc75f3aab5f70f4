// Purchase invoices and the asset register: the checks of a run's templates
// (which invoices a run selects, what one template must satisfy), whether a
// batch carries templates at all, the re-analysis transfer line, and the
// integration of one invoice: its capital lines become assets, whole or not
// at all, also across a kill and a rerun.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "child_process.h"
#include "fa_company.h"

namespace {

using fatest::PlFlags;

// Fixture for the purchase side. A test writes templates and invoices to the company's files,
// calls a check or integrate(), and then reads back the result, the rows and the logs. The
// template handle stays open across a test, while the invoice is read from file for each
// integration.
class FaPurchase : public FaCompany {
protected:
    PlinvRec invoice{};
    // -1 stands for no open handle. SetUp may return before anything is opened, and TearDown still
    // passes templates to FaCloseHandle.
    int invoices = -1, templates = -1;
    FatempRec buffer{};

    void SetUp() override
    {
        FaCompany::SetUp();
        // A skip or fatal failure in the base SetUp returns only from that function, so it has to
        // be asked for here before the tables are touched.
        if (IsSkipped() || HasFatalFailure()) return;
        // The purchase invoice's fixed-asset extension exists under DA0237.
        projects.install({"DA0476", "DA0237"});
        // The order matters: projects first, then the reset and the closing of slots, and only
        // then the handles, so that both files are opened with the new projects in force.
        ResetPredicateCells();
        FileCloseAllSlots();
        invoices = FileHandle(TABLE_PLINV, 3);
        ASSERT_GE(invoices, 0);
        open_templates();
    }
    void TearDown() override
    {
        FaCloseHandle(&templates);
        FaCompany::TearDown();
    }
    // Also called again inside tests, after set_key() or fresh() and before the next integrate().
    // Its ASSERT leaves only this helper, not the calling test.
    void open_templates() { ASSERT_EQ(FaTemplateFileOpen(&templates, 1, ctx.faDir, 1), 1); }
    // Reads the stored invoice and its extension anew at each call, so a second call works from
    // what the first left on file. The result counts the templates applied: 2 for an invoice with
    // two good capital lines, 0 when the invoice is refused or has nothing left to apply. Period
    // and year are those of the run, 05/01.
    int integrate(const char *batch, const char *number)
    {
        PlinvX x{};
        PlinvRec inv = fatest::read_pl_invoice(batch, number, x);
        return FaIntegratePlInvoice(0, templates, 0, &inv, &ctx, &buffer, "N", "05", "01", &x);
    }
    // Gives the position of the text in the screen log. Position 0 is a hit, so callers compare
    // with npos and not with zero.
    static size_t shown(const std::string &text) { return fatest::screen_log().find(text); }
};

// One template of a purchase invoice: a template already applied is refused;
// a new asset's number must be free, and the asset an add-to-existing
// template adds to must be on file and not disposed of.
TEST_P(FaPurchase, OneTemplateByItsStatusAndAsset)
{
    // Asset 0000000090 is live and 0000000091 differs only by its disposal date, which is what
    // makes the SUBGONE case fail where SUBOK passes.
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(fatest::asset_row("0000000090")));
    FamastRec disposed = fatest::asset_row("0000000091");
    fieldtext::pad(disposed.disp_date, "01/04/01");
    ASSERT_NO_FATAL_FAILURE(fatest::put_asset(disposed));
    // In a spec the seventh value is the status, '1' for applied, and an eighth value of 1 makes
    // the template add to an existing asset. That turns the asset rule round: 0000000090 being on
    // file refuses TAKEN but is what SUBOK needs, and 0000000099 being free suits FREE but refuses
    // SUBNONE.
    struct Case {
        fatest::TemplateSpec spec;
        bool on_file;
        int expected;
        const char *message;
    } cases[] = {
        {{"GONE"}, false, 0, "PINV1     : template GONE is not on file"},
        {{"DONE", 'N', "", 1000, 1000, 'A', '1'}, true, 0, "PINV1     : template DONE has already been applied"},
        {{"BLANK"}, true, 1, nullptr},
        {{"FREE", 'N', "0000000099"}, true, 1, nullptr},
        {{"TAKEN", 'N', "0000000090"}, true, 0, "Asset 0000000090 is already on file"},
        {{"SUBNONE", 'N', "0000000099", 1, 1, 'A', '0', 1}, true, 0, "names asset 0000000099, which is not on file"},
        {{"SUBGONE", 'N', "0000000091", 1, 1, 'A', '0', 1}, true, 0, "names asset 0000000091, which is disposed of"},
        {{"SUBOK", 'N', "0000000090", 1, 1, 'A', '0', 1}, true, 1, nullptr},
    };
    int assets = -1;
    ASSERT_EQ(FaAssetFileOpen(&assets, 0, ctx.faDir, 1), 1);
    // Only the invoice number is filled, because the check uses the record here to open its
    // message: PINV1 padded to ten characters, then the colon.
    PlinvRec inv{};
    fieldtext::fill(inv.invoice_no, "PINV1");
    for (const Case &c : cases) {
        if (c.on_file) {
            ASSERT_NO_FATAL_FAILURE(fatest::put_template(c.spec));
        }
        // Cleared for each case, or a message left by an earlier template could satisfy the search
        // below.
        scr_log_clear();
        FatempRec t{};
        EXPECT_EQ(FaCheckPlTemplate(templates, assets, &inv, &t, c.spec.code), c.expected) << c.spec.code;
        if (c.message) {
            EXPECT_NE(shown(c.message), std::string::npos) << c.spec.code << "\n" << fatest::screen_log();
        }
    }
    FaCloseHandle(&assets);
}

// Which invoices a run checks: unposted capital lines of its batch; a run
// over all batches only the invoices chosen for it; a run of another mode
// only the invoices flagged for it, and a run of mode 0 none of those.
TEST_P(FaPurchase, TheChecksSelectTheInvoicesOfTheRun)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"OK1"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_pl_invoice("B00001", "PINV1", {{"OK1"}}));
    // Neither code is on file, yet only MISS1 may be reported: the check ends at the first
    // template it refuses, so MISS9 is not reached.
    ASSERT_NO_FATAL_FAILURE(fatest::put_pl_invoice("B00001", "PINV2", {{"MISS1"}, {"MISS9"}}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_pl_invoice("B00001", "PINV3", {{"MISS2", 'x'}}));          // no capital line
    ASSERT_NO_FATAL_FAILURE(fatest::put_pl_invoice("B00001", "PINV4", {{"MISS3"}}, {'Y'}));        // posted
    // The last two flags tie an invoice to a run of another mode. With '2' a run of mode 1 takes
    // PINV5 and a run of mode 0 leaves it; PINV8 below carries '1' and is left by both.
    ASSERT_NO_FATAL_FAILURE(fatest::put_pl_invoice("B00001", "PINV5", {{"MISS4"}}, {'N', ' ', 'y', '2'}));
    // The second flag is the choice for a run over all batches. PINV6 is chosen and its template
    // is good; PINV7 is not chosen, so its missing MISS5 must not be noticed.
    ASSERT_NO_FATAL_FAILURE(fatest::put_pl_invoice("B00002", "PINV6", {{"OK1"}}, {'N', 'y'}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_pl_invoice("B00002", "PINV7", {{"MISS5"}}, {'N', 'n'}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_pl_invoice("B00003", "PINV8", {{"MISS6"}}, {'N', ' ', 'y', '1'}));
    // The batch's key with an empty invoice number, used as the starting point of the mode 1
    // cases.
    const std::string first_key = fatest::pl_invoice_key("B00001", "");
    // Each missing code belongs to one invoice, so the codes in the log tell which invoices were
    // checked. Over all batches in mode 0 only PINV6 is selected, its OK1 is on file, and this is
    // the one case that answers 1.
    struct Case {
        const char *what;
        int all, mode, by_invoice;
        const char *batch;
        std::string key;
        int expected;
        std::vector<const char *> seen, unseen;
    } cases[] = {
        {"mode 0, one batch", 0, 0, 0, "B00001", "", 0, {"MISS1"}, {"MISS9", "MISS2", "MISS3", "MISS4", "MISS5"}},
        {"mode 1 from the batch's first", 0, 1, 0, "B00001", first_key, 0, {"MISS4"}, {"MISS1", "MISS6"}},
        {"mode 1 over all batches", 1, 1, 0, "", first_key, 0, {"MISS4"}, {"MISS1", "MISS5", "MISS6"}},
        {"mode 0 over all batches", 1, 0, 0, "", "", 1, {}, {"MISS1", "MISS4", "MISS5", "MISS6"}},
        {"one invoice", 0, 0, 1, "B00001", "", 0, {"MISS1"}, {"MISS4"}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        scr_log_clear();
        PlinvX x{};
        // Read anew for each case, since the check gets the record by address. The by-invoice case
        // depends on it: PINV2 is the invoice in hand, so MISS1 is reported and the batch's MISS4
        // is not.
        invoice = fatest::read_pl_invoice("B00001", "PINV2", x);
        EXPECT_EQ(FaCheckPlTemplates(invoices, &invoice, c.all, c.key.c_str(), c.batch, c.mode, &ctx, c.by_invoice),
                  c.expected);
        for (const char *code : c.seen) EXPECT_NE(shown(code), std::string::npos) << code << "\n" << fatest::screen_log();
        for (const char *code : c.unseen) EXPECT_EQ(shown(code), std::string::npos) << code;
    }
    EXPECT_STREQ(fatest::read_template("OK1").status, "0") << "the checks change nothing";
}

TEST_P(FaPurchase, ABatchHasTemplatesOnAnyLineOfASelectedInvoice)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_pl_invoice("B00001", "PINV1", {{""}}));
    // Unlike the checks, this question does not look at the line flag: T9 on a line that is not
    // capital still counts, while a blank code does not.
    ASSERT_NO_FATAL_FAILURE(fatest::put_pl_invoice("B00002", "PINV2", {{""}, {"T9", 'x'}}));   // not capital
    ASSERT_NO_FATAL_FAILURE(fatest::put_pl_invoice("B00003", "PINV3", {{"T8"}}, {'Y'}));        // posted
    ASSERT_NO_FATAL_FAILURE(fatest::put_pl_invoice("B00004", "PINV4", {{"T7"}}, {'N', ' ', 'y', '3'}));
    struct Case {
        const char *batch;
        int mode, expected;
    } cases[] = {{"B00001", 0, 0}, {"B00002", 0, 1}, {"B00003", 0, 0}, {"B00004", 0, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(FaPlBatchHasTemplates(invoices, &invoice, 0, "", c.batch, c.mode, 0), c.expected) << c.batch;
    // The same invoice that gave 0 for mode 0 in the table above. Its key is passed as the
    // starting point.
    EXPECT_EQ(FaPlBatchHasTemplates(invoices, &invoice, 0, fatest::pl_invoice_key("B00004", "PINV4").c_str(),
                                    "B00004", 1, 0),
              1)
        << "the invoice flagged for a run of mode 1";
}

TEST_P(FaPurchase, TheTransferLineOfAPurchaseLine)
{
    PlinvRec inv{};
    fieldtext::pad(inv.currency, "USD");
    fieldtext::pad(inv.invoice_date, "15/05/01");
    fieldtext::copy(inv.vat_code_0, "S1");
    fieldtext::copy(inv.analysis_1, "REF-A");
    fieldtext::copy(inv.analysis_3, "REF-C");
    inv.value_0 = 250;
    inv.foreign_value_0 = 200;
    inv.exchange_rate = 1.25;
    PlinvX x{};
    // Writes one line to a temporary file and reads it back. It uses EXPECT because ASSERT cannot
    // stand in a lambda that returns a value. The rewind is needed between writing and reading the
    // same stream, and fgets keeps any line end, so the length below would include it.
    auto line = [&](int sign) {
        FILE *file = std::tmpfile();
        EXPECT_EQ(FaPutPlTransferLine(file, 0, "0031-100", "PINV1", &inv, "05", "01", sign, &x), 1);
        std::rewind(file);
        char text[512] = "";
        EXPECT_NE(std::fgets(text, sizeof text, file), nullptr);
        std::fclose(file);
        return std::string(text);
    };
    const std::string plus = line(1), minus = line(-1);
    // The length is asserted first because substr throws when its start lies past the end of the
    // text.
    ASSERT_EQ(plus.size(), 248u) << plus;
    EXPECT_EQ(plus.substr(0, 16), "0031-100        ");
    EXPECT_EQ(plus.substr(16, 10), "PINV1     ");
    EXPECT_EQ(plus.substr(26, 8), "15/05/01");
    EXPECT_EQ(plus.substr(34, 20), "FAI additions       ");
    // The sign turns both amounts. The home value stands left-aligned in its 20 columns from 54,
    // the foreign value right-aligned in its 20 from 99, both with five decimals, and the rate has
    // six.
    EXPECT_EQ(plus.substr(54, 20), "250.00000           ");
    EXPECT_EQ(minus.substr(54, 20), "-250.00000          ");
    EXPECT_EQ(plus.substr(92, 7), "NPI0501");
    EXPECT_EQ(minus.substr(99, 20), "          -200.00000");
    EXPECT_EQ(plus.substr(147, 3), "USD");
    EXPECT_EQ(plus.substr(152, 20), "            1.250000");
    EXPECT_EQ(plus.substr(172, 5), "O*S1 ");
    // Each analysis code takes ten columns, filled or not: the blank second code keeps its ten, so
    // REF-C starts at 197.
    EXPECT_EQ(plus.substr(177, 30), std::string("REF-A     ") + std::string(10, ' ') + "REF-C     ");
}

// Only the capital lines are applied, each template an addition; a line
// flagged otherwise keeps its template.
TEST_P(FaPurchase, CapitalLinesBecomeAssets)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"NEW1", 'N', "", 1000, 1000, 'A', '0', 0, "EQP1", "SL5", "pl"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"NEW2", 'N', "", 1000, 1000, 'A', '0', 0, "EQP1", "SL5", "pl"}));
    // Three lines: NEW1 is capital, NEW2 is flagged 'r', and NOSUCH is capital but has no template
    // on file. The result is still 1, so a line with a missing template does not undo the others.
    ASSERT_NO_FATAL_FAILURE(fatest::put_pl_invoice("B00001", "PINV1", {{"NEW1"}, {"NEW2", 'r'}, {"NOSUCH"}}));
    EXPECT_EQ(integrate("B00001", "PINV1"), 1);
    FamastRec a{};
    // The template names no asset, so it gets the next number after the stored last one, 41.
    EXPECT_TRUE(fatest::read_asset("0000000042", a));
    EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 1);
    EXPECT_STREQ(fatest::read_template("NEW2").status, "0");
    EXPECT_NE(system_log().find("Asset 0000000042 Asset of NEW1"), std::string::npos) << system_log();
    EXPECT_EQ(integrate("B00001", "PINV1"), 0) << "an applied template is not applied again";
}

// The re-analysis to the category's invoice-line account belongs to the
// invoice: refused by the nominal ledger, it undoes the invoice; PLFAPOSTNL
// "NO" writes none.
TEST_P(FaPurchase, TheReanalysisIsPartOfTheInvoice)
{
    set_key("FAIGLENT", "YES");
    open_templates();
    ASSERT_NO_FATAL_FAILURE(fatest::put_category("EQP3", "0030-100", "0031-100"));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"R1", 'N', "", 1000, 1000, 'A', '0', 0, "EQP3", "SL5", "pl"}));
    // The invoice carries nominal 4999 while the category's invoice-line account is 0031-100, so a
    // re-analysis between the two is due.
    ASSERT_NO_FATAL_FAILURE(fatest::put_pl_invoice("B00001", "PINV1", {{"R1"}}, {}, "4999"));
    EXPECT_EQ(integrate("B00001", "PINV1"), 0) << "no nominal accounts: the posting is refused";
    // Asset count and template status are checked together, since an asset without its applied
    // template, or the reverse, would be half an invoice.
    EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 0);
    EXPECT_STREQ(fatest::read_template("R1").status, "0");
    EXPECT_NE(system_log().find("Template R1: no asset created"), std::string::npos) << system_log();

    // The same invoice and template are used again: this passes only because the refused attempt
    // left nothing behind.
    set_key("PLFAPOSTNL", "NO");
    open_templates();
    EXPECT_EQ(integrate("B00001", "PINV1"), 1);
    EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 1);
}

TEST_P(FaPurchase, AKilledInvoiceIsAppliedWholeByTheNextRun)
{
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"K1", 'N', "", 1000, 1000, 'A', '0', 0, "EQP1", "SL5", "pl"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_template({"K2", 'N', "", 1000, 1000, 'A', '0', 0, "EQP1", "SL5", "pl"}));
    ASSERT_NO_FATAL_FAILURE(fatest::put_pl_invoice("B00002", "PINV2", {{"K1"}, {"K2"}}));
    // The parent lets go of its handles, slots and connection before the child starts, so that the
    // two processes do not work through the same ones.
    FaCloseHandle(&templates);
    FileCloseAllSlots();
    dbi_disconnect();
    EXPECT_TRUE(testco::killed_at_hook("ORDFEED_TEST_KILL_FA_AFTER_TEMPLATE", [&] {
        // The child clears the run state it took over from the parent and opens a template handle
        // of its own.
        ResetRunState();
        open_templates();
        integrate("B00002", "PINV2");
    }));
    fresh();
    // K1 had been applied when the child died. No asset and status 0 mean its work was never
    // committed without K2's.
    EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 0);
    EXPECT_STREQ(fatest::read_template("K1").status, "0");
    open_templates();
    EXPECT_EQ(integrate("B00002", "PINV2"), 2);
    EXPECT_EQ(testco::count_rows(TABLE_FAMAST), 2);
}

// TEST_P bodies run only for an instantiated fixture, so this line is what makes the tests above
// run, once for each backend.
ORDFEED_ON_BOTH_BACKENDS(FaPurchase);

}  // namespace

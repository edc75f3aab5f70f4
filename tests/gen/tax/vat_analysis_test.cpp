// VAT analysis of cash postings: the lists of a posting run, and a payment
// spread over the VAT codes of the invoice it pays, with the register lines
// it writes, on both backends and with and without the registers table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "linkedlist.h"
#include "vatanalysis.h"
#include "vatreg.h"
#include "vat_register_company.h"

namespace {

using namespace vatreg_test;

// A register row of an invoice, written by the register line writer.
void put_invoice_row(const char *ledger, const char *code, double net, double vat, double rate, char vattype = 'N',
                     const char *reference = "INV1", const char *account = "CUST1")
{
    // Base and transaction amounts are set alike, so the tests need no currency conversion when
    // they work out shares. The row is an INV document, which is what a payment of that reference
    // and account looks for.
    CevatrgRec l = register_line(code, ledger, "INV", reference, account);
    l.vatrate = rate;
    l.netbase = l.nettran = net;
    l.vatbase = l.vattran = vat;
    l.fullvatbase = l.fullvattran = vat;
    l.vattype[0] = vattype;
    std::snprintf(l.protdate, sizeof l.protdate, "06/02/26");
    // A failed ASSERT leaves only this helper; the calling test goes on and is marked as failed.
    ASSERT_EQ(VatRegisterWriteLine(&l), -1) << code;
}

// The payment lines written: VAT code -> line.
std::map<std::string, CevatrgRec> payment_lines(bool registers)
{
    // Both tables are read into the same line record, so a test checks the same fields whichever
    // table is in use. The argument must match the projects installed: true under DA0370, false
    // without it.
    std::map<std::string, CevatrgRec> lines;
    const int table = registers ? TABLE_CEVATRG : TABLE_CEVATREG;
    char key[FILE_KEY_LEN + 1] = "";
    // Mode 'F' reads the first row and 'N' each one after it; the first read that fails ends the
    // loop.
    for (char mode = 'F';; mode = 'N') {
        CevatrgRec l;
        if (registers) {
            CevatrgRow row{};
            CevatrgX x{};
            SelectExtensions(table, -1);
            if (!FileReadX(table, 1, -1, mode, 1, key, 0, &row, &x, 0, sizeof row, sizeof x)) break;
            CevatrgRowToLine(&l, &row, &x);
        } else {
            CevatregRow row{};
            if (!FileRead(table, 1, mode, 1, key, 0, &row, 0)) break;
            CevatregRowToLine(&l, &row);
        }
        // The invoice's own rows lie in the same table with type INV and are passed over. Lines
        // are kept by VAT code, so a second payment line of one code would replace the first and
        // not raise the size.
        if (std::strncmp(l.trantype, "VC", 2) == 0) lines[fieldtext::trimmed(l.vatcode)] = l;
    }
    return lines;
}

// Holds the three lists of one posting run. The destructor frees them even when a failed ASSERT
// leaves the test early.
struct RunLists {
    LinkedList payments{}, totals{}, code_totals{};
    RunLists() { VatListsInit(&payments, &totals, &code_totals); }
    ~RunLists()
    {
        ListDestroy(&payments);
        ListDestroy(&totals);
        ListDestroy(&code_totals);
    }
    // Reading by a blank key gives the first entry and 'N' the following ones. ListRead answers -1
    // for an entry read, so the loop runs while it does.
    std::vector<VatPaymentEntry> entries()
    {
        std::vector<VatPaymentEntry> all;
        VatPaymentEntry e;
        char empty[LIST_MAX_KEYLEN + 1] = "";
        if (ListRead(&payments, 'D', 0, empty, &e) == -1) all.push_back(e);
        while (ListRead(&payments, 'N', 0, nullptr, &e) == -1) all.push_back(e);
        return all;
    }
};

// A payment on INV1 of CUST1 at exchange rate 1, both currencies at two decimals. Tests vary the
// ledger, the amount and, in one case, the reference; VAT goes to the default account VATDEF.
VatPosting posting(const char *ledger, double amount)
{
    VatPosting p{};
    p.default_account = "VATDEF";
    p.exchange_rate = 1.0;
    p.amount = amount;
    p.reference = "INV1";
    p.decimals = 2;
    p.base_decimals = 2;
    p.customer = "CUST1";
    p.ledger = ledger;
    p.period = "02";
    p.year = "2026";
    p.protocol_date = "10/02/26";
    p.posting_ref = "POST1";
    p.currency = "";
    p.tran_date = "10/02/26";
    p.batch = "SC0001";
    p.trans_item = "ITEM1";
    p.second_ref = "REF2";
    p.line_kind = "";
    return p;
}

// Codes A, B, C and S carry 20 percent and Z none. The sales counter stands at 000041, so the
// first payment line of a test on the sales ledger is numbered 000042.
class VatAnalysis : public VatRegFixture {
protected:
    void SetUp() override
    {
        VatRegFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Starts with no projects, so the plain register table is used until a test installs
        // DA0370.
        install({});
        testco::set_key("SLLASTVPI", "000041");
        testco::set_key("PLLASTVPI", "000007");
        for (const char *c : {"A", "B", "C", "S"}) put_vat_code(c, 20.0);
        put_vat_code("Z", 0.0);
        scr_script_push("");
        // Cleared so that a pop-up found later comes from the test itself and not from setting up.
        scr_log_clear();
    }
};

// ---- a payment over the invoice's codes ----

TEST_P(VatAnalysis, ThreeCodesShareAPaymentToTheCent)
{
    // Each code has a gross of 120 out of 360. The running totals of the payment, rounded to the
    // cent, are 33.33, 66.67 and 100.00, and their differences are the shares. The VAT in a share
    // is 33.33 x 20 / 120 = 5.555, so 5.56.
    for (const char *c : {"A", "B", "C"}) put_invoice_row("SL", c, 100.0, 20.0, 20.0);
    RunLists run;
    const VatPosting p = posting("SL", 100.0);
    EXPECT_EQ(VatAnalysePosting(&p, &run.payments, &run.code_totals), -1);
    auto lines = payment_lines(false);
    ASSERT_EQ(lines.size(), 3u);
    // Shares 33.33, 33.34, 33.33 in code order; each carries 5.56 of VAT.
    const double shares[] = {33.33, 33.34, 33.33};
    const char *codes[] = {"A", "B", "C"};
    double total = 0;
    for (int i = 0; i < 3; ++i) {
        const CevatrgRec &l = lines[codes[i]];
        EXPECT_DOUBLE_EQ(l.vattran, 5.56) << codes[i];
        EXPECT_NEAR(l.nettran + l.vattran, shares[i], 1e-9) << codes[i];
        EXPECT_STREQ(l.trantype, "VCB");
        EXPECT_EQ(fieldtext::trimmed(l.tranno), "INV1");
        // The lines are numbered one by one from the sales counter, in code order.
        EXPECT_STREQ(l.protno, i == 0 ? "000042" : i == 1 ? "000043" : "000044");
        total += l.nettran + l.vattran;
    }
    EXPECT_NEAR(total, 100.0, 1e-9);
    // One payment entry per VAT account: all three codes post to the default.
    const auto entries = run.entries();
    ASSERT_EQ(entries.size(), 1u);
    // The account is held blank-padded to sixteen characters, so the comparison includes the
    // padding.
    EXPECT_EQ(std::string(entries[0].account, 16), "VATDEF          ");
    // 3 x 5.56 = 16.68, the sum of the rounded VAT amounts and not 100 x 20 / 120 = 16.67. The
    // entry therefore agrees with the register lines.
    EXPECT_NEAR(entries[0].amount, 16.68, 1e-9);
    EXPECT_STREQ(entries[0].posting_ref, "POST1");
    EXPECT_EQ(run.code_totals.count, 0) << "the code totals are cleared for the next payment";
}

TEST_P(VatAnalysis, ACodeWithoutVatGetsNoRegisterLine)
{
    put_invoice_row("SL", "Z", 100.0, 0.0, 0.0);
    put_invoice_row("SL", "S", 100.0, 20.0, 20.0);
    RunLists run;
    // The payment settles the whole gross of 100 + 120. Code S takes 120 of it, 100 net and 20
    // VAT; the 100 that belongs to Z carries no VAT and leaves no line.
    const VatPosting p = posting("SL", 220.0);
    EXPECT_EQ(VatAnalysePosting(&p, &run.payments, &run.code_totals), -1);
    auto lines = payment_lines(false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines["S"].vattran, 20.0);
    EXPECT_DOUBLE_EQ(lines["S"].nettran, 100.0);
}

TEST_P(VatAnalysis, ANegativeSalesPaymentGivesANegativeVat)
{
    put_invoice_row("SL", "S", 100.0, 20.0, 20.0);
    RunLists run;
    const VatPosting p = posting("SL", -50.0);
    EXPECT_EQ(VatAnalysePosting(&p, &run.payments, &run.code_totals), -1);
    const auto entries = run.entries();
    ASSERT_EQ(entries.size(), 1u);
    // 50 x 20 / 120 = 8.33, leaving 41.67 net. The list entry keeps the minus sign, while the
    // register line shows positive amounts and tells the direction by its type.
    EXPECT_NEAR(entries[0].amount, -8.33, 1e-9);
    auto lines = payment_lines(false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_STREQ(lines["S"].trantype, "VCC");   // a negative net, shown positive
    EXPECT_NEAR(lines["S"].vattran, 8.33, 1e-9);
    EXPECT_NEAR(lines["S"].nettran, 41.67, 1e-9);
}

TEST_P(VatAnalysis, PurchasePaymentsAndTheirLineTypes)
{
    // Purchases run the other way from sales: a positive payment lists negative VAT and writes
    // VCC, a negative one lists positive VAT and writes VCB. Half of the gross of 120 is paid, so
    // net is 50 and VAT 10 in both cases.
    const struct {
        double paid;
        const char *type;
        double net, vat, listed;
    } table[] = {{60.0, "VCC", 50.0, 10.0, -10.0}, {-60.0, "VCB", 50.0, 10.0, 10.0}};
    for (const auto &c : table) {
        // The second case must not find the invoice row or the payment line of the first.
        for (int t : {TABLE_CEVATREG}) testco::clear_table(path(t));
        put_invoice_row("PL", "S", 100.0, 20.0, 20.0);
        RunLists run;
        const VatPosting p = posting("PL", c.paid);
        EXPECT_EQ(VatAnalysePosting(&p, &run.payments, &run.code_totals), -1);
        const auto entries = run.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_NEAR(entries[0].amount, c.listed, 1e-9) << c.paid;
        EXPECT_EQ(std::string(entries[0].reference, 10), "ITEM1     ") << "purchases list the transaction item";
        auto lines = payment_lines(false);
        ASSERT_EQ(lines.size(), 1u) << c.paid;
        EXPECT_STREQ(lines["S"].trantype, c.type) << c.paid;
        EXPECT_NEAR(std::fabs(lines["S"].nettran), c.net, 1e-9) << c.paid;
        EXPECT_NEAR(std::fabs(lines["S"].vattran), c.vat, 1e-9) << c.paid;
    }
}

TEST_P(VatAnalysis, RowsOfVatTypeCAreLeftOut)
{
    put_invoice_row("SL", "A", 100.0, 20.0, 20.0);
    put_invoice_row("SL", "B", 100.0, 20.0, 20.0, 'C');
    RunLists run;
    // The payment equals A's gross alone. If B's row counted too, A would get only 60 of it, with
    // 10 of VAT.
    const VatPosting p = posting("SL", 120.0);
    EXPECT_EQ(VatAnalysePosting(&p, &run.payments, &run.code_totals), -1);
    auto lines = payment_lines(false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_DOUBLE_EQ(lines["A"].vattran, 20.0);   // the whole payment is A's
}

TEST_P(VatAnalysis, RowsOfOtherDocumentsAreNotCounted)
{
    // The other two rows differ from the document paid in one point each, the account or the
    // reference. Each would draw part of the payment if only the other point were compared.
    put_invoice_row("SL", "A", 100.0, 20.0, 20.0);
    put_invoice_row("SL", "B", 100.0, 20.0, 20.0, 'N', "INV1", "CUST2");   // another customer's INV1
    put_invoice_row("SL", "C", 100.0, 20.0, 20.0, 'N', "INV2");
    RunLists run;
    const VatPosting p = posting("SL", 120.0);
    EXPECT_EQ(VatAnalysePosting(&p, &run.payments, &run.code_totals), -1);
    auto lines = payment_lines(false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines.count("A"), 1u);
}

TEST_P(VatAnalysis, AnInvoiceWithoutGrossTakesNoVat)
{
    // With net and VAT both zero there is no gross to share the payment by. The posting still
    // succeeds, with an empty list and no register line.
    put_invoice_row("SL", "A", 0.0, 0.0, 20.0);
    RunLists run;
    const VatPosting p = posting("SL", 50.0);
    EXPECT_EQ(VatAnalysePosting(&p, &run.payments, &run.code_totals), -1);
    EXPECT_TRUE(run.entries().empty());
    EXPECT_TRUE(payment_lines(false).empty());
}

TEST_P(VatAnalysis, TheRegistersTableWhileRegistersAreOn)
{
    // Installed before the invoice rows are put, so that the row writer and the analysis both work
    // on the registers table. A payment of 120 over a gross of 240 gives each code 60, with 10 of
    // VAT.
    install({"DA0370"});
    for (const char *c : {"A", "B"}) put_invoice_row("SL", c, 100.0, 20.0, 20.0);
    RunLists run;
    const VatPosting p = posting("SL", 120.0);
    EXPECT_EQ(VatAnalysePosting(&p, &run.payments, &run.code_totals), -1);
    auto lines = payment_lines(true);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines["A"].vattran + lines["B"].vattran, 20.0, 1e-9);
    EXPECT_STREQ(lines["A"].trans_item, "ITEM1");
    EXPECT_STREQ(lines["A"].second_ref, "REF2");
}

TEST_P(VatAnalysis, AnInvoiceNotFoundUnderDualCurrenciesIsReported)
{
    install({"DA0659"});
    RunLists run;
    const VatPosting p = posting("SL", 50.0);
    // No invoice row was put. Under DA0659 that is answered with 0 and a pop-up.
    EXPECT_EQ(VatAnalysePosting(&p, &run.payments, &run.code_totals), 0);
    EXPECT_TRUE(fakekeys::popped("vat_invoice_not_found"));
}

TEST_P(VatAnalysis, GrossOfADocumentTakesThePaymentsSign)
{
    put_invoice_row("SL", "A", 100.0, 20.0, 20.0);
    put_invoice_row("SL", "B", 50.0, 10.0, 20.0);
    char currency[4] = "x";
    double gross = 0;
    EXPECT_EQ(VatDocumentGross("CUST1", "INV1", "SL", currency, &gross, 10.0, 2), 1);
    // Adds up the document's rows, 120 + 60 = 180, and takes the sign from the payment amount. The
    // currency starts as "x" to show that it is overwritten with a blank one.
    EXPECT_DOUBLE_EQ(gross, 180.0);
    EXPECT_STREQ(currency, "");
    EXPECT_EQ(VatDocumentGross("CUST1", "INV1", "SL", currency, &gross, -10.0, 2), 1);
    EXPECT_DOUBLE_EQ(gross, -180.0);
    EXPECT_EQ(VatDocumentGross("CUST1", "NONE", "SL", currency, &gross, 10.0, 2), 0);
}

// ---- the lists ----

TEST(VatAnalysisRow, RowOfDocument)
{
    // The answer is -1 only when customer, reference and ledger all agree and the type is that of
    // a document. A payment's own VCB line must not match, or it would be counted into the gross
    // of the invoice it pays.
    CevatrgRec r{};
    std::snprintf(r.tranno, sizeof r.tranno, "INV1");
    std::snprintf(r.corscode, sizeof r.corscode, "CUST1");
    std::snprintf(r.source, sizeof r.source, "SL");
    const struct {
        const char *type, *customer, *reference, *ledger;
        int answer;
    } table[] = {{"INV", "CUST1", "INV1", "SL", -1}, {"CRN", "CUST1", "INV1", "SL", -1},
                 {"IN1", "CUST1", "INV1", "SL", -1}, {"VCB", "CUST1", "INV1", "SL", 0},
                 {"INV", "CUST2", "INV1", "SL", 0},  {"INV", "CUST1", "INV2", "SL", 0},
                 {"INV", "CUST1", "INV1", "PL", 0}};
    for (const auto &c : table) {
        std::snprintf(r.trantype, sizeof r.trantype, "%s", c.type);
        EXPECT_EQ(VatRowOfDocument(&r, c.customer, c.reference, c.ledger), c.answer) << c.type << c.customer;
    }
}

TEST(VatAnalysisRow, RescaleByTheDocumentsShare)
{
    CevatrgRec r{};
    r.nettran = 100.0;
    r.vattran = 20.0;
    // The factor is 60 / 120, so 100 and 20 become 50 and 10. The next call passes a gross of zero
    // and must leave the row unchanged, not divide by it.
    VatRowRescale(&r, 60.0, 120.0, 2);
    EXPECT_DOUBLE_EQ(r.nettran, 50.0);
    EXPECT_DOUBLE_EQ(r.vattran, 10.0);
    VatRowRescale(&r, 60.0, 0.0, 2);   // no gross: nothing to scale by
    EXPECT_DOUBLE_EQ(r.nettran, 50.0);
}

TEST_P(VatAnalysis, AnalysisEntriesBySettlementDiscountCode)
{
    testco::set_key("CESPLITSD", "YES");
    testco::set_key("POCLAWVAT", "YES");
    install({"DA0370"});   // split settlement discount asks for the registers and clawback too
    LinkedList list{};
    VatAnalysisListInit(&list);
    // Entries with the same key are added up: for SD1 the base is 10 + 1 = 11 and the amount 20 +
    // 2 = 22. SD2 differs only in the discount code and gets an entry of its own.
    VatAnalysisAdd(&list, "DOC1", "2026", "02", "2200", "CUST1", "EUR", "10/02/26", "/", 10.0, 20.0, 2.0, "4",
                   nullptr, "SD1");
    VatAnalysisAdd(&list, "DOC1", "2026", "02", "2200", "CUST1", "EUR", "10/02/26", "*", 1.0, 2.0, 2.0, "4",
                   nullptr, "SD1");
    VatAnalysisAdd(&list, "DOC1", "2026", "02", "2200", "CUST1", "EUR", "10/02/26", "/", 5.0, 10.0, 2.0, "4",
                   nullptr, "SD2");
    EXPECT_EQ(list.count, 2);
    VatAnalysisEntry e;
    // A first argument of 1 starts at the first entry and 0 goes on to the next; 0 is answered
    // once the list is exhausted.
    ASSERT_EQ(VatAnalysisNext(1, &list, &e), -1);
    EXPECT_EQ(std::string(e.sd_code, 3), "SD1");
    EXPECT_DOUBLE_EQ(e.base, 11.0);
    EXPECT_DOUBLE_EQ(e.amount, 22.0);
    EXPECT_STREQ(e.oper, "*");   // the operator of the last addition
    EXPECT_EQ(std::string(e.year, 4), "2026");
    ASSERT_EQ(VatAnalysisNext(0, &list, &e), -1);
    EXPECT_EQ(std::string(e.sd_code, 3), "SD2");
    EXPECT_EQ(VatAnalysisNext(0, &list, &e), 0);
    // From the start again.
    ASSERT_EQ(VatAnalysisNext(1, &list, &e), -1);
    EXPECT_EQ(std::string(e.sd_code, 3), "SD1");
    ListDestroy(&list);
    // Without split settlement discount the code is not part of the key.
    testco::set_key("CESPLITSD", "NO");
    install({"DA0370"});
    VatAnalysisListInit(&list);
    VatAnalysisAdd(&list, "DOC1", "2026", "02", "2200", "CUST1", "EUR", "", "/", 1.0, 1.0, 1.0, "4", nullptr, "SD1");
    VatAnalysisAdd(&list, "DOC1", "2026", "02", "2200", "CUST1", "EUR", "", "/", 1.0, 1.0, 1.0, "4", nullptr, "SD2");
    EXPECT_EQ(list.count, 1);
    ListDestroy(&list);
}

TEST_P(VatAnalysis, TotalsByPostingReferenceAndContraDeduction)
{
    put_invoice_row("SL", "S", 100.0, 20.0, 20.0);
    put_invoice_row("SL", "A", 100.0, 20.0, 20.0, 'N', "INV2");
    RunLists run;
    // Half of each invoice's gross is paid, which gives 10 of VAT apiece. The payments stay apart
    // by reference in the first list, and fall together in the totals because both carry the
    // posting reference POST1.
    VatPosting p = posting("SL", 60.0);
    EXPECT_EQ(VatAnalysePosting(&p, &run.payments, &run.code_totals), -1);
    p.reference = "INV2";
    EXPECT_EQ(VatAnalysePosting(&p, &run.payments, &run.code_totals), -1);
    const auto entries = run.entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto &e : entries) VatTotalsAdd(&run.totals, &e);
    VatPaymentEntry t;
    ASSERT_EQ(VatTotalsNext(1, &run.totals, &t), -1);
    EXPECT_NEAR(t.amount, entries[0].amount + entries[1].amount, 1e-9);   // one posting reference
    EXPECT_EQ(VatTotalsNext(0, &run.totals, &t), 0);
    // Only the entry whose reference is INV2 is deducted; the entry of INV1 stays out of both
    // figures.
    double base = 100.0, total = 100.0;
    VatDeductContra(&run.payments, &base, &total, "", "02", "2026", "INV2");
    EXPECT_NEAR(total, 100.0 - entries[1].amount, 1e-9);
    EXPECT_NEAR(base, 100.0 - entries[1].base, 1e-9);
}

ORDFEED_ON_BOTH_BACKENDS(VatAnalysis);

} // namespace

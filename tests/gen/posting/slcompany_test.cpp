// One company with every module of the sales-ledger postings on, on both
// backends: an invoice batch, a cash batch, an advance batch, a refund batch
// and a journal batch posted one after the other, each run's items, euro
// amounts, project lines, letters, protocol numbers, ledger documents and
// nominal balances checked; each run killed part way and rerun; and the
// batches posted by two processes at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../nominal/nominal_company.h"
#include "child_process.h"
#include "journal_rows.h"
#include "run_log.h"
#include "sl_whole_company.h"
#include "slcashrecs.h"
#include "sljournal.h"
#include "slpost.h"

namespace {

using nominal_test::master;

// A cash batch and the kind its run is asked for ("A" advances, "R"
// refunds).
struct CashBatch {
    const char *batch, *kind;
};
constexpr CashBatch kCashBatches[] = {{"SCA001", ""}, {"SCB001", "A"}, {"SCC001", "R"}};

// The ledger documents of the cash batches and of the journal.
const std::vector<std::string> kCashDocuments = {"C1/R1 SCA001 CSH 141 90.00/90.00",
                                                 "C2/R2 SCB001 CSH 141 40.00/40.00",
                                                 "C2/F1 SCC001 REF 151 15.00/15.00"};
constexpr const char *kJournalDocument = "C1/J1 SJA001 JRN 147 120.00/120.00";

class SlCompanyPostings : public SlWholeCompany {
protected:
    // The invoice batch B00001:
    // - INV1 of C1 for order ORD2 (paid by a plain method, an advance of 30
    //   paid on it), its goods line on project PROJ1;
    // - INV3 of C1 in VAT register VA1;
    // - INV2 of C2 for order ORD1, paid by letters 000001 (70) and 000002
    //   (50); C2 takes letters from 100 up and does not keep them himself.
    // Each is 100 goods and 20 VAT.
    void invoice_batch()
    {
        invoice_for_order("C1", "INV1", "ORD2");
        slrows::invoice_projects("B00001", "C1", "INV1", 1, {{"PROJ1", "LAB-01"}, {"", ""}});
        SlinvX x{};
        fieldtext::copy(x.vat_register, "VA1");
        fieldtext::copy(x.vat_type, "N");
        ASSERT_TRUE(slrows::invoice_with_extension("B00001", "C1", "INV3", x));
        slrows::customer_with_letters("C2", "N", 100);
        invoice_for_order("C2", "INV2", "ORD1");
        ASSERT_NO_FATAL_FAILURE(letterrows::put_posting_letter("000001", "C2", "INV2", 70));
        ASSERT_NO_FATAL_FAILURE(letterrows::put_posting_letter("000002", "C2", "INV2", 50));
        fresh();
    }
    // SCA001: R1 of C1 pays INV1's 90 in pounds. SCB001 (advances): R2 of
    // C2, 40 on account, came in as 80 EUR. SCC001 (refunds): F1 pays C2
    // back 15 of R2 as 30 EUR. The bank took pounds each time.
    static void cash_batches()
    {
        receipt("SCA001", "C1", "R1", 90, {{"INV1", 90}}, {.amount = 90, .slots = {90}, .bank = 90});
        receipt("SCB001", "C2", "R2", 40, {}, {.currency = "EUR", .amount = 80, .bank = 40});
        receipt("SCC001", "C2", "F1", 15, {{"R2", 15}}, {.currency = "EUR", .amount = 30, .slots = {30}, .bank = 15},
                1);
    }
    // Journal J1 of C1 settles INV3.
    static void journal_batch()
    {
        ASSERT_TRUE(jrnrows::put({.reference = "J1", .amount = -120, .slots = {{"INV3", 120}}}));
        fresh();
    }
    static int post_invoices()
    {
        const int result = SlPostChargeInvoices("B00001", "", 0, "sl", 1);
        LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
        fresh();
        return result;
    }
    static int post_cash(const CashBatch &b)
    {
        const int result = SlCashBatchPost(b.batch, b.kind, 0);
        fresh();
        return result;
    }
    static int post_journal()
    {
        scr_script_push("F9");
        const int result = SlJournalBatchPost("SJA001", "", "", "", "");
        fresh();
        return result;
    }
    static std::string logs() { return system_log() + testco::run_log(); }
    // "item type code debit/credit" of count ledger documents (all when 0),
    // in number order, from the one numbered 000000000000101 + from.
    static std::vector<std::string> document_lines(size_t from = 0, size_t count = 0)
    {
        std::vector<std::string> out;
        const std::vector<NldochRec> all = documents();
        const size_t end = count == 0 ? all.size() : std::min(all.size(), from + count);
        for (size_t i = from; i < end; ++i) {
            const NldochRec &h = all[i];
            EXPECT_EQ(fieldtext::trimmed(h.document_number), fieldtext::printed("%015zu", 101 + i));
            out.push_back(fieldtext::trimmed(h.source_account) + "/" + fieldtext::trimmed(h.source_item) + " " +
                          fieldtext::trimmed(h.source_batch) + " " + fieldtext::trimmed(h.transaction_type) + " " +
                          fieldtext::trimmed(h.transaction_code) + " " +
                          fieldtext::printed("%.2f/%.2f", h.base_debit, h.base_credit));
        }
        return out;
    }
    // The references and home values of the customer's items that stand
    // for the document (letters' items name it as their reference).
    static std::vector<double> items_for(const char *account, const char *document)
    {
        std::vector<double> out;
        for (const auto &[key, item] : items())
            if (key.rfind(std::string(account) + "/", 0) == 0 && fieldtext::trimmed(item.reference) == document)
                out.push_back(+item.base_value);
        std::sort(out.begin(), out.end());
        return out;
    }

    // ---- what each run leaves, once ----

    // INV1 open for 90 (120 less the order's advance of 30, in pounds and
    // in the invoice's own amounts alike) with one project line of minus its
    // goods; INV3 numbered 0000000008 in VA1; INV2 settled by its letters'
    // items (70 and 50), no item of its own. Each written item is a ledger
    // document (101 to 104 in batch order): the invoices' of 120 a side, the
    // letters' items' of their own kind "022"; the nominal ledger has 300 of
    // sales, 60 of VAT and 360 on the control account.
    static void expect_invoices_posted()
    {
        const auto all = items();
        ASSERT_EQ(all.count("C1/INV1"), 1u);
        EXPECT_DOUBLE_EQ(all.at("C1/INV1").base_value, 120);
        EXPECT_DOUBLE_EQ(all.at("C1/INV1").outstanding, 90);
        EXPECT_DOUBLE_EQ(all.at("C1/INV1").value, 90);
        EXPECT_DOUBLE_EQ(item_extension("C1", "INV1").trn_amount, 120);
        EXPECT_DOUBLE_EQ(item_extension("C1", "INV1").trn_uamount, 90);
        ASSERT_EQ(all.count("C1/INV3"), 1u);
        EXPECT_DOUBLE_EQ(all.at("C1/INV3").outstanding, 120);
        EXPECT_EQ(all.count("C2/INV2"), 0u);
        EXPECT_EQ(items_for("C2", "INV2"), (std::vector<double>{50, 70}));
        EXPECT_EQ(letters(), (std::vector<std::string>{"000001=C2/INV2 70.00", "000002=C2/INV2 50.00"}));
        EXPECT_EQ(project_lines(), std::vector<std::string>{"PROJ1/LAB-01 INV1 -100.00"});
        EXPECT_EQ(fieldtext::trimmed(item_extension("C1", "INV3").vat_protocol), "0000000008");
        EXPECT_EQ(fieldtext::trimmed(item_extension("C1", "INV3").vat_register), "VA1");
        // INV2 has no item and so no document of its own: each of its
        // letters' items (type "COP") has one of its kind, "022".
        EXPECT_EQ(document_lines(), (std::vector<std::string>{"C1/INV1 B00001 INV 146 120.00/120.00",
                                                              "C1/INV3 B00001 INV 146 120.00/120.00",
                                                              "C2/CP000001 B00001 COP 022 70.00/70.00",
                                                              "C2/CP000002 B00001 COP 022 50.00/50.00"}));
        EXPECT_NEAR(master(kSales).current_balance, -300, 1e-9);
        EXPECT_NEAR(master(kVat).current_balance, -60, 1e-9);
        EXPECT_NEAR(master(kControl).current_balance, 360, 1e-9);
    }
    // Customers in their own currencies on: R1 pays INV1's 90 and closes
    // it; R2 takes 40 from C2 on account as 80 EUR; the refund F1 pays back
    // 15 of it as 30 EUR, leaving 50 EUR of R2 open, worth 50 / (80 / 40) =
    // 25 in pounds; each cash item keeps its euro amounts and the bank's
    // pounds, and is a document of its own (105 to 107). The bank ends at
    // 90 + 40 - 15 = 115 and the control account at 360 - 90 - 40 + 15 =
    // 245, with no exchange difference.
    // Documents and the control account are checked when the runs went one
    // by one and the journal is still to come.
    static void expect_cash_posted(bool ordered = true)
    {
        const auto all = items();
        ASSERT_EQ(all.count("C1/INV1"), 1u);
        EXPECT_DOUBLE_EQ(all.at("C1/INV1").outstanding, 0);
        EXPECT_EQ(fieldtext::trimmed(all.at("C1/INV1").status), "C");
        EXPECT_DOUBLE_EQ(item_extension("C1", "INV1").trn_uamount, 0);
        ASSERT_EQ(all.count("C1/R1") + all.count("C2/R2") + all.count("C2/F1"), 3u);
        EXPECT_DOUBLE_EQ(all.at("C1/R1").base_value, -90);
        EXPECT_DOUBLE_EQ(all.at("C2/R2").outstanding, -25);
        EXPECT_EQ(fieldtext::trimmed(all.at("C2/R2").status), "O");
        EXPECT_EQ(fieldtext::trimmed(all.at("C2/F1").doc_type), "REF");
        EXPECT_DOUBLE_EQ(all.at("C2/F1").base_value, 15);
        const struct {
            const char *account, *reference, *currency;
            double amount, open, bank;
        } cash_items[] = {{"C1", "R1", "", -90, 0, -90},
                          {"C2", "R2", "EUR", -80, -50, -40},
                          {"C2", "F1", "EUR", 30, 0, 15}};
        for (const auto &c : cash_items) {
            const SlitemX x = item_extension(c.account, c.reference);
            EXPECT_EQ(fieldtext::trimmed(x.mc_extension), "Y") << c.reference;
            EXPECT_EQ(fieldtext::trimmed(x.trn_currency), c.currency) << c.reference;
            EXPECT_DOUBLE_EQ(x.trn_amount, c.amount) << c.reference;
            EXPECT_DOUBLE_EQ(x.trn_uamount, c.open) << c.reference;
            EXPECT_EQ(fieldtext::trimmed(x.bank_currency), "GBP") << c.reference;
            EXPECT_DOUBLE_EQ(x.bank_amount, c.bank) << c.reference;
        }
        if (ordered) {
            EXPECT_EQ(document_lines(4, 3), kCashDocuments);
            EXPECT_NEAR(master(kControl).current_balance, 245, 1e-9);
        }
        EXPECT_NEAR(master(kBank).current_balance, 115, 1e-9);
        EXPECT_NEAR(master(kExchange).current_balance, 0, 1e-9);
    }
    // J1 closes INV3 and is document 108; the journal account takes 120 and
    // the control account ends at 245 - 120 = 125.
    static void expect_journal_posted(bool ordered = true)
    {
        const auto all = items();
        ASSERT_EQ(all.count("C1/J1"), 1u);
        EXPECT_EQ(fieldtext::trimmed(all.at("C1/INV3").status), "C");
        EXPECT_EQ(fieldtext::trimmed(all.at("C1/J1").doc_type), "JRN");
        EXPECT_EQ(fieldtext::trimmed(item_extension("C1", "J1").vat_type), "N");
        if (ordered) {
            EXPECT_EQ(document_lines(7), std::vector<std::string>{kJournalDocument});
            EXPECT_EQ(fieldtext::trimmed(item_extension("C1", "J1").document_number), "000000000000108");
        }
        EXPECT_NEAR(master(kJournal).current_balance, 120, 1e-9);
        EXPECT_NEAR(master(kControl).current_balance, 125, 1e-9);
    }
};

TEST_P(SlCompanyPostings, EachRunOfTheCompanyPostsWhatItsModulesSay)
{
    ASSERT_NO_FATAL_FAILURE(invoice_batch());
    ASSERT_EQ(post_invoices(), 0) << logs();
    ASSERT_NO_FATAL_FAILURE(expect_invoices_posted());

    ASSERT_NO_FATAL_FAILURE(cash_batches());
    ASSERT_EQ(post_cash(kCashBatches[0]), 0) << logs();
    ASSERT_EQ(post_cash(kCashBatches[1]), 0) << logs();
    EXPECT_DOUBLE_EQ(advance_balance("C2"), -40);
    ASSERT_EQ(post_cash(kCashBatches[2]), 0) << logs();
    ASSERT_NO_FATAL_FAILURE(expect_cash_posted());

    ASSERT_NO_FATAL_FAILURE(journal_batch());
    ASSERT_EQ(post_journal(), 0) << logs();
    expect_journal_posted();
}

// Each run killed at each of its points (after its first document in the
// open transaction, after its second, after its nominal posting) leaves
// nothing of itself: no item, no project line, no document number taken,
// no protocol number, no nominal line. The rerun, and another after it,
// post each document once: the same items, numbers and balances as one
// run does.
TEST_P(SlCompanyPostings, EachRunKilledPartWayPostsEachDocumentOnceOnTheRerun)
{
    ASSERT_NO_FATAL_FAILURE(invoice_batch());
    for (const char *at : {"1", "2", "nominal"}) {
        const int status = post_in_child("ORDFEED_TEST_KILL_SL_AFTER_INVOICE", at,
                                         [] { return SlPostChargeInvoices("B00001", "", 0, "sl", 1) == 0; });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << at << " " << status;
        EXPECT_TRUE(items().empty()) << at;
        EXPECT_TRUE(project_lines().empty()) << at;
        EXPECT_TRUE(documents().empty()) << at;
        EXPECT_NEAR(master(kControl).current_balance, 0, 1e-9) << at;
    }
    ASSERT_EQ(post_invoices(), 0) << logs();
    ASSERT_EQ(post_invoices(), 0) << logs();
    ASSERT_NO_FATAL_FAILURE(expect_invoices_posted());

    ASSERT_NO_FATAL_FAILURE(cash_batches());
    for (const CashBatch &b : kCashBatches) {
        const size_t before = items().size();
        for (const char *at : {"1", "nominal"}) {
            const int status = post_in_child("ORDFEED_TEST_KILL_SL_CASH", at,
                                             [&b] { return SlCashBatchPost(b.batch, b.kind, 0) == 0; });
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << b.batch << " " << at << " " << status;
            EXPECT_EQ(items().size(), before) << b.batch << " " << at;
        }
        ASSERT_EQ(post_cash(b), 0) << b.batch << logs();
        ASSERT_EQ(post_cash(b), 0) << b.batch << logs();
    }
    ASSERT_NO_FATAL_FAILURE(expect_cash_posted());

    ASSERT_NO_FATAL_FAILURE(journal_batch());
    for (const char *at : {"1", "nominal"}) {
        const int status = post_in_child("ORDFEED_TEST_KILL_SL_JOURNAL", at, [] {
            scr_script_push("F9");
            return SlJournalBatchPost("SJA001", "", "", "", "") == 0;
        });
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << at << " " << status;
        EXPECT_EQ(items().count("C1/J1"), 0u) << at;
        EXPECT_EQ(fieldtext::trimmed(items()["C1/INV3"].status), "O") << at;
        EXPECT_NEAR(master(kJournal).current_balance, 0, 1e-9) << at;
    }
    ASSERT_EQ(post_journal(), 0) << logs();
    ASSERT_EQ(post_journal(), 0) << logs();
    expect_journal_posted();
}

// An invoice of 100 EUR at 2 (50 at home), posted with the modules off, is
// open for 50 at home and 100 EUR; the cash run pays it with 100 EUR at 2
// and closes it, the control account back at 0 and the bank 50 up. (A run
// that took the item's open amount at home for its euros would find 100
// EUR too much for 50 and refuse the receipt.)
TEST_P(SlCompanyPostings, AnInvoiceInEurosIsPaidInEurosByTheCashRun)
{
    use({});
    SlinvRec r = slrows::invoice_row("B00002", "C1", "INV9", 1, {{kSales, 50}});
    fieldtext::copy(r.currency, "EUR");
    r.exchange_rate = 2;
    r.foreign_amount = 100;
    numbered::set_number(r, &SlinvRec::foreign_value_0, 0, 100);
    char key[SLINV_M_KEY1_LEN + 1];
    SlinvRecKey1(key, r.batch_no, r.customer, r.invoice_no, r.page_no);
    testco::put_row(testco::table_path(TABLE_SLINV), &r, sizeof r, key);
    fresh();
    ASSERT_EQ(SlPostChargeInvoices("B00002", "", 0, "sl", 1), 0) << logs();
    LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
    fresh();
    SlitemRec invoice = items()["C1/INV9"];
    EXPECT_DOUBLE_EQ(invoice.base_value, 50);
    EXPECT_DOUBLE_EQ(invoice.doc_value, 100);
    EXPECT_DOUBLE_EQ(invoice.value, 50) << "open at home";
    EXPECT_DOUBLE_EQ(invoice.outstanding, 100) << "open in EUR";
    EXPECT_NEAR(master(kControl).current_balance, 50, 1e-9);

    receipt("SCA001", "C1", "R1", 100, {{"INV9", 100}}, {}, 0, "EUR", 2);
    ASSERT_EQ(post_cash(kCashBatches[0]), 0) << logs();
    invoice = items()["C1/INV9"];
    EXPECT_EQ(fieldtext::trimmed(invoice.status), "C") << logs();
    EXPECT_DOUBLE_EQ(invoice.value, 0);
    EXPECT_DOUBLE_EQ(invoice.outstanding, 0);
    EXPECT_DOUBLE_EQ(items()["C1/R1"].base_value, -50);
    EXPECT_NEAR(master(kControl).current_balance, 0, 1e-9);
    EXPECT_NEAR(master(kBank).current_balance, 50, 1e-9);
}

// Two processes posting the invoice batch at once: each invoice is posted
// once, with one project line, one pair of letter items and one document
// per item, and the nominal ledger takes each once.
TEST_P(SlCompanyPostings, TwoProcessesPostTheInvoiceBatchOnce)
{
    ASSERT_NO_FATAL_FAILURE(invoice_batch());
    FileCloseAllSlots();
    const std::vector<std::string> answers = testco::lines_of_children(2, [](int fd) {
        ResetRunState();
        const int result = SlPostChargeInvoices("B00001", "", 0, "sl", 1);
        testco::write_text(fd, std::to_string(result) + "\n");
        return 0;
    });
    EXPECT_EQ(answers.size(), 2u);
    fresh();
    // What one process left while the other held it is posted after.
    ASSERT_EQ(post_invoices(), 0) << logs();
    const auto all = items();
    EXPECT_EQ(all.size(), 4u) << "INV1, INV3 and the two letters' items";
    EXPECT_DOUBLE_EQ(all.at("C1/INV1").outstanding, 90);
    EXPECT_EQ(items_for("C2", "INV2"), (std::vector<double>{50, 70}));
    EXPECT_EQ(project_lines(), std::vector<std::string>{"PROJ1/LAB-01 INV1 -100.00"});
    std::vector<std::string> documented;
    for (const NldochRec &h : documents()) documented.push_back(fieldtext::trimmed(h.source_item));
    std::sort(documented.begin(), documented.end());
    EXPECT_EQ(documented, (std::vector<std::string>{"CP000001", "CP000002", "INV1", "INV3"}));
    EXPECT_EQ(letters(), (std::vector<std::string>{"000001=C2/INV2 70.00", "000002=C2/INV2 50.00"}));
    EXPECT_EQ(fieldtext::trimmed(item_extension("C1", "INV3").vat_protocol), "0000000008");
    EXPECT_NEAR(master(kSales).current_balance, -300, 1e-9);
    EXPECT_NEAR(master(kControl).current_balance, 360, 1e-9);
}

// Two processes each posting the cash, advance and refund batches and then
// the journal batch, at once: what one left while the other held it is
// posted after, and each receipt, refund and journal is posted once, with
// one document each and the balances of one run.
TEST_P(SlCompanyPostings, TwoProcessesPostTheCashAndJournalBatchesOnce)
{
    ASSERT_NO_FATAL_FAILURE(invoice_batch());
    ASSERT_EQ(post_invoices(), 0) << logs();
    ASSERT_NO_FATAL_FAILURE(cash_batches());
    ASSERT_NO_FATAL_FAILURE(journal_batch());
    FileCloseAllSlots();
    const std::vector<std::string> answers = testco::lines_of_children(2, [](int fd) {
        std::string said;
        for (const CashBatch &b : kCashBatches) {
            ResetRunState();
            said += std::to_string(SlCashBatchPost(b.batch, b.kind, 0)) + " ";
            FileCloseAllSlots();
        }
        ResetRunState();
        scr_script_push("F9");
        said += std::to_string(SlJournalBatchPost("SJA001", "", "", "", ""));
        testco::write_text(fd, said + "\n");
        return 0;
    });
    EXPECT_EQ(answers.size(), 2u);
    fresh();
    for (const CashBatch &b : kCashBatches) ASSERT_EQ(post_cash(b), 0) << b.batch << logs();
    ASSERT_EQ(post_journal(), 0) << logs();
    ASSERT_NO_FATAL_FAILURE(expect_cash_posted(false));
    expect_journal_posted(false);
    // Numbered 105 to 108 in the order the processes posted them.
    std::vector<std::string> numbered = document_lines(4), expected = kCashDocuments;
    expected.push_back(kJournalDocument);
    std::sort(numbered.begin(), numbered.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(numbered, expected);
}

ORDFEED_ON_BOTH_BACKENDS(SlCompanyPostings);

}  // namespace

// One company with every module of the sales-ledger postings on, on both
// backends: an invoice batch, a cash batch, an advance batch and a journal
// batch posted one after the other, each run's items, project lines,
// letters, protocol numbers, ledger documents and nominal balances checked;
// and the invoice batch posted by two processes at once.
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
    static int post_invoices()
    {
        const int result = SlPostChargeInvoices("B00001", "", 0, "sl", 1);
        LetterFileHandle(LETTER_HANDLE_CLOSE, 0);
        fresh();
        return result;
    }
    static std::string logs() { return system_log() + testco::run_log(); }
    // "item type code debit/credit" of every ledger document, in number
    // order, from the first numbered after 000000000000100 + from.
    static std::vector<std::string> document_lines(size_t from = 0)
    {
        std::vector<std::string> out;
        const std::vector<NldochRec> all = documents();
        for (size_t i = from; i < all.size(); ++i) {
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
                out.push_back(item.base_value);
        std::sort(out.begin(), out.end());
        return out;
    }
};

// The invoices: INV1 open for 90 (120 less the order's advance of 30) with
// one project line of minus its goods; INV3 numbered 0000000008 in VA1; INV2
// settled by its letters' items (70 and 50), no item of its own. Each
// written item is a ledger document (101 to 104 in batch order): the
// invoices' of 120 a side, the letters' items' of their own kind "022";
// the nominal ledger has 300 of sales, 60 of VAT and 360 on the control
// account.
// The cash batch pays INV1's 90; the advance batch takes 40 from C2 on
// account; the journal settles INV3. Each is a document of its own (105 to
// 107), and the control account ends at 360 - 90 - 40 - 120 = 110.
TEST_P(SlCompanyPostings, EachRunOfTheCompanyPostsWhatItsModulesSay)
{
    ASSERT_NO_FATAL_FAILURE(invoice_batch());
    ASSERT_EQ(post_invoices(), 0) << logs();
    auto all = items();
    ASSERT_EQ(all.count("C1/INV1"), 1u);
    EXPECT_DOUBLE_EQ(all["C1/INV1"].base_value, 120);
    EXPECT_DOUBLE_EQ(all["C1/INV1"].outstanding, 90);
    EXPECT_DOUBLE_EQ(all["C1/INV3"].outstanding, 120);
    EXPECT_EQ(all.count("C2/INV2"), 0u);
    EXPECT_EQ(items_for("C2", "INV2"), (std::vector<double>{50, 70}));
    EXPECT_EQ(letters(), (std::vector<std::string>{"000001=C2/INV2 70.00", "000002=C2/INV2 50.00"}));
    EXPECT_EQ(project_lines(), std::vector<std::string>{"PROJ1/LAB-01 INV1 -100.00"});
    EXPECT_EQ(fieldtext::trimmed(item_extension("C1", "INV3").vat_protocol), "0000000008");
    EXPECT_EQ(fieldtext::trimmed(item_extension("C1", "INV3").vat_register), "VA1");
    // INV2 has no item and so no document of its own: each of its letters'
    // items (type "COP") has one of its kind, "022".
    EXPECT_EQ(document_lines(), (std::vector<std::string>{"C1/INV1 B00001 INV 146 120.00/120.00",
                                                          "C1/INV3 B00001 INV 146 120.00/120.00",
                                                          "C2/CP000001 B00001 COP 022 70.00/70.00",
                                                          "C2/CP000002 B00001 COP 022 50.00/50.00"}));
    EXPECT_NEAR(master(kSales).current_balance, -300, 1e-9);
    EXPECT_NEAR(master(kVat).current_balance, -60, 1e-9);
    EXPECT_NEAR(master(kControl).current_balance, 360, 1e-9);

    // The cash run has no branch for customers in their own currency yet:
    // its batches post with that switch off.
    use({"DA0370", "DA0659", "DA0918", "DA0688", "DA1169"});
    receipt("SCA001", "C1", "R1", 90, {{"INV1", 90}});
    receipt("SCB001", "C2", "R2", 40);
    ASSERT_EQ(SlCashBatchPost("SCA001", "", 0), 0) << logs();
    fresh();
    ASSERT_EQ(SlCashBatchPost("SCB001", "A", 0), 0) << logs();
    fresh();
    all = items();
    EXPECT_DOUBLE_EQ(all["C1/INV1"].outstanding, 0);
    EXPECT_EQ(fieldtext::trimmed(all["C1/INV1"].status), "C");
    EXPECT_DOUBLE_EQ(all["C1/R1"].base_value, -90);
    EXPECT_DOUBLE_EQ(all["C2/R2"].outstanding, -40);
    EXPECT_DOUBLE_EQ(advance_balance("C2"), -40);
    EXPECT_NEAR(master(kBank).current_balance, 130, 1e-9);
    EXPECT_NEAR(master(kControl).current_balance, 230, 1e-9);

    use_every_module();
    ASSERT_TRUE(jrnrows::put({.reference = "J1", .amount = -120, .slots = {{"INV3", 120}}}));
    fresh();
    scr_script_push("F9");
    ASSERT_EQ(SlJournalBatchPost("SJA001", "", "", "", ""), 0) << logs();
    fresh();
    all = items();
    EXPECT_EQ(fieldtext::trimmed(all["C1/INV3"].status), "C");
    EXPECT_EQ(fieldtext::trimmed(all["C1/J1"].doc_type), "JRN");
    EXPECT_EQ(fieldtext::trimmed(item_extension("C1", "J1").vat_type), "N");
    EXPECT_NEAR(master(kJournal).current_balance, 120, 1e-9);
    EXPECT_NEAR(master(kControl).current_balance, 110, 1e-9);

    EXPECT_EQ(document_lines(4), (std::vector<std::string>{"C1/R1 SCA001 CSH 141 90.00/90.00",
                                                           "C2/R2 SCB001 CSH 141 40.00/40.00",
                                                           "C1/J1 SJA001 JRN 147 120.00/120.00"}));
    EXPECT_EQ(fieldtext::trimmed(item_extension("C1", "J1").document_number), "000000000000107");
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

ORDFEED_ON_BOTH_BACKENDS(SlCompanyPostings);

}  // namespace

// What the cash-book posting leaves beside the history of a transfer, a batch
// entry or a cheque while history is kept: the distribution rows from the
// transfer list and the batch's work table, and the cheque register row from
// the supplier, customer or batch entry, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "cashbook_rows.h"
#include "cbhistory.h"
#include "cbpost.h"
#include "dbihdr.h"
#include "defs.h"
#include "keyformats.h"
#include "linkedlist.h"
#include "prepayrecs.h"
#include "run_log.h"
#include "syskeys_fake.h"
#include "transfer_file_company.h"
#include "typedrow.h"

namespace {

using cbrows::Detail;
using cbrows::text;

// Cases lay down the source of a distribution or cheque, post a file of detail lines through
// CbBatchPosting, and compare the rows found beside the history. Transfers draw on a list in
// memory, batch entries on a work table, cheques on the supplier, customer or batch entry. Both
// kinds of row carry the history key of the line they belong to. The list and work table outlive a
// posting, so one entry can serve several files and must be cleared between cases. A missing
// source is reported in the run log while the line is still posted.
class CbFollowUp : public TransferFileCompany {
protected:
    // The base class runs this function when a case posts a file, in this process or in a child.
    int run_posting(const char *name) override { return CbBatchPosting(name); }
    const char *kill_variable() const override { return "ORDFEED_TEST_KILL_CB_AFTER_LINE"; }
    void SetUp() override
    {
        TransferFileCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        use({});
        // Seeds a calendar for June 2001, which gives the year 01 and month 06 in the history
        // keys, and the bank BANK1. CBTRHIST set to YES keeps the history on.
        seed(cbrows::calendar_seed(2001, 6) + "\n" + cbrows::bank_seed("BANK1", "", 1) +
             "\n[sysdir.m]\nkey_name,key_value\nCBTRHIST,YES\n");
    }
    void TearDown() override
    {
        // Called with 2, both give up what they hold, so entries waiting from one case cannot turn
        // up in the next. This comes before the base class takes the company down.
        CbDistWorkTable(2);
        CbTransferDistList(2);
        TransferFileCompany::TearDown();
    }
    void use(std::initializer_list<const char *> names)
    {
        projects.install(names);
        fresh();
    }
    static std::vector<CbDistributionRec> distributions()
    {
        return testco::all_rows<CbDistributionRec>(TABLE_CBDISTH);
    }
    static std::vector<CbchqRec> cheques() { return testco::all_rows<CbchqRec>(TABLE_CBCHQ); }
    static std::string history_key(const CbDistributionRec &d)
    {
        // The first three parts are taken by their widths, 16, 2 and 2, and the last is read up to
        // its terminator.
        return std::string(d.key_part_1, 16) + std::string(d.key_part_2, 2) + std::string(d.key_part_3, 2) +
               d.key_part_4;
    }
    // A distribution waiting in the work table under batch, reference and
    // account, told apart by its other bank.
    static void wait_distribution(const char *batch, const char *reference, const char *account,
                                  const char *other_bank, double a, double b)
    {
        CbDistWorkKeyParts parts{};
        fieldtext::copy(parts.part1, batch);
        fieldtext::copy(parts.part2, reference);
        fieldtext::copy(parts.part3, account);
        char key[CBDISTWORKKEY_SIZE];
        // The key is built first and then cut into the batch and reference fields, so the row
        // carries those parts exactly as a lookup with a built key expects them.
        CbDistWorkKeyBuild(key, &parts);
        CbDistWorkRec w{};
        std::memcpy(w.batch, key, sizeof w.batch);
        std::memcpy(w.batch_ref, key + sizeof w.batch, sizeof w.batch_ref);
        fieldtext::copy(w.account, account);
        fieldtext::copy(w.other_bank, other_bank);
        w.amount_a = a, w.amount_b = b, w.rate = 7;
        fieldtext::copy(w.currency_a, "GBP");
        fieldtext::copy(w.currency_b, "EUR");
        ASSERT_GE(AWriteRow(CbDistWorkTable(3), w), 0);
    }
    static std::vector<std::string> other_banks()
    {
        std::vector<std::string> out;
        for (const CbDistributionRec &d : distributions()) out.push_back(text(d.other_bank));
        return out;
    }
    fakekeys::Projects projects;
};

TEST_P(CbFollowUp, ATransferTakesItsLettersDistributionWithTheEmuRate)
{
    CbTransferDistRec r{};
    // The first character of this_bank is the letter by which a transfer finds its entry; the
    // detail line below carries the same T.
    r.this_bank[0] = 'T';
    fieldtext::copy(r.other_bank, "BANK2");
    r.amount_a = 3, r.amount_b = 10, r.rate = 2;
    fieldtext::copy(r.currency_a, "GBP");
    fieldtext::copy(r.currency_b, "EUR");
    fieldtext::copy(r.dist_code, "DC");
    fieldtext::copy(r.dist_date, "15/06/01");
    fieldtext::copy(r.dist_text, "XT");
    fieldtext::copy(r.code_text, "ABCD");
    ListWrite(CbTransferDistList(1), &r);
    Detail t;
    t.type = "TFR", t.letter = 'T';
    ASSERT_EQ(post("cm1.t", {cbrows::line(t)}), 0);
    std::vector<CbDistributionRec> d = distributions();
    ASSERT_EQ(d.size(), 1u);
    // The bank is right-aligned in 16 characters, followed by year 01, month 06 and the sequence 1
    // in five.
    EXPECT_EQ(history_key(d[0]), "           BANK10106    1") << "the transaction's history key";
    EXPECT_EQ(text(d[0].other_bank), "BANK2");
    EXPECT_DOUBLE_EQ(d[0].amount_a, 3);
    EXPECT_DOUBLE_EQ(d[0].amount_b, 10);
    EXPECT_DOUBLE_EQ(d[0].rate, 2) << "copied while EMU rates are not kept";
    EXPECT_EQ(text(d[0].currency_b), "EUR");
    EXPECT_EQ(text(d[0].dist_date), "15/06/01");
    EXPECT_EQ(text(d[0].code_1), "DC");
    EXPECT_EQ(text(d[0].code_2), "CD") << "the third and fourth characters of the four";
    EXPECT_EQ(text(d[0].dist_text), "XT");

    // With this project installed the rate is worked out, 10 / 3 = 3.333333333, instead of copied
    // from the entry's 2. The list entry is not written again: the first posting did not use it
    // up.
    use({"DA0659"});
    ASSERT_EQ(post("cm2.t", {cbrows::line(t)}), 0);
    d = distributions();
    ASSERT_EQ(d.size(), 2u);
    EXPECT_DOUBLE_EQ(d[1].rate, 3.333333333) << "B over A to nine places";

    // A zero amount A gives no rate rather than an endless one.
    r.amount_a = 0;
    // A second entry for letter T takes the place of the first. Had the old one been used, the
    // rate would again be 3.333333333; with amount A at zero the stored 2 is kept.
    ListWrite(CbTransferDistList(1), &r);
    ASSERT_EQ(post("cm3.t", {cbrows::line(t)}), 0);
    d = distributions();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_DOUBLE_EQ(d[2].rate, 2);
}

TEST_P(CbFollowUp, ATransferWithoutADistributionKeepsItsHistoryAndIsTold)
{
    Detail t;
    // No entry in the list carries the letter Q, so the transfer finds no distribution.
    t.type = "TFR", t.letter = 'Q';
    // Marks the end of the run log, so that the count below covers this posting alone.
    const long from = testco::run_log_size();
    ASSERT_EQ(post("cm1.t", {cbrows::line(t)}), 0);
    EXPECT_EQ(cbrows::history().size(), 1u);
    EXPECT_TRUE(distributions().empty());
    EXPECT_EQ(testco::run_log_count(from, "No distribution recorded for transfer REF1"), 1);
}

TEST_P(CbFollowUp, BatchEntriesCopyTheirDistributionsByLetter)
{
    // The five rows differ in batch, reference or account, so the banks copied show which parts of
    // the key a letter compares.
    wait_distribution("B1", "R1", "ACC1", "ONE", 1, 2);
    wait_distribution("B1", "R1", "ACC1", "TWO", 1, 2);
    wait_distribution("B1", "R1", "ACC2", "THREE", 1, 2);
    wait_distribution("B1", "R2", "ACC1", "FOUR", 1, 2);
    wait_distribution("B2", "R1", "ACC1", "FIVE", 1, 2);
    // B takes every waiting row, batch B2 included; R those of the line's batch and reference; X
    // also wants the account to match. Copying leaves the work table as it is, so each case meets
    // the same five rows.
    const struct {
        char letter;
        const char *account;
        std::vector<std::string> banks;
    } cases[] = {
        {'B', "ACC9", {"ONE", "TWO", "THREE", "FOUR", "FIVE"}},
        {'R', "ACC9", {"ONE", "TWO", "THREE"}},
        {'X', "ACC1", {"ONE", "TWO"}},
        {'X', "ACC3", {}},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(1, c.letter) + " " + c.account);
        // Rows of earlier cases stay in the table; comparing from this position on leaves those
        // added by the current case.
        const size_t before = distributions().size();
        Detail d;
        d.type = "C/B", d.letter = c.letter, d.account = c.account, d.batch = "B1", d.batch_ref = "R1";
        // Each case needs a file name of its own, as a posted file is gone afterwards.
        const std::string name = "cm" + std::to_string(++n) + ".t";
        ASSERT_EQ(post(name.c_str(), {cbrows::line(d)}), 0);
        const std::vector<std::string> banks = other_banks();
        EXPECT_EQ(std::vector<std::string>(banks.begin() + before, banks.end()), c.banks);
        // The newest transaction's history reference begins with the five-character sequence, and
        // each row copied for it must carry the same one in its key.
        const std::string sequence = std::string(cbrows::transactions().back().history_ref).substr(0, 5);
        const std::vector<CbDistributionRec> rows = distributions();
        for (size_t i = before; i < rows.size(); ++i) EXPECT_EQ(std::string(rows[i].key_part_4), sequence);
    }
}

TEST_P(CbFollowUp, ChequesOfSuppliersCustomersAndBatchEntries)
{
    testco::seed_rows(
        "[plsupp.m]\nsupplier,name,address_1,address_5,postcode,town_city,state_region,iso_country,country\n"
        "SUP1,Supplier One,Line 1,Line 5,PC1,Town,State,GB,Britain\n"
        "\n[slcust.m]\naccount,name,address_1,address_4,address_5,postcode,iso_country,country\n"
        "CUS1,Customer One,C1,C4,C5,CPC,FR,France\n");
    PlCashLine paid{};
    PlcashEntryKeyParts parts{};
    fieldtext::copy(parts.part1, "PB1");
    fieldtext::copy(parts.part2, "SUP1");
    fieldtext::copy(parts.part3, "CHQ100");
    fieldtext::copy(parts.part4, "001");
    char key[PLCASHENTRYKEY_SIZE];
    PlcashEntryKeyBuild(key, &parts);
    // The built key is split over two fields: the front goes into batch_key and what remains into
    // page. Its batch, account and reference match the supplier line below, which is how the
    // posting finds this date.
    std::memcpy(paid.batch_key, key, sizeof paid.batch_key);
    fieldtext::copy(paid.page, key + sizeof paid.batch_key);
    fieldtext::copy(paid.tran_date, "03/06/01");
    ASSERT_TRUE(FileWriteRow(TABLE_PLCASH, 2, paid));

    // The batch entry under its right-aligned key: batch, reference, account, line 1.
    CbbatchKey1Parts parts_b{};
    fieldtext::copy(parts_b.part1, "CB1");
    fieldtext::copy(parts_b.part2, "CR1");
    fieldtext::copy(parts_b.part3, "ACC5");
    parts_b.part4 = 1;
    char bkey[CBBATCHKEY1_SIZE];
    CbbatchKey1Build(bkey, &parts_b);
    CbbatchRec entry{};
    const char *at = bkey;
    // The pointer walks along the built key by the size of each field, so the pieces must be
    // copied in this order. Skipping or swapping one would shift those after it and the posting
    // would not find the entry.
    std::memcpy(entry.batch_code, at, sizeof entry.batch_code);
    std::memcpy(entry.key_part_2, at += sizeof entry.batch_code, sizeof entry.key_part_2);
    std::memcpy(entry.key_part_3, at += sizeof entry.key_part_2, sizeof entry.key_part_3);
    fieldtext::copy(entry.batch_number, at + sizeof entry.key_part_3);
    fieldtext::copy(entry.payee, "Batch Payee");
    fieldtext::copy(entry.address_9, "Nine");
    fieldtext::copy(entry.country, "DE");
    fieldtext::copy(entry.last_address, "Germany");
    fieldtext::copy(entry.batch_date, "09/06/01");
    ASSERT_TRUE(FileWriteRow(TABLE_CBBATCH, 2, entry));
    // Closes the tables written here before the posting opens them for itself.
    FileCloseAllSlots();

    Detail supplier, customer, batch, not_cheque, no_entry;
    // Letter C makes a cheque of a supplier or customer line, letter M of a batch entry. The P/L
    // line with B makes none.
    supplier.type = "P/L", supplier.letter = 'C', supplier.account = "SUP1", supplier.reference = "CHQ100";
    supplier.batch = "PB1", supplier.batch_ref = "CHQ100";
    customer.type = "S/L", customer.letter = 'C', customer.account = "CUS1", customer.reference = "CHQ101";
    batch.type = "C/B", batch.letter = 'M', batch.account = "ACC5", batch.reference = "CHQ102";
    batch.batch = "CB1", batch.batch_ref = "CR1";
    not_cheque.type = "P/L", not_cheque.letter = 'B', not_cheque.account = "SUP1", not_cheque.reference = "CHQ103";
    // A copy of the batch line under account ACC6, for which no entry was written: it gets its
    // history and a message but no cheque.
    no_entry = batch, no_entry.account = "ACC6", no_entry.reference = "CHQ104";
    const long from = testco::run_log_size();
    ASSERT_EQ(post("cm1.t", {cbrows::line(supplier), cbrows::line(customer), cbrows::line(batch),
                             cbrows::line(not_cheque), cbrows::line(no_entry)}),
              0);
    EXPECT_EQ(cbrows::history().size(), 5u);
    EXPECT_EQ(testco::run_log_count(from, "No batch entry of the cheque of account ACC6"), 1);
    const std::vector<CbchqRec> c = cheques();
    ASSERT_EQ(c.size(), 3u) << "no cheque without letter C, nor without its batch entry";
    EXPECT_EQ(std::string(c[0].bank, sizeof c[0].bank), "BANK1           ") << "left-justified bank of the history key";
    EXPECT_EQ(text(c[0].cheque_no), "CHQ100");
    // Year 01, month 06 and sequence 1 tie the cheque to the history of the first line in the
    // file.
    EXPECT_EQ(text(c[0].year) + text(c[0].month) + std::string(c[0].history_seq), "0106    1");
    EXPECT_EQ(text(c[0].payee), "Supplier One");
    EXPECT_EQ(text(c[0].address_1), "Line 1");
    EXPECT_EQ(text(c[0].address_5), "Line 5");
    EXPECT_EQ(text(c[0].address_6), "PC1");
    EXPECT_EQ(text(c[0].address_7), "Town");
    EXPECT_EQ(text(c[0].address_9), "State");
    EXPECT_EQ(text(c[0].country) + "/" + text(c[0].last_address), "GB/Britain");
    EXPECT_EQ(text(c[0].cheque_date), "03/06/01") << "the purchase cash entry's date";
    EXPECT_EQ(std::string(c[0].status, sizeof c[0].status), "O");

    EXPECT_EQ(text(c[1].payee), "Customer One");
    EXPECT_EQ(text(c[1].address_4), "C4");
    EXPECT_EQ(text(c[1].address_5), "CPC");
    EXPECT_EQ(text(c[1].address_6), "C5");
    EXPECT_EQ(text(c[1].cheque_date), text(Getsysdate())) << "no refund entry: today";

    EXPECT_EQ(text(c[2].payee), "Batch Payee");
    EXPECT_EQ(text(c[2].address_9), "Nine");
    EXPECT_EQ(text(c[2].country) + "/" + text(c[2].last_address), "DE/Germany");
    // The date is the batch entry's own, not the day of posting.
    EXPECT_EQ(text(c[2].cheque_date), "09/06/01");

    // A cheque already in the register keeps its row, and the line is posted.
    Detail again = supplier;
    // Uses the number of the first cheque again: the history grows from 5 to 6 while the register
    // stays at 3.
    again.reference = "CHQ100";
    ASSERT_EQ(post("cm2.t", {cbrows::line(again)}), 0);
    EXPECT_EQ(cbrows::history().size(), 6u);
    EXPECT_EQ(cheques().size(), 3u);
}

TEST_P(CbFollowUp, AKilledRunLeavesNoDistributionAndTheRerunWritesThemOnce)
{
    CbTransferDistRec r{};
    r.this_bank[0] = 'T';
    fieldtext::copy(r.other_bank, "BANK2");
    // Written before the child starts, so that the killed run and the rerun in this process both
    // have the entry to copy from.
    ListWrite(CbTransferDistList(1), &r);
    Detail d;
    d.type = "TFR", d.letter = 'T';
    cbrows::write_file(path("cm1.t"), {cbrows::line(d), cbrows::line(d)});
    const int status = post_in_child("cm1.t", "2");
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_TRUE(distributions().empty());
    EXPECT_TRUE(cbrows::history().empty());
    // Posts the file the killed run left behind, without writing it again.
    EXPECT_EQ(post_again("cm1.t"), 0);
    EXPECT_EQ(other_banks(), (std::vector<std::string>{"BANK2", "BANK2"})) << "one per posted line";
    // A further run finds no file and answers -1, so the two rows are not doubled.
    EXPECT_EQ(post_again("cm1.t"), -1) << "the file is gone";
    EXPECT_EQ(distributions().size(), 2u);
}

ORDFEED_ON_BOTH_BACKENDS(CbFollowUp);

}  // namespace

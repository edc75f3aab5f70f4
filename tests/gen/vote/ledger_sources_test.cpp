// The purchase and sales ledger sources of vote posting on both backends:
// cash batches apportioned over the votes of the invoices they settle, the
// rest on the control account and the bank; invoice batches and listed
// invoices; refused values; a posting killed part way and run again; two
// batches posted at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cash_line_rows.h"
#include "cerecs.h"
#include "child_process.h"
#include "dbihdr.h"
#include "families.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "gcrecs.h"
#include "held_row.h"
#include "jobcost_rows.h"
#include "numbered.h"
#include "plrecs.h"
#include "runstate.h"
#include "tables.h"
#include "vatrecs.h"
#include "vlledger.h"
#include "vlledgersrc.h"
#include "vlrecs.h"
#include "ledger_sources.h"
#include "vote_company.h"

namespace {

using namespace vote_test;

// A purchase payment debits the invoice's votes and credits the bank, so the three lines sum to
// zero: 60 + 40 - 100. The invoice lines carry ledger accounts and the posting maps them to votes,
// here 1000-100 to 4000-100 and 2000-100 to 4000-200, which is why posted() shows other codes than
// put_invoice was given.
TEST_P(LedgerSources, APaymentAllocatedInFullPostsTheInvoicesVotesAndTheBank)
{
    put_invoice("IB1", "S1", "INV1", {{"1000-100", 60}, {"2000-100", 40}});
    put_purchase_cash(cash_view("B1", "S1", "PAY1", 100, {{"INV1", 100}}));
    put_allocation_list("B1", {cash_key("B1", "S1", "PAY1")});
    VlPostFromLedger("PP", "B1", "05");
    EXPECT_EQ(posted(), (Postings{{"4000-100", 60}, {"4000-200", 40}, {"8000-100", -100}})) << testco::system_log();
    EXPECT_EQ(description_on("8000-100"), "A/P Cash Batch");
    EXPECT_EQ(invoice_status("IB1", "S1", "INV1"), 'P') << "a settled invoice is marked posted";
}

// With no invoice to supply votes the whole 60 falls to one line. No control accounts are seeded
// here, so that line lands on the fallback vote 9999-999. It is described by the payment's own
// reference, while the bank line has a batch text.
TEST_P(LedgerSources, AnAllocationToAnInvoiceNotOnFileGoesToTheControlVote)
{
    put_purchase_cash(cash_view("B1", "S1", "PAY1", 60, {{"NOSUCH", 60}}));
    put_allocation_list("B1", {cash_key("B1", "S1", "PAY1")});
    VlPostFromLedger("PP", "B1", "05");
    EXPECT_EQ(posted(), (Postings{{"8000-100", -60}, {"9999-999", 60}})) << testco::system_log();
    EXPECT_EQ(description_on("9999-999"), "PAY1") << "the cash line's reference";
}

// Half of a 100 invoice is paid, so each line gives half: 80 x 50 / 100 = 40 goods and 20 x 50 /
// 100 = 10 VAT. The totals are checked first on a run opened by hand, then the same batch goes
// through the real posting.
TEST_P(LedgerSources, PartOfAnInvoiceCountsGoodsAndVatInProportion)
{
    put_invoice("IB1", "S1", "INV1", {{"1000-100", 80, 'G'}, {"2200", 20, 'V'}});
    put_purchase_cash(cash_view("B1", "S1", "PAY1", 50, {{"INV1", 50}}));
    put_allocation_list("B1", {cash_key("B1", "S1", "PAY1")});
    {
        // This run lives only inside the block, so it has ended before VlPostFromLedger makes its
        // own.
        VlLedgerRun run;
        VlCashTotals totals;
        ASSERT_NO_FATAL_FAILURE(totals_of("B1", run, totals));
        EXPECT_DOUBLE_EQ(totals.goods_total, 40) << "goods 80 of 100, paid 50";
        EXPECT_FALSE(totals.no_goods);
        double goods = 0, vat = 0;
        // The lookup returns 1 and hands back the invoice's full goods and VAT, not the share
        // paid. It matches on supplier and reference together, so the same INV1 under S2 gives 0.
        EXPECT_EQ(VlFindMatchedInvoice(run, "S1", "INV1", &goods, &vat, 1), 1);
        EXPECT_DOUBLE_EQ(goods, 80);
        EXPECT_DOUBLE_EQ(vat, 20);
        EXPECT_EQ(VlFindMatchedInvoice(run, "S2", "INV1", &goods, &vat, 0), 0) << "another supplier's";
    }
    // The totals above were worked out without posting anything, so the batch is still whole for
    // this call.
    VlPostFromLedger("PP", "B1", "05");
    // Method 2: the VAT on the goods line's vote as its own line.
    EXPECT_EQ(posted(), (Postings{{"4000-100", 10}, {"4000-100", 40}, {"8000-100", -50}})) << testco::system_log();
    EXPECT_EQ(invoice_status("IB1", "S1", "INV1"), 'Y') << "still open";
    // A part payment leaves an extension row under the invoice's own key. It records what has been
    // posted in total and line by line, in the order of the invoice's lines: 40 on the goods line,
    // 10 on the VAT line, 50 together. A later payment is measured against these figures.
    PlVlexRec ext{};
    ASSERT_TRUE(testco::row_exists(testco::table_path(TABLE_PLVLEX), cash_key("IB1", "S1", "INV1").c_str(), &ext,
                                   sizeof ext));
    EXPECT_DOUBLE_EQ(ext.posted_total, 50);
    EXPECT_DOUBLE_EQ(numbered::number(ext, &PlVlexRec::posted_0, 0), 40);
    EXPECT_DOUBLE_EQ(numbered::number(ext, &PlVlexRec::posted_0, 1), 10);
}

// The remainder is normally shared by goods value, which would have nothing to divide by when the
// settled invoices hold VAT alone. The totals then set no_goods and use the VAT total as the base.
// With one invoice of 20 against a base of 20, its share of the 5 is 5 x 20 / 20 = 5.
TEST_P(LedgerSources, SettledInvoicesWithoutGoodsSpreadTheRemainderByTheirVat)
{
    put_invoice("IB1", "S1", "INV1", {{"2200", 20, 'V'}});
    VlCashView v = cash_view("B1", "S1", "PAY1", 20, {{"INV1", 20}});
    v.discount = 5;   // the line's third amount, the batch's remainder
    put_purchase_cash(v);
    put_allocation_list("B1", {cash_key("B1", "S1", "PAY1")});
    // The steps are called one by one here because the totals and the transfer text live in the
    // run and are not visible after a complete posting.
    VlLedgerRun run;
    VlCashTotals totals;
    ASSERT_NO_FATAL_FAILURE(totals_of("B1", run, totals));
    EXPECT_TRUE(totals.no_goods);
    EXPECT_DOUBLE_EQ(totals.goods_total, 20) << "the VAT total stands for the goods";
    EXPECT_DOUBLE_EQ(totals.remainder, 5);
    // The invoice takes the whole remainder as discount on its VAT line.
    EXPECT_EQ(VlApportionInvoice(run, "INV1", 20, 0, "S1", "10/03/26", totals, "10/03/26", "", 1),
              VlSourceOutcome::Posted);
    // Apportioning takes the invoice's share off totals.remainder, so the same totals object has
    // to be carried from one invoice to the next. Here the first invoice uses it up, and the
    // discount appears in the text with its sign turned.
    EXPECT_DOUBLE_EQ(totals.remainder, 0);
    EXPECT_NE(run.text.find("-5.00000"), std::string::npos) << run.text;
}

// The control line and the bank line always oppose each other. "PP" and "SP" pay money out, so the
// bank is -25 and the control vote 25; "PR" and "SR" bring money in and turn both signs. "SP" is
// stored as a sales cash line with the refund flag set.
TEST_P(LedgerSources, ReceiptsAndReturnsTurnTheSignsOfEachSource)
{
    // One cash line of 25 allocated to an invoice not on file, per source:
    // the control line and the bank line, each source its own batch.
    struct Case {
        const char *source, *batch;
        bool sales;
        int refund;
        double control, bank;
    } cases[] = {{"PP", "B1", false, 0, 25, -25},
                 {"PR", "B2", false, 0, -25, 25},
                 {"SR", "B3", true, 0, -25, 25},
                 {"SP", "B4", true, 1, 25, -25}};
    for (const Case &c : cases) {
        // Transactions of the source before would otherwise be counted in posted(), which reads
        // the whole table. The master balances are not cleared, so they are not checked here.
        testco::clear_table(testco::table_path(TABLE_NLTRAN));
        const VlCashView v = cash_view(c.batch, "A1", "CASH1", 25, {{"NOSUCH", 25}});
        if (c.sales) put_sales_cash(v, c.refund);
        else put_purchase_cash(v);
        put_allocation_list(c.batch, {cash_key(c.batch, "A1", "CASH1")});
        VlPostFromLedger(c.source, c.batch, "05");
        EXPECT_EQ(posted(), (Postings{{"8000-100", c.bank}, {"9999-999", c.control}}))
            << c.source << testco::system_log();
    }
}

// The last argument of cash_view is the unallocated amount, and the empty list means no invoice is
// touched. A receipt of 30 adds 30 to the bank and posts -30 on the control vote, with a text that
// differs from the cash line's reference used for an invoice not on file. The expected text must
// match the posted one letter for letter.
TEST_P(LedgerSources, SalesUnallocatedCashHasItsOwnText)
{
    put_sales_cash(cash_view("B1", "C1", "REC1", 30, {}, 30));
    put_allocation_list("B1", {cash_key("B1", "C1", "REC1")});
    VlPostFromLedger("SR", "B1", "05");
    EXPECT_EQ(posted(), (Postings{{"8000-100", 30}, {"9999-999", -30}})) << testco::system_log();
    EXPECT_EQ(description_on("9999-999"), "A/R Unallcated Cash");
    EXPECT_EQ(description_on("8000-100"), "A/R Cash Batch");
}

// Posting an invoice puts its goods and VAT on the vote, 100 + 20, and balances them with -120 on
// the control vote. "PI" finds the invoices by batch number and "PX" by a list file, and both must
// give the same three lines.
TEST_P(LedgerSources, AnInvoiceBatchPostsItsVotesAndTheRemainderOnTheControlVote)
{
    put_invoice("IB1", "S1", "INV1", {{"1000-100", 100, 'G'}, {"2200", 20, 'V'}});
    // The outstanding item is keyed by supplier and reference without the batch. Base and currency
    // amounts are equal at 120, so the invoice converts one for one.
    PlitemRec item{};
    fieldtext::copy(item.account, "S1");
    fieldtext::copy(item.item_ref, "INV1");
    item.base_outstanding = 120;
    item.outstanding = 120;
    char item_key[FILE_KEY_LEN + 1];
    PlitemRecKey1(item_key, "S1", "INV1");
    testco::put_row(testco::table_path(TABLE_PLITEM), &item, sizeof item, item_key);

    struct Case {
        const char *source;
        bool listed;
    } cases[] = {{"PI", false}, {"PX", true}};
    // The transactions are not cleared between the two passes, so the expected list grows from
    // three lines to six and the second posting is shown to add to the first.
    Postings expected;
    for (const Case &c : cases) {
        // The first pass leaves the invoice at 'P', so it is stored afresh, and the extensions are
        // emptied, to give "PX" the same start as "PI".
        put_invoice("IB1", "S1", "INV1", {{"1000-100", 100, 'G'}, {"2200", 20, 'V'}});
        testco::clear_table(testco::table_path(TABLE_PLVLEX));
        std::string batch = "IB1";
        if (c.listed) {
            // For "PX" the batch argument is the name of the list file, not a batch number.
            batch = key("WORKDD") + "invlist";
            ASSERT_GE(dbi_create(batch.c_str(), 0, sizeof(VlInvoiceListRow), 0, 0, 0, 24, 0, 0), 0);
            const int h = dbi_open(batch.c_str(), DBI_MODE_UPDATE, 0, 1);
            VlInvoiceListRow row{};
            // The key fills its 24 bytes exactly, batch 6, account 8 and reference 10, and is
            // copied without a terminator.
            std::memcpy(row.invoice_key, cash_key("IB1", "S1", "INV1").data(), 24);
            ASSERT_GE(dbi_write(h, &row, sizeof row, 0), 0);
            // The handle is closed before the posting opens the same file by name.
            dbi_close(h, 0);
        }
        VlPostFromLedger(c.source, batch.c_str(), "05");
        for (const auto &p : Postings{{"4000-100", 20}, {"4000-100", 100}, {"9999-999", -120}}) expected.push_back(p);
        // posted() gives its lines in order of vote and then amount, so a list built by appending
        // has to be sorted before the two are compared.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(posted(), expected) << c.source << testco::system_log();
        EXPECT_EQ(invoice_status("IB1", "S1", "INV1"), 'P') << c.source;
    }
    EXPECT_EQ(description_on("9999-999"), "A/P Matched Invoice");
}

// Each refusal is checked from both sides: no transaction is left, and for the first three the log
// gives the cause. Because nothing is kept, the invoice stays at 'Y' and can serve the next
// refusal in the same test.
TEST_P(LedgerSources, ValuesThatCannotBePostedAreRefusedWhole)
{
    put_invoice("IB1", "S1", "INV1", {{"1000-100", 100}});
    // A foreign line with no rate: refused, nothing posted, the cause logged.
    put_purchase_cash(cash_view("B1", "S1", "PAY1", 100, {{"INV1", 100}}, 0, "EUR", 0));
    put_allocation_list("B1", {cash_key("B1", "S1", "PAY1")});
    // The log keeps growing through the test, so its size is noted before each posting and only
    // the text after that point is searched. Without this a message from an earlier step could
    // satisfy a later check.
    long from = log_size();
    VlPostFromLedger("PP", "B1", "05");
    EXPECT_TRUE(transactions().empty());
    EXPECT_NE(log_since(from).find("rate of zero"), std::string::npos) << log_since(from);
    EXPECT_EQ(invoice_status("IB1", "S1", "INV1"), 'Y') << "nothing kept";
    // An invoice in a currency without a currency value to take the rate
    // from: the invoice batch is refused.
    PlitemRec item{};
    fieldtext::copy(item.account, "S1");
    fieldtext::copy(item.item_ref, "INV1");
    fieldtext::copy(item.currency, "EUR");
    // The base amount is 100 while the currency amount keeps the zero of the initialiser, so there
    // is nothing to set against the base to find a rate.
    item.base_outstanding = 100;
    char item_key[FILE_KEY_LEN + 1];
    PlitemRecKey1(item_key, "S1", "INV1");
    testco::put_row(testco::table_path(TABLE_PLITEM), &item, sizeof item, item_key);
    from = log_size();
    VlPostFromLedger("PI", "IB1", "05");
    EXPECT_TRUE(transactions().empty());
    EXPECT_NE(log_since(from).find("no currency value"), std::string::npos) << log_since(from);
    EXPECT_EQ(invoice_status("IB1", "S1", "INV1"), 'Y');
    // No allocation list: nothing posted, its name in the log.
    put_purchase_cash(cash_view("B9", "S1", "PAY9", 10, {}));
    from = log_size();
    VlPostFromLedger("PP", "B9", "05");
    EXPECT_TRUE(transactions().empty());
    EXPECT_NE(log_since(from).find("B9V"), std::string::npos) << log_since(from);
    // A bank without a vote account: nothing posted.
    VlCashView v = cash_view("B2", "S1", "PAY2", 10, {});
    fieldtext::copy(v.bank_code, "77");
    put_purchase_cash(v);
    put_allocation_list("B2", {cash_key("B2", "S1", "PAY2")});
    VlPostFromLedger("PP", "B2", "05");
    EXPECT_TRUE(transactions().empty());
}

// The row lock on one invoice must hold back the whole batch, the bank line included. Once the row
// is free the same batch posts normally, so a refusal for a lock leaves nothing behind that blocks
// a second try.
TEST_P(LedgerSources, AnInvoiceHeldByAnotherProcessIsWaitedForThenLeftUnposted)
{
    put_invoice("IB1", "S1", "INV1", {{"1000-100", 100}});
    put_purchase_cash(cash_view("B1", "S1", "PAY1", 100, {{"INV1", 100}}));
    put_allocation_list("B1", {cash_key("B1", "S1", "PAY1")});
    // The setter returns the limit that was in force. It is lowered to keep the wait short and put
    // back straight after the posting, since later tests in the process share it.
    const int limit = FileLockSetWaitLimit(2);
    testco::HeldRow held;
    ASSERT_NO_FATAL_FAILURE(held.hold(TABLE_PLINV, cash_key("IB1", "S1", "INV1")));
    const long from = log_size();
    VlPostFromLedger("PP", "B1", "05");
    held.release();
    FileLockSetWaitLimit(limit);
    EXPECT_TRUE(transactions().empty()) << "nothing half-posted";
    EXPECT_NE(log_since(from).find("waits for rows in use"), std::string::npos) << log_since(from);
    EXPECT_NE(log_since(from).find("not posted to the vote ledger"), std::string::npos) << log_since(from);
    EXPECT_EQ(invoice_status("IB1", "S1", "INV1"), 'Y');
    // The second try starts from a fresh run state, as a new run would, and not from what the
    // failed posting left in memory.
    ResetRunState();
    VlPostFromLedger("PP", "B1", "05");
    EXPECT_EQ(posted(), (Postings{{"4000-100", 100}, {"8000-100", -100}})) << testco::system_log();
}

// The child is stopped at three different delays, and whatever the moment, the tables must show no
// lines or all thirteen. A round that finds nothing posted goes on to the next with the same
// batch, so later rounds also test a posting that follows a killed one.
TEST_P(LedgerSources, KilledPartWayPostsTheBatchWholeOrNotAtAll)
{
    std::vector<std::string> keys;
    for (int i = 0; i < 6; ++i) {
        const std::string ref = "INV" + std::to_string(i), pay = "PAY" + std::to_string(i);
        put_invoice("IB1", "S1", ref.c_str(), {{"1000-100", 10}, {"2000-100", 5}});
        put_purchase_cash(cash_view("B1", "S1", pay.c_str(), 15, {{ref.c_str(), 15}}));
        keys.push_back(cash_key("B1", "S1", pay.c_str()));
    }
    put_allocation_list("B1", keys);
    // Six invoices of two lines each give 12. The six payments share one bank line of 6 x 15 = 90,
    // so the bank adds a single line for the batch and not one per payment.
    const size_t whole = 13;   // twelve invoice lines and the bank line
    for (int delay_ms : {5, 30, 120}) {
        // The parent lets go of its open files before the child starts, so that the child's
        // posting works on files it opened itself.
        FileCloseAllSlots();
        testco::status_killed_after(delay_ms, [] {
            ResetRunState();
            VlPostFromLedger("PP", "B1", "05");
        });
        // The parent drops its own state too, and then reads what is really in the tables after
        // the kill.
        ResetRunState();
        const size_t count = transactions().size();
        ASSERT_TRUE(count == 0 || count == whole) << "all or nothing: " << count;
        const char settled = invoice_status("IB1", "S1", "INV0");
        EXPECT_EQ(settled, count ? 'P' : 'Y') << "the invoices' letters go with the posting";
        // A complete posting ends the test here. Another round would send a batch that is already
        // posted, which is not what is being checked.
        if (count == whole) {
            EXPECT_DOUBLE_EQ(master("8000-100").current_balance, -90);
            return;
        }
    }
    // Reached when no child got as far as posting. The balances show that the stopped tries added
    // nothing: 6 x 10 = 60 on the first vote and 6 x 15 = 90 out of the bank.
    VlPostFromLedger("PP", "B1", "05");
    EXPECT_EQ(transactions().size(), whole);
    EXPECT_DOUBLE_EQ(master("4000-100").current_balance, 60);
    EXPECT_DOUBLE_EQ(master("8000-100").current_balance, -90);
}

// The batches have separate invoices but meet on the same two master rows, 4000-100 and 8000-100.
// Both must add to those balances; if one overwrote the other's update, the vote would show 40 and
// not 80.
TEST_P(LedgerSources, TwoBatchesPostedAtOnceArePostedOnceEach)
{
    for (const char *batch : {"B1", "B2"}) {
        std::vector<std::string> keys;
        for (int i = 0; i < 4; ++i) {
            // The batch name is part of each reference because the invoices share batch IB1 and
            // supplier S1, and equal references would make the two batches settle the same rows.
            const std::string ref = std::string(batch) + "I" + std::to_string(i);
            const std::string pay = std::string(batch) + "P" + std::to_string(i);
            put_invoice("IB1", "S1", ref.c_str(), {{"1000-100", 10}});
            put_purchase_cash(cash_view(batch, "S1", pay.c_str(), 10, {{ref.c_str(), 10}}));
            keys.push_back(cash_key(batch, "S1", pay.c_str()));
        }
        put_allocation_list(batch, keys);
    }
    FileCloseAllSlots();
    std::vector<std::function<int()>> runs;
    // The batch pointer is captured by value, since the functions run after this loop has ended.
    for (const char *batch : {"B1", "B2"})
        runs.push_back([batch] {
            ResetRunState();
            VlPostFromLedger("PP", batch, "05");
            return 0;
        });
    EXPECT_TRUE(testco::all_at_once(runs));
    ResetRunState();
    // Each batch gives four invoice lines and one bank line, so two batches make 10. A batch
    // posted twice would raise the count, and one left out would lower it.
    EXPECT_EQ(transactions().size(), 10u) << testco::system_log();
    EXPECT_DOUBLE_EQ(master("4000-100").current_balance, 80);
    EXPECT_DOUBLE_EQ(master("8000-100").current_balance, -80);
}

// The vote is found in two steps, from the holder to a control account and from that account
// through the map to a vote. S1 goes by 2100-100 to 5000-100, and S2, without a row of its own, by
// 2300-100 to 4000-200.
TEST_P(LedgerSources, TheControlLineTakesTheVoteOfTheHoldersControlAccount)
{
    ASSERT_NO_FATAL_FAILURE(put_control_accounts());
    // An allocation of 60 to an invoice not on file, per supplier: the vote
    // of its control account, the sentinel's vote when it is not on file.
    struct Case {
        const char *batch, *supplier, *vote;
    } cases[] = {{"B1", "S1", "5000-100"},     // its own row: 2100-100
                 {"B2", "S2", "4000-200"},     // the ledger's default row: 2300-100
                 {"B3", "S9", "9999-999"}};    // no supplier: the map's fallback
    for (const Case &c : cases) {
        testco::clear_table(testco::table_path(TABLE_NLTRAN));
        put_purchase_cash(cash_view(c.batch, c.supplier, "PAY1", 60, {{"NOSUCH", 60}}));
        put_allocation_list(c.batch, {cash_key(c.batch, c.supplier, "PAY1")});
        VlPostFromLedger("PP", c.batch, "05");
        // The control vote may sort before or after the bank's 8000-100, as 5000-100 and 9999-999
        // do, so the order cannot be written down once for the three cases.
        Postings expected{{"8000-100", -60}, {c.vote, 60}};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(posted(), expected) << c.supplier << testco::system_log();
    }
    // A customer's unallocated receipt of 30: "SR" negates it on the vote of
    // the customer's control account 1100-100.
    testco::clear_table(testco::table_path(TABLE_NLTRAN));
    put_sales_cash(cash_view("B4", "C1", "REC1", 30, {}, 30));
    put_allocation_list("B4", {cash_key("B4", "C1", "REC1")});
    VlPostFromLedger("SR", "B4", "05");
    EXPECT_EQ(posted(), (Postings{{"4000-100", -30}, {"8000-100", 30}})) << testco::system_log();
    // The buffer is filled beforehand to show whether the call writes to it. It holds 16
    // characters and a terminator, and an account that is found comes back padded with blanks to
    // the full 16.
    char account[17] = "untouched";
    VlControlAccount("SR", account, "NOSUCH", "");
    EXPECT_STREQ(account, "untouched") << "a customer not on file leaves the account";
    VlControlAccount("PP", account, "S1", "");
    EXPECT_STREQ(account, "2100-100        ");
}

// Unlike the batch sources, "SR" and "PP" do not differ in sign here: cash going back always takes
// the amount off the bank and puts it on the control vote. Both lines carry the same text, which
// depends on the source.
TEST_P(LedgerSources, ReturnedCashPostsTheControlVoteAndTheBank)
{
    ASSERT_NO_FATAL_FAILURE(put_control_accounts());
    struct Case {
        const char *source, *account, *text, *control;
        double amount;
    } cases[] = {{"SR", "C1", "A/R Returned Cash", "4000-100", 50}, {"PP", "S1", "A/P Returned Cash", "5000-100", 25}};
    for (const Case &c : cases) {
        testco::clear_table(testco::table_path(TABLE_NLTRAN));
        // The return value is the bank's vote account, padded and so trimmed before comparing, or
        // null when nothing was posted. A caller has to test it before use.
        const char *bank = VlPostReturnedCash("01", "10/03/26", "RET1", c.source, c.amount, c.account, "", "05",
                                              "10/03/26");
        ASSERT_NE(bank, nullptr) << c.source;
        EXPECT_EQ(fieldtext::trimmed(bank), "8000-100");
        Postings expected{{"8000-100", -c.amount}, {c.control, c.amount}};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(posted(), expected) << c.source << testco::system_log();
        EXPECT_EQ(description_on("8000-100"), c.text);
        EXPECT_EQ(description_on(c.control), c.text);
    }
    // A bank without a vote, or nothing to return: nothing posted.
    testco::clear_table(testco::table_path(TABLE_NLTRAN));
    // The first call fails on the bank code alone and the second on the amount alone; the rest of
    // the arguments are ones that post.
    EXPECT_EQ(VlPostReturnedCash("77", "10/03/26", "RET2", "SR", 50, "C1", "", "05", "10/03/26"), nullptr);
    EXPECT_EQ(VlPostReturnedCash("01", "10/03/26", "RET3", "SR", 0, "C1", "", "05", "10/03/26"), nullptr);
    EXPECT_TRUE(transactions().empty());
}

TEST_P(LedgerSources, JobVoteLinesPostEachLinesJobWithTheDefaultsForCodesNotOnFile)
{
    // The job vote switch and the default job and code are set before ResetRunState, so the
    // posting starts with them in place.
    testco::set_key("JCVOTE", "YES");
    testco::set_key("JCVDEFJOB", "JOB9");
    testco::set_key("JCVDEFEXP", "EXP9");
    testco::seed_rows(jcrows::job_seed("JOB1") + jcrows::job_seed("JOB9") + jcrows::code_seed("EXP1") +
                      jcrows::code_seed("EXP9"));
    ResetRunState();
    // A payment of 100 of an invoice of 60 (job JOB1, code EXP1) and 40 (a
    // job and a code not on file): the job lines take the amount before the
    // sign of a return, so "PR" posts them as "PP" does.
    struct Case {
        const char *source, *batch, *invoice;
        double sign;
    } cases[] = {{"PP", "B1", "INV1", 1}, {"PR", "B2", "INV2", -1}};
    for (const Case &c : cases) {
        // Both tables are emptied for each source so that the counts of one row per job hold. Each
        // source also has its own invoice, because the first payment settles INV1 in full.
        testco::clear_table(testco::table_path(TABLE_NLTRAN));
        testco::clear_table(testco::table_path(TABLE_JCPERT));
        put_invoice("IB1", "S1", c.invoice,
                    {{"1000-100", 60, 'G', "S", "JOB1", "EXP1"}, {"2000-100", 40, 'G', "S", "NOJOB", "NOEXP"}});
        put_purchase_cash(cash_view(c.batch, "S1", "PAY1", 100, {{c.invoice, 100}}));
        put_allocation_list(c.batch, {cash_key(c.batch, "S1", "PAY1")});
        VlPostFromLedger(c.source, c.batch, "05");
        EXPECT_EQ(posted(), (Postings{{"4000-100", 60 * c.sign}, {"4000-200", 40 * c.sign}, {"8000-100", -100 * c.sign}}))
            << c.source << testco::system_log();
        // The line with NOJOB and NOEXP is not dropped: its 40 is found under JOB9 and EXP9. The
        // row count of 2 shows that it was not written in a second place as well.
        const std::vector<JcTransactionRec> own = jcrows::rows_of("JOB1", "EXP1");
        const std::vector<JcTransactionRec> defaults = jcrows::rows_of("JOB9", "EXP9");
        ASSERT_EQ(own.size(), 1u) << c.source << testco::system_log();
        ASSERT_EQ(defaults.size(), 1u) << c.source;
        EXPECT_EQ(jcrows::period_rows().size(), 2u);
        EXPECT_DOUBLE_EQ(own[0].amount, 60);
        EXPECT_DOUBLE_EQ(defaults[0].amount, 40);
        EXPECT_EQ(fieldtext::trimmed(own[0].narrative), "invoice") << "the analysis record's text";
        EXPECT_EQ(fieldtext::trimmed(own[0].employee), c.invoice) << "the invoice key's reference";
        EXPECT_EQ(fieldtext::trimmed(own[0].trans_date), "10/03/26") << "the posting date";
    }
}

// The vote ledger and the job ledger are separate tables, so a stop between the two could leave
// one without the other. Both are counted after each kill, and they must be at 5 and 4 lines or
// both at zero.
TEST_P(LedgerSources, KilledPartWayTheVoteAndJobVotePostingsGoTogether)
{
    testco::set_key("JCVOTE", "YES");
    testco::seed_rows(jcrows::job_seed("JOB1") + jcrows::code_seed("EXP1"));
    ResetRunState();
    std::vector<std::string> keys;
    for (int i = 0; i < 4; ++i) {
        const std::string ref = "INV" + std::to_string(i), pay = "PAY" + std::to_string(i);
        put_invoice("IB1", "S1", ref.c_str(), {{"1000-100", 10, 'G', "S", "JOB1", "EXP1"}});
        put_purchase_cash(cash_view("B1", "S1", pay.c_str(), 10, {{ref.c_str(), 10}}));
        keys.push_back(cash_key("B1", "S1", pay.c_str()));
    }
    put_allocation_list("B1", keys);
    const size_t whole = 5;   // four invoice lines and the bank line
    bool posted_once = false;
    for (int delay_ms : {5, 30, 120}) {
        FileCloseAllSlots();
        testco::status_killed_after(delay_ms, [] {
            ResetRunState();
            VlPostFromLedger("PP", "B1", "05");
        });
        ResetRunState();
        const size_t count = transactions().size(), jobs = jcrows::period_rows().size();
        ASSERT_TRUE(count == 0 || count == whole) << "all or nothing: " << count;
        EXPECT_EQ(jobs, count ? 4u : 0u) << "the job lines go with the vote lines";
        if (count == whole) {
            // The loop is left and not the test, so that the job summary below is checked
            // whichever way the batch came to be posted.
            posted_once = true;
            break;
        }
    }
    if (!posted_once) VlPostFromLedger("PP", "B1", "05");
    EXPECT_EQ(transactions().size(), whole) << testco::system_log();
    EXPECT_EQ(jcrows::period_rows().size(), 4u);
    // Four lines of 10 make 40. A summary updated by a stopped try as well would show more, even
    // if the rows themselves were right.
    EXPECT_DOUBLE_EQ(jcrows::summary("JOB1", "EXP1").total_1, 40);
}

// VlInvoiceStillOpen answers whether a payment of the given amount would leave something to pay,
// counting what the extension says is already posted. An invoice that is not on file gives 0, the
// same answer as a settled one, so 0 alone does not prove that the invoice exists.
TEST_P(LedgerSources, AnInvoiceStaysOpenUntilWhatIsPaidSettlesIt)
{
    put_invoice("IB1", "S1", "INV1", {{"1000-100", 60}, {"2000-100", 40}});
    VlLedgerRun run;
    ASSERT_TRUE(VlOpenLedgerFiles(run, "PP", "05"));
    run.batch = "B1";
    struct Case {
        const char *account, *reference;
        double amount;
        int open;
    } before[] = {{"S1", "INV1", 100, 0},      // the whole total
                  {"S1", "INV1", 50, 1},       // a part
                  {"S1", "INV1", 100.004, 0},  // equal at two decimals
                  {"S2", "INV1", 50, 0},       // another supplier's: not on file
                  {"S1", "NOSUCH", 50, 0}};
    for (const Case &c : before)
        EXPECT_EQ(VlInvoiceStillOpen(run, c.account, c.reference, c.amount, 2), c.open) << c.account << c.amount;
    EXPECT_EQ(VlInvoiceHasVoteExtension(run, "S1", "INV1"), 0);
    // A payment of 50 leaves it open and gives it an extension of 50 posted.
    put_purchase_cash(cash_view("B1", "S1", "PAY1", 50, {{"INV1", 50}}));
    put_allocation_list("B1", {cash_key("B1", "S1", "PAY1")});
    VlPostFromLedger("PP", "B1", "05");
    ASSERT_EQ(VlInvoiceHasVoteExtension(run, "S1", "INV1"), 1) << testco::system_log();
    // With 50 of 100 posted, a further 50 settles the invoice exactly, 60 goes past the total and
    // also counts as settled, and 30 leaves 20 to pay.
    Case after[] = {{"S1", "INV1", 50, 0}, {"S1", "INV1", 60, 0}, {"S1", "INV1", 30, 1}};
    for (const Case &c : after)
        EXPECT_EQ(VlInvoiceStillOpen(run, c.account, c.reference, c.amount, 2), c.open) << c.amount;
}

// The same situation through VlPostFromLedger posts no transactions and logs the list's name. This
// test looks one level lower, where VlPostCashBatch treats the missing list as an empty batch and
// still reports Posted.
TEST_P(LedgerSources, ACashBatchWithoutItsAllocationListPostsItsHeaderAlone)
{
    put_purchase_cash(cash_view("B9", "S1", "PAY9", 10, {}));
    VlLedgerRun run;
    ASSERT_TRUE(VlOpenLedgerFiles(run, "PP", "05"));
    run.batch = "B9";
    // This call writes the HEADER line into run.text, so the text is copied after it and compared
    // again once the batch has been through.
    VlOpenTransferFiles(run);
    const std::string header = run.text;
    EXPECT_EQ(VlPostCashBatch(run, "01"), VlSourceOutcome::Posted) << "the driver posts the file all the same";
    EXPECT_EQ(run.text, header) << "no line besides the HEADER";
    EXPECT_EQ(header.rfind("HEADER", 0), 0u);
}

// Parameterised tests run only when their suite is instantiated, which this line does for the
// cases above. The plain TEST below needs no backend.
ORDFEED_ON_BOTH_BACKENDS(LedgerSources);

// A job-vote line from an invoice keyed batch "000001", account "SUPP0001",
// reference "INV0000001": the account's ten columns (90-99) hold the account
// alone, the reference follows in 100-109.
TEST(JobVoteLine, AccountAndReferenceInTheirOwnColumns)
{
    VlWorkRow row;
    row.job = "JOB1";
    row.expense = "EXP1";
    row.text = "invoice";
    // The key has no separators: 6 characters of batch, 8 of account, 10 of reference. The account
    // is therefore two short of its ten columns and must be padded, or the reference would start
    // too early.
    row.invoice_key = "000001SUPP0001INV0000001";
    const struct {
        bool sales;
        const char *side;
    } cases[] = {{false, "P"}, {true, "R"}};
    for (const auto &c : cases) {
        // A fresh run for each side, because lines are added to job_text and the second comparison
        // would otherwise see both.
        VlLedgerRun run;
        run.sales = c.sales;
        VlWriteJobVoteLine(run, row, "10/03/26", 12.5);
        // The fields before the account are fixed in width as well: job 10, code 10, date 8, text
        // 20, side 1, and two numbers of 20 with five decimals, 89 columns in all. The amount goes
        // in the second number and the first stays zero.
        const std::string want = std::string("JOB1      ") + "EXP1      " + "10/03/26" + "invoice             " + c.side +
                                 "             0.00000" + "            12.50000" + "SUPP0001  " + "INV0000001" + "\n";
        EXPECT_EQ(run.job_text, want) << c.side;
    }
}

}  // namespace

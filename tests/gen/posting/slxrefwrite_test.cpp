// The cross-references of a posted cash, refund or journal transaction on
// both backends: slots in page and slot order, numbered rows after the last
// on file, journal amounts in the transaction's currency, currency rows,
// consolidated cash written once, a missing item, and a row that cannot be
// written failing the whole transaction.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "child_process.h"
#include <vector>

#include "cash_company.h"
#include "cash_line_rows.h"
#include "company_rows.h"
#include "currency_rows.h"
#include "dbihdr.h"
#include "fieldtext.h"
#include "filea.h"
#include "ledgerxref.h"
#include "row_holder.h"
#include "run_log.h"
#include "runstate.h"
#include "scopes.h"
#include "slcashrecs.h"
#include "syskeys_fake.h"
#include "table_rows.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using cashrows::Allocation;

// The cases put cash or journal pages and items on file, run SlXrefWriteAllocations from the first
// page of a transaction, and compare the cross-reference rows as one line of text. A result of 1
// means the transaction was handled, even if nothing was written; 0 means it failed and its rows
// must not be kept.
class SlXrefWrite : public CashCompany {
protected:
    static std::string key(const char *batch, const char *account = "CUST1", const char *reference = "REC1")
    {
        // The key always names page /001; the later pages of the same batch, account and reference
        // are found by the code under test.
        return cashrows::batch_key(batch, account, reference) + "/001";
    }
    static int write(const std::string &row_key, int refund_table = 0)
    {
        return SlXrefWriteAllocations(FileHandle(refund_table ? TABLE_SLREFD : TABLE_SLCASH, 2), row_key.c_str(),
                                      FileHandle(TABLE_SLITEM, 1));
    }
    // "other reference:amount:type:currency" of every plain row, in key order.
    static std::string plain_rows()
    {
        std::string seen;
        for (const SlxrefRec &r : testco::all_rows<SlxrefRec>(TABLE_SLXREF))
            seen += fieldtext::printed("%s:%.2f:%s:%s ", fieldtext::trimmed(r.other_ref).c_str(), r.amount,
                                       fieldtext::trimmed(r.item_type).c_str(), fieldtext::trimmed(r.currency).c_str());
        return seen;
    }
    static std::string numbered_rows()
    {
        std::string seen;
        // Rows read as "00005=INV1": at most five characters of the sequence, then the other
        // reference.
        for (const SlxrefrRec &r : testco::all_rows<SlxrefrRec>(TABLE_SLXREFR))
            seen += fieldtext::printed("%.5s=%s ", r.sequence, fieldtext::trimmed(r.other_ref).c_str());
        return seen;
    }
};

TEST_P(SlXrefWrite, EmptySlotsWriteNothingAndTheCashTableStaysOnTheRow)
{
    ASSERT_TRUE(cashrows::put_line(cashrows::line("SC0001", "CUST1", "REC1", 1, "GBP", 50)));
    ASSERT_TRUE(cashrows::put_line(cashrows::line("SC0001", "CUST1", "REC1", 2, "GBP", 50)));
    ASSERT_EQ(write(key("SC0001")), 1);
    EXPECT_EQ(testco::count_rows(TABLE_SLXREF), 0);
    SlcashRec next{};
    SlcashX ext{};
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key("SC0001").c_str());
    // The write has to look at both pages, yet the same handle must afterwards stand on page 1, so
    // that a caller reading on gets /002 and misses no page.
    SlcashSqlReadNext(FileHandle(TABLE_SLCASH, 2), k, 0, &next, &ext, 0);
    EXPECT_EQ(std::string(next.page, 4), "/002") << "the next read goes on after the first row";
}

TEST_P(SlXrefWrite, PagesInOrderAndNumbersAfterTheLastOnFile)
{
    use({"DA0167"});
    for (const char *ref : {"INV1", "INV2", "INV3", "INV4"}) ASSERT_TRUE(cashrows::put_item("CUST1", ref, "INV", 100, 100));
    // The empty slots on pages 1 and 3 are passed over without using up a number, so the four
    // references get 5 to 8 with no gap.
    ASSERT_TRUE(cashrows::put_line(cashrows::line("SC0001", "CUST1", "REC1", 1, "GBP", 50, {{"INV1", 10}, {"", 0}, {"INV2", 20}})));
    ASSERT_TRUE(cashrows::put_line(cashrows::line("SC0001", "CUST1", "REC1", 2, "GBP", 50, {{"INV3", 5}})));
    ASSERT_TRUE(cashrows::put_line(cashrows::line("SC0001", "CUST1", "REC1", 3, "GBP", 50, {{"", 0}, {"INV4", 15}})));
    // A page of another customer in the same batch; INV9 must not appear in the result.
    ASSERT_TRUE(cashrows::put_line(cashrows::line("SC0001", "CUST2", "REC9", 1, "GBP", 50, {{"INV9", 99}})));
    // A row numbered 4 for the same customer and reference is already on file, so numbering has to
    // go on at 5 and not start again at 1.
    SlxrefRec earlier{};
    fieldtext::fill(earlier.customer, "CUST1");
    fieldtext::copy(earlier.batch_item_no, "REC1");
    fieldtext::copy(earlier.other_ref, "OLD");
    SlxrefrRec numbered{};
    SlXrefBuildRow(&earlier, &numbered, 4);
    ASSERT_TRUE(FileWriteRow(TABLE_SLXREFR, 2, numbered, 0));
    ASSERT_EQ(write(key("SC0001")), 1);
    EXPECT_EQ(numbered_rows(), "00004=OLD 00005=INV1 00006=INV2 00007=INV3 00008=INV4 ");
    EXPECT_EQ(testco::count_rows(TABLE_SLXREF), 0) << "numbered cross-references only";
}

TEST_P(SlXrefWrite, CashRowsCarryTheSlotAmountAndTheCurrencyOnlyWithACurrencyAmount)
{
    ASSERT_TRUE(cashrows::put_item("CUST1", "INV1", "INV", 100, 100));
    ASSERT_TRUE(cashrows::put_item("CUST1", "CRN1", "CRN", -20, -20));
    ASSERT_TRUE(cashrows::put_line(cashrows::line("SC0001", "CUST1", "REC1", 1, "GBP", 50, {{"INV1", 60}, {"CRN1", -10}})));
    // The page amount is zero while its slot holds 5. The row keeps the slot's 5.00, but its
    // currency stays blank, which is why the expected text ends in "INV: ".
    cashrows::Line zero = cashrows::line("SC0002", "CUST1", "REC2", 1, "GBP", 0, {{"INV1", 5}});
    ASSERT_TRUE(cashrows::put_line(zero));
    ASSERT_EQ(write(key("SC0001")), 1);
    ASSERT_EQ(write(key("SC0002", "CUST1", "REC2")), 1);
    EXPECT_EQ(plain_rows(), "INV1:60.00:INV:GBP CRN1:-10.00:CRN:GBP INV1:5.00:INV: ");
}

TEST_P(SlXrefWrite, JournalAmountsFollowTheItemsCurrencyAndCurrencyRowsAreReplaced)
{
    use({"DA0659", "DA0814"});
    // INV1 is worth 100 at home and 250 in EUR, so a slot of 10 becomes 10 * 250 / 100 = 25. INV2
    // has a home value of 0, which cannot be divided by, so its 7 stays as it is.
    ASSERT_TRUE(cashrows::put_item("CUST1", "INV1", "INV", 100, 250, "EUR"));
    ASSERT_TRUE(cashrows::put_item("CUST1", "INV2", "INV", 0, 40, "EUR"));
    cashrows::Line foreign = cashrows::line("SJ0001", "CUST1", "JRN1", 1, "EUR", 30, {{"INV1", 10}, {"INV2", 7}});
    ASSERT_TRUE(cashrows::put_line(foreign));
    // This journal is in GBP although the item is in EUR, so the slot's 10 is not converted.
    cashrows::Line home = cashrows::line("SJ0002", "CUST1", "JRN2", 1, "GBP", 30, {{"INV1", 10}});
    ASSERT_TRUE(cashrows::put_line(home));
    ASSERT_EQ(write(key("SJ0001", "CUST1", "JRN1")), 1);
    ASSERT_EQ(write(key("SJ0002", "CUST1", "JRN2")), 1);
    EXPECT_EQ(plain_rows(), "INV1:25.00:INV:EUR INV2:7.00:INV:EUR INV1:10.00:INV:GBP ")
        << "converted by the item's currency and home values; a zero home value keeps the slot amount";
    const auto currency_rows = testco::all_rows<SlxrefmcRec>(TABLE_SLXREFMC);
    // Two rows come from the EUR journal and one from the GBP journal. The first is INV1 of JRN1,
    // with the slot amount in GBP beside the converted amount in EUR.
    ASSERT_EQ(currency_rows.size(), 3u);
    EXPECT_EQ(fieldtext::trimmed(currency_rows[0].currency_1), "GBP");
    EXPECT_DOUBLE_EQ(currency_rows[0].amount_1, 10.0);
    EXPECT_EQ(fieldtext::trimmed(currency_rows[0].currency_2), "EUR");
    EXPECT_DOUBLE_EQ(currency_rows[0].amount_2, 25.0);

    // Posting the journal again replaces each currency row of the same key.
    testco::clear_table(testco::table_path(TABLE_SLXREF));
    ResetRunState();
    FileCloseAllSlots();
    // The plain rows were cleared, but the currency rows are still there. Writing JRN1 again must
    // replace its two, leaving three in all and not five.
    ASSERT_EQ(write(key("SJ0001", "CUST1", "JRN1")), 1);
    EXPECT_EQ(testco::all_rows<SlxrefmcRec>(TABLE_SLXREFMC).size(), 3u);
}

TEST_P(SlXrefWrite, ConsolidatedCashIsCrossReferencedOnce)
{
    use({"DA0688"});
    ASSERT_TRUE(cashrows::put_item("CUST1", "INV1", "INV", 100, 100));
    ASSERT_TRUE(cashrows::put_item("CUST1", "INV2", "INV", 100, 100));
    ASSERT_TRUE(cashrows::put_line(cashrows::line("SC0001", "CUST1", "REC1", 1, "GBP", 50, {{"INV1", 10}})));
    ASSERT_TRUE(cashrows::put_line(cashrows::line("SC0001", "CUST1", "REC1", 2, "GBP", 50, {{"INV2", 20}})));
    ASSERT_EQ(write(key("SC0001")), 1);
    // With DA0688 the second run finds the pages already cross-referenced. It still answers 1, but
    // adds no rows.
    ASSERT_EQ(write(key("SC0001")), 1);
    EXPECT_EQ(plain_rows(), "INV1:10.00:INV:GBP INV2:20.00:INV:GBP ");
}

TEST_P(SlXrefWrite, AMissingItemLeavesNothingOfAnotherItemAndIsLogged)
{
    // INV1 is in USD and has a type, so anything left over from it would show in the row for GONE.
    // That row should have a blank type and the page's own GBP.
    ASSERT_TRUE(cashrows::put_item("CUST1", "INV1", "INV", 100, 100, "USD"));
    ASSERT_TRUE(cashrows::put_line(cashrows::line("SC0001", "CUST1", "REC1", 1, "GBP", 50, {{"INV1", 10}, {"GONE", 4}})));
    const long from = static_cast<long>(testco::run_log().size());
    // A missing item does not fail the transaction: its row is still written, and the log names
    // the reference.
    ASSERT_EQ(write(key("SC0001")), 1);
    EXPECT_EQ(plain_rows(), "INV1:10.00:INV:GBP GONE:4.00::GBP ") << "no type carried over from INV1";
    EXPECT_NE(testco::run_log_since(from).find("GONE"), std::string::npos);
}

TEST_P(SlXrefWrite, ARowThatCannotBeWrittenFailsTheTransactionWhole)
{
    use({"DA0659", "DA0814"});
    ASSERT_TRUE(cashrows::put_item("CUST1", "INV1", "INV", 100, 100));
    ASSERT_TRUE(cashrows::put_item("CUST1", "INV2", "INV", 100, 100));
    ASSERT_TRUE(cashrows::put_line(cashrows::line("SC0001", "CUST1", "REC1", 1, "GBP", 50, {{"INV1", 10}, {"INV2", 20}})));
    // The second slot's currency row exists and another process holds it.
    SlxrefmcRec held{};
    // These four fields make up the key. They have to be filled just as the write fills them for
    // INV2, or the held row would be a different one and nothing would be blocked.
    fieldtext::fill(held.account, "CUST1");
    fieldtext::fill(held.reference, "REC1");
    fieldtext::fill(held.sequence, "");
    fieldtext::copy(held.alloc_ref, "INV2");
    ASSERT_TRUE(FileWriteRow(TABLE_SLXREFMC, 2, held, 0));
    char held_key[SLXREFMC_M_KEY1_LEN + 1];
    SlxrefmcRecKey1(held_key, held.account, held.reference, held.sequence, held.alloc_ref);
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_SLXREFMC), held_key, sizeof held));
    ResetRunState();
    TransactionScope posting;
    posting.begin();
    // INV1 comes first and can be written, so the failure at INV2 happens with rows already
    // pending in the caller's transaction.
    EXPECT_EQ(write(key("SC0001")), 0);
    // A commit is asked for, but the failed write has spoiled the transaction, so end() must
    // refuse and undo the rows of INV1 as well.
    EXPECT_FALSE(posting.end(true)) << "the caller's transaction cannot be kept";
    holder.release();
    FileCloseAllSlots();
    EXPECT_EQ(testco::count_rows(TABLE_SLXREF), 0) << "none of the transaction's rows";
    // The one row left is the held row put on file above; the currency row of INV1 has gone with
    // the transaction.
    EXPECT_EQ(testco::all_rows<SlxrefmcRec>(TABLE_SLXREFMC).size(), 1u);
}

TEST_P(SlXrefWrite, AConsolidatedPageHeldElsewhereFailsTheReferencesRatherThanSkipThem)
{
    use({"DA0688"});
    ASSERT_TRUE(cashrows::put_item("CUST1", "INV1", "INV", 100, 100));
    ASSERT_TRUE(cashrows::put_line(cashrows::line("SC0001", "CUST1", "REC1", 1, "GBP", 50, {{"INV1", 10}})));
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_SLCASH), key("SC0001"), 4096));
    ResetRunState();
    // The page cannot be had while the other process holds it. That must count as a failure, since
    // an answer of 1 would let the posting go on without its references.
    EXPECT_EQ(write(key("SC0001")), 0);
    holder.release();
    FileCloseAllSlots();
    EXPECT_EQ(testco::count_rows(TABLE_SLXREF), 0);
    // The failed attempt must not have marked the page as done, or this run would write nothing.
    ASSERT_EQ(write(key("SC0001")), 1) << "once the page is free";
    EXPECT_EQ(plain_rows(), "INV1:10.00:INV:GBP ");
}

TEST_P(SlXrefWrite, APostingKilledPartWayLeavesNothingAndARerunWritesOnce)
{
    use({"DA0688"});
    ASSERT_TRUE(cashrows::put_item("CUST1", "INV1", "INV", 100, 100));
    ASSERT_TRUE(cashrows::put_item("CUST1", "INV2", "INV", 100, 100));
    ASSERT_TRUE(cashrows::put_line(cashrows::line("SC0001", "CUST1", "REC1", 1, "GBP", 50, {{"INV1", 10}})));
    ASSERT_TRUE(cashrows::put_line(cashrows::line("SC0001", "CUST1", "REC1", 2, "GBP", 50, {{"INV2", 20}})));
    // The parent closes its slots before the child is started, so that the two do not share open
    // files.
    FileCloseAllSlots();
    // The child writes the references inside its posting's transaction and
    // is killed before the commit.
    testco::LineWriter child = testco::spawn_line_writer([](int fd) {
        ResetRunState();
        TransactionScope posting;
        posting.begin();
        if (write(key("SC0001")) != 1) return 1;
        // The global write is named with :: because the fixture's own write() hides it. The text
        // is eight bytes long, the count the parent waits for.
        if (::write(fd, "written\n", 8) != 8) return 1;
        // pause() returns after a handled signal, so the loop keeps the child alive with its
        // transaction open until it is killed.
        for (;;) pause();
    });
    ASSERT_GT(child.pid, 0);
    char seen[8];
    // This read waits for the child's message, so the kill comes after the rows were written and
    // before any commit.
    ASSERT_EQ(read(child.from, seen, sizeof seen), 8);
    kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.from);
    // Death by signal shows that the child had not left early through one of its error returns.
    ASSERT_TRUE(WIFSIGNALED(status));
    ResetRunState();
    FileCloseAllSlots();
    EXPECT_EQ(testco::count_rows(TABLE_SLXREF), 0) << "nothing of the killed posting";
    // The first rerun writes both references, which shows that the mark on the pages was undone
    // together with the rows. The second finds them done and adds nothing.
    ASSERT_EQ(write(key("SC0001")), 1);
    ASSERT_EQ(write(key("SC0001")), 1);
    EXPECT_EQ(plain_rows(), "INV1:10.00:INV:GBP INV2:20.00:INV:GBP ");
}

ORDFEED_ON_BOTH_BACKENDS(SlXrefWrite);

} // namespace

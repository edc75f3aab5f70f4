// The shared ledger item handles and reads, the item-choice browse run
// headless over the table, and the walk over a purchase cash batch, on both
// backends.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "../core/backend_company.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "families.h"
#include "fieldtext.h"
#include "ledgeritems.h"
#include "letter_rows.h"
#include "tables.h"

namespace {

// Rows go straight into the sales item and purchase cash tables, and the tests read them back
// through the shared handles, a browse driven by scripted keys and a batch walk. The handles and
// the place of the walk are state kept between calls, so a test opens its table with ITEMS_OPEN
// before reading, and calls PlcashBatchStart before PlcashBatchNext. TearDown closes the sales
// item handle before the base fixture takes the company down.
class LedgerItems : public BackendCompany {
protected:
    void TearDown() override
    {
        // The handle outlasts the test that opened it, while OneSharedHandlePerTable expects -1
        // before its first open.
        SlItemHandle(ITEMS_CLOSE, 0);
        BackendCompany::TearDown();
    }
    static void item(const char *account, const char *reference, char status, double value = 10)
    {
        SlitemRec r{};
        letterrows::put_account(r.account, account);
        fieldtext::copy(r.item_ref, reference);
        fieldtext::copy(r.item_date, "01/02/20");
        r.value = value;
        // Just the first byte is set, the rest stays zero from the initializer. IsOpenItem answers
        // 1 for 'O' and 0 for 'C'.
        r.status[0] = status;
        letterrows::add_row(TABLE_SLITEM, &r, sizeof r);
    }
    static void cash(const char *key)
    {
        PlcashRec r{};
        // The key fields lie at the start of the record, so one copy fills them together. The
        // literal must be padded to the full 28 characters, or the copy would take bytes from
        // beyond its text.
        std::memcpy(&r, key, PLCASH_M_KEY1_LEN);
        ASSERT_EQ(PlcashWrite(&r, 2, 0), 1) << key;   // slot 2: opened for update
    }
    static std::string reference_of(const SlitemRec &r) { return fieldtext::trimmed(r.item_ref); }
};

TEST_P(LedgerItems, OneSharedHandlePerTable)
{
    EXPECT_EQ(SlItemHandle(0, 0), -1);
    const int h = SlItemHandle(ITEMS_OPEN, DBI_MODE_ENQUIRY);
    ASSERT_GE(h, 0);
    // Neither 0 nor 3 opens or closes anything: both answer the handle now held.
    EXPECT_EQ(SlItemHandle(3, 0), h);
    EXPECT_EQ(PlItemHandle(0, 0), -1) << "each table its own";
    EXPECT_EQ(SlItemHandle(ITEMS_CLOSE, 0), -1);
    EXPECT_EQ(SlItemHandle(0, 0), -1);
    EXPECT_EQ(OpListHandle(ITEMS_ADOPT, 42), 42) << "a caller's own open";
    // Adopting -1 drops the made-up 42 again, so that the open below starts from a table without a
    // handle.
    EXPECT_EQ(OpListHandle(ITEMS_ADOPT, -1), -1);
    ASSERT_GE(OpListHandle(ITEMS_OPEN, DBI_MODE_ENQUIRY), 0);
    OplistRow row{};
    char key[FILE_KEY_LEN + 1] = "NONE";
    EXPECT_EQ(OpListRead(key, 1, 0, &row), 0);
    OpListHandle(ITEMS_CLOSE, 0);
}

TEST_P(LedgerItems, ReadingNextPastTheLastRowStartsAgain)
{
    item("CUST1", "INV1", 'O');
    item("CUST1", "INV2", 'C');
    ASSERT_GE(SlItemHandle(ITEMS_OPEN, DBI_MODE_ENQUIRY), 0);
    SlitemRec row{};
    char key[SLITEM_M_KEY1_LEN + 1];
    ASSERT_EQ(SlItemRead(SlitemRecKey1(key, "CUST1", "INV2"), 1, 0, &row), 1);
    EXPECT_EQ(reference_of(row), "INV2");
    EXPECT_EQ(IsOpenItem(&row), 0);
    // INV2 is the last row, so the first read answers 0 with ENDFILE and the second wraps round to
    // INV1. A loop that does not stop at the first 0 would go round the table again.
    EXPECT_EQ(SlItemReadNext(0, &row), 0);
    EXPECT_EQ(*Geterrcode(), ENDFILE);
    ASSERT_EQ(SlItemReadNext(0, &row), 1);
    EXPECT_EQ(reference_of(row), "INV1");
    EXPECT_EQ(IsOpenItem(&row), 1);
    EXPECT_EQ(SlItemRead(SlitemRecKey1(key, "CUST9", "INV1"), 1, 0, &row), 0);
    EXPECT_EQ(SlItemPosition(SlitemRecKey1(key, "CUST1", "INV1"), 1), 1);
}

TEST_P(LedgerItems, TheChoiceOffersOpenItemsOfTheCustomerOnly)
{
    item("CUST1", "INV1", 'O', 11);
    item("CUST1", "INV2", 'C', 12);
    item("CUST1", "INV3", 'O', 13);
    item("CUST2", "INV9", 'O', 14);
    const int h = SlItemHandle(ITEMS_OPEN, DBI_MODE_ENQUIRY);
    ASSERT_GE(h, 0);
    // The last three fields hold what the call must answer and what the two buffers must contain
    // afterwards.
    const struct {
        const char *customer, *keys;
        int chosen;
        const char *to_customer, *to_reference;
    } cases[] = {
        {"CUST1", "F9", 1, "CUST1", "INV1"},
        {"CUST1", "DOWN,F9", 1, "CUST1", "INV3"},          // INV2 is closed
        {"CUST1", "DOWN,DOWN,DOWN,F9", 1, "CUST1", "INV3"}, // CUST2 is out of range
        {"", "DOWN,DOWN,F9", 1, "CUST2", "INV9"},
        {"CUST1", "DOWN,F1", 0, "CUST1", ""},              // abandoned: left alone
    };
    for (const auto &c : cases) {
        // Screen, log and script start afresh, so keys left over from one case cannot drive the
        // next. The search after the loop therefore sees the last case's log.
        scr_reset();
        scr_log_clear();
        scr_script_push(c.keys);
        // Room for 8 and 10 characters and the terminator. The customer goes in as the limit of
        // the browse and comes back from the chosen row, so a blank one ends as CUST2 in the
        // fourth case.
        char customer[9], reference[11] = "";
        fieldtext::copy(customer, c.customer);
        EXPECT_EQ(ChooseSalesItem(h, reference, customer), c.chosen) << c.customer << " " << c.keys;
        EXPECT_STREQ(customer, c.to_customer) << c.customer << " " << c.keys;
        EXPECT_STREQ(reference, c.to_reference) << c.customer << " " << c.keys;
    }
    EXPECT_GE(scr_log_find("BROWSE Choose an item", 0), 0);
}

TEST_P(LedgerItems, ACashEntryKeyInItsParts)
{
    PlcashKeyParts parts{};
    // The widths are 6, 8 and 10, then a slash and three digits, so "012" comes out as the number
    // 12.
    PlcashKeySplit("BATCH1SUPP0001REF0000001/012", &parts);
    EXPECT_STREQ(parts.batch, "BATCH1");
    EXPECT_STREQ(parts.supplier, "SUPP0001");
    EXPECT_STREQ(parts.reference, "REF0000001");
    EXPECT_EQ(parts.page, 12);
}

TEST_P(LedgerItems, TheBatchWalkStopsAtAnotherBatch)
{
    cash("B00001SUPP1   REF1      /001");
    cash("B00001SUPP2   REF2      /001");
    cash("B00001SUPP2   REF2      /002");
    cash("B00002SUPP1   REF3      /001");
    // The start key itself is not handed out: the walk begins with the row after it, here the
    // first SUPP2 row.
    EXPECT_EQ(PlcashBatchStart("B00001SUPP1   REF1      /001", 0, 1), -1);
    PlcashRec row{};
    std::string seen;
    while (PlcashBatchNext(&row)) seen += std::string(row.batch_key, PLCASH_M_KEY1_LEN) + " ";
    EXPECT_EQ(seen, "B00001SUPP2   REF2      /001 B00001SUPP2   REF2      /002 ");
    // The row is filled even when the answer is 0, so a caller must test the answer before using
    // it.
    EXPECT_EQ(std::string(row.batch_key, 6), "B00002") << "the row that ended the walk";
}

TEST_P(LedgerItems, AnUnknownReadModeEndsTheRunRatherThanPassForARead)
{
    cash("B00001SUPP1   REF1      /001");
    PlcashRec row{};
    char key[PLCASH_M_KEY1_LEN + 1] = "B00001SUPP1   REF1      /001";
    ASSERT_EQ(PlcashRead(&row, 0, 1, 'D', 1, key), 1);
    ASSERT_GE(*Geterrcode(), 0);
    // The child reads on connections of its own.
    FileCloseAllSlots();
    dbi_disconnect();
    // The valid 'D' read comes first to show that the child can read on its new connections. Exit
    // status 0 is reached just when 'X' comes back as if it were a read, so the predicate accepts
    // any other ending, along with "Invalid Mode" on the error output.
    EXPECT_EXIT(
        {
            PlcashRead(&row, 0, 1, 'D', 1, key);
            PlcashRead(&row, 0, 1, 'X', 1, key);
            std::_Exit(0);
        },
        [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, "Invalid Mode");
}

ORDFEED_ON_BOTH_BACKENDS(LedgerItems);

} // namespace

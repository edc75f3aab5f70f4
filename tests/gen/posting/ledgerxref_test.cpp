// Cross-references of ledger items read by the item key, on both backends.
#include <gtest/gtest.h>

#include <string>

#include "../core/backend_company.h"
#include "fieldtext.h"
#include "filea.h"
#include "ledgerxref.h"
#include "korel.h"
#include "letter_rows.h"
#include "slrecs.h"
#include "runstate.h"
#include "syskeys_fake.h"

namespace {

// Cross-reference rows are written in pairs through letterrows and read back by the key that
// LedgerItemKey builds from account and reference. The sales reader takes its rows from one of two
// tables, chosen by the DA0167 switch, and the numbered table adds a sequence to the key. The walk
// helper collects what a reader returns into one string, so that a test compares rows and their
// order at once. Switches must be set through use(), which also drops what the run has remembered.
class LedgerXref : public BackendCompany {
protected:
    fakekeys::Projects projects;
    void use(std::initializer_list<const char *> names)
    {
        // The switches are installed first, then the run state and open slots are dropped, so that
        // the next read goes by the new switches and not by an answer kept from before.
        projects.install(names);
        ResetRunState();
        FileCloseAllSlots();
    }
    template <typename Next>
    std::string walk(const char *account, const char *reference, Next next)
    {
        // The reader gets the address of first, which is 1 for the opening call, and goes on from
        // there on later calls. The key is built anew for each call, because LedgerItemKey hands
        // out a shared buffer.
        std::string seen;
        int first = 1;
        // The limit of ten rows turns a reader that never reports the end into a failed comparison
        // instead of a hang.
        for (int n = 0; n < 10 && next(&first, LedgerItemKey(account, reference), seen); ++n) {
        }
        return seen;
    }
    std::string sales(const char *account, const char *reference)
    {
        return walk(account, reference, [](int *first, const char *key, std::string &seen) {
            SlxrefrRec r{};
            if (!SlXrefNext(first, 1, key, &r)) return false;
            seen += (seen.empty() ? "" : " ") + fieldtext::trimmed(r.other_ref);
            return true;
        });
    }
    std::string purchase(const char *account, const char *reference)
    {
        return walk(account, reference, [](int *first, const char *key, std::string &seen) {
            PlxrefRec r{};
            if (!PlXrefNext(first, 1, key, &r)) return false;
            seen += (seen.empty() ? "" : " ") + fieldtext::trimmed(r.other_ref) + "/" + fieldtext::trimmed(r.item_type);
            return true;
        });
    }
};

TEST_P(LedgerXref, TheItemKeyIsAccountAndReferenceCutToWidth)
{
    // The account takes 8 characters and the reference 10, 18 in all. Short values are padded with
    // blanks, and CUSTOMER99 loses its last two characters just as REFERENCE123 does.
    EXPECT_STREQ(LedgerItemKey("CUST1", "INV1"), "CUST1   INV1      ");
    EXPECT_STREQ(LedgerItemKey("CUSTOMER99", "REFERENCE123"), "CUSTOMERREFERENCE1");
}

TEST_P(LedgerXref, TheItemKeyIsOneBufferTheNextCallOverwrites)
{
    const char *first = LedgerItemKey("CUST1", "INV1");
    // The copy has to be taken before the second call, since both pointers lead to the same
    // buffer. Code that needs two keys at once must do the same.
    const std::string kept = first;
    const char *second = LedgerItemKey("CUST2", "INV2");
    EXPECT_EQ(first, second);
    EXPECT_EQ(kept, "CUST1   INV1      ");
    EXPECT_STREQ(first, "CUST2   INV2      ");
}

TEST_P(LedgerXref, NumberedRowsTakeTheNextSequenceOfTheirItem)
{
    EXPECT_EQ(SlXrefLastSequence("CUST1", "INV1"), 0) << "an item without rows starts at 1";
    letterrows::put_sl_xref_pair(true, "CUST1", "INV1", "000001", 10.0, 1);
    letterrows::put_sl_xref_pair(true, "CUST1", "INV1", "000002", 10.0, 2);
    letterrows::put_sl_xref_pair(true, "CUST1", "INV10", "000003", 10.0, 7);
    letterrows::put_sl_xref_pair(true, "CUST2", "INV1", "000004", 10.0, 9);
    // INV10 starts with the text INV1 and has sequence 7. The answer 2 shows that the reference is
    // compared at its padded width and not as a prefix.
    EXPECT_EQ(SlXrefLastSequence("CUST1", "INV1"), 2);
    EXPECT_EQ(SlXrefLastSequence("CUST1", "INV10"), 7);
    // CUST3 sorts after the stored rows, so the search runs off the end of the table and must
    // still answer 0.
    EXPECT_EQ(SlXrefLastSequence("CUST3", "INV1"), 0);
}

TEST_P(LedgerXref, TheNumberedRowKeepsTheWholeKeyAndFindsTheOtherItemByDay)
{
    SlxrefRec source{};
    letterrows::put_account(source.customer, "CUST1");
    // A reference of the full 10 characters leaves no blank before the sequence: INV4567890
    // followed by 00003 reads as INV456789000003 in the key.
    fieldtext::copy(source.batch_item_no, "INV4567890");
    fieldtext::copy(source.other_ref, "CP000001");
    fieldtext::copy(source.tran_date, "02/01/20");
    source.amount = 12.5;
    fieldtext::copy(source.item_type, "COP");
    SlxrefrRec row{};
    SlXrefBuildRow(&source, &row, 3);
    char key[SLXREFR_M_KEY1_LEN + 1];
    EXPECT_STREQ(SlxrefrRecKey1(key, "CUST1", "INV4567890", "00003"), "CUST1   INV456789000003");
    // Reading the whole key length from the customer field runs on through the fields behind it,
    // so a terminator left between them would show up as a difference.
    EXPECT_EQ(std::string(row.customer, SLXREFR_M_KEY1_LEN), "CUST1   INV456789000003") << "key of the row";
    EXPECT_EQ(fieldtext::trimmed(row.other_ref), "CP000001");
    EXPECT_EQ(+row.amount, 12.5);
    EXPECT_EQ(fieldtext::trimmed(row.item_type), "COP");
    char date[] = "02/01/20";
    // The second key is the account in 8, the other reference in 10 and the day number from datchk
    // right-justified in 8. The sequence 3 has no part in it.
    EXPECT_EQ(std::string(row.second_key), "CUST1   CP000001  " + fieldtext::printed("%8d", datchk(date)));
}

TEST_P(LedgerXref, ReadNextStaysWithinTheItem)
{
    letterrows::put_sl_xref_pair(true, "CUST1", "INV1", "000001", 10.0, 1);
    letterrows::put_sl_xref_pair(true, "CUST1", "INV1", "000002", 20.0, 2);
    letterrows::put_sl_xref_pair(true, "CUST1", "INV2", "000003", 30.0, 1);
    SlxrefrRec row{};
    // A key without a sequence stands before the item's rows and so finds the first one. A key
    // with a sequence finds the row after it: 00001 leads to CP000002.
    ASSERT_EQ(SlXrefReadNext(LedgerItemKey("CUST1", "INV1"), &row, 1, 0), 1);
    EXPECT_EQ(fieldtext::trimmed(row.other_ref), "CP000001");
    char key[SLXREFR_M_KEY1_LEN + 1];
    ASSERT_EQ(SlXrefReadNext(SlxrefrRecKey1(key, "CUST1", "INV1", "00001"), &row, 1, 0), 1);
    EXPECT_EQ(fieldtext::trimmed(row.other_ref), "CP000002");
    EXPECT_EQ(SlXrefReadNext(SlxrefrRecKey1(key, "CUST1", "INV1", "00002"), &row, 1, 0), 0)
        << "the next item's row is not the item's";
    EXPECT_EQ(SlXrefReadNext(LedgerItemKey("CUST9", "INV1"), &row, 1, 0), 0);
}

TEST_P(LedgerXref, SalesRowsOfExactlyTheItemFromEitherTable)
{
    letterrows::put_sl_xref_pair(false, "CUST1", "INV1", "000001", 10.0);
    letterrows::put_sl_xref_pair(false, "CUST1", "INV1", "000002", 20.0);
    letterrows::put_sl_xref_pair(false, "CUST1", "INV2", "000003", 30.0);
    letterrows::put_sl_xref_pair(false, "CUST2", "INV1", "000004", 40.0);
    EXPECT_EQ(sales("CUST1", "INV1"), "CP000001 CP000002");
    // A pair is stored from both sides, so the row can also be found from CP000003 and then names
    // INV2.
    EXPECT_EQ(sales("CUST1", "CP000003"), "INV2");
    EXPECT_EQ(sales("CUST1", "INV9"), "");

    use({"DA0167"});
    // The rows written above are still in the plain table, so the empty answer proves that the
    // switch moved the reader to the other one.
    EXPECT_EQ(sales("CUST1", "INV1"), "") << "numbered cross-references are another table";
    letterrows::put_sl_xref_pair(true, "CUST1", "INV1", "000005", 10.0, 1);
    letterrows::put_sl_xref_pair(true, "CUST1", "INV1", "000006", 10.0, 2);
    // This one must stay out of the walk over INV1, although its reference begins with the same
    // text.
    letterrows::put_sl_xref_pair(true, "CUST1", "INV10", "000007", 10.0, 1);
    EXPECT_EQ(sales("CUST1", "INV1"), "CP000005 CP000006");
}

TEST_P(LedgerXref, PurchaseRowsOfTheItem)
{
    letterrows::put_pl_xref_pair("SUPP1", "PINV1", "000001", 10.0);
    letterrows::put_pl_xref_pair("SUPP1", "PINV1", "000002", 10.0);
    EXPECT_EQ(purchase("SUPP1", "PINV1"), "CP000001/INV CP000002/INV");
    // The type goes with the item asked for: rows read by PINV1 carry INV, the row read by
    // CP000002 carries COP.
    EXPECT_EQ(purchase("SUPP1", "CP000002"), "PINV1/COP");
    EXPECT_EQ(purchase("SUPP2", "PINV1"), "");
}

ORDFEED_ON_BOTH_BACKENDS(LedgerXref);

} // namespace

// The pending VAT of letters at their changes of state, on both backends:
// the transfer file of a move list (each code's first account minus and its
// second plus, all reversed for a dishonour, in the letter's period), a
// letter item marked for pending VAT whose letter pays no document, and the
// honour's date first in an item's additional dates under posting dates.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "fieldtext.h"
#include "filea.h"
#include "letter_posting_rows.h"
#include "letter_rows.h"
#include "letterdishonour.h"
#include "letternl.h"
#include "plletters.h"
#include "runstate.h"
#include "table_rows.h"
#include "typedrow.h"
#include "vatmove.h"

namespace {

// The tests call the transfer and change-of-state functions directly, then read NLTRAN or the
// ledger items back. Between a write and its check they call fresh(), so that the check works from
// what was stored and not from what the process still holds.
class PendingVat : public LetterPostingCompany {
protected:
    void SetUp() override
    {
        LetterPostingCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The ledger stands in period 06 while the tests pass 05, so a line posted in the wrong
        // one of the two shows.
        testco::seed_rows("[sysdir.m]\nkey_name,key_value\nPLPERIOD,06\nPLYEAR,01\nPLCURRTYPE,01\n");
        fresh();
    }
    void TearDown() override
    {
        // The slots are closed before the base class takes the company down, also when an ASSERT
        // has ended the test early.
        fresh();
        LetterPostingCompany::TearDown();
    }
    // Closes the file slots and forgets the run's state, so the next call starts much as a newly
    // started program would.
    static void fresh()
    {
        FileCloseAllSlots();
        ResetRunState();
    }
    // Code A moved 20.00 from pending 1200-100 to 1100-100; code B 5.00
    // from 1200-100 to 9999-999.
    struct Moves {
        LinkedList list{};
        Moves()
        {
            CmCreatePendingVatList(&list);
            // The account the VAT moves to comes first and the pending one second. On an honour
            // the first is posted minus and the second plus, so A gives 1100-100 -20.00 and
            // 1200-100 +20.00.
            VatMoveListAdd(&list, "A", 20.0, 20.0, "1100-100", "1200-100", "");
            VatMoveListAdd(&list, "B", 5.0, 5.0, "9999-999", "1200-100", "");
        }
        // The list belongs to this object and is freed with it, also when an ASSERT leaves the
        // loop in the middle of a case.
        ~Moves() { ListDestroy(&list); }
    };
    // The base amounts posted, summed by account.
    static std::map<std::string, double> posted()
    {
        std::map<std::string, double> out;
        // The record's codes are fixed-width, so the text is built with the field's size and then
        // trimmed instead of relying on a terminator.
        for (const NltranRec &t : testco::all_rows<NltranRec>(TABLE_NLTRAN))
            out[fieldtext::trimmed(std::string(t.posting_code, sizeof t.posting_code).c_str())] += t.base_amount;
        return out;
    }
};

TEST_P(PendingVat, AnHonourMovesEachCodeOutOfPendingAndADishonourBack)
{
    // The sums are running totals over the whole table, not one transfer's own lines. The first
    // honour leaves 1200-100 at 20 + 5 = 25, the dishonour takes it to 0, and the purchase honour
    // brings it to 25 again, so the cases cannot be reordered or run alone.
    const struct {
        char state;
        bool sales;
        double vat_account, pending, other;
    } cases[] = {
        {'H', true, -20.0, 25.0, -5.0},    // first account minus, second plus
        {'D', true, 0.0, 0.0, 0.0},        // reversed: together with the honour, nothing left
        {'H', false, -20.0, 25.0, -5.0},
    };
    for (const auto &c : cases) {
        Moves m;
        const int posted_file = c.sales ? CmPendingVatTransfer(c.state, &m.list, "05", "15/05/01", "GRP1", "000007",
                                                               "01/05/01", "CUST1   CP000007")
                                        : CmPlPendingVatTransfer(c.state, &m.list, "05", "15/05/01", "GRP1",
                                                                 "000007", "01/05/01", "SUPP1   CP000007");
        // Comes before the result is checked, so the files are closed even when the ASSERT below
        // ends the test.
        fresh();
        ASSERT_EQ(posted_file, 1) << c.state << (c.sales ? " sales" : " purchase");
        std::map<std::string, double> sums = posted();
        EXPECT_DOUBLE_EQ(sums["1100-100"], c.vat_account) << c.state;
        EXPECT_DOUBLE_EQ(sums["1200-100"], c.pending) << c.state;
        EXPECT_DOUBLE_EQ(sums["9999-999"], c.other) << c.state;
    }
    const std::vector<NltranRec> rows = testco::all_rows<NltranRec>(TABLE_NLTRAN);
    // Two codes with two lines each make 4 lines a transfer, and 3 x 4 = 12. The sums alone would
    // not show lines that cancel out.
    ASSERT_EQ(rows.size(), 12u) << "two lines a code, three transfers";
    for (const NltranRec &t : rows) {
        EXPECT_EQ(std::string(t.tran_period, 2), "05") << "the letter's period, not the ledger's 06";
        EXPECT_EQ(fieldtext::trimmed(std::string(t.transaction, sizeof t.transaction).c_str()), "000007");
        EXPECT_EQ(std::string(t.description, 20), fieldtext::printed("%-20.20s", "Pending VAT transfer"));
    }
}

TEST_P(PendingVat, AMarkedItemWhoseLetterPaysNoDocumentIsHonouredWithoutATransfer)
{
    projects.install({"DA0417", "DA0370"});
    // The run state is reset after the projects are changed, so that the calls below start with
    // the new set.
    ResetRunState();
    // Marked 'P' in register VP1; nothing left outstanding.
    letterrows::put_pl_item({"SUPP1", "CP000007", "COP", 0.0});
    fresh();
    PlLetterRec letter{};
    fieldtext::copy(letter.letter_no, "000007");
    fieldtext::copy(letter.invoice_date, "01/05/01");
    LetterItemChange before{};
    // The item's key is the account padded to 8 characters followed by the reference. A result of
    // 0 is success here, unlike the transfers above, where 1 is.
    ASSERT_EQ(CmPlLetterItemStateChange(&letter, 'H', "SUPP1   CP000007", "15/05/01", "2001", "05", "", &before), 0);
    fresh();
    PlitemRec item{};
    char k[FILE_KEY_LEN + 1];
    PlitemRecKey1(k, "SUPP1", "CP000007");
    ASSERT_TRUE(FileReadRow(TABLE_PLITEM, 1, 'D', 1, k, 0, item));
    EXPECT_EQ(fieldtext::trimmed(item.status), "C") << "nothing outstanding: an honoured letter's item closes";
    // The item keeps the state its letter went to, so it was changed even though no VAT was
    // posted.
    EXPECT_EQ(item.origin_letter[0], 'H');
    EXPECT_TRUE(testco::all_rows<NltranRec>(TABLE_NLTRAN).empty()) << "nothing moved, nothing transferred";
}

TEST_P(PendingVat, UnderPostingDatesAnHonourPutsItsDateFirstInTheItemsAdditionalDates)
{
    const struct {
        bool sales, posting_dates;
        char state;
        const char *first_date;
    } cases[] = {
        {true, true, 'H', "15/05/01"}, {false, true, 'H', "15/05/01"}, // the honour's date
        {true, true, 'A', ""},         {false, true, 'P', ""},         // other changes leave the table
        {true, false, 'H', ""},        {false, false, 'H', ""},        // without the switch too
    };
    // Counts the cases so that each has a reference of its own, CP000001 to CP000006, and no date
    // left by one case can be read by another.
    int number = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.sales ? "sales " : "purchase ") + c.state + (c.posting_dates ? " DA1244" : ""));
        // Each case its own letter's item.
        const std::string reference = fieldtext::printed("CP%06d", ++number);
        // The last two cases expect no date after four that had DA1244 on, so the test relies on
        // install putting this list in place of the one before.
        if (c.posting_dates) projects.install({"DA0417", "DA1244"});
        else projects.install({"DA0417"});
        ResetRunState();
        LetterItemChange before{};
        std::string first, second;
        if (c.sales) {
            letterrows::put_sl_item({"CUST1", reference.c_str(), "COP", 0.0});
            fresh();
            const std::string key = "CUST1   " + reference;
            ASSERT_EQ(CmLetterItemStateChange(c.state, key.c_str(), "15/05/01", "", "", "", "", 0, 0, &before), 0);
            fresh();
            SlitemRec item{};
            char k[FILE_KEY_LEN + 1];
            ASSERT_TRUE(FileReadRow(TABLE_SLITEM, 1, 'D', 1, SlitemRecKey1(k, "CUST1", reference.c_str()), 0, item));
            first = fieldtext::trimmed(item.additional_date_1);
            second = fieldtext::trimmed(item.additional_date_2);
        } else {
            letterrows::put_pl_item({"SUPP1", reference.c_str(), "COP", 0.0});
            fresh();
            PlLetterRec letter{};
            // The letter number is the reference without its CP: CP000002 belongs to letter
            // 000002.
            fieldtext::copy(letter.letter_no, reference.substr(2).c_str());
            const std::string key = "SUPP1   " + reference;
            ASSERT_EQ(CmPlLetterItemStateChange(&letter, c.state, key.c_str(), "15/05/01", "", "", "", &before), 0);
            fresh();
            PlitemRec item{};
            char k[FILE_KEY_LEN + 1];
            ASSERT_TRUE(FileReadRow(TABLE_PLITEM, 1, 'D', 1, PlitemRecKey1(k, "SUPP1", reference.c_str()), 0, item));
            first = fieldtext::trimmed(item.additional_date_1);
            second = fieldtext::trimmed(item.additional_date_2);
        }
        EXPECT_EQ(first, c.first_date);
        // The second date is checked in every case, so an honour that filled more than the first
        // entry would fail too.
        EXPECT_EQ(second, "") << "only the first entry is the honour's";
    }
}

} // namespace

// Runs each test of the suite once for each backend; a TEST_P without an instantiation would not
// run.
ORDFEED_ON_BOTH_BACKENDS(PendingVat);

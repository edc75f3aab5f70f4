// A sales journal's transfer of a document's pending VAT: the lists made
// from the deferred lines, and the listed lines moved, on both backends.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cwin.h"
#include "fieldtext.h"
#include "filea.h"
#include "filex.h"
#include "korel.h"
#include "letter_rows.h"
#include "linkedlist.h"
#include "vatmove.h"
#include "vatreg.h"
#include "vat_register_company.h"

namespace {

using namespace vatreg_test;

// Checks the two steps that move a sales document's pending VAT. VatPendingTransfer reads the
// deferred register lines of an item and fills up to three lists: totals by document, amounts by
// VAT code with their accounts, and the register lines to change. VatRegisterNumberLines then
// works through the last of these and changes or reverses the stored rows. The cases for the
// second step fill that list by hand through add_renumber, so they do not rest on the first. The
// protocol number 000077 set here is a marker that later checks expect to find unchanged.
CevatrgRec register_line(const char *code, const char *type, double net, double vat)
{
    CevatrgRec l = deferred_line(code, net, vat, "SL", type);
    std::snprintf(l.protno, sizeof l.protno, "000077");
    return l;
}

// A line already moved into VA1 (number 0000000006) from VP1.
CevatrgRec moved_line(const char *code, double net, double vat)
{
    // The protocol date put in below matters to the number a reversal takes from VP1: a counter
    // dated later than 08/02/26 can refuse it.
    CevatrgRec l = register_line(code, "INV", net, vat);
    l.defer[0] = 'N';
    std::snprintf(l.period, sizeof l.period, "02");
    std::snprintf(l.reg_code, sizeof l.reg_code, "VA1");
    std::snprintf(l.pair_register, sizeof l.pair_register, "VP1");
    std::snprintf(l.reg_protno, sizeof l.reg_protno, "0000000006");
    std::snprintf(l.pair_protno, sizeof l.pair_protno, "0000000003");
    std::snprintf(l.line_kind, sizeof l.line_kind, "N");
    std::snprintf(l.protdate, sizeof l.protdate, "08/02/26");
    return l;
}

// Keyed by key1_of, so a test can look a row up from the record it stored. Reading with [] adds an
// empty record when the key is absent, so the row count has to be checked before any lookup, and
// presence with count().
std::map<std::string, CevatrgRec> register_lines()
{
    std::map<std::string, CevatrgRec> lines;
    for (const CevatrgRec &l : stored_register_lines()) lines[key1_of(l)] = l;
    return lines;
}

// The account is copied as eight characters with its trailing blanks, since it leads the document
// key the tests expect: eight of account, then ten of reference. The share moved for an invoice is
// outstanding over value, so the two amounts are chosen together.
VatSlItem sales_item(const char *type, double value, double outstanding)
{
    VatSlItem t{};
    std::memcpy(t.account, "CUST1   ", 8);
    std::snprintf(t.item_ref, sizeof t.item_ref, "INV1");
    std::snprintf(t.item_type, sizeof t.item_type, "%s", type);
    t.doc_value = value;
    t.outstanding = outstanding;
    std::snprintf(t.origin_period, sizeof t.origin_period, "01");
    std::snprintf(t.origin_year, sizeof t.origin_year, "2026");
    return t;
}

// Owns its three lists: each is initialised before the runtime sees it and destroyed with the
// object, also when an ASSERT leaves the test early.
struct Lists {
    LinkedList totals{}, moves{}, renumber{};
    Lists()
    {
        VatDocumentTotalsInit(&totals);
        VatMoveListInit(&moves);
        VatRenumberListInit(&renumber);
    }
    ~Lists()
    {
        ListDestroy(&totals);
        ListDestroy(&moves);
        ListDestroy(&renumber);
    }
    template <typename Entry>
    static std::vector<Entry> all(LinkedList *list)
    {
        // Entry has to be the type the list was set up for, as nothing in the call checks it. The
        // keyed read only sets the place from which the 'N' reads go on, so its result is not
        // looked at; -1 means an entry was read, and the first other result ends the loop.
        std::vector<Entry> entries;
        Entry e;
        char empty[LIST_MAX_KEYLEN + 1] = "";
        ListRead(list, 'D', 0, empty, &e);
        while (ListRead(list, 'N', 0, nullptr, &e) == -1) entries.push_back(e);
        return entries;
    }
    void add_renumber(const CevatrgRec &l, double net, double vat)
    {
        // Base and transaction amounts are set alike, as for a document in the home currency. The
        // key must be that of a stored row, because the numbering step finds the line by it.
        VatRenumberEntry e{};
        std::snprintf(e.key, sizeof e.key, "%s", key1_of(l).c_str());
        e.netbase = e.nettran = net;
        e.vatbase = e.vattran = vat;
        ListWrite(&renumber, &e);
    }
};

class JournalTransfer : public VatRegFixture {
protected:
    void SetUp() override
    {
        VatRegFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        put_vat_code("A", 20.0);
        put_vat_code("B", 20.0);
        // Code A names a pending account of its own and code B none, so B has to fall back on the
        // company's CEPENDVAT key.
        put_vat_ledger("A", 0, "PENDA", "");
        put_vat_ledger("B", 0, "", "");
        testco::set_key("CEPENDVAT", "PENDDEF");
        testco::set_key("LOCALDEC", "2");
        scr_script_push("");
        scr_log_clear();
    }
    // A failed ASSERT leaves only this helper; the test goes on, and its row counts then show the
    // missing line.
    void put(const CevatrgRec &l) { ASSERT_EQ(VatRegisterWriteLine(&l), -1); }
};

TEST_P(JournalTransfer, TheOutstandingShareOfEachDeferredLineIsListed)
{
    // The item has 90.00 of 180.00 outstanding, so half of each line is listed: 10.00 of code A's
    // VAT and 5.00 of code B's, 15.00 for the document, and 50.00 of A's net. The return value is
    // the number of register lines listed.
    put(register_line("A", "INV", 100.0, 20.0));
    put(register_line("B", "INV", 50.0, 10.0));
    Lists lists;
    const VatSlItem item = sales_item("INV", 180.0, 90.0);
    EXPECT_EQ(VatPendingTransfer(&item, "VP1", "P", "0000000003", &lists.totals, &lists.moves, &lists.renumber), 2);
    const auto totals = Lists::all<VatDocumentTotal>(&lists.totals);
    ASSERT_EQ(totals.size(), 1u);
    EXPECT_EQ(std::string(totals[0].key), "CUST1   INV1      ");
    EXPECT_DOUBLE_EQ(totals[0].amount, 15.0);
    const auto moves = Lists::all<VatMoveEntry>(&lists.moves);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_DOUBLE_EQ(moves[0].amount, 10.0);
    EXPECT_EQ(fieldtext::trimmed(moves[0].second_account), "PENDA");
    EXPECT_EQ(fieldtext::trimmed(moves[0].first_account), "") << "a pending register moves to the pending account";
    EXPECT_EQ(fieldtext::trimmed(moves[1].second_account), "PENDDEF") << "the company's default pending account";
    const auto renumber = Lists::all<VatRenumberEntry>(&lists.renumber);
    ASSERT_EQ(renumber.size(), 2u);
    EXPECT_EQ(std::string(renumber[0].key), key1_of(register_line("A", "INV", 0, 0)));
    EXPECT_DOUBLE_EQ(renumber[0].netbase, 50.0);
    EXPECT_DOUBLE_EQ(renumber[0].vattran, 10.0);

    // In a normal register the VAT account takes the VAT.
    Lists normal;
    // The document totals and the renumber list may be left out with a null pointer; the count
    // returned is the same.
    EXPECT_EQ(VatPendingTransfer(&item, "VP1", "N", "0000000003", nullptr, &normal.moves, nullptr), 2);
    const auto n = Lists::all<VatMoveEntry>(&normal.moves);
    EXPECT_EQ(fieldtext::trimmed(n[0].first_account), "VATA");
    EXPECT_EQ(fieldtext::trimmed(n[0].second_account), "");
}

// Nothing is outstanding on this credit note, yet its whole 20.00 is listed. The sign is turned
// only in the totals and the account moves; the renumber list keeps it positive, because there it
// is an amount to take off the stored line.
TEST_P(JournalTransfer, ACreditNoteNegatesItsShare)
{
    put(register_line("A", "CRN", 100.0, 20.0));
    Lists lists;
    const VatSlItem item = sales_item("CRN", 120.0, 0.0);
    EXPECT_EQ(VatPendingTransfer(&item, "VP1", "P", "0000000003", &lists.totals, &lists.moves, &lists.renumber), 1);
    EXPECT_DOUBLE_EQ(Lists::all<VatDocumentTotal>(&lists.totals)[0].amount, -20.0);
    EXPECT_DOUBLE_EQ(Lists::all<VatMoveEntry>(&lists.moves)[0].base, -20.0);
    EXPECT_DOUBLE_EQ(Lists::all<VatRenumberEntry>(&lists.renumber)[0].vatbase, 20.0) << "moved as it is";
}

// A line has to match both the document and the register number. The first call asks for a number
// no line has and must add nothing, and the second, on the same lists, finds INV1's line but not
// INV2's.
TEST_P(JournalTransfer, OtherDocumentsAndRegistersAreNotListed)
{
    CevatrgRec other = register_line("A", "INV", 100.0, 20.0);
    std::snprintf(other.tranno, sizeof other.tranno, "INV2");
    put(other);
    put(register_line("A", "INV", 100.0, 20.0));
    Lists lists;
    const VatSlItem item = sales_item("INV", 120.0, 120.0);
    EXPECT_EQ(VatPendingTransfer(&item, "VP1", "P", "0000000009", &lists.totals, &lists.moves, &lists.renumber), 0);
    EXPECT_EQ(VatPendingTransfer(&item, "VP1", "P", "0000000003", &lists.totals, &lists.moves, &lists.renumber), 1);
}

TEST_P(JournalTransfer, ListedLinesAreMovedAndMovedLinesReversedUnderANumberOfTheirOwn)
{
    // The two entries take different ways. The line still deferred is reduced in place: 12.346 is
    // rounded to 12.35 and 20.00 goes down to 7.65. The line already moved stays as it is and a
    // new row of negative amounts is added, so two rows become three. Only the reversal takes a
    // number, which is why VP1 goes from 7 to 8 and no further.
    const CevatrgRec deferred = register_line("A", "INV", 100.0, 20.0);
    const CevatrgRec moved = moved_line("B", 50.0, 10.0);
    put(deferred);
    put(moved);
    Lists lists;
    lists.add_renumber(deferred, 50.0, 12.346);
    lists.add_renumber(moved, 25.0, 5.0);
    EXPECT_EQ(VatRegisterNumberLines(&lists.renumber), -1);
    auto lines = register_lines();
    ASSERT_EQ(lines.size(), 3u);
    const CevatrgRec &d = lines[key1_of(deferred)];
    EXPECT_NEAR(d.vattran, 7.65, 1e-9) << "12.346 rounded to the local decimals";
    EXPECT_NEAR(d.vatbase, 7.65, 1e-9);
    EXPECT_STREQ(d.protno, "000077");
    // The reversal's key is not known beforehand, so the row is found by the 'R' its type begins
    // with. The pointer is to an element of the map and stays valid after the loop.
    const CevatrgRec *reversal = nullptr;
    for (const auto &[key, l] : lines)
        if (l.trantype[0] == 'R') reversal = &l;
    ASSERT_NE(reversal, nullptr);
    EXPECT_STREQ(reversal->trantype, "RI0");
    EXPECT_DOUBLE_EQ(reversal->vattran, -5.0);
    EXPECT_DOUBLE_EQ(reversal->nettran, -25.0);
    // The new number is the pair register's, kept whole as the pair number;
    // the sample number beside it is untouched.
    EXPECT_STREQ(reversal->pair_protno, "0000000008");
    EXPECT_STREQ(reversal->reg_protno, "0000000006");
    EXPECT_STREQ(reversal->protno, "000077");
    EXPECT_EQ(reversal->trannoind[0], ' ');
    EXPECT_STREQ(counter("VP1").last_number, "0000000008");
}

// The line that is refused its number comes first in the list, so the change to the second shows
// that the run went on: 20.00 less 10.00 leaves 10.00. The result is still -1, the value for
// success, so a caller cannot learn of the refusal from it.
TEST_P(JournalTransfer, ARefusedNumberLeavesThatLineAndGoesOn)
{
    const CevatrgRec moved = moved_line("B", 50.0, 10.0);
    const CevatrgRec deferred = register_line("A", "INV", 100.0, 20.0);
    put(moved);
    put(deferred);
    put_counter("VP1", "0000000007", "20/02/26");   // after the moved line's protocol date
    testco::set_key("VATPROTSEQ", "YES");
    Lists lists;
    lists.add_renumber(moved, 25.0, 5.0);
    lists.add_renumber(deferred, 50.0, 10.0);
    EXPECT_EQ(VatRegisterNumberLines(&lists.renumber), -1);
    auto lines = register_lines();
    EXPECT_EQ(lines.size(), 2u) << "no reversal";
    EXPECT_DOUBLE_EQ(lines[key1_of(deferred)].vattran, 10.0);
    EXPECT_STREQ(counter("VP1").last_number, "0000000007");
}

// A reversal that cannot be written leaves the deferred row already
// changed, and stored again, as it was: nothing of the list is kept.
TEST_P(JournalTransfer, ALineThatCannotBeWrittenUndoesTheWholeList)
{
    // The deferred line is listed first, so its 20.00 has already been cut by 10.00 when the
    // reversal fails. The result 0 must then mean that everything was undone: the eleven rows are
    // the two lines and the nine put in the way, the amount is 20.00 again and the counter still
    // stands at 7.
    const CevatrgRec deferred = register_line("A", "INV", 100.0, 20.0);
    const CevatrgRec moved = moved_line("B", 50.0, 10.0);
    put(deferred);
    put(moved);
    // Every suffix a reversal of the moved line could take is in use.
    for (char digit = '1'; digit <= '9'; ++digit) {
        CevatrgRec taken = moved;
        std::snprintf(taken.trantype, sizeof taken.trantype, "IN%c", digit);
        put(taken);
    }
    Lists lists;
    lists.add_renumber(deferred, 50.0, 10.0);
    lists.add_renumber(moved, 25.0, 5.0);
    EXPECT_EQ(VatRegisterNumberLines(&lists.renumber), 0);
    auto lines = register_lines();
    EXPECT_EQ(lines.size(), 11u);
    ASSERT_EQ(lines.count(key1_of(deferred)), 1u) << "the deferred row is still there";
    EXPECT_DOUBLE_EQ(lines[key1_of(deferred)].vattran, 20.0);
    EXPECT_STREQ(counter("VP1").last_number, "0000000007");
}

// A payment-letter item of a journal, while letters are in use, lists the
// lines of each document the letter pays with the letter's share of it.
TEST_P(JournalTransfer, ALetterItemListsItsShareOfEachDocumentItPays)
{
    install({"DA0370", "DA0417"});
    // The table's extension files are settled by the switches on at first use, so it is forgotten
    // after install and before the first item is put in.
    FXForgetTable(TABLE_SLITEM);
    put(register_line("A", "INV", 100.0, 20.0));
    put(register_line("B", "INV", 50.0, 10.0));
    CevatrgRec second = register_line("A", "INV", 40.0, 8.0);
    std::snprintf(second.tranno, sizeof second.tranno, "INV2");
    put(second);
    letterrows::put_sl_item({"CUST1", "INV1", "INV", 180.0});
    letterrows::put_sl_item({"CUST1", "INV2", "INV", 48.0});
    // The letter pays 90.00 of INV1 and all 48.00 of INV2.
    letterrows::put_sl_xref_pair(false, "CUST1", "INV1", "000007", 90.0);
    letterrows::put_sl_xref_pair(false, "CUST1", "INV2", "000007", 48.0);
    Lists lists;
    // The share is worked out for each document and not from the letter's own 138.00: 90 of 180
    // gives half of INV1, and 48 of 48 gives all of INV2. Totals are kept by document (15.00 and
    // 8.00), account moves by code (A has 18.00) and the renumber list by register line, hence
    // two, two and three entries.
    VatSlItem letter = sales_item("COP", 138.0, 138.0);
    std::snprintf(letter.item_ref, sizeof letter.item_ref, "CP000007");
    EXPECT_EQ(VatPendingTransfer(&letter, "", "P", "", &lists.totals, &lists.moves, &lists.renumber), 3);
    const auto totals = Lists::all<VatDocumentTotal>(&lists.totals);
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(std::string(totals[0].key), "CUST1   INV1      ");
    EXPECT_DOUBLE_EQ(totals[0].amount, 15.0) << "half of 20.00 and 10.00";
    EXPECT_EQ(std::string(totals[1].key), "CUST1   INV2      ");
    EXPECT_DOUBLE_EQ(totals[1].amount, 8.0);
    const auto moves = Lists::all<VatMoveEntry>(&lists.moves);
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_DOUBLE_EQ(moves[0].amount, 18.0);   // code A: 10.00 of INV1 and 8.00 of INV2
    const auto renumber = Lists::all<VatRenumberEntry>(&lists.renumber);
    ASSERT_EQ(renumber.size(), 3u);

    // A letter that pays nothing on file lists nothing.
    std::snprintf(letter.item_ref, sizeof letter.item_ref, "CP000008");
    Lists none;
    EXPECT_EQ(VatPendingTransfer(&letter, "", "P", "", &none.totals, &none.moves, &none.renumber), 0);
}

ORDFEED_ON_BOTH_BACKENDS(JournalTransfer);

} // namespace

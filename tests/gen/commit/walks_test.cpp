// Walks over a split's entries: the gross outstanding summed from every
// gross entry, an invoice's releases taken back off an order line, and the
// vote-ledger copy kept in step under the mapped code; on both backends.
#include <string>

#include "gcrecs.h"
#include "history_rows.h"
#include "nlcohis.h"
#include "ponlcom.h"
#include "porecs.h"

namespace {

using historyrows::Entry;

// Entries are written and read back through the helpers of HistoryCompany; this fixture adds the
// nominal splits of an order line and the mapping to vote-ledger codes. As in the other history
// tests, -999 in an outstanding means that the walk did not write the row.
class Walks : public historyrows::HistoryCompany {
protected:
    // The key is the letter O, the line padded to 22 and the split number in six digits. The
    // number should agree with the split of the entries put for the same code.
    static void put_split(const char *document, int number, const char *code)
    {
        PonlcodeRec s;
        std::memset(&s, 0, sizeof s);
        std::snprintf(s.nl_key, sizeof s.nl_key, "O%-22.22s%06d", document, number);
        std::snprintf(s.post_code, sizeof s.post_code, "%s", code);
        s.value = 1;
        SelectExtensions(TABLE_PONLCODE, -1);
        ASSERT_TRUE(FileWrite(TABLE_PONLCODE, 2, &s, 0)) << ErrcodeName(*Geterrcode());
    }
    // Plants a chosen outstanding, with half of it as base, in an existing row. The locked read
    // goes into held so that r keeps its changed amounts for the rewrite.
    static void set_outstanding(const Entry &e, double outstanding, int table = TABLE_NLCOHIS)
    {
        NlcohisRec r;
        ASSERT_TRUE(stored(e, r, table));
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", main_key(e).c_str());
        NlcohisRec held;
        ASSERT_TRUE(FileRead(table, 2, 'D', 1, k, 1, &held, 0));
        r.outstanding = outstanding;
        r.base_outstanding = outstanding / 2;
        ASSERT_TRUE(FileRewrite(table, 2, &r));
        FileUnlock(table, 2);
    }
    static double outstanding_of(const Entry &e, int table = TABLE_NLCOHIS)
    {
        NlcohisRec r;
        // A missing row gives -12345, which differs from the -999 of an untouched row, so a failed
        // comparison tells the two apart.
        if (!stored(e, r, table)) return -12345;
        return r.outstanding;
    }
    // The vote ledger's copy kept in the nominal ledger's own folder, so
    // that the mapped entries sit beside the entries they mirror.
    void vote_ledger_on()
    {
        testco::set_key("VL_INSTAL", "YES");
        testco::set_key("VLFILESDD", FilePrefix(TABLE_NLCOHIS));
        testco::set_key("GCFILESDD", FilePrefix(TABLE_GCLIST));
        testco::set_key("VLMAPPLAN", "P1");
        testco::set_key("VLMAPCODE", "C1");
        testco::set_key("VLMAPCOMP", "CO1");
        ResetRunState();
        // This is the one code the list holds at first. Other codes fall to the account of the C1
        // header below, so 4000-0100 gives V4000 and 4000-0200 gives V9999.
        put_mapping("4000-0100", "V4000");
        GcmaphRec h;
        std::memset(&h, 0, sizeof h);
        std::snprintf(h.map_code, sizeof h.map_code, "C1");
        std::snprintf(h.fallback_account, sizeof h.fallback_account, "V9999");
        testco::put_row(testco::table_path(TABLE_GCMAPH), &h, sizeof h, "C1  ");
    }
    static void put_mapping(const char *code, const char *mapped)
    {
        GclistRec m;
        std::memset(&m, 0, sizeof m);
        // The plan, code and company must be those set as system keys in vote_ledger_on, at widths
        // 4, 4 and 8 before the 16 of the nominal code. Otherwise the entry is not found and the
        // fallback account is used.
        std::snprintf(m.map_key, sizeof m.map_key, "%-4.4s%-4.4s%-8.8s%-16.16s", "P1", "C1", "CO1", code);
        std::snprintf(m.mapped_account, sizeof m.mapped_account, "%s", mapped);
        testco::put_row(testco::table_path(TABLE_GCLIST), &m, sizeof m, m.map_key);
    }
};

// In the gross history every entry counts, whatever its kind: 500 - 120 - 100 is 280. The result
// is then kept between zero and the amount raised, so 100 - 150 gives 0 and 100 + 50 gives 100.
// For a negative commitment the range lies below zero: -80 + 30 + 20 is -30.
TEST_P(Walks, TheGrossOutstandingSumsEveryGrossEntryWithinWhatWasRaised)
{
    struct Case {
        const char *document;
        char kinds[4];
        double amounts[4];
        double outstanding;
    };
    const Case cases[] = {
        {"ORD400       1", {'C', 'R', 'G', 0}, {500, -120, -100, 0}, 280},
        {"ORD400       2", {'C', 'G', 0, 0}, {100, -150, 0, 0}, 0},        // never across zero
        {"ORD400       3", {'C', 'J', 0, 0}, {100, 50, 0, 0}, 100},        // never beyond the amount
        {"ORD400       4", {'C', 'X', 'A', 0}, {-80, 30, 20, 0}, -30},     // a negative commitment
    };
    for (const Case &c : cases) {
        // A kind of 0 ends a case's list. The sequence is i + 1, which puts the raising entry at
        // sequence 1, where the check below looks for it.
        for (int i = 0; i < 4 && c.kinds[i]; ++i)
            ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', c.document, 1, i + 1, c.kinds[i], c.amounts[i]},
                                        TABLE_NLCOHISG));
        CommitGroup group{};
        // Code 16, kind 1, document 14 and split 6 make a prefix of 37 characters: the main key
        // without its sequence, and so every entry of one split.
        std::snprintf(group.prefix, sizeof group.prefix, "%-16.16s2%-14.14s%6d", "4000-0100", c.document, 1);
        group.decimals = 2;
        ASSERT_EQ(NlcohisgRecomputeOutstanding(&group, 0), 1) << c.document;
        NlcohisRec r;
        ASSERT_TRUE(stored({"4000-0100", '2', c.document, 1, 1, 'C', 0}, r, TABLE_NLCOHISG));
        EXPECT_DOUBLE_EQ(r.outstanding, c.outstanding) << c.document;
        EXPECT_DOUBLE_EQ(r.base_outstanding, c.outstanding / 2) << c.document;
        // The closed flag is rewritten along with the amounts: a blank once nothing is
        // outstanding, "n" while something is.
        EXPECT_STREQ(r.closed, c.outstanding == 0 ? " " : "n") << c.document;
    }
    // A group without a raising entry has no row to carry the result and is answered with 0, where
    // a recomputed one gives 1.
    CommitGroup none{};
    std::snprintf(none.prefix, sizeof none.prefix, "%-16.16s2%-14.14s%6d", "4000-0100", "ORD499       1", 1);
    EXPECT_EQ(NlcohisgRecomputeOutstanding(&none, 0), 0) << "no raising entry";
}

TEST_P(Walks, AClosedRaisingEntryStopsTheGrossRecomputeWhenAskedTo)
{
    const Entry raised = {"4000-0100", '2', "ORD410       1", 1, 1, 'C', 100};
    ASSERT_NO_FATAL_FAILURE(put(raised, TABLE_NLCOHISG));
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', "ORD410       1", 1, 2, 'G', -30}, TABLE_NLCOHISG));
    NlcohisRec r;
    ASSERT_TRUE(stored(raised, r, TABLE_NLCOHISG));
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", main_key(raised).c_str());
    ASSERT_TRUE(FileRead(TABLE_NLCOHISG, 2, 'D', 1, k, 1, &r, 0));
    // The flag is set after the locked read, because that read fills the same record and would
    // undo an earlier change.
    std::snprintf(r.closed, sizeof r.closed, "y");
    ASSERT_TRUE(FileRewrite(TABLE_NLCOHISG, 2, &r));
    FileUnlock(TABLE_NLCOHISG, 2);
    CommitGroup group{};
    // Cutting the main key at 37 characters drops the six of the sequence and leaves the prefix of
    // the group.
    std::snprintf(group.prefix, sizeof group.prefix, "%.37s", main_key(raised).c_str());
    group.decimals = 2;
    // The refusing call runs first, while the row still holds -999, which shows that nothing was
    // written. The same group without the check then gives 100 - 30 = 70, closed flag or not.
    EXPECT_EQ(NlcohisgRecomputeOutstanding(&group, 1), 0);
    EXPECT_DOUBLE_EQ(outstanding_of(raised, TABLE_NLCOHISG), -999);
    EXPECT_EQ(NlcohisgRecomputeOutstanding(&group, 0), 1);
    EXPECT_DOUBLE_EQ(outstanding_of(raised, TABLE_NLCOHISG), 70);
}

// Removing INV1 takes 60 from the invoices of the first code. What remains is 40 received and 20
// invoiced, and the larger counts: 100 - 40 = 60. The second code loses its sole release and goes
// back to its full 50.
TEST_P(Walks, AnInvoicesReleasesGoAndTheEntriesLeftCarryTheOutstandingAgain)
{
    const char *line = "ORD200       1";
    // The line is split over two nominal codes and INV1 has a release under each, so the removal
    // has to cover both splits and recompute each one by itself.
    ASSERT_NO_FATAL_FAILURE(put_split(line, 1, "4000-0100"));
    ASSERT_NO_FATAL_FAILURE(put_split(line, 2, "4000-0200"));
    const Entry raised = {"4000-0100", '2', line, 1, 1, 'C', 100};
    const Entry received = {"4000-0100", '2', line, 1, 2, 'G', -40};
    const Entry invoiced = {"4000-0100", '2', line, 1, 3, 'A', -60, "", "INV1"};
    const Entry other_invoice = {"4000-0100", '2', line, 1, 4, 'A', -20, "", "INV2"};
    const Entry second_raised = {"4000-0200", '2', line, 2, 1, 'C', 50};
    const Entry second_invoiced = {"4000-0200", '2', line, 2, 2, 'A', -10, "", "INV1"};
    const Entry other_line = {"4000-0100", '2', "ORD200       2", 1, 2, 'A', -5, "", "INV1"};
    for (const Entry &e : {raised, received, invoiced, other_invoice, second_raised, second_invoiced, other_line})
        ASSERT_NO_FATAL_FAILURE(put(e));

    char invoice_line[64];
    // The invoice line is read by position, with the order line after 8 + 10 + 6 = 24 characters,
    // so the gap is filled with blanks.
    std::snprintf(invoice_line, sizeof invoice_line, "%-8.8s%-10.10s%-6.6s%-14.14s", "PI", "INV1", "", line);
    ASSERT_EQ(PoRemoveInvoiceRelease(FileHandle(TABLE_NLCOHIS, 2), invoice_line), 0) << ErrcodeName(*Geterrcode());
    NlcohisRec r;
    EXPECT_FALSE(stored(invoiced, r));
    EXPECT_FALSE(stored(second_invoiced, r));
    EXPECT_TRUE(stored(other_line, r)) << "another order line's release of the invoice stays";
    EXPECT_DOUBLE_EQ(outstanding_of(received), 60);
    EXPECT_DOUBLE_EQ(outstanding_of(other_invoice), 60) << "the receipts went further than what is invoiced";
    EXPECT_DOUBLE_EQ(outstanding_of(raised), 60) << "the first entry takes the last one's";
    ASSERT_TRUE(stored(raised, r));
    EXPECT_DOUBLE_EQ(r.base_outstanding, 30);
    EXPECT_DOUBLE_EQ(outstanding_of(second_raised), 50);
    EXPECT_EQ(PoHasInvoiceRelease(invoice_line), 0);

    std::snprintf(invoice_line, sizeof invoice_line, "%-8.8s%-10.10s%-6.6s%-14.14s", "PI", "INV9", "", line);
    // A recompute would give 60 here. The planted 11 survives only if the function leaves the
    // entries alone when it finds no release of the invoice to remove.
    ASSERT_NO_FATAL_FAILURE(set_outstanding(received, 11));
    ASSERT_EQ(PoRemoveInvoiceRelease(FileHandle(TABLE_NLCOHIS, 2), invoice_line), 0);
    EXPECT_DOUBLE_EQ(outstanding_of(received), 11) << "nothing of that invoice: nothing rewritten";
}

// INV3 is marked as closing the line, so the whole 100 counts as released although it invoices
// just 30. Without the flag the entries left, 30 invoiced and 20 received, would give 70.
TEST_P(Walks, AClosingInvoiceReleasesAllThatWasRaised)
{
    const char *line = "ORD210       1";
    ASSERT_NO_FATAL_FAILURE(put_split(line, 1, "4000-0100"));
    const Entry raised = {"4000-0100", '2', line, 1, 1, 'C', 100};
    const Entry closing = {"4000-0100", '2', line, 1, 2, 'A', -30, "", "INV3"};
    const Entry removed = {"4000-0100", '2', line, 1, 3, 'A', -10, "", "INV4"};
    const Entry received = {"4000-0100", '2', line, 1, 4, 'G', -20};
    for (const Entry &e : {raised, closing, removed, received}) ASSERT_NO_FATAL_FAILURE(put(e));
    NlcohisRec r;
    ASSERT_TRUE(stored(closing, r));
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%s", main_key(closing).c_str());
    ASSERT_TRUE(FileRead(TABLE_NLCOHIS, 2, 'D', 1, k, 1, &r, 0));
    // The flag goes into the record that the locked read has just filled, so the rest of the row
    // is written back unchanged.
    std::snprintf(r.closed, sizeof r.closed, "y");
    ASSERT_TRUE(FileRewrite(TABLE_NLCOHIS, 2, &r));
    FileUnlock(TABLE_NLCOHIS, 2);
    char invoice_line[64];
    std::snprintf(invoice_line, sizeof invoice_line, "%-8.8s%-10.10s%-6.6s%-14.14s", "PI", "INV4", "", line);
    // INV4 is removed to set off the recompute. The zeros below are its work, as the helper had
    // left -999 in these rows.
    ASSERT_EQ(PoRemoveInvoiceRelease(FileHandle(TABLE_NLCOHIS, 2), invoice_line), 0);
    EXPECT_DOUBLE_EQ(outstanding_of(closing), 0);
    EXPECT_DOUBLE_EQ(outstanding_of(received), 0);
    EXPECT_DOUBLE_EQ(outstanding_of(raised), 0);
}

// The copy shares document, split and sequence with its entry and differs in the code, so the
// mirror finds it by replacing the code in the main key with the mapped one.
TEST_P(Walks, TheVoteLedgerCopyTakesTheOutstandingUnderTheMappedCode)
{
    vote_ledger_on();
    const Entry entry = {"4000-0100", '2', "ORD300       1", 1, 1, 'C', 100};
    const Entry copy = {"V4000", '2', "ORD300       1", 1, 1, 'C', 100};
    const Entry unmapped = {"4000-0200", '2', "ORD300       1", 2, 1, 'C', 10};
    const Entry fallback_copy = {"V9999", '2', "ORD300       1", 2, 1, 'C', 10};
    for (const Entry &e : {entry, copy, unmapped, fallback_copy}) ASSERT_NO_FATAL_FAILURE(put(e));
    const int vl = commitrows::OpenVoteLedgerHistory();
    ASSERT_GE(vl, 0);
    NlcohisRec r;
    ASSERT_TRUE(stored(entry, r));
    // The amounts change in memory alone and the entry is not rewritten. The mirror therefore
    // takes its figures from the record passed to it, and the stored entry still shows -999 at the
    // end.
    r.outstanding = 70;
    r.base_outstanding = 35;
    EXPECT_EQ(NlcohisMirrorToVl(&r, vl), 0);
    ASSERT_TRUE(stored(unmapped, r));
    r.outstanding = 4;
    EXPECT_EQ(NlcohisMirrorToVl(&r, vl), 0) << "a code the list does not hold goes to the fallback account";
    // The record is valid and its code maps to an account, but ORD399 has no row under that
    // account. The mirror answers -1 and does not add one.
    NlcohisRec missing = r;
    std::snprintf(commitrows::MainKey(missing), 44, "%s", main_key({"4000-0100", '2', "ORD399       1", 1, 1, 'C', 0}).c_str());
    EXPECT_EQ(NlcohisMirrorToVl(&missing, vl), -1) << "no copy to mirror to";
    commitrows::CloseVoteLedgerHistory(vl);
    EXPECT_DOUBLE_EQ(outstanding_of(copy), 70);
    ASSERT_TRUE(stored(copy, r));
    EXPECT_DOUBLE_EQ(r.base_outstanding, 35);
    EXPECT_DOUBLE_EQ(outstanding_of(fallback_copy), 4);
    EXPECT_DOUBLE_EQ(outstanding_of(entry), -999) << "the entry itself is not touched";
}

TEST_P(Walks, TheFirstVoteLedgerEntryOfTheDocumentTakesTheOutstanding)
{
    vote_ledger_on();
    const Entry first = {"V4000", '2', "ORD310       1", 1, 1, 'C', 100};
    const Entry second = {"V4000", '2', "ORD310       1", 1, 2, 'G', -20};
    for (const Entry &e : {first, second}) ASSERT_NO_FATAL_FAILURE(put(e));
    const int vl = commitrows::OpenVoteLedgerHistory();
    ASSERT_GE(vl, 0);
    NlcohisRec r;
    std::memset(&r, 0, sizeof r);
    // Sequence 5 exists neither here nor in the vote ledger. Unlike NlcohisMirrorToVl, which needs
    // the copy with the same sequence, this function uses the code, mapped to V4000, and the
    // document, and writes to the first entry it finds.
    std::snprintf(commitrows::MainKey(r), 44, "%s", main_key({"4000-0100", '2', "ORD310       1", 1, 5, 'G', 0}).c_str());
    r.outstanding = 33;
    r.base_outstanding = 16.5;
    EXPECT_EQ(NlcohisMirrorFirstToVl(&r, vl), 0);
    std::snprintf(commitrows::MainKey(r), 44, "%s", main_key({"4000-0100", '2', "ORD319       1", 1, 1, 'C', 0}).c_str());
    EXPECT_EQ(NlcohisMirrorFirstToVl(&r, vl), -1) << "the document has no vote-ledger entry";
    commitrows::CloseVoteLedgerHistory(vl);
    EXPECT_DOUBLE_EQ(outstanding_of(first), 33);
    // Just the first entry takes the 33; the release behind it is not brought into line by this
    // call.
    EXPECT_DOUBLE_EQ(outstanding_of(second), -999);
}

// One answer is remembered together with the code it was asked for. A changed mapping thus stays
// unseen while the same code is repeated, and asking for 4000-0300 displaces the answer, so
// 4000-0100 is looked up again and gives V4001.
TEST_P(Walks, TheMappedCodeIsKeptUntilAnotherCodeIsAsked)
{
    vote_ledger_on();
    EXPECT_STREQ(VlMapCode("4000-0100"), "V4000");
    // The same map key is written a second time, which replaces the mapped account in the list but
    // does not touch the answer already held.
    put_mapping("4000-0100", "V4001");
    EXPECT_STREQ(VlMapCode("4000-0100"), "V4000") << "the same code again: the kept answer";
    EXPECT_STREQ(VlMapCode("4000-0300"), "V9999");
    EXPECT_STREQ(VlMapCode("4000-0100"), "V4001");
}

ORDFEED_ON_BOTH_BACKENDS(Walks);

}  // namespace

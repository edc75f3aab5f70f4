// Invoice releases waiting in "nlintcom.m" posted into the commitment
// histories: the first entry lowered, the 'A' entry written beside it, the
// gross reduction's cover, closing, the project side, the keys they take,
// and a held row waited for with the invoice posted once; on both backends.
#include <cstddef>
#include <cstdlib>
#include <string>
#include <tuple>

#include "history_rows.h"
#include "project_rows.h"
#include "korel.h"
#include "nlcohis.h"
#include "ponlcom.h"
#include "porecs.h"
#include "prcommit.h"
#include "row_holder.h"

namespace {

using historyrows::Entry;
using fieldtext::printed;

// Ten characters of order number, then four of line number: "ORD700    " and "   1". The helpers
// copy and print it by these widths, so a blank dropped from the middle would shift the line
// number.
constexpr const char *kLine = "ORD700       1";
// Supplier in eight characters, invoice number in ten. A four-character line number appended to it
// gives the 22 characters an invoice line is keyed by in the waiting rows.
constexpr const char *kInvoice = "SUPP1   INV0000001";
constexpr const char *kCode = "4000-0100";

// The posting tests work in one order: raised() puts the first entry into a history, waiting()
// leaves a release of the invoice, post() posts what waits and entry() reads the history back. A
// release finds its first entry through the code, order line and split in its key, so the calls of
// one test must agree on them.
class InterimPost : public historyrows::HistoryCompany {
protected:
    void SetUp() override
    {
        HistoryCompany::SetUp();
        // A skip or fatal failure in the base class returns from that function alone, so it has to
        // be asked for here before the rows below are written.
        if (IsSkipped() || HasFatalFailure()) return;
        install({"DA0585"});
        testco::set_key("LOCALDEC", "2");
        // With these two settings the releases go through the current history alone. The gross
        // test turns both round before it writes a row.
        testco::set_key("NLCOMMCURR", "YES");
        testco::set_key("NLCOMMGRS", "NO");
        ASSERT_NO_FATAL_FAILURE(put_order_line());
    }
    // Ordered 10 at 10.00, 4.00 of it invoiced: the invoice release still applies.
    static void put_order_line()
    {
        PodetRec line{};
        // Copied by width, blanks included and without a terminator; the braces above have zeroed
        // whatever follows in the record.
        std::memcpy(line.order_no, kLine, 10);
        std::memcpy(line.line_no, kLine + 10, 4);
        line.line_status[0] = ' ';
        line.qty_ordered_ou = line.qty_outstand_ou = 10;
        line.order_price_ou = 10;
        line.amount_9 = 40;
        SelectExtensions(TABLE_PODET, -1);
        ASSERT_TRUE(FileWrite(TABLE_PODET, 2, &line, 0)) << ErrcodeName(*Geterrcode());
    }
    static void put_invoice_line(const char *invoice_line)
    {
        PoinvdRec r{};
        // Reads 8 + 10 + 4 characters by position, so the argument must be at least 22 long. The
        // line points at the one order line in kLine and carries 40, whatever amount the release
        // has.
        std::memcpy(r.supplier, invoice_line, 8);
        std::memcpy(r.invoice_no, invoice_line + 8, 10);
        std::memcpy(r.invoice_line, invoice_line + 18, 4);
        std::memcpy(r.order_no, kLine, 10);
        std::memcpy(r.order_line, kLine + 10, 4);
        r.value_base = r.value = 40;
        r.value_flag[0] = 'N';
        SelectExtensions(TABLE_POINVD, -1);
        ASSERT_TRUE(FileWrite(TABLE_POINVD, 2, &r, 0)) << ErrcodeName(*Geterrcode());
    }
    // A raised first entry of the split with its outstanding (base at rate 1).
    static void raised(int table, int split, double amount, double outstanding, const char *code = kCode)
    {
        // Entry has no member for an outstanding amount, so the row is written first, then read
        // back by its key, completed and rewritten. Sequence 1 with type 'C' makes it the first
        // entry of the split, the one the posting lowers.
        const Entry first{code, '2', kLine, split, 1, 'C', amount};
        ASSERT_NO_FATAL_FAILURE(put(first, table));
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", main_key(first).c_str());
        NlcohisRec r;
        ASSERT_TRUE(FileRead(table, 2, 'D', 1, k, 1, &r, 0));
        r.base_amount = amount;
        r.outstanding = r.base_outstanding = outstanding;
        ASSERT_TRUE(FileRewrite(table, 2, &r));
        FileUnlock(table, 2);
    }
    // The defaults describe an open release of 40 written as sequence 2, right behind the first
    // entry. A test that already has an entry at 2 must choose a higher sequence, and a second
    // release of the invoice takes another line.
    struct Waiting {
        int split = 1;
        int sequence = 2;
        double amount = -40;
        const char *closed = "n";
        const char *line = "0001";
        const char *project = "";
    };
    // A release of the invoice waiting as the invoice posting leaves it.
    static void waiting(const Waiting &w)
    {
        const std::string invoice_line = printed("%s%s", kInvoice, w.line);
        ASSERT_NO_FATAL_FAILURE(put_invoice_line(invoice_line.c_str()));
        NlcohisRec e{};
        // 16 characters of code, the '2', 14 of order line, and split and sequence in six each
        // make 43; the terminator makes the 44.
        std::snprintf(commitrows::MainKey(e), 44, "%-16.16s2%-14.14s%6d%6d", kCode, kLine, w.split, w.sequence);
        NlcohisSetAltKeys(printed("%-16.16s%-14.14s%6d", kCode, "REQ700    0001", w.split).c_str(),
                          printed("%-14.14s%-16.16s%6d", "REQ700    0001", kCode, w.split).c_str(), &e, &e, "C");
        std::snprintf(e.commit_type, sizeof e.commit_type, "A");
        std::snprintf(e.entry_source, sizeof e.entry_source, "PO");
        std::snprintf(e.closed, sizeof e.closed, "%s", w.closed);
        std::snprintf(e.period, sizeof e.period, "07");
        std::snprintf(e.year, sizeof e.year, "26");
        std::snprintf(e.doc_reference, sizeof e.doc_reference, "INV0000001");
        std::snprintf(e.description, sizeof e.description, "Pallets");
        e.rate = 1;
        e.amount = e.base_amount = w.amount;
        NlcohisX x{};
        x.exrate1 = x.exrate2 = 1;
        // A blank source is filled with "PIINST" by NlintcomAddEntry, the prefix post() asks for.
        // A source given here would keep the row out of its reach.
        char source[7] = "";
        // Project, expense code and period go together: without a project the other two are passed
        // blank as well.
        const bool on_project = w.project[0] != '\0';
        NlintcomAddEntry(source, invoice_line.c_str(), &e, &x, &e, &x, w.project, on_project ? "LAB" : "",
                         on_project ? "202607" : "", "REQ700    0001", 2, "C");
    }
    // The prefix ends with the invoice number, 6 + 18 = 24 characters, so one call takes the
    // releases of all the invoice's lines.
    static int post() { return PoPostInterimCommitments(printed("PIINST%s", kInvoice).c_str()); }
    static int rows_waiting() { return count<NlintcomRec>(TABLE_NLINTCOM); }
    // The type and amount handed to stored() are fillers. Entries of types 'C', 'G', 'R' and 'A'
    // are all fetched this way, by code, order line, split and sequence.
    static NlcohisRec entry(int table, int split, int sequence, const char *code = kCode)
    {
        NlcohisRec r;
        EXPECT_TRUE(stored({code, '2', kLine, split, sequence, ' ', 0}, r, table)) << split << "/" << sequence;
        return r;
    }
};

// 100 outstanding less the 40 released leaves 60, on the first entry and again on the 'A' entry,
// which keeps the amount outstanding after it.
TEST_P(InterimPost, AReleaseLowersTheFirstEntryAndWritesItsEntryWithTheOutstandingLeft)
{
    ASSERT_NO_FATAL_FAILURE(raised(TABLE_NLCOHIS, 1, 100, 100));
    ASSERT_NO_FATAL_FAILURE(waiting({}));
    ASSERT_EQ(post(), 0) << ErrcodeName(*Geterrcode());
    const NlcohisRec first = entry(TABLE_NLCOHIS, 1, 1);
    EXPECT_DOUBLE_EQ(first.outstanding, 60);
    EXPECT_DOUBLE_EQ(first.base_outstanding, 60);
    const NlcohisRec a = entry(TABLE_NLCOHIS, 1, 2);
    EXPECT_STREQ(a.commit_type, "A");
    EXPECT_DOUBLE_EQ(a.amount, -40);
    EXPECT_DOUBLE_EQ(a.outstanding, 60);
    EXPECT_DOUBLE_EQ(a.base_outstanding, 60);
    EXPECT_STREQ(a.doc_reference, "INV0000001");
    EXPECT_STREQ(a.description, "Pallets");
    // The plus hands EXPECT_EQ a plain copy of the value, because a reference cannot bind to a
    // packed field.
    EXPECT_EQ(+a.entry_date, rt_today());
    // The order key begins with the order line instead of the code: 14 + 16 + 6 + 6 = 42
    // characters, compared by length.
    EXPECT_EQ(std::string(a.order_key, 42), printed("%-14.14s%-16.16s%6d%6d", kLine, kCode, 1, 2));
    EXPECT_EQ(rows_waiting(), 0) << "the posted row is erased";
    EXPECT_EQ(count(TABLE_NLCOHISG), 0) << "the gross history is not in use";
}

TEST_P(InterimPost, AReleasePastTheOutstandingLeavesNothingOutstandingOnEitherSide)
{
    // The first case would go to 30 - 40 = -10 and must stop at 0; the second reaches 0 exactly.
    // Each has a split of its own, so one posting handles both without either touching the other.
    const struct {
        double raised, outstanding, release;
    } cases[] = {{100, 30, -40}, {100, 40, -40}};
    int split = 0;
    for (const auto &c : cases) {
        ++split;
        SCOPED_TRACE(split);
        ASSERT_NO_FATAL_FAILURE(raised(TABLE_NLCOHIS, split, c.raised, c.outstanding));
        Waiting w;
        w.split = split;
        w.amount = c.release;
        w.line = split == 1 ? "0001" : "0002";
        ASSERT_NO_FATAL_FAILURE(waiting(w));
    }
    ASSERT_EQ(post(), 0) << ErrcodeName(*Geterrcode());
    for (int s = 1; s <= split; ++s) {
        SCOPED_TRACE(s);
        const NlcohisRec first = entry(TABLE_NLCOHIS, s, 1);
        EXPECT_DOUBLE_EQ(first.outstanding, 0);
        EXPECT_DOUBLE_EQ(first.base_outstanding, 0);
        EXPECT_DOUBLE_EQ(entry(TABLE_NLCOHIS, s, 2).outstanding, 0);
    }
}

// An 'R' entry is a reduction already taken off the outstanding amount. A release uses that up
// first: -50 gives way to 30 and becomes -20, while the first entry stays at 50.
TEST_P(InterimPost, AGrossReleaseTheReductionCoversLeavesTheFirstEntryAndTakesItOffTheReduction)
{
    testco::set_key("NLCOMMCURR", "NO");
    testco::set_key("NLCOMMGRS", "YES");
    ASSERT_NO_FATAL_FAILURE(raised(TABLE_NLCOHISG, 1, 100, 50));
    ASSERT_NO_FATAL_FAILURE(put({kCode, '2', kLine, 1, 2, 'R', -50}, TABLE_NLCOHISG));
    Waiting w;
    w.sequence = 3;
    w.amount = -30;
    ASSERT_NO_FATAL_FAILURE(waiting(w));
    ASSERT_EQ(post(), 0) << ErrcodeName(*Geterrcode());
    const NlcohisRec first = entry(TABLE_NLCOHISG, 1, 1);
    EXPECT_DOUBLE_EQ(first.outstanding, 50) << "unchanged on file";
    EXPECT_DOUBLE_EQ(entry(TABLE_NLCOHISG, 1, 2).amount, -20) << "the reduction gives up what was released";
    const NlcohisRec a = entry(TABLE_NLCOHISG, 1, 3);
    EXPECT_STREQ(a.commit_type, "A");
    EXPECT_DOUBLE_EQ(a.amount, -30);
    EXPECT_DOUBLE_EQ(a.outstanding, 50);
    EXPECT_EQ(count(TABLE_NLCOHIS), 0) << "the current history is not in use";

    // A release beyond the reduction: the reduction goes back on the outstanding, then the release comes off.
    w.sequence = 4;
    w.amount = -60;
    w.line = "0002";
    ASSERT_NO_FATAL_FAILURE(waiting(w));
    ASSERT_EQ(post(), 0) << ErrcodeName(*Geterrcode());
    // 20 of the reduction was left. Put back it makes 50 + 20 = 70, and the release of 60 leaves
    // 10.
    EXPECT_DOUBLE_EQ(entry(TABLE_NLCOHISG, 1, 1).outstanding, 10);
    NlcohisRec gone;
    EXPECT_FALSE(stored({kCode, '2', kLine, 1, 2, 'R', 0}, gone, TABLE_NLCOHISG)) << "the reduction is used up";
    EXPECT_DOUBLE_EQ(entry(TABLE_NLCOHISG, 1, 4).amount, -60);
}

TEST_P(InterimPost, AnInvoiceWithoutWaitingReleasesChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(raised(TABLE_NLCOHIS, 1, 100, 100));
    ASSERT_NO_FATAL_FAILURE(waiting({}));
    // Neither call may match: the first has the right source and another invoice, the second the
    // right invoice under another source, padded to six characters. Finding nothing to post still
    // returns 0.
    EXPECT_EQ(PoPostInterimCommitments(printed("PIINST%s", "SUPP1   INV0000002").c_str()), 0);
    EXPECT_EQ(PoPostInterimCommitments(printed("PI02  %s", kInvoice).c_str()), 0);
    EXPECT_DOUBLE_EQ(entry(TABLE_NLCOHIS, 1, 1).outstanding, 100);
    EXPECT_EQ(count(TABLE_NLCOHIS), 1);
    EXPECT_EQ(rows_waiting(), 1) << "another invoice's release stays";
}

// The open release of the same size would leave 60. Closing drops that to 0 and marks the entries
// already in the split too, the 'G' entry at sequence 2 included.
TEST_P(InterimPost, AClosedReleaseWritesNothingOutstandingAndClosesItsSplit)
{
    ASSERT_NO_FATAL_FAILURE(raised(TABLE_NLCOHIS, 1, 100, 100));
    ASSERT_NO_FATAL_FAILURE(put({kCode, '2', kLine, 1, 2, 'G', -10}));
    Waiting w;
    w.sequence = 3;
    w.closed = "y";
    ASSERT_NO_FATAL_FAILURE(waiting(w));
    ASSERT_EQ(post(), 0) << ErrcodeName(*Geterrcode());
    for (int sequence = 1; sequence <= 3; ++sequence)
        EXPECT_STREQ(entry(TABLE_NLCOHIS, 1, sequence).closed, "y") << sequence;
    const NlcohisRec a = entry(TABLE_NLCOHIS, 1, 3);
    EXPECT_DOUBLE_EQ(a.outstanding, 0);
    EXPECT_DOUBLE_EQ(a.base_outstanding, 0);
    EXPECT_DOUBLE_EQ(entry(TABLE_NLCOHIS, 1, 1).outstanding, 0);
}

TEST_P(InterimPost, TheProjectsFirstCommitmentFollowsAndTheReleaseGetsItsTwin)
{
    testco::seed_one_project();
    ASSERT_NO_FATAL_FAILURE(raised(TABLE_NLCOHIS, 1, 100, 100));
    PrcoEntry first{};
    // The main key comes first and the alternate keys are then made on the same entry, so the two
    // calls have to stay in this order.
    PrBuildCommitmentKey(TABLE_PRCO, 'O', "PROJ1", "LAB", "202607", kLine, &first);
    PrBuildCommitmentAltKeys(&first, nullptr);
    std::snprintf(first.row.transtype, sizeof first.row.transtype, "C");
    first.row.exrate = 1;
    first.row.transvalue = first.row.basevalue = first.row.ostransvalue = first.row.osbasevalue = 100;
    SelectExtensions(TABLE_PRCO, -1);
    ASSERT_TRUE(FileWrite(TABLE_PRCO, 2, &first, 0)) << ErrcodeName(*Geterrcode());
    Waiting w;
    w.project = "PROJ1";
    ASSERT_NO_FATAL_FAILURE(waiting(w));
    ASSERT_EQ(post(), 0) << ErrcodeName(*Geterrcode());

    PrcoEntry r;
    ASSERT_TRUE(row(TABLE_PRCO, first.row.prcokey_string, r));
    EXPECT_DOUBLE_EQ(r.row.ostransvalue, 60);
    EXPECT_DOUBLE_EQ(r.row.osbasevalue, 60);
    // 20 of project, 20 of expense code, 6 of period, 1 of kind, 10 of document and 4 of line make
    // 61 characters; the sequence follows in six. Swapping it for 2 gives the key next to the
    // first commitment.
    const std::string twin = std::string(first.row.prcokey_string, 61) + "     2";
    ASSERT_TRUE(row(TABLE_PRCO, twin, r)) << "the release's project twin, next in its key";
    EXPECT_STREQ(r.row.transtype, "A");
    EXPECT_DOUBLE_EQ(r.row.transvalue, -40);
    EXPECT_DOUBLE_EQ(r.row.ostransvalue, 60);
    EXPECT_STREQ(r.row.gl_code, kCode);
    EXPECT_EQ(std::string(r.row.prcokey4_string), printed("%-14.14s%6d", "REQ700    0001", 2));
    EXPECT_EQ(std::string(r.row.prcokey3_string), printed("%-14.14s%6d", kLine, 2));
}

TEST_P(InterimPost, TheNextKeysFollowTheHighestSequenceOfTheirOwnTable)
{
    // The gap is deliberate: the next number is the highest plus one, 5 + 1 = 6, where a count of
    // the rows would give 4. The 9 below belongs to split 2 and must not count.
    for (int sequence : {1, 2, 5}) ASSERT_NO_FATAL_FAILURE(put({kCode, '2', kLine, 1, sequence, 'C', 1}));
    ASSERT_NO_FATAL_FAILURE(put({kCode, '2', kLine, 2, 9, 'C', 1}));   // another split
    NlintcomRec record{};
    // The split's part of the key: the sequences come from the tables.
    std::snprintf(record.commit_key, sizeof record.commit_key, "%-16.16s2%-14.14s%6d", kCode, kLine, 1);
    char key[NLCOHIS_KEY_LEN + 1];
    NlcohisNextSequenceKey(key, &record, "C");
    EXPECT_EQ(std::string(key), printed("%-16.16s2%-14.14s%6d%6d", kCode, kLine, 1, 6));
    NlcohisNextSequenceKey(key, &record, "G");
    EXPECT_EQ(std::string(key), printed("%-16.16s2%-14.14s%6d%6d", kCode, kLine, 1, 1)) << "the gross history is empty";

    std::snprintf(record.project, sizeof record.project, "PROJ1");
    std::snprintf(record.expense_code, sizeof record.expense_code, "LAB");
    std::snprintf(record.project_period, sizeof record.project_period, "202607");
    std::snprintf(record.requisition_line, sizeof record.requisition_line, "REQ700    0001");
    PrcoEntry p{};
    PrCommitmentParts parts;
    PrNextCommitmentKey("C", &record, &p, &parts);
    EXPECT_STREQ(parts.sequence, "     1");
    SelectExtensions(TABLE_PRCO, -1);
    // Writing the entry gives the second call a row to count from, so it moves on to 2. The gross
    // table has no such row and begins at 1.
    ASSERT_TRUE(FileWrite(TABLE_PRCO, 2, &p, 0));
    PrNextCommitmentKey("C", &record, &p, &parts);
    EXPECT_STREQ(parts.sequence, "     2");
    EXPECT_STREQ(parts.document, "ORD700    ");
    EXPECT_STREQ(parts.line, "   1");
    EXPECT_EQ(std::string(p.row.prcokey2_string, 40), printed("%-20.20s%-20.20s", "LAB", "PROJ1"));
    PrNextCommitmentKey("G", &record, &p, &parts);
    EXPECT_STREQ(parts.sequence, "     1") << "the gross table numbers its own";
}

TEST_P(InterimPost, ProjectCommitmentsOfOneKeyAreClosedTogether)
{
    PrCommitmentParts base{};
    std::snprintf(base.project, sizeof base.project, "PROJ1");
    std::snprintf(base.expense, sizeof base.expense, "LAB");
    std::snprintf(base.period, sizeof base.period, "202607");
    std::snprintf(base.kind, sizeof base.kind, "2");
    std::snprintf(base.document, sizeof base.document, "ORD700");
    std::snprintf(base.line, sizeof base.line, "   1");
    // Offset and size, terminator included, of each part that must count in the comparison. The
    // loop overwrites one part at a time in a copy of base; 0 means different, -1 the same.
    const struct {
        size_t at, size;
    } differ[] = {{offsetof(PrCommitmentParts, project), 21}, {offsetof(PrCommitmentParts, expense), 21},
                  {offsetof(PrCommitmentParts, period), 7},   {offsetof(PrCommitmentParts, kind), 2},
                  {offsetof(PrCommitmentParts, document), 11}, {offsetof(PrCommitmentParts, line), 5}};
    for (const auto &d : differ) {
        PrCommitmentParts other = base;
        std::snprintf(reinterpret_cast<char *>(&other) + d.at, d.size, "X");
        EXPECT_EQ(PrcoSameKeyParts(&base, &other), 0) << d.at;
    }
    PrCommitmentParts padded = base;
    std::snprintf(padded.sequence, sizeof padded.sequence, "     9");
    std::snprintf(padded.document, sizeof padded.document, "ORD700    ");
    EXPECT_EQ(PrcoSameKeyParts(&base, &padded), -1) << "the sequence and padding do not count";

    PrCommitmentParts next_line = base;
    std::snprintf(next_line.line, sizeof next_line.line, "   2");
    // Three commitments with equal parts get the sequences 1 to 3. Each must be written before the
    // next key is built, or there is no row to number it after.
    for (const PrCommitmentParts *parts : {&base, &base, &base, &next_line}) {
        PrcoEntry p{};
        PrBuildCommitmentKey(TABLE_PRCO, 'O', parts->project, parts->expense, parts->period,
                             printed("%-10.10s%-4.4s", parts->document, parts->line).c_str(), &p);
        PrBuildCommitmentAltKeys(&p, nullptr);
        std::snprintf(p.row.fulfilled, sizeof p.row.fulfilled, "n");
        SelectExtensions(TABLE_PRCO, -1);
        ASSERT_TRUE(FileWrite(TABLE_PRCO, 2, &p, 0)) << ErrcodeName(*Geterrcode());
    }
    ASSERT_EQ(PrcoMarkClosed(&base, "C"), 0);
    for (const auto &[parts, sequence, closed] :
         {std::tuple{&base, 1, "y"}, {&base, 2, "y"}, {&base, 3, "y"}, {&next_line, 1, "n"}}) {
        PrCommitmentParts p = *parts;
        std::snprintf(p.sequence, sizeof p.sequence, "%6d", sequence);
        char key[FILE_KEY_LEN + 1];
        PrCommitmentBuildKey(&p, key);
        PrcoEntry r;
        ASSERT_TRUE(row(TABLE_PRCO, key, r)) << key;
        EXPECT_STREQ(r.row.fulfilled, closed) << key;
    }
}

// Two releases of one invoice go to two first entries, and the second of these is held elsewhere.
// A posting that starts again must not lower the free one twice: 100 - 40 = 60, where a repeat
// would give 20.
TEST_P(InterimPost, AFirstEntryAnotherProcessHoldsIsWaitedForAndTheInvoicePostedOnce)
{
    ASSERT_NO_FATAL_FAILURE(raised(TABLE_NLCOHIS, 1, 100, 100));
    ASSERT_NO_FATAL_FAILURE(raised(TABLE_NLCOHIS, 2, 100, 100, "4000-0200"));
    ASSERT_NO_FATAL_FAILURE(waiting({}));
    NlcohisRec second{};
    std::snprintf(commitrows::MainKey(second), 44, "%-16.16s2%-14.14s%6d%6d", "4000-0200", kLine, 2, 2);
    NlcohisSetAltKeys("", "", &second, &second, "C");
    std::snprintf(second.commit_type, sizeof second.commit_type, "A");
    std::snprintf(second.closed, sizeof second.closed, "n");
    second.rate = 1;
    second.amount = second.base_amount = -25;
    NlcohisX x{};
    char source[7] = "";
    ASSERT_NO_FATAL_FAILURE(put_invoice_line(printed("%s%s", kInvoice, "0002").c_str()));
    NlintcomAddEntry(source, printed("%s%s", kInvoice, "0002").c_str(), &second, &x, &second, &x, "", "", "", "", 2,
                     "C");
    ASSERT_EQ(rows_waiting(), 2);

    setenv("SLEEP", "1", 1);
    testco::RowHolder holder;
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_NLCOHIS),
                            main_key({"4000-0200", '2', kLine, 2, 1, 'C', 0}), sizeof(NlcohisRec), 300));
    // The result is kept until the holder is released and SLEEP is cleared, since a failing ASSERT
    // leaves the test at once and would skip both.
    const int posted = post();
    holder.release();
    unsetenv("SLEEP");
    ASSERT_EQ(posted, 0) << ErrcodeName(*Geterrcode());
    EXPECT_DOUBLE_EQ(entry(TABLE_NLCOHIS, 1, 1).outstanding, 60) << "released once, not again on the retry";
    EXPECT_DOUBLE_EQ(entry(TABLE_NLCOHIS, 2, 1, "4000-0200").outstanding, 75);
    // Two first entries and one 'A' entry for each; a repeated posting would have to show here or
    // in the amounts above.
    EXPECT_EQ(count(TABLE_NLCOHIS), 4);
    EXPECT_EQ(rows_waiting(), 0);
}

// A TEST_P runs only for the parameters its fixture is instantiated with, which happens here.
ORDFEED_ON_BOTH_BACKENDS(InterimPost);

}  // namespace

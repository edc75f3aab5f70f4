// An order line's commitment released from its own figures by a goods
// receipt or an invoice: shares of the outstanding and of the movement with
// the rounding on the last split, closing, the interim mode, a missing
// commitment, the gross reduction's cover; on both backends.
#include <string>

#include "cwin.h"
#include "history_rows.h"
#include "project_rows.h"
#include "general.h"
#include "ponlcom.h"
#include "nlcohis.h"
#include "poline.h"
#include "porecs.h"
#include "prcommit.h"

namespace {

using historyrows::Entry;
using fieldtext::printed;

constexpr const char *kLine = "ORD600       1";
// Indexed by split number less one, so a line can have at most three splits here.
const char *const kCodes[] = {"4000-0100", "4000-0200", "4000-0300"};

class LinePost : public historyrows::HistoryCompany {
protected:
    PoheadRec header{};
    // previous is the order line as it stood before the posting. A receipt's movement is
    // line.qty_3 less previous.qty_3, so a second receipt in one test must bring previous forward
    // first.
    PodetRec line{}, previous{};
    PodetcRec link{};
    PoinvdRec invoice_line{};
    CommitInvoice invoice{};
    std::string key = kLine;   // the order line the commitments are raised on

    // Moves the fixture to another line of the same order. Call it before raised, which writes
    // under key, and before changing previous, which is overwritten here with the current line.
    void on_line(const char *line_no)
    {
        key = printed("%-10.10s%4.4s", kLine, line_no);
        std::memcpy(line.line_no, line_no, 4);
        previous = line;
    }

    void SetUp() override
    {
        HistoryCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("LOCALDEC", "2");
        std::memcpy(header.order_no, kLine, 10);
        header.exch_rate = 1;
        std::memcpy(line.order_no, kLine, 10);
        std::memcpy(line.line_no, kLine + 10, 4);
        line.line_status[0] = ' ';
        line.unit_qty_decimals[0] = '4';
        line.flag_3[0] = 'Y';
        line.qty_ordered_ou = line.qty_outstand_ou = 10;
        line.order_price_ou = 10;
        std::snprintf(line.desc_2, sizeof line.desc_2, "Crates");
        previous = line;
        link.unit_price = 10;
        std::memcpy(invoice_line.supplier, "SUPP1   ", 8);
        std::memcpy(invoice_line.invoice_no, "INV0000001", 10);
        std::memcpy(invoice_line.invoice_line, "0001", 4);
        invoice_line.value = invoice_line.value_base = 40;
        invoice_line.value_flag[0] = 'N';
        std::snprintf(invoice.key, sizeof invoice.key, "SUPP1   INV00000");
        invoice.rate = 1;
    }
    // Splits of the given values, each with its raised first entry (outstanding as raised).
    void raised(std::initializer_list<double> values, int table = TABLE_NLCOHIS, bool with_splits = true)
    {
        int n = 0;
        for (double v : values) {
            ++n;
            // With with_splits false the entries go into a second history for splits that are
            // already stored: both histories share the splits, but each has its own entries.
            if (with_splits) {
                ASSERT_NO_FATAL_FAILURE(put_split('O', key.c_str(), n, kCodes[n - 1], v));
            }
            const Entry first{kCodes[n - 1], '2', key.c_str(), n, 1, 'C', v};
            ASSERT_NO_FATAL_FAILURE(put(first, table));
            ASSERT_NO_FATAL_FAILURE(set_outstanding(first, v, table));
        }
    }
    // The argument is the line's total received so far, not the quantity of this receipt.
    int receive(double received)
    {
        line.qty_3 = received;
        return PoPostReceiptCommitment("GRN001", &header, &line, &link, &previous, 2, nullptr);
    }
    // Unlike a receipt, no previous line is passed: the movement is invoice_line.value, 40, while
    // line.amount_9 has to include this invoice already for the outstanding to come out right.
    int invoiced() { return PoPostInvoiceCommitment(&invoice, &invoice_line, &header, &line, &link, 2, nullptr); }
    NlcohisRec entry(int split, int sequence, int table = TABLE_NLCOHIS) const
    {
        NlcohisRec r;
        EXPECT_TRUE(stored({kCodes[split - 1], '2', key.c_str(), split, sequence, ' ', 0}, r, table))
            << split << "/" << sequence;
        return r;
    }
    static int waiting_rows() { return count<NlintcomRec>(TABLE_NLINTCOM); }
};

TEST_P(LinePost, AReceiptSharesTheMovementAndTheOutstandingWithTheRoundingOnTheLastSplit)
{
    // One of ten at 10.00 releases 10.00: a share of 33.33/100 rounds to 3.33 twice, and the last
    // split takes the rest, 10.00 - 6.66 = 3.34. The outstanding works alike: 90.00 x 0.3333
    // rounds to 30.00 twice and leaves 30.00.
    ASSERT_NO_FATAL_FAILURE(raised({33.33, 33.33, 33.34}));
    ASSERT_EQ(receive(1), 1) << ErrcodeName(*Geterrcode());
    const double released[] = {-3.33, -3.33, -3.34};
    const double outstanding[] = {30, 30, 30};
    for (int s = 1; s <= 3; ++s) {
        SCOPED_TRACE(s);
        const NlcohisRec first = entry(s, 1);
        EXPECT_DOUBLE_EQ(first.outstanding, outstanding[s - 1]) << "90.00 still to receive, shared";
        const NlcohisRec g = entry(s, 2);
        EXPECT_STREQ(g.commit_type, "G");
        EXPECT_DOUBLE_EQ(g.amount, released[s - 1]);
        EXPECT_DOUBLE_EQ(g.base_amount, released[s - 1]);
        EXPECT_DOUBLE_EQ(g.outstanding, first.outstanding);
        EXPECT_EQ(std::string(g.doc_reference), "GRN001    ");
        EXPECT_STREQ(g.closed, "n");
        EXPECT_STREQ(g.description, "Crates");
    }
    EXPECT_EQ(count(), 6);
}

TEST_P(LinePost, TheMovementFollowsTheReceivedQuantityAndALineWithoutValueSharesBySplitAmounts)
{
    // In the second case 5 x 10.00 = 50.00, times 25/100, is 12.50. In the third the ordered
    // quantity is 0, so there is no line value to divide by: 2 x 10.00 = 20.00 is multiplied by
    // the split's 0.25 itself, giving 5.00.
    const struct {
        const char *line_no;
        double ordered, received_before, received, split, expected;
    } cases[] = {
        {"   1", 10, 4, 4, 25, 0},       // nothing more received: entries of 0
        {"   2", 10, 0, 5, 25, -12.5},   // half of 10 at 10.00, a quarter of it on this split
        {"   3", 0, 0, 2, 0.25, -5},     // no line value: the ratio is the split's amount
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line_no);
        on_line(c.line_no);
        ASSERT_NO_FATAL_FAILURE(raised({c.split, c.split * 3}));
        line.qty_ordered_ou = c.ordered;
        previous.qty_3 = c.received_before;
        ASSERT_EQ(receive(c.received), 1) << ErrcodeName(*Geterrcode());
        EXPECT_DOUBLE_EQ(entry(1, 2).amount, c.expected);
    }
}

TEST_P(LinePost, ACompleteLineClosesItsReleaseAndUnderTheExtendedModeEveryEntryOfItsSplit)
{
    ASSERT_NO_FATAL_FAILURE(raised({100}));
    // Closing follows this status and not the quantities: 5 of 10 are received and the release is
    // still written as closed.
    line.line_status[0] = 'C';
    ASSERT_EQ(receive(5), 1);
    EXPECT_STREQ(entry(1, 2).closed, "y");
    EXPECT_STREQ(entry(1, 1).closed, " ") << "without the extended mode the raised entry stays open";

    install({"DA0585"});
    testco::set_key("NLCOMMCURR", "YES");
    testco::set_key("LOCALDEC", "2");
    // Brings the earlier receipt forward, so that the next one moves 1 and not 6. It writes
    // sequence 3, and the closing then reaches back to sequences 1 and 2.
    previous.qty_3 = 5;
    ASSERT_EQ(receive(6), 1) << ErrcodeName(*Geterrcode());
    for (int sequence = 1; sequence <= 3; ++sequence) EXPECT_STREQ(entry(1, sequence).closed, "y") << sequence;
}

TEST_P(LinePost, AMissingCommitmentIsShownAndEndsThePostingOfTheLine)
{
    ASSERT_NO_FATAL_FAILURE(raised({60}));
    ASSERT_NO_FATAL_FAILURE(put_split('O', key.c_str(), 2, kCodes[1], 40));   // nothing raised on it
    scr_log_clear();
    // Splits are posted in order with no undo: the first releases 50.00 x 60/100 = 30.00, then the
    // second finds nothing raised and the posting ends with 0. A caller that gets 0 may thus have
    // part of the line posted.
    EXPECT_EQ(receive(5), 0);
    EXPECT_TRUE(fakekeys::popped("missing_com_key"));
    EXPECT_DOUBLE_EQ(entry(1, 2).amount, -30) << "the split before it stays posted";
    EXPECT_EQ(count(), 2);
}

TEST_P(LinePost, AnInvoiceWritesItsReleaseAtOnceOnlyWhenPostedDirect)
{
    ASSERT_NO_FATAL_FAILURE(raised({60, 40}));
    line.amount_9 = 40;   // the line's invoiced value with this invoice
    ASSERT_EQ(invoiced(), 1) << ErrcodeName(*Geterrcode());
    EXPECT_STREQ(entry(1, 2).commit_type, "A");
    EXPECT_DOUBLE_EQ(entry(1, 2).amount, -24);
    EXPECT_DOUBLE_EQ(entry(2, 2).amount, -16);
    EXPECT_DOUBLE_EQ(entry(1, 1).outstanding, 36) << "60.00 not invoiced, shared";
    EXPECT_DOUBLE_EQ(entry(2, 1).outstanding, 24);
    EXPECT_EQ(std::string(entry(1, 2).doc_reference), "INV0000001");
    EXPECT_EQ(waiting_rows(), 0);

    install({"DA0585"});
    testco::set_key("LOCALDEC", "2");
    testco::set_key("NLCOMMCURR", "YES");
    // From here the extended mode is on, and with it a release waits unless POPLPOST is "DIRECT";
    // before the install it was written at once without that setting.
    testco::set_key("POPLPOST", "");
    std::memcpy(invoice_line.invoice_line, "0002", 4);
    ASSERT_EQ(invoiced(), 1) << ErrcodeName(*Geterrcode());
    EXPECT_EQ(count(), 4) << "nothing written to the history";
    EXPECT_DOUBLE_EQ(entry(1, 1).outstanding, 36) << "the outstanding waits as well";
    EXPECT_EQ(waiting_rows(), 2);

    testco::set_key("POPLPOST", "DIRECT");
    std::memcpy(invoice_line.invoice_line, "0003", 4);
    ASSERT_EQ(invoiced(), 1) << ErrcodeName(*Geterrcode());
    EXPECT_EQ(count(), 6);
    EXPECT_STREQ(entry(2, 3).commit_type, "A");
    EXPECT_EQ(waiting_rows(), 2);
}

TEST_P(LinePost, AGrossReleaseTheReductionCoversKeepsTheFirstEntryAndLowersTheReduction)
{
    install({"DA0585"});
    testco::set_key("LOCALDEC", "2");
    testco::set_key("NLCOMMCURR", "NO");
    testco::set_key("NLCOMMGRS", "YES");
    testco::set_key("POPLPOST", "DIRECT");
    ASSERT_NO_FATAL_FAILURE(raised({100}, TABLE_NLCOHISG));
    ASSERT_NO_FATAL_FAILURE(set_outstanding({kCodes[0], '2', kLine, 1, 1, 'C', 100}, 50, TABLE_NLCOHISG));
    // The entries add up to the outstanding: 100 - 50 = 50. The invoice's 40 is taken off the
    // reduction, which goes from -50 to -10, and a release of -40 is added, so 100 - 10 - 40 is
    // still 50 and the first entry stays as it is.
    ASSERT_NO_FATAL_FAILURE(put({kCodes[0], '2', kLine, 1, 2, 'R', -50}, TABLE_NLCOHISG));
    ASSERT_EQ(invoiced(), 1) << ErrcodeName(*Geterrcode());
    EXPECT_DOUBLE_EQ(entry(1, 1, TABLE_NLCOHISG).outstanding, 50) << "the reduction still covers the 40.00";
    EXPECT_DOUBLE_EQ(entry(1, 2, TABLE_NLCOHISG).amount, -10);
    const NlcohisRec a = entry(1, 3, TABLE_NLCOHISG);
    EXPECT_STREQ(a.commit_type, "A");
    EXPECT_DOUBLE_EQ(a.amount, -40);
    EXPECT_EQ(count(TABLE_NLCOHIS), 0);
}

TEST_P(LinePost, WithBothHistoriesInTheInterimModeTheGrossReleaseWaitsOnceForBoth)
{
    install({"DA0585"});
    testco::set_key("LOCALDEC", "2");
    testco::set_key("NLCOMMCURR", "YES");
    testco::set_key("NLCOMMGRS", "YES");
    testco::set_key("POPLPOST", "");
    ASSERT_NO_FATAL_FAILURE(raised({60, 40}));
    ASSERT_NO_FATAL_FAILURE(raised({60, 40}, TABLE_NLCOHISG, false));
    line.amount_9 = 40;
    // The interim posting below is given nothing but a key, so the order line and the invoice line
    // are stored first rather than left in the fixture's own records.
    SelectExtensions(TABLE_PODET, -1);
    ASSERT_TRUE(FileWrite(TABLE_PODET, 2, &line, 0)) << ErrcodeName(*Geterrcode());
    SelectExtensions(TABLE_POINVD, -1);
    ASSERT_TRUE(FileWrite(TABLE_POINVD, 2, &invoice_line, 0)) << ErrcodeName(*Geterrcode());
    EXPECT_EQ(invoiced(), 2) << "the release waits";
    EXPECT_EQ(waiting_rows(), 2) << "one waiting release a split";
    EXPECT_EQ(count(TABLE_NLCOHIS) + count(TABLE_NLCOHISG), 4) << "nothing written yet";
    EXPECT_DOUBLE_EQ(entry(1, 1, TABLE_NLCOHISG).outstanding, 60);

    // The key ends in the supplier padded to eight and the invoice number in ten. Each waiting row
    // is released into both histories, so 2 raised and 2 released entries make 4 in each.
    ASSERT_EQ(PoPostInterimCommitments("PIINSTSUPP1   INV0000001"), 0) << ErrcodeName(*Geterrcode());
    EXPECT_EQ(waiting_rows(), 0);
    for (int table : {TABLE_NLCOHIS, TABLE_NLCOHISG}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(count(table), 4) << "each history released once";
        EXPECT_DOUBLE_EQ(entry(1, 2, table).amount, -24);
        EXPECT_DOUBLE_EQ(entry(2, 2, table).amount, -16);
        EXPECT_DOUBLE_EQ(entry(1, 1, table).outstanding, 36);
    }
}

TEST_P(LinePost, TheProjectsFirstCommitmentTakesTheSplitsOutstandingAndTheReleaseGetsItsTwin)
{
    testco::seed_one_project();
    ASSERT_NO_FATAL_FAILURE(raised({60, 40}));
    PonlextRec x{};
    std::snprintf(x.nl_key, sizeof x.nl_key, "O%-22.22s%06d", kLine, 2);
    std::snprintf(x.project, sizeof x.project, "PROJ1");
    std::snprintf(x.exprev, sizeof x.exprev, "LAB");
    std::snprintf(x.period, sizeof x.period, "2607");
    SelectExtensions(TABLE_PONLEXT, -1);
    ASSERT_TRUE(FileWrite(TABLE_PONLEXT, 2, &x, 0)) << ErrcodeName(*Geterrcode());
    // The project entry's key holds the period in the form YearPeriodKey gives, so it is built
    // from the same 2607 that the extension row names.
    const std::string period_key = YearPeriodKey("2607");
    PrcoEntry first{};
    PrBuildCommitmentKey(TABLE_PRCO, 'O', "PROJ1", "LAB", period_key.c_str(), kLine, &first);
    PrBuildCommitmentAltKeys(&first, nullptr);
    std::snprintf(first.row.transtype, sizeof first.row.transtype, "C");
    first.row.exrate = 1;
    first.row.transvalue = first.row.basevalue = first.row.ostransvalue = first.row.osbasevalue = 40;
    SelectExtensions(TABLE_PRCO, -1);
    ASSERT_TRUE(FileWrite(TABLE_PRCO, 2, &first, 0)) << ErrcodeName(*Geterrcode());

    // Half the line is received, so 50.00 x 40/100 gives 20.00 for split 2, both as the part still
    // outstanding and as the part released.
    ASSERT_EQ(receive(5), 1) << ErrcodeName(*Geterrcode());
    PrcoEntry r;
    ASSERT_TRUE(row(TABLE_PRCO, first.row.prcokey_string, r));
    EXPECT_DOUBLE_EQ(r.row.ostransvalue, 20) << "the split's share of 50.00 still to receive";
    // The first 61 characters are project (20), LAB (20), period (6), '2' and order line (14); the
    // rest is the sequence in six. The twin shares that front part and takes the next sequence.
    const std::string twin = std::string(first.row.prcokey_string, 61) + "     2";
    ASSERT_TRUE(row(TABLE_PRCO, twin, r)) << "the release's project twin";
    EXPECT_STREQ(r.row.transtype, "G");
    EXPECT_DOUBLE_EQ(r.row.transvalue, -20);
    EXPECT_STREQ(r.row.gl_code, kCodes[1]);
    const std::string none = std::string(first.row.prcokey_string, 61) + "     3";
    EXPECT_FALSE(row(TABLE_PRCO, none, r)) << "the split without a project has no twin";
}

ORDFEED_ON_BOTH_BACKENDS(LinePost);

}  // namespace

// A goods receipt releasing an order line's commitment requisition line by
// requisition line: shares of the splits adding up to the amount released,
// splits that add up to nothing, splits without a commitment, closing; on
// both backends.
#include <string>

#include "history_rows.h"
#include "project_rows.h"
#include "cwin.h"
#include "korel.h"
#include "nlcohis.h"
#include "poline.h"
#include "general.h"
#include "ponlcom.h"
#include "porecs.h"
#include "posettings.h"
#include "prcommit.h"

namespace {

using historyrows::Entry;

// Raises commitments on an order line that is linked to a requisition line, releases them through
// a goods receipt or an invoice, and reads the written history rows back. The released total is
// the received quantity at the link's price, or the invoice's value or quantity, and is shared out
// by the requisition splits with the remainder going to the last. Splits and their raised entries,
// sequence 1, must be stored before the release, which adds its negative entry as the next
// sequence. The invoice fixture extends the receipt one with an invoice, its line and a stored
// order line.
constexpr const char *kLine = "ORD800       1";

class ReceiptRelease : public historyrows::HistoryCompany {
protected:
    PoheadRec header{};
    PodetRec line{};
    PodetcRec link{};

    void SetUp() override
    {
        HistoryCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // Two decimals are what make a third of 100 come out as 33.33 and leave a cent for the
        // last split.
        testco::set_key("LOCALDEC", "2");
        std::snprintf(header.order_no, sizeof header.order_no, "ORD800");
        header.exch_rate = 1;
        // These fields are fixed width and are filled without a terminator, so the literals carry
        // their padding and the lengths must match it. The order line number is padded with blanks
        // but the requisition line is "0001" with zeros.
        std::memcpy(line.order_no, "ORD800    ", 10);
        std::memcpy(line.line_no, "   1", 4);
        // Blank means the line is not complete; the closing test sets C.
        line.line_status[0] = ' ';
        line.unit_qty_decimals[0] = '4';
        std::snprintf(line.desc_2, sizeof line.desc_2, "Washers");
        // A receipt is valued at this price, so 10 received releases 100. The order line's own
        // price is a separate field.
        link.unit_price = 10;
        PolocrosRec x;
        std::memset(&x, 0, sizeof x);
        std::memcpy(x.kind, "R", 1);
        std::memcpy(x.requisition_no, "REQ800    ", 10);
        std::memcpy(x.requisition_line, "0001", 4);
        std::memcpy(x.order_line, kLine, 14);
        // Receipt rows carry this code in their key, which ties them to the link between
        // requisition line and order line.
        std::snprintf(x.link_code, sizeof x.link_code, "LNK1");
        SelectExtensions(TABLE_POLOCROS, -1);
        ASSERT_TRUE(FileWrite(TABLE_POLOCROS, 2, &x, 0)) << ErrcodeName(*Geterrcode());
    }
    static void put_receipt(const char *receipt, double quantity, const char *field = "")
    {
        PolocrecRec r;
        std::memset(&r, 0, sizeof r);
        // Six characters of receipt number and ten of link code, so one receipt can hold rows for
        // several links.
        std::snprintf(r.receipt_key, sizeof r.receipt_key + 1, "%-6.6s%-10.10s", receipt, "LNK1");
        std::snprintf(r.receipt_field, sizeof r.receipt_field, "%s", field);
        std::memcpy(r.requisition_no, "REQ800    ", 10);
        std::memcpy(r.requisition_line, "0001", 4);
        r.received_qty = quantity;
        SelectExtensions(TABLE_POLOCREC, -1);
        ASSERT_TRUE(FileWrite(TABLE_POLOCREC, 2, &r, 0)) << ErrcodeName(*Geterrcode());
    }
    // A requisition split and the order split and raised commitment of its code.
    void raised(int number, const char *code, double value, bool on_order = true)
    {
        // The requisition split is what the shares are worked out from. The order split and the
        // raised entry carry the same number and code, and leaving them out gives a share with no
        // commitment to release.
        ASSERT_NO_FATAL_FAILURE(put_split('R', "REQ800    0001", number, code, value));
        if (!on_order) return;
        ASSERT_NO_FATAL_FAILURE(put_split('O', kLine, number, code, value));
        ASSERT_NO_FATAL_FAILURE(put({code, '2', kLine, number, 1, 'C', value}));
    }
    int receive(const char *receipt = "GRN001") { return PoReleaseCommitmentOnReceipt(receipt, &header, &line, &link, 2, nullptr); }
    static double released(const char *code, int split, int sequence = 2)
    {
        NlcohisRec r;
        // No test expects this amount, so a row that is missing fails the comparison instead of
        // passing as 0.
        if (!stored({code, '2', kLine, split, sequence, 'G', 0}, r)) return 12345;
        EXPECT_STREQ(r.commit_type, "G");
        EXPECT_EQ(std::string(r.doc_reference), "GRN001    ");
        return r.amount;
    }
};

TEST_P(ReceiptRelease, ThreeEqualSplitsShareTheReleaseAndTheLastTakesTheRounding)
{
    // 10 received at 10 make 100. Each split holds 30 of 90 and gets 33.33; the last takes 100
    // less 66.66, which is 33.34. Had the SKIP row counted, another 990 would have been released.
    ASSERT_NO_FATAL_FAILURE(raised(1, "4000-0100", 30));
    ASSERT_NO_FATAL_FAILURE(raised(2, "4000-0200", 30));
    ASSERT_NO_FATAL_FAILURE(raised(3, "4000-0300", 30));
    ASSERT_NO_FATAL_FAILURE(put_receipt("GRN001", 10));
    ASSERT_NO_FATAL_FAILURE(put_receipt("GRN001", 99, "SKIP"));   // a row that does not count
    ASSERT_EQ(receive(), 1) << ErrcodeName(*Geterrcode());
    EXPECT_DOUBLE_EQ(released("4000-0100", 1), -33.33);
    EXPECT_DOUBLE_EQ(released("4000-0200", 2), -33.33);
    EXPECT_DOUBLE_EQ(released("4000-0300", 3), -33.34);
    NlcohisRec r;
    ASSERT_TRUE(stored({"4000-0100", '2', kLine, 1, 2, 'G', 0}, r));
    EXPECT_STREQ(r.description, "Washers");
    EXPECT_STREQ(r.closed, "n");
    // The order's exchange rate is 1, so the base amount equals the amount.
    EXPECT_DOUBLE_EQ(r.base_amount, -33.33);
    EXPECT_EQ(std::string(r.order_key, 14), kLine);
    // The raised entry is updated too: 30 less 33.33 stops at 0.
    ASSERT_TRUE(stored({"4000-0100", '2', kLine, 1, 1, 'C', 0}, r));
    EXPECT_DOUBLE_EQ(r.outstanding, 0) << "more released than this split raised";
}

TEST_P(ReceiptRelease, SplitsThatAddUpToNothingLeaveTheWholeReleaseToTheLast)
{
    // The splits add up to 0, so no proportion can be formed. The first gets an entry of 0 and the
    // last the whole 4 at 10.
    ASSERT_NO_FATAL_FAILURE(raised(1, "4000-0100", 50));
    ASSERT_NO_FATAL_FAILURE(raised(2, "4000-0200", -50));
    ASSERT_NO_FATAL_FAILURE(put_receipt("GRN001", 4));
    ASSERT_EQ(receive(), 1);
    EXPECT_DOUBLE_EQ(released("4000-0100", 1), 0);
    EXPECT_DOUBLE_EQ(released("4000-0200", 2), -40);
}

TEST_P(ReceiptRelease, ASplitWithoutARaisedCommitmentGetsNoReleaseEntry)
{
    ASSERT_NO_FATAL_FAILURE(raised(1, "4000-0100", 60));
    ASSERT_NO_FATAL_FAILURE(raised(2, "4000-0900", 40, false));   // no order split, nothing raised
    ASSERT_NO_FATAL_FAILURE(put_receipt("GRN001", 5));
    scr_log_clear();
    ASSERT_EQ(receive(), 1);
    // The shares still go by both requisition splits: 60 of 100 parts of the 50 released is 30.
    // The other 20 is not moved onto the split that has a commitment.
    EXPECT_DOUBLE_EQ(released("4000-0100", 1), -30);
    EXPECT_EQ(count(), 2) << "the raised entry and its one release";
    EXPECT_TRUE(fakekeys::popped("missing_com_key")) << "the missing commitment is shown";
}

TEST_P(ReceiptRelease, NoReceiptRowReleasesNothingAndACompleteLineClosesItsSplits)
{
    ASSERT_NO_FATAL_FAILURE(raised(1, "4000-0100", 60));
    // A receipt with no rows is a success that writes nothing, not an error.
    ASSERT_EQ(receive("GRN999"), 1);
    EXPECT_EQ(count(), 1);
    install({"DA0585"});
    testco::set_key("NLCOMMCURR", "YES");
    testco::set_key("LOCALDEC", "2");
    line.line_status[0] = 'C';
    // 6 at 10 releases the whole 60, and the line's status C closes the raised entry as well as
    // the new one.
    ASSERT_NO_FATAL_FAILURE(put_receipt("GRN001", 6));
    ASSERT_EQ(receive(), 1) << ErrcodeName(*Geterrcode());
    EXPECT_DOUBLE_EQ(released("4000-0100", 1), -60);
    NlcohisRec r;
    ASSERT_TRUE(stored({"4000-0100", '2', kLine, 1, 1, 'C', 0}, r));
    EXPECT_STREQ(r.closed, "y") << "every entry of the split closed";
    ASSERT_TRUE(stored({"4000-0100", '2', kLine, 1, 2, 'G', 0}, r));
    EXPECT_STREQ(r.closed, "y");
}

TEST_P(ReceiptRelease, TheFirstProjectCommitmentLosesWhatTheReceiptsReleasedAtTheLinesPrice)
{
    testco::seed_one_project();
    ASSERT_NO_FATAL_FAILURE(raised(1, "4000-0100", 300));
    PonlextRec x;
    std::memset(&x, 0, sizeof x);
    // The extension row shares the split's key, so this puts project PROJ1 on split 1 of the order
    // line.
    std::snprintf(x.nl_key, sizeof x.nl_key, "O%-22.22s%06d", kLine, 1);
    std::snprintf(x.project, sizeof x.project, "PROJ1");
    std::snprintf(x.exprev, sizeof x.exprev, "LAB");
    SelectExtensions(TABLE_PONLEXT, -1);
    ASSERT_TRUE(FileWrite(TABLE_PONLEXT, 2, &x, 0)) << ErrcodeName(*Geterrcode());
    char period[8] = "";
    // The period is taken from the posting period in force and not written as a constant, so the
    // key built below does not depend on the day or settings of the run.
    PrPostingPeriod(LoadPoReqKeys(), period);
    const std::string period_key = YearPeriodKey(period);
    PrcoEntry first{};
    PrBuildCommitmentKey(TABLE_PRCO, 'O', "PROJ1", "LAB", period_key.c_str(), kLine, &first);
    // The alternate keys are derived from the main key and so are built after it.
    PrBuildCommitmentAltKeys(&first, nullptr);
    std::snprintf(first.row.transtype, sizeof first.row.transtype, "C");
    first.row.exrate = 1;
    first.row.transvalue = first.row.basevalue = first.row.ostransvalue = first.row.osbasevalue = 300;
    SelectExtensions(TABLE_PRCO, -1);
    ASSERT_TRUE(FileWrite(TABLE_PRCO, 2, &first, 0)) << ErrcodeName(*Geterrcode());

    // Two prices are at work. The project's first commitment loses 10 at the line's 2.50, so 300
    // becomes 275, and the 4 invoiced play no part. The release entry is valued at the link's 10
    // and comes to -100.
    line.qty_3 = 10;              // received
    line.qty_4 = 4;               // invoiced
    line.order_price_ou = 2.5;
    ASSERT_NO_FATAL_FAILURE(put_receipt("GRN001", 10));
    ASSERT_EQ(receive(), 1) << ErrcodeName(*Geterrcode());
    PrcoEntry r;
    ASSERT_TRUE(row(TABLE_PRCO, first.row.prcokey_string, r));
    EXPECT_DOUBLE_EQ(r.row.ostransvalue, 275) << "300 less 10 received at 2.50";
    EXPECT_DOUBLE_EQ(r.row.osbasevalue, 275);
    // The twin has the same key up to its last six characters, which hold the sequence, here 2.
    std::string twin(first.row.prcokey_string, 61);
    twin += "     2";
    ASSERT_TRUE(row(TABLE_PRCO, twin, r)) << "the release's project twin";
    EXPECT_STREQ(r.row.transtype, "G");
    EXPECT_DOUBLE_EQ(r.row.transvalue, -100);
    EXPECT_STREQ(r.row.gl_code, "4000-0100");
}

TEST_P(ReceiptRelease, TheInvoiceRowOfTheRequisitionLineGivesItsQuantityOrValue)
{
    const struct {
        const char *invoice, *line;
        double quantity, value;
    } rows[] = {{"SUPP1   INV00001", "0002", 9, 90}, {"SUPP1   INV00001", "0001", 4, 40.5},
                {"SUPP1   INV00002", "0001", 7, 70}};
    for (const auto &r : rows) {
        PolocinvRec row;
        std::memset(&row, 0, sizeof row);
        std::memcpy(row.invoice_key, r.invoice, 16);
        std::memcpy(row.requisition_no, "REQ800    ", 10);
        std::memcpy(row.requisition_line, r.line, 4);
        row.invoiced_qty = r.quantity;
        row.invoiced_value = r.value;
        SelectExtensions(TABLE_POLOCINV, -1);
        ASSERT_TRUE(FileWrite(TABLE_POLOCINV, 2, &row, 0)) << ErrcodeName(*Geterrcode());
    }
    PolocrosRec xref;
    std::memset(&xref, 0, sizeof xref);
    std::memcpy(xref.requisition_no, "REQ800    ", 10);
    std::memcpy(xref.requisition_line, "0001", 4);
    double amount = 0;
    // Y asks for the quantity and a blank for the value; both come from the same row.
    ASSERT_EQ(PoXrefInvoicedAmount("SUPP1   INV00001", 'Y', &xref, &amount), 1);
    EXPECT_DOUBLE_EQ(amount, 4);
    ASSERT_EQ(PoXrefInvoicedAmount("SUPP1   INV00001", ' ', &xref, &amount), 1);
    EXPECT_DOUBLE_EQ(amount, 40.5) << "the value, whole: the row holds it";
    ASSERT_EQ(PoXrefInvoicedAmount("SUPP1   INV00002", 'Y', &xref, &amount), 1);
    EXPECT_DOUBLE_EQ(amount, 7);
    // An invoice without a row for the requisition line gives 0 as result.
    EXPECT_EQ(PoXrefInvoicedAmount("SUPP1   INV00003", 'Y', &xref, &amount), 0);
}

// The invoice of the requisition line: its row by requisition line and the
// invoice line matched to the order line.
class InvoiceRelease : public ReceiptRelease {
protected:
    CommitInvoice invoice{};
    PoinvdRec invoice_line{};

    void SetUp() override
    {
        ReceiptRelease::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::snprintf(invoice.key, sizeof invoice.key, "SUPP1   INV00001");
        invoice.rate = 2;
        std::memcpy(invoice_line.supplier, "SUPP1   ", 8);
        // The line holds all ten characters of the invoice number, where the key above stops after
        // eight. The release's document reference shows the ten.
        std::memcpy(invoice_line.invoice_no, "INV0000100", 10);
        std::memcpy(invoice_line.invoice_line, "0001", 4);
        // The 14-character order line is cut into its number and its line part.
        std::memcpy(invoice_line.order_no, kLine, 10);
        std::memcpy(invoice_line.order_line, kLine + 10, 4);
        // N releases by value, Y by quantity at the link's price.
        invoice_line.value_flag[0] = 'N';
        invoice_line.value = invoice_line.value_base = 100;
        SelectExtensions(TABLE_POINVD, -1);
        ASSERT_TRUE(FileWrite(TABLE_POINVD, 2, &invoice_line, 0)) << ErrcodeName(*Geterrcode());
        PolocinvRec row;
        std::memset(&row, 0, sizeof row);
        std::memcpy(row.invoice_key, invoice.key, 16);
        std::memcpy(row.requisition_no, "REQ800    ", 10);
        std::memcpy(row.requisition_line, "0001", 4);
        row.invoiced_qty = 10;
        // The same 100 as on the invoice line, so the shares work out like those of the receipt.
        row.invoiced_value = 100;
        SelectExtensions(TABLE_POLOCINV, -1);
        ASSERT_TRUE(FileWrite(TABLE_POLOCINV, 2, &row, 0)) << ErrcodeName(*Geterrcode());
        line.qty_ordered_ou = line.qty_outstand_ou = 30;
        line.order_price_ou = 10;
        line.amount_9 = 100;
        SelectExtensions(TABLE_PODET, -1);
        ASSERT_TRUE(FileWrite(TABLE_PODET, 2, &line, 0)) << ErrcodeName(*Geterrcode());
    }
    int invoiced() { return PoReleaseCommitmentOnInvoice(&invoice, &invoice_line, &header, &line, &link, nullptr, 2); }
    // Splits with a commitment raised in both histories.
    void raised_in_both(int number, const char *code, double value)
    {
        ASSERT_NO_FATAL_FAILURE(raised(number, code, value));
        // The splits were stored by raised() and serve both histories, so the gross one needs just
        // its own raised entry.
        ASSERT_NO_FATAL_FAILURE(put({code, '2', kLine, number, 1, 'C', value}, TABLE_NLCOHISG));
    }
    static double invoice_release(const char *code, int split, int table = TABLE_NLCOHIS)
    {
        NlcohisRec r;
        // Sequence 2 is the first release after the raised entry; a later one has to be read by
        // its own number.
        if (!stored({code, '2', kLine, split, 2, 'A', 0}, r, table)) return 12345;
        EXPECT_STREQ(r.commit_type, "A");
        EXPECT_EQ(std::string(r.doc_reference), "INV0000100");
        return r.amount;
    }
};

TEST_P(InvoiceRelease, ThreeEqualSplitsShareTheInvoicedValueAtTheInvoicesRate)
{
    ASSERT_NO_FATAL_FAILURE(raised(1, "4000-0100", 30));
    ASSERT_NO_FATAL_FAILURE(raised(2, "4000-0200", 30));
    ASSERT_NO_FATAL_FAILURE(raised(3, "4000-0300", 30));
    ASSERT_EQ(invoiced(), 1) << ErrcodeName(*Geterrcode());
    EXPECT_DOUBLE_EQ(invoice_release("4000-0100", 1), -33.33);
    EXPECT_DOUBLE_EQ(invoice_release("4000-0200", 2), -33.33);
    EXPECT_DOUBLE_EQ(invoice_release("4000-0300", 3), -33.34);
    NlcohisRec r;
    ASSERT_TRUE(stored({"4000-0300", '2', kLine, 3, 2, 'A', 0}, r));
    EXPECT_DOUBLE_EQ(r.rate, 2);
    // Half of 33.34, as the invoice's rate of 2 is used and not the order's 1.
    EXPECT_DOUBLE_EQ(r.base_amount, -16.67) << "the amount at the invoice's rate";

    invoice_line.value_flag[0] = 'Y';   // by quantity: 10 at the commitment price of 3.00
    link.unit_price = 3;
    ASSERT_EQ(invoiced(), 1);
    // The second invoice takes sequence 3, since the first already holds 2. Its total of 30 is
    // shared as 10 to each split.
    ASSERT_TRUE(stored({"4000-0100", '2', kLine, 1, 3, 'A', 0}, r));
    EXPECT_DOUBLE_EQ(r.amount, -10);
}

TEST_P(InvoiceRelease, AMissingCommitmentGetsNoReleaseAndIsShownAfterwards)
{
    ASSERT_NO_FATAL_FAILURE(raised(1, "4000-0100", 60));
    ASSERT_NO_FATAL_FAILURE(put_split('R', "REQ800    0001", 2, "4000-0200", 40));
    // Unlike in the receipt test the order split does exist here, and the missing raised entry
    // alone is enough to hold back the release of 40.
    ASSERT_NO_FATAL_FAILURE(put_split('O', kLine, 2, "4000-0200", 40));   // nothing raised on it
    scr_log_clear();
    ASSERT_EQ(invoiced(), 1);
    EXPECT_DOUBLE_EQ(invoice_release("4000-0100", 1), -60);
    EXPECT_EQ(count(), 2) << "no release beside a missing commitment";
    EXPECT_TRUE(fakekeys::popped("missing_com_key"));
}

TEST_P(InvoiceRelease, InTheInterimModeOneWaitingReleaseServesBothHistoriesOnce)
{
    install({"DA0585"});
    testco::set_key("LOCALDEC", "2");
    testco::set_key("NLCOMMCURR", "YES");
    // The key and the switch DA0585 together bring the gross history into use.
    testco::set_key("NLCOMMGRS", "YES");
    // With this key blank the release waits and the histories stay as they were until it is
    // posted.
    testco::set_key("POPLPOST", "");
    ASSERT_NO_FATAL_FAILURE(raised_in_both(1, "4000-0100", 60));
    ASSERT_NO_FATAL_FAILURE(raised_in_both(2, "4000-0200", 40));
    ASSERT_EQ(invoiced(), 1) << ErrcodeName(*Geterrcode());
    EXPECT_EQ(count(TABLE_NLCOHIS), 2) << "nothing written yet";
    EXPECT_EQ(count(TABLE_NLCOHISG), 2) << "nor in the gross history";
    // The waiting release is found by a prefix, the supplier in 8 characters and the full invoice
    // number in 10. Success is 0 here, where the release calls return 1.
    ASSERT_EQ(PoPostInterimCommitments("PIINSTSUPP1   INV0000100"), 0) << ErrcodeName(*Geterrcode());
    EXPECT_DOUBLE_EQ(invoice_release("4000-0100", 1), -60);
    EXPECT_DOUBLE_EQ(invoice_release("4000-0200", 2), -40);
    EXPECT_DOUBLE_EQ(invoice_release("4000-0100", 1, TABLE_NLCOHISG), -60);
    EXPECT_DOUBLE_EQ(invoice_release("4000-0200", 2, TABLE_NLCOHISG), -40);
    EXPECT_EQ(count(TABLE_NLCOHIS), 4);
    // Two raised and two released entries. Posting a release for each history separately would
    // have doubled the released ones.
    EXPECT_EQ(count(TABLE_NLCOHISG), 4) << "the gross history is released once";

    testco::set_key("POPLPOST", "DIRECT");
    ASSERT_EQ(invoiced(), 1) << ErrcodeName(*Geterrcode());
    // The second release of the same invoice adds one entry for each split with no posting step
    // between.
    EXPECT_EQ(count(TABLE_NLCOHIS), 6) << "posted direct: written at once";
    EXPECT_EQ(count(TABLE_NLCOHISG), 6);
}

ORDFEED_ON_BOTH_BACKENDS(ReceiptRelease);
// A derived fixture takes over the helpers and not the tests of its base, so this suite runs its
// own tests and has to be instantiated by itself.
ORDFEED_ON_BOTH_BACKENDS(InvoiceRelease);

}  // namespace

// What an order line still commits after a receipt or an invoice, and when
// it is fully released; keys read from the company on both backends.
#include <string>

#include "commit_company.h"
#include "poline.h"
#include "porecs.h"

namespace {

// The records live in memory only, and each test changes just the figures it is about. In the
// receipt tests line is the order line after the receipt and previous the same line before it.
class Outstanding : public CommitCompany {
protected:
    PodetRec line{};
    PodetRec previous{};
    PodetcRec link{};
    PoinvdRec invoice{};

    void SetUp() override
    {
        CommitCompany::SetUp();
        // 10 ordered and committed at 12.50 (the requisition's price 10).
        line.qty_ordered_ou = line.qty_outstand_ou = 10;
        line.order_price_ou = 12.5;
        line.flag_3[0] = 'N';
        line.line_status[0] = ' ';
        link.unit_price = 10;
        // The copy comes last so that both states share the ordered quantity, price and status and
        // differ only in what a test sets afterwards.
        previous = line;
    }
    void receive(double before, double now)
    {
        // Only the received quantity differs between the two states: a rise from before to now is
        // a receipt, a fall is a receipt taken back.
        previous.qty_3 = before;
        line.qty_3 = now;
    }
    void invoiced(double quantity, double value)
    {
        // Only the current line is changed; previous keeps zero invoiced unless a test sets it
        // directly.
        line.qty_4 = quantity;
        line.amount_9 = value;
    }
};

TEST_P(Outstanding, TheCommitmentPriceIsTheRequisitionsUnlessOrdersCommitThemselves)
{
    EXPECT_DOUBLE_EQ(PoCommitmentUnitPrice(&line, &link), 10);
    EXPECT_DOUBLE_EQ(PoCommitmentUnitPrice(&line, nullptr), 12.5) << "no link";
    // The two different prices, 10 and 12.50, tell which record was used. The key alone still
    // gives 10; only together with DA0585 does the order's own price count.
    testco::set_key("POCOMMST", "PORDER");
    EXPECT_DOUBLE_EQ(PoCommitmentUnitPrice(&line, &link), 10) << "needs the extended mode too";
    install({"DA0585"});
    EXPECT_DOUBLE_EQ(PoCommitmentUnitPrice(&line, &link), 12.5);
}

TEST_P(Outstanding, AReceiptReleasesWhatItBroughtInUnlessTheInvoiceWentFurther)
{
    double out = -1;
    receive(0, 4);
    // The first argument is the value outstanding so far. An answer of 1 means out holds the new
    // value; 0 means the commitment is to stay as it is.
    EXPECT_EQ(PoReceiptOutstanding(100, &out, &line, &link, &previous, 2, nullptr), 1);
    EXPECT_DOUBLE_EQ(out, 60) << "(10 - 4) x 10";
    receive(4, 10);
    EXPECT_EQ(PoReceiptOutstanding(60, &out, &line, &link, &previous, 2, nullptr), 1);
    EXPECT_DOUBLE_EQ(out, 0) << "received up to the commitment quantity";
    receive(0, 4);
    EXPECT_EQ(PoReceiptOutstanding(0, &out, &line, &link, &previous, 2, nullptr), 0) << "nothing left to release";

    invoiced(6, 60);
    EXPECT_EQ(PoReceiptOutstanding(40, &out, &line, &link, &previous, 2, nullptr), 0) << "40 < 60 invoiced";
    // With 'N' the invoiced value of 60 was held against the 40 outstanding; with 'Y' quantities
    // are compared instead. Received 4 against invoiced 6 changes nothing, but received 7 passes 6
    // and leaves (10 - 7) x 10 = 30.
    line.flag_3[0] = 'Y';
    EXPECT_EQ(PoReceiptOutstanding(40, &out, &line, &link, &previous, 2, nullptr), 0) << "R 4 at or below I 6";
    receive(0, 7);
    EXPECT_EQ(PoReceiptOutstanding(40, &out, &line, &link, &previous, 2, nullptr), 1);
    EXPECT_DOUBLE_EQ(out, 30);
}

TEST_P(Outstanding, TheNonRecoverableVatOfTheLineIsCommittedToo)
{
    install({"DA0361", "DA0370"});
    // A rate of 20% of which 50% cannot be recovered adds 20 x 50 / 100 = 10% to the net 60.
    const PoVatRates rates = {20, 50};
    receive(0, 4);
    double out = 0;
    EXPECT_EQ(PoReceiptOutstanding(100, &out, &line, &link, &previous, 2, &rates), 1);
    EXPECT_DOUBLE_EQ(out, 66) << "60 x 1.10";
}

TEST_P(Outstanding, AReceiptTakenBackOpensWhatIsNeitherReceivedNorInvoiced)
{
    double out = -1;
    receive(6, 2);
    invoiced(1, 10);
    EXPECT_EQ(PoReceiptOutstanding(40, &out, &line, &link, &previous, 2, nullptr), 1);
    EXPECT_DOUBLE_EQ(out, 80) << "(10 - 2) x 10";
    // Resetting out proves that the second 80 was written by this call and not left from the one
    // before.
    out = -1;
    EXPECT_EQ(PoReceiptOutstanding(-5, &out, &line, &link, &previous, 2, nullptr), 1) << "a negative current";
    EXPECT_DOUBLE_EQ(out, 80);
    invoiced(1, 30);
    // Before the return 6 were received, worth 6 x 10 = 60, and 60 had been invoiced, so taking
    // goods back opens nothing.
    previous.amount_9 = 60;
    EXPECT_EQ(PoReceiptOutstanding(40, &out, &line, &link, &previous, 2, nullptr), 0)
        << "the invoices had gone as far as the receipts";
    // The status overrides the comparison that has just answered 0 for the same figures: the call
    // now reports a change, down to zero.
    line.line_status[0] = 'C';
    EXPECT_EQ(PoReceiptOutstanding(40, &out, &line, &link, &previous, 2, nullptr), 1);
    EXPECT_DOUBLE_EQ(out, 0) << "a complete line";
}

TEST_P(Outstanding, AnInvoiceForTheWholeValueOrClosingTheLineLeavesNothing)
{
    double out = -1;
    invoice.value_base = 100;
    invoiced(10, 100);
    EXPECT_EQ(PoInvoiceOutstanding(100, 100, &out, &invoice, &line, &link, 2, nullptr, "C", 0), 1);
    EXPECT_DOUBLE_EQ(out, 0);
    // Three invoiced at 10 take 30 from the commitment of 100.
    invoiced(3, 30);
    invoice.value_base = 30;
    EXPECT_EQ(PoInvoiceOutstanding(100, 100, &out, &invoice, &line, &link, 2, nullptr, "C", 0), 1);
    EXPECT_DOUBLE_EQ(out, 70);
    // The lower-case letter counts as yes too. The amounts are those that left 70 just above, so
    // the flag alone brings the result to 0.
    invoice.complete_flag[0] = 'y';
    EXPECT_EQ(PoInvoiceOutstanding(100, 100, &out, &invoice, &line, &link, 2, nullptr, "C", 0), 1);
    EXPECT_DOUBLE_EQ(out, 0) << "the invoice closes the line whatever its amount";
}

TEST_P(Outstanding, AFirstEntryThatCrossedZeroGivesNothingOnTheNextInvoice)
{
    double out = -1;
    invoiced(3, 30);
    invoice.value_base = 30;
    // The second figure decides here: at -5 the result is 0, although 30 invoiced against 100
    // would otherwise leave 70. At exactly 0 the call answers that there is nothing to change.
    EXPECT_EQ(PoInvoiceOutstanding(100, -5, &out, &invoice, &line, &link, 2, nullptr, "C", 0), 1);
    EXPECT_DOUBLE_EQ(out, 0);
    EXPECT_EQ(PoInvoiceOutstanding(100, 0, &out, &invoice, &line, &link, 2, nullptr, "C", 0), 0)
        << "nothing outstanding and a positive invoice: left as it is";
}

TEST_P(Outstanding, InvoicesByQuantityReleaseTheQuantityInvoiced)
{
    double out = -1;
    // This flag makes the invoice release quantity times price, 4 x 10 = 40 of the 100.
    invoice.value_flag[0] = 'Y';
    invoice.quantity = 4;
    invoice.price = 10;
    invoiced(4, 40);
    EXPECT_EQ(PoInvoiceOutstanding(100, 100, &out, &invoice, &line, &link, 2, nullptr, "C", 0), 1);
    EXPECT_DOUBLE_EQ(out, 60);
    receive(0, 6);
    EXPECT_EQ(PoInvoiceOutstanding(100, 100, &out, &invoice, &line, &link, 2, nullptr, "C", 0), 0)
        << "the receipts went further";
    install({"DA0585"});
    EXPECT_EQ(PoInvoiceOutstanding(100, 100, &out, &invoice, &line, &link, 2, nullptr, "G", 0), 1)
        << "the gross history goes by the invoices alone";
    EXPECT_DOUBLE_EQ(out, 60);
}

TEST_P(Outstanding, MoreReceivedThanInvoicedReopensOnlyForAnInvoiceTakenBack)
{
    double out = -1;
    receive(0, 6);
    invoiced(2, 20);
    // A negative value is an invoice taken back. The same figures answer 0 or 1 depending on the
    // last argument alone.
    invoice.value_base = -10;
    EXPECT_EQ(PoInvoiceOutstandingByValue(&out, &invoice, &line, &link, 2, "C", 0), 0);
    EXPECT_EQ(PoInvoiceOutstandingByValue(&out, &invoice, &line, &link, 2, "C", 1), 1);
    EXPECT_DOUBLE_EQ(out, 40) << "ordered 100 less received 60";
    receive(0, 10);
    EXPECT_EQ(PoInvoiceOutstandingByValue(&out, &invoice, &line, &link, 2, "C", 1), 0) << "all received";
}

TEST_P(Outstanding, ALineIsFullyReleasedByItsInvoicesOrWhenComplete)
{
    invoiced(9, 90);
    EXPECT_EQ(PoLineFullyReleased(&line, 2), 0);
    // The full quantity is enough although the value is only 90, short of the line's 125.
    invoiced(10, 90);
    EXPECT_EQ(PoLineFullyReleased(&line, 2), 1) << "invoiced the whole quantity";
    invoiced(0, 0);
    line.line_status[0] = 'C';
    EXPECT_EQ(PoLineFullyReleased(&line, 2), 1);

    // From here the value alone decides: 125 releases the line with no quantity invoiced, while
    // 124.99 does not, even with all 10 invoiced.
    install({"DA0585"});
    line.line_status[0] = ' ';
    invoiced(0, 125);
    EXPECT_EQ(PoLineFullyReleased(&line, 2), 1) << "by value: 125 = 10 x 12.50";
    invoiced(10, 124.99);
    EXPECT_EQ(PoLineFullyReleased(&line, 2), 0);

    // For a negative line the comparison turns round: -100 is above -125 and so still short of it,
    // and only reaching -125 releases the line.
    line.qty_ordered_ou = line.qty_outstand_ou = -10;   // a negative line: -125
    invoiced(0, -100);
    EXPECT_EQ(PoLineFullyReleased(&line, 2), 0);
    invoiced(0, -125);
    EXPECT_EQ(PoLineFullyReleased(&line, 2), 1) << "invoiced down to its value";
}

TEST_P(Outstanding, TheAlternativeInvoicedFiguresCountUnderTheirKey)
{
    invoiced(2, 20);
    // These fields stand in for qty_4 and amount_9 once the key is set. Their figures differ from
    // 2 and 20, so each answer shows which pair was read.
    line.amount_10 = 7;
    line.amount_8 = 70;
    EXPECT_DOUBLE_EQ(PoLineInvoicedQty(&line), 2);
    testco::set_key("POCOMMINVA", "YES");
    ResetRunState();
    EXPECT_DOUBLE_EQ(PoLineInvoicedQty(&line), 7);
    EXPECT_DOUBLE_EQ(PoLineInvoicedAmount(&line), 70);
    // The line's usual 20 invoiced would have left 80 instead.
    EXPECT_DOUBLE_EQ(PoLineOpenValue(&line, &link, 2), 30) << "(10 - 0) x 10 less 70 invoiced";
}

ORDFEED_ON_BOTH_BACKENDS(Outstanding);

}  // namespace

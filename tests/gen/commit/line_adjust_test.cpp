// An order line's commitments written again after receipts and invoices:
// the released part recorded as adjustment entries named by the invoice,
// the receipt or "CONV"; without period-adjustment quantities each entry
// keeps what it raised; the keys of adjustment entries; on both backends.
#include <string>

#include "history_rows.h"
#include "nlcohis.h"
#include "ponlcom.h"
#include "porecs.h"
#include "prcommit.h"

namespace {

using historyrows::Entry;

// Ten characters of order number, blank-padded, then the line number right-aligned in four: the
// 14-character form in which the commitment keys hold an order line.
constexpr const char *kLine = "ORD610       1";

// The tests that write commitments set the order line's figures and run write_again, which raises
// a fresh entry per split and then adds any adjustment. From an empty history, one split gets
// sequences 1 and 2, and a second run adds 3 and 4.
class LineAdjust : public historyrows::HistoryCompany {
protected:
    CommitDocument header{};
    CommitLine line{};
    PodetRec order_line{};
    // Both input and output of the writer: left empty, it comes back as "CONV" after a received
    // adjustment, so another name must be filled in before the next call.
    char reference[12] = "";

    void SetUp() override
    {
        HistoryCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("LOCALDEC", "2");
        header.kind = 'O';
        std::snprintf(header.number, sizeof header.number, "ORD610");
        header.rate = 1;
        line.kind = 'O';
        std::snprintf(line.document, sizeof line.document, "%s", kLine);
        std::snprintf(line.description, sizeof line.description, "Nuts");
        line.rate_decimals = 4;
        std::memcpy(order_line.order_no, "ORD610    ", 10);
        std::memcpy(order_line.line_no, "   1", 4);
        std::snprintf(order_line.desc_2, sizeof order_line.desc_2, "Nuts");
        order_line.line_status[0] = ' ';
        order_line.unit_qty_decimals[0] = '4';
        // 10 ordered at 10.00; 4 received, 2 invoiced for 20.00: 40.00 released.
        order_line.qty_ordered_ou = order_line.qty_outstand_ou = 10;
        // The line is worth 10 x 10.00 = 100.00. The 4 received come to 40.00, more than the 20.00
        // invoiced, which leaves 60.00 outstanding.
        order_line.order_price_ou = 10;
        order_line.qty_3 = 4;
        order_line.qty_4 = 2;
        order_line.amount_9 = 20;
    }
    // The quantity worth more at the order price decides the adjustment's type: the second, or a
    // tie, gives 'A', the first gives 'G'. The amount does not come from them: with 1 and 2 it is
    // still -40, the release worked out from the line's totals.
    void adjustment_quantities(double first, double second)
    {
        order_line.qty_received = first;
        order_line.quantity = second;
    }
    static void put_invoice_line(const char *invoice, const char *invoice_line)
    {
        PoinvdRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.supplier, sizeof r.supplier, "SUPP1");
        std::memcpy(r.invoice_no, fieldtext::printed("%-10.10s", invoice).c_str(), sizeof r.invoice_no);
        std::memcpy(r.invoice_line, invoice_line, sizeof r.invoice_line);
        std::memcpy(r.order_no, "ORD610    ", 10);
        std::memcpy(r.order_line, "   1", 4);
        SelectExtensions(TABLE_POINVD, -1);
        ASSERT_TRUE(FileWrite(TABLE_POINVD, 2, &r, 0)) << ErrcodeName(*Geterrcode());
    }
    // The order line and the 1 after the handles ask for the adjustment; the LineCommit fixture
    // passes a null line and 0 instead. The two -1 handles leave out the vote ledger's copy and
    // the gross history.
    int write_again()
    {
        char last_key[44] = "";
        return PoWriteLineCommitments('O', &header, &line, &order_line, 0, nullptr, FileHandle(TABLE_NLCOHIS, 2), -1,
                                      -1, 1, last_key, nullptr, reference);
    }
    // The blank type and the zero amount do not narrow the lookup: entries are found by code,
    // order line, split and sequence, whatever their type.
    static NlcohisRec entry(const char *code, int split, int sequence)
    {
        NlcohisRec r;
        EXPECT_TRUE(stored({code, '2', kLine, split, sequence, ' ', 0}, r)) << code << " " << sequence;
        return r;
    }
};

TEST_P(LineAdjust, AnInvoicedAdjustmentIsNamedByTheLinesOneInvoiceElseConv)
{
    adjustment_quantities(1, 2);   // 10.00 against 20.00: invoiced
    ASSERT_NO_FATAL_FAILURE(put_split('O', kLine, 1, "4000-0100", 100));
    ASSERT_NO_FATAL_FAILURE(put_invoice_line("INV1", "0001"));
    ASSERT_NO_FATAL_FAILURE(put_invoice_line("INV1", "0002"));
    ASSERT_EQ(write_again(), 0) << ErrcodeName(*Geterrcode());
    EXPECT_DOUBLE_EQ(entry("4000-0100", 1, 1).outstanding, 60);
    NlcohisRec a = entry("4000-0100", 1, 2);
    EXPECT_STREQ(a.commit_type, "A");
    EXPECT_DOUBLE_EQ(a.amount, -40);
    EXPECT_DOUBLE_EQ(a.base_amount, -40);
    EXPECT_DOUBLE_EQ(a.outstanding, 60) << "copied from the entry it adjusts";
    EXPECT_EQ(std::string(a.doc_reference), "INV1      ");
    EXPECT_STREQ(a.closed, "n");
    // Order line (14), code padded to 16, then split and sequence right-aligned in six each.
    EXPECT_EQ(std::string(a.order_key), std::string(kLine) + "4000-0100       " + "     1     2");

    ASSERT_NO_FATAL_FAILURE(put_invoice_line("INV2", "0001"));
    ASSERT_EQ(write_again(), 0);
    a = entry("4000-0100", 1, 4);
    EXPECT_EQ(std::string(a.doc_reference), "CONV      ") << "two invoices: none can be named";
}

TEST_P(LineAdjust, EqualAdjustmentValuesGiveAnInvoicedAdjustment)
{
    adjustment_quantities(2, 2);
    ASSERT_NO_FATAL_FAILURE(put_split('O', kLine, 1, "4000-0100", 100));
    ASSERT_EQ(write_again(), 0);
    const NlcohisRec a = entry("4000-0100", 1, 2);
    EXPECT_STREQ(a.commit_type, "A");
    EXPECT_EQ(std::string(a.doc_reference), "CONV      ") << "no invoice line";
}

TEST_P(LineAdjust, AReceivedAdjustmentWithoutAReferenceIsNamedConv)
{
    adjustment_quantities(2, 1);   // 20.00 against 10.00: received
    order_line.line_status[0] = 'C';
    ASSERT_NO_FATAL_FAILURE(put_split('O', kLine, 1, "4000-0100", 100));
    ASSERT_EQ(write_again(), 0);
    const NlcohisRec g = entry("4000-0100", 1, 2);
    EXPECT_STREQ(g.commit_type, "G");
    EXPECT_EQ(std::string(g.doc_reference), "CONV      ");
    EXPECT_STREQ(g.closed, "y") << "the line is complete";
    EXPECT_STREQ(reference, "CONV    ") << "the caller's reference is set";

    // The first call left "CONV" in the buffer, which is overwritten here so that the second
    // release, sequence 4, takes the receipt's name.
    std::snprintf(reference, sizeof reference, "GRN77");
    ASSERT_EQ(write_again(), 0);
    EXPECT_EQ(std::string(entry("4000-0100", 1, 4).doc_reference), "GRN77     ");
}

TEST_P(LineAdjust, WithoutAdjustmentQuantitiesEveryEntryKeepsWhatItRaised)
{
    // The release is recorded nowhere: no entry is left short, none is given more than it raised.
    ASSERT_NO_FATAL_FAILURE(put_split('O', kLine, 1, "4000-0100", 60));
    ASSERT_NO_FATAL_FAILURE(put_split('O', kLine, 2, "4000-0200", 40));
    ASSERT_EQ(write_again(), 0) << ErrcodeName(*Geterrcode());
    EXPECT_DOUBLE_EQ(entry("4000-0100", 1, 1).outstanding, 60);
    EXPECT_DOUBLE_EQ(entry("4000-0200", 2, 1).outstanding, 40);
    EXPECT_EQ(count(), 2) << "no adjustment entries";
}

TEST_P(LineAdjust, NothingLeftOverChangesNothing)
{
    // Raised at 100 with 70 outstanding, the entry has room for 30. Zero and -5 must leave it
    // alone; the first 20 gives 90, and the second would give 110 but stops at 100.
    ASSERT_NO_FATAL_FAILURE(put({"4000-0100", '2', kLine, 1, 1, 'C', 100}));
    ASSERT_NO_FATAL_FAILURE(set_outstanding({"4000-0100", '2', kLine, 1, 1, 'C', 100}, 70));
    const std::string key = main_key({"4000-0100", '2', kLine, 1, 1, 'C', 0});
    for (double remaining : {0.0, -5.0}) {
        ASSERT_EQ(PoRestoreOutstanding(remaining, remaining, nullptr, 2, key.c_str(), key.c_str(), nullptr, nullptr), 0);
        EXPECT_DOUBLE_EQ(entry("4000-0100", 1, 1).outstanding, 70) << remaining;
    }
    ASSERT_EQ(PoRestoreOutstanding(20, 0, nullptr, 2, key.c_str(), key.c_str(), nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(entry("4000-0100", 1, 1).outstanding, 90);
    ASSERT_EQ(PoRestoreOutstanding(20, 0, nullptr, 2, key.c_str(), key.c_str(), nullptr, nullptr), 0);
    EXPECT_DOUBLE_EQ(entry("4000-0100", 1, 1).outstanding, 100) << "never more than the entry raised";
}

TEST_P(LineAdjust, AdjustmentKeysFollowTheEntryTheyAdjust)
{
    char next[44];
    NlcohisNextInSequence(main_key({"4000", '2', kLine, 3, 7, ' ', 0}).c_str(), next);
    EXPECT_EQ(std::string(next), main_key({"4000", '2', kLine, 3, 8, ' ', 0}));
    NlcohisRec r{};
    std::snprintf(commitrows::MainKey(r), 44, "%s", next);
    // The two keys passed in still end in sequence 1. The result takes its 8 from the main key set
    // just before, so the main key must be filled first.
    NlcohisSetAltKeys("4000            REQ610    0001     3     1", "REQ610    00014000                 3     1", &r,
                      nullptr, "C");
    EXPECT_EQ(std::string(r.code_req_key), "4000            REQ610    0001     3     8");
    EXPECT_EQ(std::string(r.req_code_key), "REQ610    00014000                 3     8");
    EXPECT_EQ(std::string(r.order_key), std::string(kLine) + "4000            " + "     3     8");
    PrCommitmentParts parts{}, after{};
    std::snprintf(parts.project, sizeof parts.project, "PROJ1");
    // Right-aligned in six, 9 becomes 10 without changing the key's width, and blank-padded
    // numbers still sort in numeric order as text.
    std::snprintf(parts.sequence, sizeof parts.sequence, "%6d", 9);
    PrcoNextKeyParts(&after, &parts);
    EXPECT_STREQ(after.sequence, "    10");
    EXPECT_STREQ(after.project, "PROJ1");
}

ORDFEED_ON_BOTH_BACKENDS(LineAdjust);

}  // namespace

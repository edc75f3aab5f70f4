// An amount split over an invoice's lines onto votes: shares of what is
// open, VAT by method and by cumulative rounding, discounts, the batch's
// remainder, and the vote lines of the split. The votes, VAT methods and
// control votes are given here, so the split is tested on its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "vlapportion.h"

namespace {

// The defaults describe a goods line of VAT code S with nothing posted, so a test names only what
// it varies. The lines share one invoice key.
VlInvoiceLine line(const char *nominal, double amount, char indicator = 'G', const char *vat = "S", double posted = 0)
{
    VlInvoiceLine l;
    l.invoice_key = "000001SUPP0001INV0000001";
    l.nominal = nominal;
    l.amount = amount;
    l.posted = posted;
    l.indicator = indicator;
    l.vat_code = vat;
    return l;
}

// The totals are summed from the lines, so invoice and lines agree on what is open. The vector is
// taken by value because the lines are numbered here by their position.
VlInvoice invoice(std::vector<VlInvoiceLine> lines)
{
    VlInvoice inv;
    for (size_t i = 0; i < lines.size(); ++i) {
        lines[i].line_index = (int)i;
        inv.total += lines[i].amount;
        inv.posted += lines[i].posted;
    }
    inv.lines = lines;
    return inv;
}

VlApportionArgs args(double amount, int method = 2)
{
    VlApportionArgs a;
    a.amount = amount;
    // The vote is the nominal code with a V in front, so an expected vote shows which line it came
    // from: "4000" gives "V4000".
    a.vote_of = [](const std::string &code) { return "V" + code; };
    // The method is captured by value because the lambda outlives this call; it answers the same
    // method whatever code is asked for.
    a.vat_method = [method](const std::string &) { return method; };
    a.vat_control = [](const std::string &) { return std::string("VATCONTROL"); };
    return a;
}

std::vector<double> amounts(const VlApportionResult &r)
{
    std::vector<double> out;
    // The unary plus hands over the value of the field rather than a reference to it.
    for (const VlWorkRow &row : r.rows) out.push_back(+row.amount);
    return out;
}

TEST(Apportion, PaymentSplitsByWhatIsOpenOnEachLine)
{
    VlRunning running;
    const VlApportionResult r = VlApportion(invoice({line("4000", 60), line("4100", 40)}), args(50), running);
    // 50 is paid of 100 open, so each line gives half: 60 to 30 and 40 to 20. ASSERT stops the
    // test here if the rows are not these two, since they are indexed below.
    ASSERT_EQ(amounts(r), (std::vector<double>{30, 20}));
    EXPECT_EQ(r.rows[0].vote, "V4000");
    EXPECT_EQ(r.rows[1].vote, "V4100");
    EXPECT_TRUE(r.partly_covered);
    // The maximum is the line's whole open amount, not the 30 it takes from this payment.
    EXPECT_DOUBLE_EQ(r.rows[0].maximum, 60);
}

TEST(Apportion, LinesAlreadyPostedTakeOnlyWhatIsLeft)
{
    VlRunning running;
    // 60 of which 30 posted, 40 of which 10 posted: 60 open, all of it paid.
    const VlApportionResult r =
        VlApportion(invoice({line("4000", 60, 'G', "S", 30), line("4100", 40, 'G', "S", 10)}), args(60), running);
    // Sharing 60 by the full line amounts would give 36 and 24; the equal rows show that the
    // posted part is taken off first.
    EXPECT_EQ(amounts(r), (std::vector<double>{30, 30}));
    EXPECT_FALSE(r.partly_covered);
}

// Rows and votes are the split before it is written out; lines are the amounts after
// VlApportionedLines, where rows may have been merged.
struct MethodCase {
    int method;
    std::vector<double> rows;
    std::vector<std::string> votes;
    std::vector<double> lines;
};

class VatMethods : public ::testing::TestWithParam<MethodCase> {};

TEST_P(VatMethods, GoodsAndVatOfAPartPayment)
{
    const MethodCase &c = GetParam();
    VlRunning running;
    // 60 paid of 120 is half, so goods of 100 give 50 and VAT of 20 gives 10.
    const VlApportionResult r =
        VlApportion(invoice({line("4000", 100, 'G'), line("2200", 20, 'V')}), args(60, c.method), running);
    EXPECT_EQ(amounts(r), c.rows);
    std::vector<std::string> votes;
    for (const VlWorkRow &row : r.rows) votes.push_back(row.vote);
    EXPECT_EQ(votes, c.votes);
    std::vector<double> lines;
    for (const VlVoteLine &l : VlApportionedLines(r.rows, "PP", false, 1, 2)) lines.push_back(+l.amount);
    EXPECT_EQ(lines, c.lines);
}

// The work rows have the same amounts under the three methods. Method 1 merges them into one line
// of 60, method 2 keeps the VAT as a line of its own on the goods' vote, and method 3 moves it to
// the control vote. The VAT line's own nominal 2200 never becomes a vote here.
INSTANTIATE_TEST_SUITE_P(Methods, VatMethods,
                         ::testing::Values(MethodCase{1, {50, 10}, {"V4000", "V4000"}, {60}},
                                           MethodCase{2, {50, 10}, {"V4000", "V4000"}, {50, 10}},
                                           MethodCase{3, {50, 10}, {"V4000", "VATCONTROL"}, {50, 10}}));

TEST(Apportion, VatSpreadByCumulativeRounding)
{
    VlRunning running;
    const VlApportionResult r = VlApportion(
        invoice({line("4000", 30), line("4100", 30), line("4200", 30), line("2200", 10, 'V')}), args(100), running);
    std::vector<double> vat;
    for (const VlWorkRow &row : r.rows)
        if (row.indicator == "V") vat.push_back(+row.amount);
    // Each third is the rounded running total less what went before: 3.33, then 6.67 - 3.33 =
    // 3.34, then 10 - 6.67 = 3.33. Rounding each third alone would lose 0.01.
    EXPECT_EQ(vat, (std::vector<double>{3.33, 3.34, 3.33}));
    EXPECT_DOUBLE_EQ(VlWorkTotal(r.rows), 100);
    EXPECT_FALSE(r.partly_covered);
}

TEST(Apportion, NothingOpenOnTheInvoiceIsNoDivisionByZero)
{
    // Everything already posted: the lines' own open amounts (none) are the
    // shares, never a division by the invoice's zero open amount.
    VlRunning running;
    const VlApportionResult r =
        VlApportion(invoice({line("4000", 60, 'G', "S", 60), line("4100", 40, 'G', "S", 40)}), args(0), running);
    for (const VlWorkRow &row : r.rows) {
        EXPECT_TRUE(std::isfinite(row.amount));
        EXPECT_DOUBLE_EQ(row.amount, 0);
    }
}

TEST(Apportion, VatWithoutGoodsOfItsCodeGetsNoShare)
{
    // A VAT code whose goods total is zero: its VAT row is 0, not a division
    // by zero; what is left of the amount goes to the first row.
    VlRunning running;
    const VlApportionResult r =
        VlApportion(invoice({line("4000", 100, 'G', "S"), line("2200", 20, 'V', "S"), line("4100", 0, 'G', "Z"),
                             line("2300", 5, 'V', "Z")}),
                    args(125), running);
    for (const VlWorkRow &row : r.rows) EXPECT_TRUE(std::isfinite(row.amount));
    // The four lines come to 125, and the 5 of code Z has no goods to be spread over; the full
    // total shows that it is not dropped.
    EXPECT_DOUBLE_EQ(VlWorkTotal(r.rows), 125);
}

TEST(Apportion, DiscountSpreadOverTheGoodsAsNegativeRows)
{
    VlRunning running;
    VlApportionArgs a = args(50);
    a.discount = 10;
    const VlApportionResult r = VlApportion(invoice({line("4000", 60), line("4100", 40)}), a, running);
    std::vector<double> discounts;
    // Method -1 marks the discount rows. 10 over goods of 60 and 40 gives -6 and -4, which leaves
    // 50 - 10 = 40 in total.
    for (const VlWorkRow &row : r.rows)
        if (row.method == -1) discounts.push_back(+row.amount);
    EXPECT_EQ(discounts, (std::vector<double>{-6, -4}));
    EXPECT_DOUBLE_EQ(VlWorkTotal(r.rows), 40);
}

TEST(Apportion, LastInvoiceOfABatchTakesWhatIsLeftOfTheRemainder)
{
    // One VlRunning serves both calls, so the order matters: each call takes its share and lowers
    // what the next one finds.
    VlRunning running;
    running.remainder = 10;
    running.goods_total = 150;
    const VlInvoice first = invoice({line("4000", 100)});
    const VlInvoice second = invoice({line("4100", 50)});
    const VlApportionResult a = VlApportion(first, args(100), running);
    // The first invoice holds 100 of the 150 goods and takes 10 x 100 / 150 = 6.67, leaving 3.33
    // over goods of 50. The second is then the whole of what is left and takes all 3.33, so no
    // rounding difference stays behind.
    EXPECT_NEAR(running.remainder, 10 - 6.67, 1e-9);
    const VlApportionResult b = VlApportion(second, args(50), running);
    EXPECT_NEAR(running.remainder, 0, 1e-9);
    EXPECT_NEAR(running.goods_total, 0, 1e-9);
    EXPECT_NEAR(VlWorkTotal(a.rows) + VlWorkTotal(b.rows), 150 - 10, 1e-9);
}

TEST(Apportion, ReceiptsAndReturnsWriteNegatedLinesInBase)
{
    VlRunning running;
    VlApportionArgs a = args(100);
    a.has_currency = true;
    a.rate = 2;
    const VlApportionResult r = VlApportion(invoice({line("4000", 100)}), a, running);
    for (const char *source : {"PR", "SR", "PP", "SP"}) {
        const std::vector<VlVoteLine> lines = VlApportionedLines(r.rows, source, true, 2, 2);
        ASSERT_EQ(lines.size(), 1u);
        // Only the sources ending in R change the sign. The amount is divided by the rate, 100 / 2
        // = 50, and the job amount stays positive for all four.
        const bool negated = std::string(source) == "PR" || std::string(source) == "SR";
        EXPECT_DOUBLE_EQ(lines[0].amount, negated ? -50 : 50) << source;
        EXPECT_DOUBLE_EQ(lines[0].job_amount, 50) << source;
    }
}

}  // namespace

// The cash-book transfer line of the sales-ledger cash posting: its columns
// in both modes, the sign of a refund, the cheque mark, a zero transaction,
// and a line that stays 205 columns whatever it is given or is refused.
#include <gtest/gtest.h>

#include <string>

#include "cash_company.h"
#include "cash_line_rows.h"
#include "slcashcb.h"
#include "typedrow.h"
#include "line_columns.h"

namespace {

// Checks the fixed-column text that SlCashCbLineText writes for one sales-ledger cash transaction.
// Each test builds a record with row(), wraps it in a call structure with call(), changes the
// fields its case needs, and passes it to line(), which checks the return code and hands back the
// text. The call holds bare pointers to the record and the texts, so these must outlive the line()
// call. The return code is 1 for a line written, 0 for nothing to write and -1 for a refusal.
class SlCashCbLine : public CashCompany {
protected:
    // A row of 100.00 in the transaction currency at rate 2, paid by method.
    static SlcashRec row(double amount = 100, const char *method = "C")
    {
        // The view is a copy of the record, so the fields set below reach the result only through
        // the final memcpy.
        cashrows::Line l = cashrows::line("SR0001", "CUST1", "REF1", 1, "EUR", amount);
        SlCashBookView v = typedrow::record_of<SlCashBookView>(&l.rec);
        v.exchange_rate = 2;
        v.currency_amount = amount;
        fieldtext::copy(v.payment_method, method);
        fieldtext::copy(v.analysis_1, "AN1");
        fieldtext::copy(v.year, "2026");
        fieldtext::copy(v.period, "05");
        SlcashRec r;
        std::memcpy(&r, &v, sizeof r);
        return r;
    }
    static SlCashCbCall call(const SlcashRec &r, const char *kind)
    {
        // Zeroing leaves batch_flag at 0, so a call describes a single transaction until a test
        // sets the flag and the totals.
        SlCashCbCall c{};
        c.row = &r;
        c.bank_key = "BANK1";
        c.batch = "SR0001";
        c.group = "GRP1";
        c.reference = "TXN1";
        c.account = "CUST1";
        c.kind = kind;
        c.decimals = 2;
        return c;
    }
    static std::string line(const SlCashCbCall &c, int expected = 1)
    {
        // The spare 64 bytes let a line that runs past its width show up as a wrong size.
        char out[SLCASH_CB_LINE_WIDTH + 64] = "";
        EXPECT_EQ(SlCashCbLineText(&c, out, sizeof out), expected);
        return out;
    }
};

TEST_P(SlCashCbLine, ARefundAtRateTwoIsNegativeInBothAmounts)
{
    const SlcashRec r = row();
    const struct {
        const char *kind, *home, *tran, *mark;
    } cases[] = {
        {"R", "           -50.00000", "          -100.00000", "C"},
        {"C", "            50.00000", "           100.00000", " "},   // a receipt: never the mark
    };
    for (const auto &c : cases) {
        const std::string s = line(call(r, c.kind));
        // The extra character is the newline after the 205 columns.
        ASSERT_EQ(s.size(), static_cast<size_t>(SLCASH_CB_LINE_WIDTH) + 1) << c.kind;
        EXPECT_EQ(columns(s, 1, 16), "BANK1           ");
        // The last two digits of year 2026, then period 05.
        EXPECT_EQ(columns(s, 17, 20), "2605");
        EXPECT_EQ(columns(s, 21, 30), "TXN1      ");
        EXPECT_EQ(columns(s, 31, 38), "10/03/26") << "the row's effective date";
        EXPECT_EQ(columns(s, 39, 41), "S/L");
        EXPECT_EQ(columns(s, 42, 49), "CUST1   ");
        EXPECT_EQ(columns(s, 50, 69), c.home) << c.kind;
        EXPECT_EQ(columns(s, 70, 89), c.tran) << c.kind;
        EXPECT_EQ(columns(s, 90, 99), "AN1       ");
        EXPECT_EQ(columns(s, 120, 129), "GRP1      ");
        EXPECT_EQ(columns(s, 162, 169), "SR0001  ");
        EXPECT_EQ(columns(s, 170, 179), "REF1      ");
        EXPECT_EQ(columns(s, 180, 180), c.mark) << c.kind;
    }
    EXPECT_EQ(columns(line(call(row(100, "P"), "R")), 180, 180), "C");
    // On a refund, methods C and P give the mark and Q does not.
    EXPECT_EQ(columns(line(call(row(100, "Q"), "R")), 180, 180), " ");
}

TEST_P(SlCashCbLine, BatchModeOnlyForReceiptsWithBothTotals)
{
    const SlcashRec r = row();
    SlCashCbCall c = call(r, "C");
    c.batch_flag = 1;
    c.year = "26";
    c.period = "05";
    c.date = "31/05/26";
    c.total_home = 1234.5;
    c.total_tran = 2469;
    std::string s = line(c);
    EXPECT_EQ(columns(s, 17, 20), "2605");
    EXPECT_EQ(columns(s, 21, 30), "SR0001    ");
    EXPECT_EQ(columns(s, 31, 38), "31/05/26");
    EXPECT_EQ(columns(s, 42, 49), std::string(8, ' '));
    EXPECT_EQ(columns(s, 50, 69), "          1234.50000");
    EXPECT_EQ(columns(s, 162, 205), std::string(44, ' '));
    c.total_tran = 0;
    EXPECT_EQ(columns(line(c), 21, 30), "TXN1      ") << "a zero total: the transaction's line";
    // The total is restored so that the kind alone sends the next call back to the transaction's
    // line.
    c.total_tran = 2469;
    c.kind = "R";
    EXPECT_EQ(columns(line(c), 50, 69), "           -50.00000") << "a refund batch: the transaction's line";
}

TEST_P(SlCashCbLine, NothingForAZeroTransactionAndNoLineOutOfShape)
{
    EXPECT_EQ(line(call(row(0), "C"), 0), "");
    const SlcashRec r = row();
    SlCashCbCall c = call(r, "C");
    const std::string longer(300, 'x');
    // Each text of 300 characters is longer than the whole output buffer of 269.
    c.bank_key = c.reference = c.account = c.group = c.batch = longer.c_str();
    EXPECT_EQ(line(c).size(), static_cast<size_t>(SLCASH_CB_LINE_WIDTH) + 1) << "texts are cut to their fields";
    // With five decimals 1e18 needs 25 characters, and its half at rate 2 needs 24.
    const SlcashRec huge = row(1e18);
    EXPECT_EQ(line(call(huge, "C"), -1), "") << "an amount wider than its 20 columns is refused";
}

ORDFEED_ON_BOTH_BACKENDS(SlCashCbLine);

}  // namespace

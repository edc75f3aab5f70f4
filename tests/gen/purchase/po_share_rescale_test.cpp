// Keeping a line's code shares in step with its value: rescaling to a new
// value, spreading non-recoverable VAT, the VAT of a value, and the code
// text of a line; on both storage backends.
#include <cmath>
#include <string>
#include <vector>

#include "company_rows.h"
#include "filex.h"
#include "korel.h"
#include "ponl.h"
#include "po_company.h"
#include "po_rows.h"
#include "porecs.h"
#include "row_holder.h"
#include "syskeys_fake.h"
#include "tables.h"
#include "vatrecs.h"
#include "xstructs.h"

namespace {

// The two lines' keys differ in the last character only, so their shares lie next to each other in
// the table and a scan that runs past the end of one meets the other.
constexpr const char *kLine = "000700       1";
constexpr const char *kNextLine = "000700       2";

struct Share {
    double value;
    double non_recov;
};

class ShareRescale : public porows::SwitchedCompany {
protected:
    ShareRescale() : SwitchedCompany({TABLE_PONLCODE, TABLE_CEVAT}) {}

    static std::string key_of(char type, const char *line, int share) { return porows::share_key(type, line, share); }
    // The code comes from the share number, share 1 giving 4000-0001, so the shares of a line
    // differ in code as well as in key.
    static void add_share(char type, const char *line, int share, double value, double non_recov = 0)
    {
        char code[24];
        std::snprintf(code, sizeof code, "4000-%04d", share);
        porows::put_share(key_of(type, line, share), code, value, non_recov);
    }
    static void add_shares(char type, const char *line, std::initializer_list<double> values)
    {
        int n = 0;
        for (double v : values) add_share(type, line, n++, v);
    }
    // The shares of a line in key order, read back through the table layer.
    static std::vector<Share> shares(char type, const char *line)
    {
        std::vector<Share> out;
        // Each number from 0 to 19 is tried and a missing one is skipped, so a gap does not end
        // the read and a removed share shows as a shorter list. A share numbered 20 or higher
        // would go unseen.
        for (int n = 0; n < 20; ++n) {
            PonlcodeRec r;
            PonlcodeX x;
            if (porows::read_share(type, line, n, r, x)) out.push_back({r.value, x.non_recov_vat});
        }
        return out;
    }
    static std::vector<double> values(char type, const char *line)
    {
        std::vector<double> out;
        for (const Share &s : shares(type, line)) out.push_back(s.value);
        return out;
    }
};

double sum(const std::vector<double> &v)
{
    double s = 0;
    for (double x : v) s += x;
    return s;
}

TEST_P(ShareRescale, SharesFollowTheNewValueInProportion)
{
    // The factor is 50 / 100, so 60 becomes 30 and 40 becomes 20.
    add_shares('O', kLine, {60, 40});
    EXPECT_EQ(PoNlRescaleLineCodes('O', kLine, 50, 100, "", 2), 0);
    EXPECT_EQ(values('O', kLine), (std::vector<double>{30, 20}));
}

TEST_P(ShareRescale, RoundingRemainderGoesToTheLastShare)
{
    // Each share is 10 * 10 / 30 = 3.333, stored as 3.33. Two of them make 6.66, and the last
    // takes the 3.34 still wanting.
    add_shares('O', kLine, {10, 10, 10});
    PoNlRescaleLineCodes('O', kLine, 10, 30, "", 2);
    EXPECT_EQ(values('O', kLine), (std::vector<double>{3.33, 3.33, 3.34}));
}

// Whatever the split and the new value, the shares add up to it exactly,
// and the shares of the lines either side are left alone.
TEST_P(ShareRescale, NoCentIsLostOrInvented)
{
    // Seven shares of 1 brought down to 1 show the remainder at its largest here: 1/7 rounds to
    // 0.14, six of those make 0.84, and the last share has to be 0.16. In the 0.05 case the first
    // share rounds to nothing and must still be kept.
    struct Case {
        std::vector<double> split;
        double new_value;
    } cases[] = {
        {{10, 10, 10}, 10},
        {{33.33, 33.33, 33.34}, 7},
        {{1, 1, 1, 1, 1, 1, 1}, 1},
        {{0.01, 99.99}, 0.05},
        {{50, 50}, 100.01},
    };
    for (const Case &c : cases) {
        // Every case starts from an empty table. It is emptied by its path, so the slots are
        // closed before shares are written again.
        testco::clear_table(testco::table_path(TABLE_PONLCODE));
        FileCloseAllSlots();
        // One neighbour sorts just before the line and the other just after it, which catches a
        // scan that starts too early or stops too late.
        add_shares('O', "000699       9", {5});
        int n = 0;
        for (double v : c.split) add_share('O', kLine, n++, v);
        add_shares('O', kNextLine, {7, 8});
        double old_value = 0;
        for (double v : c.split) old_value += v;
        PoNlRescaleLineCodes('O', kLine, c.new_value, old_value, "", 2);
        std::vector<double> now = values('O', kLine);
        ASSERT_EQ(now.size(), c.split.size());
        // The sum is compared with a tolerance because adding doubles leaves a binary error; the
        // shares themselves are then compared exactly with their rounded values.
        EXPECT_NEAR(sum(now), c.new_value, 1e-9) << "split of " << c.split.size() << " to " << c.new_value;
        for (double v : now) EXPECT_EQ(v, std::round(v * 100) / 100) << "every share at two decimals";
        EXPECT_EQ(values('O', "000699       9"), (std::vector<double>{5}));
        EXPECT_EQ(values('O', kNextLine), (std::vector<double>{7, 8}));
    }
}

TEST_P(ShareRescale, ToNothingKeepsTheFirstShareAtZero)
{
    // With a new value of 0 the second share is removed, while the first stays, so that the line
    // still has its code.
    add_shares('O', kLine, {60, 40});
    PoNlRescaleLineCodes('O', kLine, 0, 100, "", 2);
    EXPECT_EQ(values('O', kLine), (std::vector<double>{0}));
}

TEST_P(ShareRescale, UnchangedOldValueOfZeroPutsTheDifferenceOnTheLastShare)
{
    // An old value of 0 gives no ratio to scale by. The shares make 10, so the 2 missing from 12
    // is added to the last one, 6 becoming 8.
    add_shares('O', kLine, {4, 6});
    PoNlRescaleLineCodes('O', kLine, 12, 0, "", 2);
    EXPECT_EQ(values('O', kLine), (std::vector<double>{4, 8}));
}

TEST_P(ShareRescale, NetScalingKeepsNonRecoverableVatOfInvoiceShares)
{
    install({"DA0370"});
    add_share('I', kLine, 0, 70, 10);   // net 60
    add_share('I', kLine, 1, 40, 0);    // net 40
    // The old value of 100 is the net total, 60 + 40. The shares end at 60 together: the new net
    // of 50 plus the 10 of VAT that was not scaled.
    PoNlRescaleLineCodes('I', kLine, 50, 100, "", 2);
    std::vector<Share> now = shares('I', kLine);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_DOUBLE_EQ(now[0].value, 40);   // 30 net + 10
    EXPECT_DOUBLE_EQ(now[0].non_recov, 10);
    EXPECT_DOUBLE_EQ(now[1].value, 20);
}

TEST_P(ShareRescale, OrderSharesGetTheVatOfTheirNewValue)
{
    install({"DA0370"});
    porows::put_vat_code("S", 20, 50);
    // The share starts without VAT, so the 5 found afterwards is worked out from the code and not
    // scaled. Unlike an invoice share, its value stays at 50 and does not take the VAT in.
    add_share('O', kLine, 0, 100, 0);
    PoNlRescaleLineCodes('O', kLine, 50, 100, "S", 2);
    std::vector<Share> now = shares('O', kLine);
    ASSERT_EQ(now.size(), 1u);
    EXPECT_DOUBLE_EQ(now[0].value, 50);
    EXPECT_DOUBLE_EQ(now[0].non_recov, 5);   // 20% VAT of 50, half of it not recoverable
}

TEST_P(ShareRescale, InvoiceLineRescalesFromQuantityTimesPrice)
{
    // The line key fills all 22 characters, the last one a blank, and is copied below without a
    // terminator.
    add_shares('I', "SUPP0001INV0000000001 ", {6, 4});
    char invoice_line[231] = {};
    std::memcpy(invoice_line, "SUPP0001INV0000000001 ", 22);
    const double quantity = 3, price = 5;
    // Quantity and price go in as raw bytes at their offsets in the record; memcpy avoids writing
    // a double through a pointer that may not be aligned.
    std::memcpy(invoice_line + 150, &quantity, sizeof quantity);
    std::memcpy(invoice_line + 166, &price, sizeof price);
    invoice_line[200] = 'Y';
    // The new value is 3 * 5 = 15 against an old one of 10, so 6 becomes 9 and 4 becomes 6.
    PoNlRescaleInvoiceLine(invoice_line, 10, 2);
    EXPECT_EQ(values('I', "SUPP0001INV0000000001 "), (std::vector<double>{9, 6}));
}

TEST_P(ShareRescale, ApportionedVatFollowsNetValues)
{
    install({"DA0370"});   // shares carry non-recoverable VAT where VAT is split
    add_share('I', kLine, 0, 1, 0);
    add_share('I', kLine, 1, 2, 0);
    // A third of 1.00 is 0.33 and the last share gets the other 0.67. Each part is also added to
    // its share's value, so 1 becomes 1.33 and 2 becomes 2.67.
    PoNlApportionNonRecVat(kLine, 1.00, 2);
    std::vector<Share> now = shares('I', kLine);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_DOUBLE_EQ(now[0].non_recov, 0.33);
    EXPECT_DOUBLE_EQ(now[1].non_recov, 0.67);
    EXPECT_DOUBLE_EQ(now[0].value, 1.33);
    EXPECT_DOUBLE_EQ(now[1].value, 2.67);
    EXPECT_DOUBLE_EQ(PoNlInvoiceNonRecVat(kLine), 1.00);
}

TEST_P(ShareRescale, ApportionedRemainderGoesToTheLastShare)
{
    install({"DA0370"});
    add_shares('I', kLine, {1, 1, 1});
    PoNlApportionNonRecVat(kLine, 1.00, 2);
    std::vector<Share> now = shares('I', kLine);
    ASSERT_EQ(now.size(), 3u);
    EXPECT_DOUBLE_EQ(now[0].non_recov, 0.33);
    EXPECT_DOUBLE_EQ(now[1].non_recov, 0.33);
    EXPECT_DOUBLE_EQ(now[2].non_recov, 0.34);
    EXPECT_DOUBLE_EQ(PoNlInvoiceNonRecVat(kLine), 1.00);
}

TEST_P(ShareRescale, VatOfAValueByItsCode)
{
    install({"DA0370"});   // VAT codes carry a non-recoverable rate where VAT is split
    porows::put_vat_code("S", 20, 50);
    // The VAT of 100 at 20% is 20, and half of that is not recoverable.
    EXPECT_DOUBLE_EQ(PoNonRecVatOfValue(100, "S"), 10);
    EXPECT_DOUBLE_EQ(PoNonRecVatOfValue(100, "Q"), 0) << "a code not on file";
    char code[4] = "S";
    // Starting from -1 shows that the call fills it in: the VAT of 200 is 40, split into 20 and
    // 20.
    double recoverable = -1;
    EXPECT_DOUBLE_EQ(PoNonRecoverableVat(code, 200, &recoverable), 20);
    EXPECT_DOUBLE_EQ(recoverable, 20);
    // A blank code is the purchase default's.
    testco::set_key("POVATCODE", "S");
    // The buffer is written to as well as read: the default code replaces the blanks, so it must
    // be writable.
    char blank_code[4] = "   ";
    EXPECT_DOUBLE_EQ(PoNonRecoverableVat(blank_code, 100, nullptr), 10);
    EXPECT_STREQ(blank_code, "S");
}

TEST_P(ShareRescale, CodeTextOfALine)
{
    EXPECT_STREQ(PoNlLineCodeText(kLine, 'O'), "");
    add_shares('O', kLine, {5});
    EXPECT_STREQ(PoNlLineCodeText(kLine, 'O'), "4000-0000");
    add_share('O', kLine, 1, 5);
    // From two shares on there is no single code to show, so the text is the "many" message cut to
    // the 16 characters of a code.
    EXPECT_STREQ(PoNlLineCodeText(kLine, 'O'), std::string(fmsg("many", 0)).substr(0, 16).c_str());
}

// Another process holds the line's second share: the rescale changes
// nothing rather than leave the shares half scaled.
TEST_P(ShareRescale, AShareHeldElsewhereLeavesTheLineAsItWas)
{
    add_shares('O', kLine, {60, 40});
    testco::RowHolder holder;
    // The second share is the one held, so a rescale that wrote as it went would already have
    // turned the first into 30 when it met the lock.
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_PONLCODE), key_of('O', kLine, 1), sizeof(PonlcodeRec)));
    PoNlRescaleLineCodes('O', kLine, 50, 100, "", 2);
    EXPECT_EQ(values('O', kLine), (std::vector<double>{60, 40}));
    holder.release();
    PoNlRescaleLineCodes('O', kLine, 50, 100, "", 2);
    EXPECT_EQ(values('O', kLine), (std::vector<double>{30, 20})) << "free again, the rescale goes through";
}

ORDFEED_ON_BOTH_BACKENDS(ShareRescale);

}  // namespace

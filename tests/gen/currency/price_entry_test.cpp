// The list price and discount typed on an order line: percentages, amounts,
// the special-price and free-of-charge words, blanks and refusals; the
// discount column texts; the account whose price list a sales order uses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cwin.h"
#include "fieldtext.h"
#include "oprecs.h"
#include "porecs.h"
#include "priceentry.h"
#include "syskeys_fake.h"
#include "vatrecs.h"

namespace {

// A line's nine prices and its entry record over them, one unit throughout
// unless a test sets a line factor.
struct Line {
    // The starting values differ on purpose so that a test can tell what was written: a net price
    // still at 5, a discount at 1 or a further price at 7 was left alone by the validator. The
    // index order price, line, stock unit holds for all four arrays.
    double list[3] = {0, 0, 0}, net[3] = {5, 5, 5}, disc[3] = {1, 1, 1};   // price, line, stock unit
    double further[3] = {7, 7, 7};
    // Starts at -1, a value none of the tests expects back, so a result of 0 or 10 proves the
    // validator stored it.
    double percentage = -1;
    char list_text[32] = "20.00", disc_text[32] = "";
    char disc_kind[2] = "Y", price_op[2] = "*", line_op[2] = "*";
    char stock_unit[7] = "EACH  ", price_unit[7] = "      ";
    int error_field = 0;
    PriceEntry e{};

    // The entry record holds pointers into this same object, not values. A copied Line would
    // therefore write through to the arrays of the one it was copied from, which is why the tests
    // build each Line where they use it.
    Line()
    {
        e.list_text = list_text;
        e.disc_text = disc_text;
        e.percentage = &percentage;
        // One triple for each unit, holding list price, net price and discount in that order.
        // Swapping two pointers would still compile, since all of them are pointers to double.
        e.prices = {{&list[0], &net[0], &disc[0]}, {&list[1], &net[1], &disc[1]}, {&list[2], &net[2], &disc[2]}};
        for (int i = 0; i < 3; ++i) e.further[i] = &further[i];
        e.disc_kind = disc_kind;
        e.value_decs = 2;
        e.error_field = &error_field;
        // Both factors are 1 with the operator "*", so a price comes out the same in all three
        // units until a test changes line_factor.
        e.price_factor = 1;
        e.price_op = price_op;
        e.line_factor = 1;
        e.line_op = line_op;
        e.stock_unit = stock_unit;
        e.price_unit = price_unit;
    }
    // Types a discount and validates the line in one step. Only the discount text is replaced; the
    // list price stays "20.00" unless the test wrote another one first. The validator may rewrite
    // disc_text, so what a test reads afterwards is the result and not what was typed.
    int enter(const char *discount)
    {
        std::snprintf(disc_text, sizeof disc_text, "%s", discount);
        return ValidatePriceEntry(&e);
    }
};

class PriceEntryTest : public ::testing::Test {
protected:
    void SetUp() override { fakekeys::reset_all(); }
    void TearDown() override { fakekeys::restore_all(); }
};

// 10 percent off 20.00 leaves 18.00 in each unit. The discount is stored as -10 while the
// percentage keeps its plain sign, and the text comes back without its leading space and percent
// sign.
TEST_F(PriceEntryTest, PercentageGivesTheNetPriceInEveryUnit)
{
    Line l;
    ASSERT_EQ(l.enter(" 10%"), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(l.list[i], 20.0) << i;
        EXPECT_DOUBLE_EQ(l.net[i], 18.0) << i;
        EXPECT_DOUBLE_EQ(l.disc[i], -10.0) << i;
    }
    EXPECT_DOUBLE_EQ(l.percentage, 10.0);
    EXPECT_STREQ(l.disc_text, "10");
    EXPECT_EQ(l.disc_kind[0], ' ');
    EXPECT_EQ(l.error_field, 0);
}

TEST_F(PriceEntryTest, PercentageLimits)
{
    // The net column is checked on the stock-unit price. 5.0 is the starting value, so it means
    // that nothing was written, while 12.5% gives 20 - 2.5 = 17.5. 100% is the highest accepted
    // value, and a word that is neither a number nor a known keyword has its own message.
    const struct {
        const char *typed;
        int accepted;
        double net;
        const char *refusal;
    } cases[] = {
        {"100%", 1, 0.0, nullptr},
        {"101%", 0, 5.0, "discount_invalid"},
        {"12.5%", 1, 17.5, nullptr},
        {"abc%", 0, 5.0, "discount_invalid"},
        {"0%", 1, 5.0, nullptr},          // no discount: the prices stay
        {"TEN", 0, 5.0, "disc_invalid_format"},
    };
    for (const auto &c : cases) {
        // The log is emptied for each case; otherwise the popup of an earlier refusal would break
        // the check that an accepted entry shows none.
        scr_log_clear();
        Line l;
        EXPECT_EQ(l.enter(c.typed), c.accepted) << c.typed;
        EXPECT_DOUBLE_EQ(l.net[2], c.net) << c.typed;
        if (c.refusal) {
            EXPECT_TRUE(fakekeys::popped(c.refusal)) << c.typed;
            EXPECT_EQ(l.error_field, PRICE_ENTRY_DISCOUNT_FIELD) << c.typed;
        } else {
            EXPECT_EQ(scr_log_find("POPUP", 0), -1) << c.typed;
        }
    }
    Line zero;
    zero.enter("0%");
    EXPECT_STREQ(zero.disc_text, "");
}

// An amount is taken off the price directly, 20.00 - 2.50 = 17.50, and is not kept as a discount:
// the discount fields and the percentage go to 0 and the text is blanked. The kind staying 'Y'
// sets it apart from a percentage, which turns it to a blank.
TEST_F(PriceEntryTest, AmountStaysOnlyInTheNetPrices)
{
    Line l;
    ASSERT_EQ(l.enter("2.50"), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(l.net[i], 17.5) << i;
        EXPECT_DOUBLE_EQ(l.disc[i], 0.0) << i;
    }
    EXPECT_EQ(l.disc_kind[0], 'Y');
    EXPECT_STREQ(l.disc_text, "");
    EXPECT_DOUBLE_EQ(l.percentage, 0.0);
}

TEST_F(PriceEntryTest, AmountAboveTheStockUnitPriceIsRefused)
{
    // The net price is written before the amount is checked, so 20 - 25 = -5 is already in the
    // line when 0 is returned. A caller cannot take a refusal to mean that the prices are
    // unchanged.
    Line l;
    EXPECT_EQ(l.enter("25"), 0);
    EXPECT_TRUE(fakekeys::popped("disc_greater_price"));
    EXPECT_EQ(l.error_field, PRICE_ENTRY_DISCOUNT_FIELD);
    // What was worked out before the refusal stays.
    EXPECT_DOUBLE_EQ(l.net[0], -5.0);
    EXPECT_EQ(l.disc_kind[0], 'Y');
}

TEST_F(PriceEntryTest, AmountIsTakenToTheStockUnitByTheLineFactor)
{
    // With multi_units set, the stock-unit list price is 20 / 12 = 1.67 at two places and the
    // discount 6 / 12 = 0.50, which leaves 1.17. The line unit takes the full amount, 20 - 6 = 14.
    Line l;
    l.e.multi_units = 1;
    l.e.line_factor = 12;   // a box of twelve: a line-unit price is twelve stock-unit prices
    ASSERT_EQ(l.enter("6"), 1);
    EXPECT_DOUBLE_EQ(l.list[2], 1.67);
    EXPECT_DOUBLE_EQ(l.net[1], 14.0);
    EXPECT_DOUBLE_EQ(l.net[2], 1.17);   // 1.67 - 0.50
}

TEST_F(PriceEntryTest, AmountWithOneUnitIgnoresAnEmptyLineFactor)
{
    // A line without units has no factor: the discount still comes off the
    // stock-unit price rather than vanishing through a factor of 0.
    Line l;
    // multi_units is still 0 here, so the factor must not be used at all, and 20 - 4 = 16 holds in
    // both units.
    l.e.line_factor = 0;
    ASSERT_EQ(l.enter("4"), 1);
    EXPECT_DOUBLE_EQ(l.net[2], 16.0);
    EXPECT_DOUBLE_EQ(l.net[1], 16.0);
}

// Three entries that give no percentage or amount. "sp" keeps the net prices already there and
// clears the discounts, FOC also clears the net and further prices, and a blank sets the net price
// back to the list price of 20. A blank therefore differs from "0%", which leaves the net price at
// 5.
TEST_F(PriceEntryTest, WordsAndBlank)
{
    Line sp;
    ASSERT_EQ(sp.enter("sp"), 1);   // typed in lower case
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(sp.net[i], 5.0) << i;
        EXPECT_DOUBLE_EQ(sp.disc[i], 0.0) << i;
    }
    Line foc;
    ASSERT_EQ(foc.enter("FOC"), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(foc.net[i], 0.0) << i;
        EXPECT_DOUBLE_EQ(foc.further[i], 0.0) << i;
        EXPECT_DOUBLE_EQ(foc.disc[i], 0.0) << i;
    }
    Line none;
    ASSERT_EQ(none.enter("   "), 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(none.net[i], 20.0) << i;
        EXPECT_DOUBLE_EQ(none.disc[i], 0.0) << i;
    }
}

TEST_F(PriceEntryTest, InvalidListPriceIsRefused)
{
    Line l;
    // Three decimals stand against a value_decs of 2. The discount beside it is a good one, so the
    // list price alone is enough to refuse the line, and the net price keeps its starting 5.
    std::strcpy(l.list_text, "12.345");
    EXPECT_EQ(l.enter("10%"), 0);
    EXPECT_TRUE(fakekeys::popped("list_price_invalid"));
    EXPECT_DOUBLE_EQ(l.net[0], 5.0);
}

// The three wrappers run the same rules over the fields of different records. The discount text is
// filled again before each call because validation may rewrite it, while the list price of 8
// serves them all: 25% leaves 6, an amount of 1.5 leaves 6.5 and 50% leaves 4.
TEST_F(PriceEntryTest, SalesAndPurchaseLinesUseTheirOwnFields)
{
    OpdetRec s;
    std::memset(&s, 0, sizeof s);
    // A value that is not 0, so that the FOC entry further down can be seen to clear the line's
    // value as well as its prices.
    s.net_value = 99;
    char disc[32] = "25%", list[32] = "8";
    double percent = 0;
    int field = 0;
    ASSERT_EQ(ValidateSalesPriceEntry(&s, disc, list, &percent, "EACH", 0, 0, 2, &field), 1);
    EXPECT_DOUBLE_EQ(s.list_price, 8.0);
    EXPECT_DOUBLE_EQ(s.net_price_pu, 6.0);
    EXPECT_DOUBLE_EQ(s.net_price_lu, 6.0);
    EXPECT_DOUBLE_EQ(s.net_price, 6.0);
    EXPECT_DOUBLE_EQ(s.discount, -25.0);
    std::strcpy(disc, "FOC");
    ASSERT_EQ(ValidateSalesPriceEntry(&s, disc, list, &percent, "EACH", 0, 0, 2, &field), 1);
    EXPECT_DOUBLE_EQ(s.net_value, 0.0);

    PodetRec p;
    std::memset(&p, 0, sizeof p);
    std::strcpy(disc, "1.5");
    ASSERT_EQ(ValidatePoPriceEntry(&p, disc, list, &percent, "EACH", 0, 0, 2, &field), 1);
    EXPECT_DOUBLE_EQ(p.order_price, 6.5);
    EXPECT_DOUBLE_EQ(p.order_price_ou, 6.5);
    EXPECT_EQ(p.flag_1[0], 'Y');

    PoreqdRec r;
    std::memset(&r, 0, sizeof r);
    r.discount_pct = 3;
    std::strcpy(disc, "50%");
    ASSERT_EQ(ValidatePriceEntryC(&r, disc, list, "EACH", 0, 0, 2, &field), 1);
    EXPECT_DOUBLE_EQ(r.price_su, 4.0);
    EXPECT_DOUBLE_EQ(r.discount_pct, -50.0);
}

TEST_F(PriceEntryTest, DiscountColumnTexts)
{
    char d[32], la[32], na[32], dpu[32], lpu[32], npu[32], db[32], lb[32], nb[32];
    DiscountColumns out = {d, la, na, dpu, lpu, npu, db, lb, nb};
    // With no percentage the text follows from the prices: a net price of 0 reads FOC, a net price
    // equal to the list price gives blanks, and any other difference is shown as an amount for
    // kind 'Y' (10 - 8 = 2) or as SP for a blank kind.
    const struct {
        double percentage, net_pu, list_pu;
        const char *kind;
        const char *want;
    } one_column[] = {
        {10, 9, 10, "Y", "10%"},
        {0, 0, 10, "Y", "FOC"},
        {0, 10, 10, "Y", "      "},
        {0, 8, 10, " ", "SP"},
        {0, 8, 10, "Y", "2"},
    };
    for (const auto &c : one_column) {
        std::strcpy(db, "untouched");
        DiscountColumnText(&out, c.percentage, 0, 0, 0, 0, c.net_pu, c.list_pu, c.kind, "%.2f", 0, 0);
        EXPECT_STREQ(d, c.want) << c.want;
        EXPECT_STREQ(la, fieldtext::printed("%.2f", c.list_pu).c_str());
        EXPECT_STREQ(na, fieldtext::printed("%.2f", c.net_pu).c_str());
    }
    // Two columns over three levels: pair 1 in A, pair 2 in B, the price unit apart.
    DiscountColumnText(&out, 0, 9, 12, 3, 4, 30, 40, "Y", "%.1f", 1, 1);
    // Each difference is list less net of its own pair: 12 - 9 = 3, 4 - 3 = 1 and 40 - 30 = 10.
    // The format given applies to the prices, "12.0", but not to the differences.
    EXPECT_STREQ(d, "3");
    EXPECT_STREQ(db, "1");
    EXPECT_STREQ(la, "12.0");
    EXPECT_STREQ(nb, "3.0");
    EXPECT_STREQ(dpu, "10");
    EXPECT_STREQ(lpu, "40.0");
}

TEST_F(PriceEntryTest, PriceListAccountFollowsOpplpoint)
{
    OpheadRec h;
    std::memset(&h, 0, sizeof h);
    std::strcpy(h.account, "CUST");
    std::strcpy(h.doc_account_g, "GROUP");
    std::strcpy(h.doc_account_s, "        ");
    char account[9];
    const struct {
        const char *key, *want;
    } cases[] = {{"G", "GROUP"}, {"S", "CUST"}, {"I", "CUST"}, {"X", "CUST"}};
    for (const auto &c : cases) {
        fakekeys::values()["OPPLPOINT"] = c.key;
        PriceListAccount(account, &h);
        EXPECT_EQ(fieldtext::trimmed(account), c.want) << c.key;
    }
}

}  // namespace

// The discount display of order entry: the applicable break marked, the
// rows below and above the table, rolling, the comparison value by the
// flags word, and the form opened and closed with what is recorded.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "form_home.h"
#include "korel.h"
#include "prices.h"
#include "syskeys_fake.h"

namespace {

// The texts the plain and highlighted fields of one array row were last given.
std::string last_field(const std::string &field, int row)
{
    const std::string head = "FIELD discounts." + field + "[" + std::to_string(row) + "]=";
    std::string value = "<none>";
    for (int i = 0; i < scr_log_count(); ++i) {
        const std::string line = scr_log_line(i);
        if (line.compare(0, head.size(), head) == 0) value = line.substr(head.size());
    }
    return value;
}

class DiscountDisplay : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakekeys::reset_all();
        scr_reset();
        setapp("op", "order_entry", 0);
        ClearDiscountDisplay();
        GetDiscountDisplayState()->roll_start = 0;
    }
    void TearDown() override
    {
        ClearDiscountDisplay();
        GetDiscountDisplayState()->roll_start = 0;
        scr_reset();
        fakekeys::restore_all();
    }
    // A hierarchy discount of quantity breaks, compared with the quantity.
    static void record(std::initializer_list<double> thresholds, int flags = 8, double factor = 1,
                       const char *oper = "*")
    {
        HierDiscountRec rec;
        std::memset(&rec, 0, sizeof rec);
        rec.disc_type[0] = '1';
        std::strcpy(rec.disc_unit, "EACH");
        int i = 0;
        for (double t : thresholds) {
            rec.threshold[i] = t;
            rec.percent[i] = -(i + 1) * 5.0;
            ++i;
        }
        RecordHierarchyDiscountDisplay(&rec, flags, factor, oper, 2);
    }
    static int show(double qty)
    {
        scr_log_clear();
        DiscountAmounts a = {0, 0, qty, qty, 0};
        return DisplayDiscountBreaks(&a, 0);
    }
    // The row's text and whether it is marked: "text>" marked, "text" plain.
    static std::string row(int j)
    {
        const bool marked = last_field("hi_qty_pointer", j) == ">";
        std::string text = last_field("message", j);
        if (text.empty()) text = fieldtext::trimmed(last_field("qty_break", j).c_str());
        return text + (marked ? ">" : "");
    }
};

TEST_F(DiscountDisplay, ApplicableBreakIsMarked)
{
    record({10, 20, 50});
    const struct {
        double qty;
        const char *rows[5];
    } cases[] = {
        {20, {"No discount", "10.00", "20.00>", "50.00", "Maximum discount"}},
        {5, {"No discount>", "10.00", "20.00", "50.00", "Maximum discount"}},
        {60, {"No discount", "10.00", "20.00", "50.00>", "Maximum discount>"}},
        {10, {"No discount", "10.00>", "20.00", "50.00", "Maximum discount"}},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(show(c.qty), -1);
        for (int j = 1; j <= 5; ++j) EXPECT_EQ(row(j), c.rows[j - 1]) << c.qty << " row " << j;
        EXPECT_EQ(row(6), "") << c.qty;
    }
    // The values go beside their breaks, negated.
    EXPECT_EQ(fieldtext::trimmed(last_field("discount", 3).c_str()), "10");
}

TEST_F(DiscountDisplay, ZeroShowsTheFirstBreakFirst)
{
    record({10, 20, 50});
    show(0);
    EXPECT_EQ(row(1), "10.00");
    EXPECT_EQ(row(4), "Maximum discount");
}

// A form of its own with a table of the given rows.
std::string discounts_form(int rows, const char *start_roll)
{
    std::string n = std::to_string(rows), text;
    text += "field break_mess 1 1 10 -S10\nfield perc_mess 1 12 10 -S10\n";
    text += "field disc_type_mess 1 24 10 -S10\nfield disc_unit 1 36 6 -S6\n";
    if (start_roll) text += std::string("init start_roll ") + start_roll + "\n";
    for (const char *f : {"message", "qty_break", "discount", "qty_pointer", "qty_pointer2", "hi_message",
                          "qty_break_hi", "discount_hi", "hi_qty_pointer", "hi_qty_pointer2"})
        text += std::string("array ") + f + " 2 1 10 -S10 " + n + "\n";
    return text;
}

TEST_F(DiscountDisplay, ManyBreaksRollToKeepTheMarkInView)
{
    testco::FormHome home;
    ASSERT_NO_FATAL_FAILURE(home.make());
    home.form("op/order_entry/discounts.frm", discounts_form(5, nullptr));
    record({1, 2, 3, 4, 5, 6, 7});   // nine rows for five places: the table rolls
    show(7);
    EXPECT_EQ(row(1), "4.00");
    EXPECT_EQ(row(4), "7.00>");
    EXPECT_EQ(row(5), "Maximum discount>");
    show(3);
    EXPECT_EQ(row(1), "1.00");
    EXPECT_EQ(row(3), "3.00>");
    EXPECT_EQ(row(5), "5.00");
    show(1);   // near the top it does not roll
    EXPECT_EQ(row(1), "No discount");
    EXPECT_EQ(row(2), "1.00>");
}

TEST_F(DiscountDisplay, TableIsUsedToRowNineAtMost)
{
    testco::FormHome home;
    ASSERT_NO_FATAL_FAILURE(home.make());
    home.form("op/order_entry/discounts.frm", discounts_form(12, "4"));
    record({10});
    show(1);
    const DiscountDisplayState &s = *GetDiscountDisplayState();
    EXPECT_EQ(s.upper_row, 9);
    EXPECT_EQ(s.rows_shown, 9);
    EXPECT_EQ(s.roll_start, 4);
    EXPECT_EQ(row(9), "");
    EXPECT_EQ(last_field("message", 10), "<none>");
}

TEST_F(DiscountDisplay, ComparisonValueByFlagsWordIsConvertedOnce)
{
    // Breaks in dozens; the line's quantities in units, twelve to the dozen.
    record({1, 2}, 16, 12, "*");
    DiscountAmounts a = {36, 360, 24, 240, 5};
    double compare = -1;
    ASSERT_EQ(PrepareDiscountDisplay(&a, &compare), 1);
    EXPECT_DOUBLE_EQ(compare, 2);   // 24 units are two dozen, not a sixth of a dozen
    const struct {
        int flags;
        double want;
    } cases[] = {{2, 120}, {3, 180}, {4, 240}, {5, 360}, {8, 24}, {9, 36}, {6, 0}, {17, 0}};
    for (const auto &c : cases) {
        record({1, 2}, c.flags, 1, "*");
        ASSERT_EQ(PrepareDiscountDisplay(&a, &compare), 1);
        EXPECT_DOUBLE_EQ(compare, c.want) << c.flags;
    }
}

TEST_F(DiscountDisplay, FormOpensWithSomethingToShowAndClosesWithout)
{
    DiscountAmounts a = {0, 0, 1, 1, 0};
    EXPECT_EQ(DisplayDiscountBreaks(&a, 0), 0);
    EXPECT_EQ(scr_log_find("FORM OPEN", 0), -1);
    record({10});
    scr_log_clear();
    EXPECT_EQ(ShowLineDiscounts(&a), -1);
    EXPECT_GE(scr_log_find("FORM OPEN op/order_entry/discounts", 0), 0);
    EXPECT_GE(scr_log_find("FIELD discounts.disc_type_mess=Percentage on quantity", 0), 0);
    EXPECT_GE(scr_log_find("FIELD discounts.disc_unit=EACH", 0), 0);
    EXPECT_EQ(GetDiscountDisplayState()->form_open, 1);
    scr_log_clear();
    ShowLineDiscounts(&a);
    EXPECT_EQ(scr_log_find("FORM OPEN", 0), -1);   // stays open between lines
    GetDiscountDisplayState()->rows_in_use = 0;
    EXPECT_EQ(ShowLineDiscounts(&a), 0);
    EXPECT_GE(scr_log_find("FORM CLOSE discounts", 0), 0);
    EXPECT_EQ(GetDiscountDisplayState()->form_open, 0);
}

TEST_F(DiscountDisplay, WaitingReadsOneKeyAndKeepsTheFunctionKey)
{
    record({10});
    *Getfnkey() = 5;
    scr_script_push("F9");
    DiscountAmounts a = {0, 0, 1, 1, 0};
    EXPECT_EQ(DisplayDiscountBreaks(&a, 1), -1);
    EXPECT_EQ(scr_script_left(), 0);
    EXPECT_EQ(*Getfnkey(), 5);
    EXPECT_GE(scr_log_find("SOURCE GETKEY gen/dispdisc:487", 0), 0);
}

}  // namespace

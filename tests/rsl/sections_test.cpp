// The sections the compiler collects: the order of an output's group events
// and the layout's destination and margins.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rslrun.h"

namespace {

// What each entry of an event list prints ("-" for a placeholder).
std::vector<std::string> printed(const EventEntry *e)
{
    std::vector<std::string> out;
    for (; e; e = e->next) {
        // Follows the left branch through nested lists to the first statement, so an action with
        // several statements shows only that one.
        const Rtree *a = e->action;
        while (a && a->op == O_LIST) a = a->u.kids.left;
        // Past this check the action must be a print whose right operand is a text or a number,
        // since the two cases below read the union accordingly.
        if (!a) out.push_back("-");
        else if (a->u.kids.right->op == O_STR) out.push_back(a->u.kids.right->u.text);
        else out.push_back(std::to_string(a->u.kids.right->u.number));
    }
    return out;
}

TEST(RslSections, GroupEventsStandInTheirOrderColumnsOrder)
{
    // The group clauses are mixed on purpose: k2 comes before k1 among the "after" clauses and k1
    // has two of each kind, so plain source order would fail both group checks.
    const char *source =
        "output grouped record k1 integer, k2 integer end record to file \"/dev/null\" top margin 2 left margin 4\n"
        "order by k1, k2\n"
        "after group of k2 print \"after k2\"\n"
        "after group of k1 print \"after k1\"\n"
        "before group of k1 print \"before k1\"\n"
        "before group of k1 print \"before k1 again\"\n"
        "before group of k2 print \"before k2\"\n"
        "after group of k1 print \"after k1 again\"\n"
        "on every row print 3\n"
        "end output\n";
    // Comparing with this starting count, not with zero, keeps errors counted earlier in the
    // process from failing this test.
    const int errors_before = compile_error_count();
    inc_openstring(source, "<sections>");
    heap_init();
    ASSERT_EQ(rsl_compile(), 1);
    RslProgram program{};
    ASSERT_EQ(cm_result(&program), errors_before);
    ASSERT_NE(program.outputs, nullptr);
    const PrintLayout *layout = program.outputs->layout;
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->destination, 0);
    EXPECT_STREQ(layout->name, "/dev/null");
    // Slots 0 and 2 take the top and left margins; slot 1, which the source never sets, holds -1.
    EXPECT_EQ(layout->margins[0], 2);
    EXPECT_EQ(layout->margins[1], -1);
    EXPECT_EQ(layout->margins[2], 4);
    // "Before" events run from the outer column k1 to the inner k2, and the two for k1 keep their
    // source order.
    EXPECT_EQ(printed(layout->events[2]), (std::vector<std::string>{"before k1", "before k1 again", "before k2"}));
    // "After" events are the mirror image: the inner k2 comes first, and the two for k1 stand in
    // reverse source order.
    EXPECT_EQ(printed(layout->events[4]), (std::vector<std::string>{"after k2", "after k1 again", "after k1"}));
    EXPECT_EQ(printed(layout->events[3]), (std::vector<std::string>{"3"}));
    EXPECT_EQ(program.outputs->record->owner, program.outputs);
}

TEST(RslSections, APageTrailerKeepsItsRowCounts)
{
    const char *source =
        "output trailed record k integer end record to printer \"lp\" title \"Totals\"\n"
        "page trailer header of 2 rows trailer of 1 row print row 3 1 print 2\n"
        "end output\n"
        "output second record k integer end record to file \"/dev/null\"\n"
        "page trailer header of 4 rows print 1\n"
        "end output\n";
    const int errors_before = compile_error_count();
    inc_openstring(source, "<trailer>");
    heap_init();
    ASSERT_EQ(rsl_compile(), 1);
    RslProgram program{};
    ASSERT_EQ(cm_result(&program), errors_before) << "a second output's trailer holds its own header statement";
    const PrintLayout *layout = program.outputs->layout;
    EXPECT_EQ(layout->destination, 1);
    EXPECT_STREQ(layout->name, "lp");
    EXPECT_STREQ(layout->title, "Totals");
    // Slot 6 holds the page trailer, as slots 2, 3 and 4 above hold the before-group, every-row
    // and after-group events.
    const EventEntry *trailer = layout->events[6];
    ASSERT_NE(trailer, nullptr);
    // Three different numbers, 2, 1 and 3, show up any mix-up between the header, trailer and
    // print row counts.
    EXPECT_EQ(trailer->header_rows, 2);
    EXPECT_EQ(trailer->trailer_rows, 1);
    EXPECT_EQ(trailer->print_rows, 3);
    EXPECT_EQ(program.outputs->next->layout->events[6]->header_rows, 4);
}

} // namespace

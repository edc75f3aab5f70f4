// The versioned budget structure: which state holds in a version, moves
// along a row, new nodes before, after and under others, new states of a
// line, ended nodes, and the roll-up that keeps every parent equal to its
// children's totals; on both backends.
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "commit_company.h"
#include "filelock.h"
#include "korel.h"
#include "pbrecs.h"
#include "pbtree.h"
#include "row_holder.h"

namespace {

// Tests a budget kept as a tree of versioned rows: a link row holds a node's place, a line row its
// figures, and item rows hang before or after the node in two chains. A state is keyed by a
// nine-character id and a three-character version. Tests write small trees with the put_ helpers,
// open a PbNode context, move or change through it, and read the tables again. Reads, inserts and
// changes answer -1 when done and 0 when not, with the reason in PbStatus. Derived fixtures add
// nodes with items.
class BudgetTree : public CommitCompany {
protected:
    void SetUp() override
    {
        CommitCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        testco::set_key("STVALDEC", "2");
        // The last link number given out. The next new node takes the one after it, which is why
        // tests look for 000000101.
        testco::set_key("PBLASTLINK", "000000100");
    }
    static void put_link(const char *id, const char *version, const char *end, const char *next, const char *prev,
                         const char *child, const char *parent)
    {
        PbLinkRec link;
        std::memset(&link, 0, sizeof link);
        std::snprintf(link.link_key, sizeof link.link_key, "%-9.9s%-3.3s", id, version);
        // Padding turns an empty argument into three blanks, and a blank end version marks a state
        // that is still open.
        std::snprintf(link.end_version, sizeof link.end_version, "%-3.3s", end);
        // An open state has status C and a closed one A, the same letters the library leaves when
        // a later state replaces an earlier one.
        std::snprintf(link.link_status, sizeof link.link_status, "%s", end[0] ? "A" : "C");
        std::snprintf(link.next_id, sizeof link.next_id, "%-9.9s", next);
        std::snprintf(link.prev_id, sizeof link.prev_id, "%-9.9s", prev);
        std::snprintf(link.child_id, sizeof link.child_id, "%-9.9s", child);
        std::snprintf(link.parent_id, sizeof link.parent_id, "%-9.9s", parent);
        ASSERT_TRUE(FileWrite(TABLE_PBLINK, 2, &link, 0)) << id << version;
    }
    // Leaves key, version and status empty, since the insert calls give a new line its number and
    // version. The put_ helpers fill them in themselves when they write a row directly.
    static PbldetRec new_line(double amount, const char *type = "4")
    {
        PbldetRec line;
        std::memset(&line, 0, sizeof line);
        std::snprintf(line.project_code, sizeof line.project_code, "%-20s", "PROJ1");
        std::snprintf(line.line_type, sizeof line.line_type, "%s", type);
        line.amount_1 = amount;
        return line;
    }
    static void put_line(const char *id, const char *version, const char *end, double amount)
    {
        PbldetRec line = new_line(amount);
        std::snprintf(line.budget_line_key, sizeof line.budget_line_key, "%-9.9s%-3.3s", id, version);
        std::snprintf(line.end_version, sizeof line.end_version, "%-3.3s", end);
        std::snprintf(line.line_status, sizeof line.line_status, "C");
        ASSERT_TRUE(FileWrite(TABLE_PBLDET, 2, &line, 0)) << id << version;
    }
    // A node in version 001 with its line.
    static void put_node(const char *id, double amount, const char *next, const char *prev, const char *child,
                         const char *parent)
    {
        put_link(id, "001", "", next, prev, child, parent);
        put_line(id, "001", "", amount);
    }
    // 1 over 2 and 3, 2 over 4.
    static void put_three_levels()
    {
        // The amounts already agree: 40 + 60 = 100 in node 1, and node 2 has the 40 of its only
        // child. A parent names just the first child of the row beneath it, and the others follow
        // through next_id.
        put_node("000000001", 100, "", "", "000000002", "");
        put_node("000000002", 40, "000000003", "", "000000004", "000000001");
        put_node("000000003", 60, "", "000000002", "", "000000001");
        put_node("000000004", 40, "", "", "", "000000002");
    }
    static double amount_of(const char *id)
    {
        // Without a version the latest state is read, so after a change this gives the newest
        // figure.
        PbldetRec line;
        EXPECT_EQ(PbReadLine(id, nullptr, &line), -1) << id << " status " << PbStatus();
        return line.amount_1;
    }
    static PbLinkRec link_of(const char *id)
    {
        PbLinkRec link;
        // Cleared first, so that after a failed read the later comparisons see empty fields and
        // not leftover memory.
        std::memset(&link, 0, sizeof link);
        EXPECT_EQ(PbReadLink(id, nullptr, &link), -1) << id << " status " << PbStatus();
        return link;
    }
    // Stops at the width or at the first null, so a field filled to its last character is read
    // without running into the next one.
    static std::string text(const char *field, size_t width) { return std::string(field, strnlen(field, width)); }
    // A line's chains: the first and last item shown before it and after it.
    struct Chains {
        // Item numbers within the node's own 'B' and 'A' chains; 0 means that the chain is empty.
        int before_head, before_tail, after_head, after_tail;
    };
    static void put_chained_node(const char *id, double amount, const char *next, const char *prev, Chains chains,
                                 const char *type = "4")
    {
        // The node gets no parent and no child, so these nodes form a top row joined only by next
        // and prev.
        put_link(id, "001", "", next, prev, "", "");
        PbldetRec line = new_line(amount, type);
        std::snprintf(line.budget_line_key, sizeof line.budget_line_key, "%-9.9s001", id);
        std::snprintf(line.end_version, sizeof line.end_version, "   ");
        std::snprintf(line.line_status, sizeof line.line_status, "C");
        line.before_head = chains.before_head;
        line.before_tail = chains.before_tail;
        line.after_head = chains.after_head;
        line.after_tail = chains.after_tail;
        ASSERT_TRUE(FileWrite(TABLE_PBLDET, 2, &line, 0)) << id;
    }
    static void put_item(const char *id, char chain, int number, const char *version, const char *end, int next,
                         int prev, const char *code = "")
    {
        PbattcomRec item;
        std::memset(&item, 0, sizeof item);
        // The item key is node id 9, chain 1, number 4 and version 3 characters, 17 in all. next
        // and prev are numbers within the same chain, with 0 at either end.
        std::snprintf(item.item_key, sizeof item.item_key, "%-9.9s%c%04d%-3.3s", id, chain, number, version);
        std::snprintf(item.end_version, sizeof item.end_version, "%-3.3s", end);
        std::snprintf(item.item_status, sizeof item.item_status, "%s", end[0] ? "D" : "C");
        std::snprintf(item.item_code, sizeof item.item_code, "%s", code);
        item.next_item = next;
        item.prev_item = prev;
        ASSERT_TRUE(FileWrite(TABLE_PBATTCOM, 2, &item, 0)) << id << chain << number << version;
    }
    // Where the context stands: node id, then its position, then the item number on an item.
    static std::string place(PbNode *node)
    {
        char id[10] = "";
        // Neither start value is a possible answer, so an output that PbNodeRef failed to set
        // would show up in the text or in the check below.
        int number = -1;
        char chain = '?';
        PbNodeRef(node, id, &number, &chain);
        // The line itself reads as "000000001D" and the second item before it as "000000001B2".
        // The position letter is B, D or A.
        std::string at = std::string(id) + *PbNodePosition(node);
        if (number) at += std::to_string(number);
        EXPECT_EQ(chain != 0, number != 0) << at;
        return at;
    }
    // Every place of the row from where the context stands, moving one way.
    static std::vector<std::string> read_row(PbNode *node, int (*move)(PbNode *))
    {
        std::vector<std::string> places;
        do places.push_back(place(node));
        while (move(node) && places.size() < 50);
        EXPECT_EQ(PbStatus(), PB_NOT_FOUND) << "the end of the row";
        return places;
    }
    static long rows(int table)
    {
        // Counts the states of all versions, which lets a test tell a row rewritten in place from
        // a new state written beside it.
        long n = 0;
        char key[FILE_KEY_LEN + 1] = "";
        std::vector<char> row(FileRecordLength(table) + 1);
        FileFindKey(table, 1, 'D', 1, key);
        while (FileRead(table, 1, 'N', 1, key, 0, row.data(), 0)) ++n;
        return n;
    }
};

TEST_P(BudgetTree, AVersionSeesTheLatestStateNotAboveItUntilItsEnd)
{
    // Node 1 has one state that holds up to version 002 and another from 003 on, while node 2
    // stops after 002. The end version is the last one in which a state holds, so 002 still reads
    // the first state.
    put_link("000000001", "001", "002", "OLD", "", "", "");
    put_link("000000001", "003", "", "NEW", "", "", "");
    put_link("000000002", "001", "002", "", "", "", "");
    struct Case {
        const char *id;
        const char *version;   // null: the latest
        int result;
        int status;
        // OLD and NEW are not ids of nodes. They only mark which of the two states of node 1 was
        // read.
        const char *next;      // the state read, when one is
    };
    const Case cases[] = {
        {"000000001", "002", -1, PB_OK, "OLD"},
        {"000000001", "001", -1, PB_OK, "OLD"},
        {"000000001", "003", -1, PB_OK, "NEW"},
        {"000000001", nullptr, -1, PB_OK, "NEW"},
        {"000000001", "000", 0, PB_LATER_ONLY, nullptr},
        {"000000002", "002", -1, PB_OK, ""},
        {"000000002", "003", 0, PB_ENDED, ""},
        {"000000002", nullptr, 0, PB_ENDED, ""},
        {"000000009", "001", 0, PB_NOT_FOUND, nullptr},
    };
    for (const Case &c : cases) {
        PbLinkRec link;
        std::memset(&link, 0, sizeof link);
        const std::string label = std::string(c.id) + " in " + (c.version ? c.version : "latest");
        EXPECT_EQ(PbReadLink(c.id, c.version, &link), c.result) << label;
        EXPECT_EQ(PbStatus(), c.status) << label;
        if (c.next) {
            EXPECT_EQ(fieldtext::trimmed(link.next_id), c.next) << label;
        }
    }
}

TEST_P(BudgetTree, AFirstChildGivesItsAmountToItsParentAndTheDifferenceToTheGrandparent)
{
    // Node 2 has 100 of its own and no children yet. Its first child brings 40, which replaces the
    // 100 and is not added to it, and the difference of -60 goes up to node 1: 300 - 60 = 240.
    put_node("000000001", 300, "", "", "000000002", "");
    put_node("000000002", 100, "", "", "", "000000001");
    PbNode *parent = PbOpenNodeAt("000000002", 0, 0, "001");
    ASSERT_NE(parent, nullptr);
    PbldetRec child = new_line(40);
    // Gives the parent something to derive from: its margin becomes 50 - 40 = 10, which is 20
    // percent of 50.
    child.amount_3 = 50;
    ASSERT_EQ(PbAddFirstChild(parent, &child, nullptr, "001"), -1) << PbStatus();
    PbCloseNode(parent);

    EXPECT_DOUBLE_EQ(amount_of("000000002"), 40);
    EXPECT_DOUBLE_EQ(amount_of("000000001"), 240);
    const PbLinkRec created = link_of("000000101");
    EXPECT_EQ(text(created.parent_id, 9), "000000002");
    EXPECT_EQ(text(link_of("000000002").child_id, 9), "000000101");
    PbldetRec parent_line;
    ASSERT_EQ(PbReadLine("000000002", "001", &parent_line), -1);
    EXPECT_DOUBLE_EQ(parent_line.margin, 10) << "the parent's derived amounts follow its new figures";
    EXPECT_DOUBLE_EQ(parent_line.margin_percent, 20);
}

TEST_P(BudgetTree, AFirstChildThatCannotTakeANumberLeavesTheStructureAsItWas)
{
    put_node("000000001", 300, "", "", "000000002", "");
    put_node("000000002", 100, "", "", "", "000000001");
    // Without this key no number can be given to the child, so the insert must fail.
    testco::drop_key("PBLASTLINK");
    PbNode *parent = PbOpenNodeAt("000000002", 0, 0, "001");
    ASSERT_NE(parent, nullptr);
    PbldetRec child = new_line(40);
    EXPECT_EQ(PbAddFirstChild(parent, &child, nullptr, "001"), 0);
    EXPECT_EQ(PbStatus(), PB_NO_LINK_NUMBER);
    PbCloseNode(parent);
    // A failed insert must leave neither the amounts nor the links half changed: 100 and 300
    // stand, and there are still just the two links that were seeded.
    EXPECT_DOUBLE_EQ(amount_of("000000002"), 100);
    EXPECT_DOUBLE_EQ(amount_of("000000001"), 300);
    EXPECT_EQ(rows(TABLE_PBLINK), 2);
}

TEST_P(BudgetTree, ALineAnotherProcessHoldsIsWaitedForAndTheChangeMadeOnce)
{
    put_node("000000001", 300, "", "", "000000002", "");
    put_node("000000002", 100, "", "", "", "000000001");
    setenv("SLEEP", "1", 1);
    testco::RowHolder holder;
    // The held line is that of the grandparent, which the change reaches only through the roll-up,
    // and not that of the node the child is added to.
    ASSERT_TRUE(holder.hold(testco::table_path(TABLE_PBLDET), "000000001001", int(sizeof(PbldetRec)), 1500));
    PbNode *parent = PbOpenNodeAt("000000002", 0, 0, "001");
    ASSERT_NE(parent, nullptr);
    PbldetRec child = new_line(40);
    EXPECT_EQ(PbAddFirstChild(parent, &child, nullptr, "001"), -1) << PbStatus();
    PbCloseNode(parent);
    holder.release();
    unsetenv("SLEEP");
    EXPECT_DOUBLE_EQ(amount_of("000000002"), 40);
    EXPECT_DOUBLE_EQ(amount_of("000000001"), 240);
    // A repeated attempt must not keep the number or the link of the one before. Two links become
    // three, and the last number moves from 100 to 101 and no further.
    EXPECT_EQ(rows(TABLE_PBLINK), 3) << "one new link, however many attempts";
    EXPECT_EQ(testco::key_value("PBLASTLINK"), "000000101");
}

TEST_P(BudgetTree, EndingALineTakesItsAmountOffItsAncestorsAndEndsItsDescendants)
{
    put_three_levels();
    // The context is opened in version 002 and the end is made in 002, so both nodes must still be
    // readable in version 001.
    PbNode *node = PbOpenNodeAt("000000002", 0, 0, "002");
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(PbDeleteAtPosition(node, "002"), -1) << PbStatus();
    PbCloseNode(node);
    // Node 2 takes its 40 with it, leaving 100 - 40 = 60. The 40 of node 4 beneath it is already
    // part of that and must not come off twice.
    EXPECT_DOUBLE_EQ(amount_of("000000001"), 60);
    for (const char *id : {"000000002", "000000004"}) {
        PbLinkRec link;
        EXPECT_EQ(PbReadLink(id, "002", &link), 0) << id;
        EXPECT_EQ(PbStatus(), PB_ENDED) << id;
        EXPECT_EQ(PbReadLink(id, "001", &link), -1) << id << " still holds in the version before";
    }
    PbLinkRec ended;
    // An ended node answers 0 but still fills the record, so its status can be read: D for the
    // node that was ended, d for one ended along with it.
    PbReadLink("000000002", nullptr, &ended);
    EXPECT_EQ(text(ended.link_status, 1), "D");
    PbReadLink("000000004", nullptr, &ended);
    EXPECT_EQ(text(ended.link_status, 1), "d");
}

TEST_P(BudgetTree, ANodeInsertedAtAnEndOfItsRowHasNoNeighbourOnThatSide)
{
    put_node("000000001", 100, "", "", "000000002", "");
    put_node("000000002", 30, "000000003", "", "", "000000001");
    put_node("000000003", 70, "", "000000002", "", "000000001");
    struct Case {
        const char *at;
        char side;
        const char *blank_side;   // "next" or "prev"
        const char *other;        // the neighbour on the other side
    };
    // One insert after the last node of the row and one before the first, the two places where a
    // neighbour is missing.
    const Case cases[] = {{"000000003", 'A', "next", "000000003"}, {"000000002", 'B', "prev", "000000002"}};
    // The row starts at 30 + 70 = 100, and each new line adds 5 to the parent: 105, then 110.
    double total = 100;
    for (const Case &c : cases) {
        PbNode *node = PbOpenNodeAt(c.at, 0, 0, "001");
        ASSERT_NE(node, nullptr);
        PbldetRec line = new_line(5);
        ASSERT_EQ(PbInsertNode(node, &line, nullptr, "001", c.side), -1) << PbStatus();
        // The insert leaves the context on the new node, which is how the test learns its number.
        const std::string id = text(node->link.link_key, 9);
        PbCloseNode(node);
        total += 5;
        const PbLinkRec created = link_of(id.c_str());
        const bool after = c.side == 'A';
        EXPECT_TRUE(fieldtext::blank(after ? created.next_id : created.prev_id)) << c.blank_side;
        EXPECT_EQ(text(after ? created.prev_id : created.next_id, 9), c.other);
        // The join has to hold from both sides: the old node must point to the new one as well as
        // the new one to it.
        EXPECT_EQ(text(after ? link_of(c.at).next_id : link_of(c.at).prev_id, 9), id);
        EXPECT_EQ(text(created.parent_id, 9), "000000001");
        EXPECT_DOUBLE_EQ(amount_of("000000001"), total);
    }
    // The row now reads: new, 2, 3, new.
    PbNode *row = PbOpenNodeAt("000000002", 0, 0, "001");
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(PbFirstSibling(row), -1);
    std::vector<double> amounts;
    // The unary plus makes a temporary value, so push_back binds to a copy and not to the record's
    // field itself.
    do amounts.push_back(+row->line.amount_1);
    while (PbNext(row));
    PbCloseNode(row);
    EXPECT_EQ(amounts, (std::vector<double>{5, 30, 70, 5}));
}

TEST_P(BudgetTree, ANewFigureInALaterVersionClosesTheOldStateInTheSameVersionRewritesIt)
{
    put_node("000000001", 100, "", "", "000000002", "");
    put_node("000000002", 100, "", "", "", "000000001");
    PbNode *node = PbOpenNodeAt("000000002", 0, 0, "001");
    ASSERT_NE(node, nullptr);
    PbldetRec same = node->line;
    same.amount_1 = 80;
    // The state already belongs to version 001, so it is overwritten and no row is added. The
    // parent follows from 100 to 80.
    ASSERT_EQ(PbUpdateLine(node, &same, nullptr, "001"), -1) << PbStatus();
    EXPECT_EQ(rows(TABLE_PBLDET), 2) << "rewritten in place";
    EXPECT_DOUBLE_EQ(amount_of("000000001"), 80);

    // Starts from the context's line again, which by now is the rewritten state with its key and
    // the amount of 80.
    PbldetRec later = node->line;
    later.amount_1 = 90;
    ASSERT_EQ(PbUpdateLine(node, &later, nullptr, "003"), -1) << PbStatus();
    PbCloseNode(node);
    PbldetRec old_state, new_state;
    // Version 002 was not written by either update. It reads the state of 001, which was closed at
    // 002, the version before the new state, and marked A.
    ASSERT_EQ(PbReadLine("000000002", "002", &old_state), -1);
    EXPECT_DOUBLE_EQ(old_state.amount_1, 80);
    EXPECT_EQ(text(old_state.end_version, 3), "002");
    EXPECT_EQ(text(old_state.line_status, 1), "A");
    ASSERT_EQ(PbReadLine("000000002", "003", &new_state), -1);
    EXPECT_DOUBLE_EQ(new_state.amount_1, 90);
    EXPECT_EQ(text(new_state.budget_line_key, 12), "000000002003");
    EXPECT_DOUBLE_EQ(amount_of("000000001"), 90);
}

TEST_P(BudgetTree, DerivedAmountsFollowTheRolledUpOnes)
{
    struct Case {
        double qty, amount1, amount2, amount3;
        double unit2, unit3, margin, percent;
    };
    // The unit figures are amount_2 and amount_3 over the quantity, the margin is amount_3 -
    // amount_1, and the percentage is the margin over amount_3. A quantity or an amount_3 of 0
    // gives 0 and no division. Results are rounded to two decimals: 10 / 3 = 3.33, 0 - 40.004 =
    // -40 and 20 / 30 = 66.67 percent.
    const Case cases[] = {
        {0, 40, 30, 50, 0, 0, 10, 20},
        {4, 40.004, 30, 0, 7.5, 0, -40, 0},
        {3, 10, 10, 30, 3.33, 10, 20, 66.67},
    };
    for (const Case &c : cases) {
        PbldetRec line = new_line(c.amount1);
        line.budget_qty = c.qty;
        line.amount_2 = c.amount2;
        line.amount_3 = c.amount3;
        PbRecomputeLine(&line);
        EXPECT_DOUBLE_EQ(line.unit_amount_2, c.unit2) << c.qty << " " << c.amount3;
        EXPECT_DOUBLE_EQ(line.unit_amount_3, c.unit3) << c.qty << " " << c.amount3;
        EXPECT_DOUBLE_EQ(line.margin, c.margin) << c.qty << " " << c.amount3;
        EXPECT_DOUBLE_EQ(line.margin_percent, c.percent) << c.qty << " " << c.amount3;
    }
}

// Callback for PbWalkDown that keeps the id part of the key, without the version, in the list
// passed through the untyped argument. Returning 0 lets the walk go on.
int collect(PbldetRec *line, void *argument, PbNode *)
{
    static_cast<std::vector<std::string> *>(argument)->push_back(std::string(line->budget_line_key, 9));
    return 0;
}

TEST_P(BudgetTree, AWalkDownVisitsDescendantsDepthFirstAndStopsAtItsDepth)
{
    put_three_levels();
    PbNode *top = PbOpenNodeAt("000000001", 0, 0, "001");
    ASSERT_NE(top, nullptr);
    std::vector<std::string> all, children;
    // A depth of -1 goes all the way down, and 1 stops at the children. The node the walk starts
    // from is not visited, and node 4 comes before node 3 because a node's descendants are read
    // before its next sibling.
    EXPECT_EQ(PbWalkDown(top, 0, -1, collect, &all), 0);
    EXPECT_EQ(PbWalkDown(top, 0, 1, collect, &children), 0);
    PbCloseNode(top);
    EXPECT_EQ(all, (std::vector<std::string>{"000000002", "000000004", "000000003"}));
    EXPECT_EQ(children, (std::vector<std::string>{"000000002", "000000003"}));
}

TEST_P(BudgetTree, APeriodIsFoundAmongRepeatingPeriodsFromTheMovedStart)
{
    const int jan1 = datchk("01/01/26");
    struct Case {
        const char *what;
        int day, start;
        double step;
        const char *unit;
        double offset_qty;
        int offset_count;
        int result;
        const char *from, *to;
        int index;
    };
    // The start is first moved on by offset_qty times offset_count steps: two months from 1
    // January makes 1 March the start, so 15 April lies in period 1 and 15 February comes before
    // the start. Both ends belong to the period, as in 8 to 14 January for day 11 with weekly
    // steps. Results 1 to 4 tell why there is no period.
    const Case cases[] = {
        {"weeks", jan1 + 10, jan1, 1, "002", 0, 0, 0, "08/01/26", "14/01/26", 1},
        {"months moved on by two", datchk("15/04/26"), jan1, 1, "003", 2, 1, 0, "01/04/26", "30/04/26", 1},
        {"the first day of a period", datchk("01/03/26"), jan1, 1, "003", 2, 1, 0, "01/03/26", "31/03/26", 0},
        {"no day", 0, jan1, 1, "001", 0, 0, 1, nullptr, nullptr, 0},
        {"no start", jan1, 0, 1, "001", 0, 0, 2, nullptr, nullptr, 0},
        {"before the moved start", datchk("15/02/26"), jan1, 1, "003", 2, 1, 3, nullptr, nullptr, 0},
        {"periods of no length", jan1 + 3, jan1, 0, "001", 0, 0, 4, nullptr, nullptr, 0},
    };
    for (const Case &c : cases) {
        int from = -1, to = -1, index = -1;
        EXPECT_EQ(PbPeriodContaining(c.day, c.start, c.step, c.unit, c.offset_qty, c.offset_count, &from, &to, &index),
                  c.result)
            << c.what;
        // A refused case is checked by its result code alone; what the outputs then contain is
        // left open.
        if (!c.from) continue;
        char text[16];
        EXPECT_STREQ(datconv(text, from), c.from) << c.what;
        EXPECT_STREQ(datconv(text, to), c.to) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
    }
}

// The callback of the project walk gets only the line and no argument for the caller, so its notes
// go into a global list that the test clears before a walk.
std::vector<std::string> g_visited;

int note_defaults(PbldetRec *line)
{
    g_visited.push_back(std::string(line->budget_line_key, 9) + " " + fieldtext::trimmed(line->default_code_1, 8) +
                        "/" + fieldtext::trimmed(line->default_code_2, 8));
    return 0;
}

TEST_P(BudgetTree, TheProjectChainWalkFillsDefaultCodesFromTheNearestLineOrProjectAbove)
{
    // The default codes sit in the columns headed start_date and end_date here: CHILD has only the
    // first and PARENT only the second. The second key is the parent code padded to twenty
    // characters followed by the project's own, and it ties CHILD to PARENT.
    testco::seed_rows("[prpj.m]\nprpjkey_string,prpjkey2_string,start_date,end_date\n"
                      "PARENT,,,DEF2\nCHILD,\"PARENT              CHILD\",DEF1,\nLONE,,,\n");
    // The top row is 1, 3, 4, with node 2 under node 1.
    put_node("000000001", 10, "000000003", "", "000000002", "");
    put_node("000000002", 10, "", "", "", "000000001");
    put_node("000000003", 0, "000000004", "000000001", "", "");
    put_node("000000004", 5, "", "000000003", "", "");
    // Line 1 has a code of its own; line 3 is a heading and is not visited.
    for (const auto &edit : {std::make_pair("000000001001", '4'), std::make_pair("000000003001", '6')}) {
        PbldetRec line;
        // The row is read for update first, since the rewrite replaces the row locked by that
        // read, and the lock is given back after the rewrite.
        ASSERT_TRUE(FileReadForUpdate(TABLE_PBLDET, 2, edit.first, &line, nullptr, 0, 0));
        line.line_type[0] = edit.second;
        if (edit.second == '4') fieldtext::pad(line.default_code_1, "OWN1", 8);
        ASSERT_TRUE(FileRewrite(TABLE_PBLDET, 2, &line));
        FileUnlock(TABLE_PBLDET, 2);
    }
    // The structure is the project's own; the codes come from CHILD and its parent.
    testco::seed_rows("[pbvers.m]\nproject_code,version,top_link_id\nCHILD,001,000000001\n");
    g_visited.clear();
    EXPECT_EQ(PbWalkProjectChain("CHILD", note_defaults), 0);
    EXPECT_EQ(g_visited, (std::vector<std::string>{"000000002 OWN1/DEF2", "000000004 DEF1/DEF2"}));

    g_visited.clear();
    EXPECT_EQ(PbWalkProjectChain("LONE", note_defaults), -1);
    EXPECT_EQ(PbStatus(), PB_NO_STRUCTURE) << "no project up the chain has the codes";
    EXPECT_EQ(PbWalkProjectChain("NOSUCH", note_defaults), -1);
    EXPECT_EQ(PbStatus(), PB_NOT_FOUND);
    EXPECT_TRUE(g_visited.empty());
}

std::vector<std::string> g_reassigned;

// Puts the message id first and marks off the codes with bars, so an empty code still shows in the
// recorded text.
void note_reassign(const char *subproject, const char *code_a, const char *code_b, const char *message_id)
{
    g_reassigned.push_back(std::string(message_id) + " " + subproject + "|" + code_a + "|" + code_b);
}

TEST_P(BudgetTree, ASubProjectLineCarriesTheSubProjectsStructureAndTellsTheHost)
{
    testco::seed_rows("[pbvers.m]\nproject_code,version,top_link_id\nSUB,001,000000050\n");
    put_node("000000050", 70, "", "", "", "");
    put_node("000000001", 0, "", "", "", "");
    g_reassigned.clear();
    // The hooks belong to the library and not to a context, so the test takes them out again at
    // its end; otherwise later tests would go on calling note_reassign.
    PbSetLineHooks(nullptr, note_reassign);
    PbNode *top = PbOpenNodeAt("000000001", 0, 0, "001");
    ASSERT_NE(top, nullptr);
    PbldetRec sub = new_line(70, "5");
    // A line of type 5 names its subproject in budget_code, and the latest version of that project
    // supplies the top node to hang beneath it.
    fieldtext::pad(sub.budget_code, "SUB", 22);
    ASSERT_EQ(PbInsertAfter(top, &sub, nullptr, "001"), -1) << PbStatus();
    const std::string id = text(top->link.link_key, 9);
    // The existing node 50 is joined to the new line in both directions; its structure is not
    // copied.
    EXPECT_EQ(text(link_of(id.c_str()).child_id, 9), "000000050");
    EXPECT_EQ(text(link_of("000000050").parent_id, 9), id);
    EXPECT_EQ(g_reassigned, (std::vector<std::string>{"proj_reassign_add SUB|PROJ1|"}));

    PbReassignHooksOff();
    PbldetRec again = new_line(0, "5");
    fieldtext::pad(again.budget_code, "SUB", 22);
    ASSERT_EQ(PbInsertAfter(top, &again, nullptr, "001"), -1) << PbStatus();
    EXPECT_EQ(g_reassigned.size(), 1u) << "the hooks stay quiet once turned off";
    PbCloseNode(top);
    PbSetLineHooks(nullptr, nullptr);
}

// The three hooks calculate differently, so a call sent to the wrong one shows in its result: 4 +
// 1 = 5, 1 + 2 + 3 = 6 and 3 x 7 = 21. The third hook is left out on purpose.
int hook_one(int a) { return a + 1; }
int hook_two(int a, int b, int c) { return a + b + c; }
int hook_four(int a, int b) { return a * b; }

TEST_P(BudgetTree, HostHooksAnswerOnlyOnceRegistered)
{
    EXPECT_EQ(PbHostHooksSet(), 0);
    EXPECT_EQ(PbCallHostHook2(1, 2, 3), 0);
    PbSetHostHooks(hook_one, hook_two, nullptr, hook_four);
    EXPECT_EQ(PbHostHooksSet(), -1);
    EXPECT_EQ(PbCallHostHook1(4), 5);
    EXPECT_EQ(PbCallHostHook2(1, 2, 3), 6);
    EXPECT_EQ(PbCallHostHook3(9), 0) << "a hook left out answers 0";
    EXPECT_EQ(PbCallHostHook4(3, 7), 21);
    // The test begins by expecting no hooks, and it runs once per backend in the same program, so
    // the second run depends on this reset.
    PbSetHostHooks(nullptr, nullptr, nullptr, nullptr);
}

// Parameterised suites are expanded when the run starts, so the BudgetTree tests defined further
// down run on both backends as well.
ORDFEED_ON_BOTH_BACKENDS(BudgetTree);

TEST_P(BudgetTree, AttachedItemsAreNumberedWithinTheirChainAndTheLastNumberIsNotPassed)
{
    struct Step {
        char chain;
        const char *id;
        const char *version;
        int result;
        int number;   // of the item made, when one is
    };
    // The next number depends on the node and the chain but not on the version, so the second 'A'
    // item of node 1 gets 2 although it is the first in version 002.
    const Step steps[] = {
        {'A', "000000001", "001", -1, 1},
        {'A', "000000001", "002", -1, 2},   // numbers run on across versions
        {'B', "000000001", "002", -1, 1},   // the other chain counts for itself
        {'A', "000000002", "001", -1, 1},
    };
    for (const Step &s : steps) {
        PbattcomRec item;
        std::memset(&item, 0, sizeof item);
        std::strcpy(item.description, "fitting");
        ASSERT_EQ(PbNewAttached(&item, s.chain, s.id, s.version), s.result) << s.id << s.chain;
        EXPECT_EQ(PbAttachedNumber(&item), +s.number) << s.id << s.chain << s.version;
        EXPECT_EQ(std::string(item.item_key, 17), fieldtext::printed("%s%c%04d%s", s.id, s.chain, s.number, s.version));
    }
    PbattcomRec last;
    std::memset(&last, 0, sizeof last);
    // The number has four digits in the key. An item 9999 is written directly, so that the next
    // one would need a fifth digit.
    std::snprintf(last.item_key, sizeof last.item_key, "%s%c%04d%s", "000000003", 'B', 9999, "001");
    ASSERT_TRUE(FileWrite(TABLE_PBATTCOM, 2, &last, 0));
    const long before = rows(TABLE_PBATTCOM);
    PbattcomRec refused;
    std::memset(&refused, 0, sizeof refused);
    EXPECT_EQ(PbNewAttached(&refused, 'B', "000000003", "001"), 0) << "the 10000th item";
    EXPECT_EQ(PbStatus(), PB_NO_ITEM_NUMBER);
    EXPECT_EQ(rows(TABLE_PBATTCOM), before) << "nothing written";
    EXPECT_EQ(PbNewAttached(&refused, 'A', "000000003", "001"), -1) << "the other chain still has numbers";
}

TEST_P(BudgetTree, BookmarksOfANodeOrOfOneItemAreRemoved)
{
    struct Mark {
        const char *key;
        const char *node;
        const char *chain;
        int number;
    };
    // A blank chain with number 0 marks the node itself. Two marks share item number 2 in
    // different chains, and two users have marked node 1, so a removal that ignored the chain or
    // the user would show.
    const Mark marks[] = {
        {"U1-1", "000000001", " ", 0},  {"U1-2", "000000001", "A", 2}, {"U1-3", "000000001", "B", 2},
        {"U2-1", "000000001", " ", 0},  {"U2-2", "000000002", " ", 0},
    };
    for (const Mark &m : marks) {
        PbbookmkRec row;
        std::memset(&row, 0, sizeof row);
        std::snprintf(row.bookmark_key, sizeof row.bookmark_key, "%s", m.key);
        std::snprintf(row.node_id, sizeof row.node_id, "%s", m.node);
        std::snprintf(row.chain, sizeof row.chain, "%s", m.chain);
        row.item_number = m.number;
        ASSERT_TRUE(FileWrite(TABLE_PBBOOKMK, 2, &row, 0)) << m.key;
    }
    auto left = [] {
        std::vector<std::string> keys;
        char key[FILE_KEY_LEN + 1] = "";
        PbbookmkRec row;
        FileFindKey(TABLE_PBBOOKMK, 1, 'D', 1, key);
        while (FileRead(TABLE_PBBOOKMK, 1, 'N', 1, key, 0, &row, 0)) keys.push_back(fieldtext::trimmed(row.bookmark_key));
        return keys;
    };
    EXPECT_EQ(PbRemoveBookmarks("000000001", 2, 'A'), -1);
    EXPECT_EQ(left(), (std::vector<std::string>{"U1-1", "U1-3", "U2-1", "U2-2"})) << "one item of one chain";
    // With number 0 only the marks on the node itself go. U1-3 stays, because it stands on an item
    // of the same node.
    EXPECT_EQ(PbRemoveBookmarks("000000001", 0, ' '), -1);
    EXPECT_EQ(left(), (std::vector<std::string>{"U1-3", "U2-2"})) << "the node's own, of every user";
}

}  // namespace

namespace {

// Node 1 shows items B1, B2 before its line and A1 after it. Node 2 shows
// A1, A2 and A3 after it, where A2 has ended in version 001, and its 'B'
// chain starts at an item made only in version 003.
class BudgetItems : public BudgetTree {
protected:
    void SetUp() override
    {
        BudgetTree::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        put_chained_node("000000001", 10, "000000002", "", {1, 2, 1, 1});
        put_item("000000001", 'B', 1, "001", "", 2, 0);
        put_item("000000001", 'B', 2, "001", "", 0, 1);
        put_item("000000001", 'A', 1, "001", "", 0, 0);
        put_chained_node("000000002", 20, "", "000000001", {1, 1, 1, 3});
        // The line already names this item as the head of its 'B' chain although it is made only
        // in version 003, so a move in an earlier version has to pass over it.
        put_item("000000002", 'B', 1, "003", "", 0, 0);
        put_item("000000002", 'A', 1, "001", "", 2, 0);
        // An ended item keeps its pointers, and moves in version 002 need them to get from A1
        // through A2 to A3.
        put_item("000000002", 'A', 2, "001", "001", 3, 1);
        put_item("000000002", 'A', 3, "002", "", 0, 2);
    }
};

TEST_P(BudgetItems, ARowReadsEachNodesBeforeItemsTheNodeAndItsAfterItemsPassingOverOthers)
{
    PbNode *node = PbOpenNodeAt("000000002", 0, 0, "002");
    ASSERT_NE(node, nullptr);
    // The first element of a row can be an item: here it is B1 of node 1, which is shown ahead of
    // the line.
    ASSERT_EQ(PbFirstSibling(node), -1);
    const std::vector<std::string> forwards = read_row(node, PbNext);
    EXPECT_EQ(forwards, (std::vector<std::string>{"000000001B1", "000000001B2", "000000001D", "000000001A1",
                                                  "000000002D", "000000002A1", "000000002A3"}));
    ASSERT_EQ(PbLastSibling(node), -1);
    std::vector<std::string> backwards = read_row(node, PbPrev);
    // Reading from the last element back must give the same places in reverse, which checks the
    // prev pointers and the chain tails as well as next and the heads.
    std::reverse(backwards.begin(), backwards.end());
    EXPECT_EQ(backwards, forwards);

    // In version 001 item A3 of node 2 does not exist yet and A2 still holds.
    PbNode *earlier = PbOpenNodeAt("000000002", 0, 0, "001");
    ASSERT_NE(earlier, nullptr);
    ASSERT_EQ(PbLastSibling(earlier), -1);
    EXPECT_EQ(place(earlier), "000000002A2");
    PbCloseNode(earlier);

    // The skip setting is given no context, so it also governs contexts opened elsewhere. It is
    // switched off again below, or later tests would not see any items.
    PbSkipAttachedOn();
    ASSERT_EQ(PbFirstSibling(node), -1);
    EXPECT_EQ(read_row(node, PbNext), (std::vector<std::string>{"000000001D", "000000002D"}));
    PbSkipAttachedOff();
    PbCloseNode(node);
}

TEST_P(BudgetItems, AnItemIsReadInTheStateOfTheVersionAsked)
{
    // The older state has no end version although a newer one exists. The latest state not above
    // the version asked for decides, so 002 reads OLD and 003 reads NEW.
    put_item("000000003", 'A', 1, "001", "", 0, 0, "OLD");
    put_item("000000003", 'A', 1, "003", "", 0, 0, "NEW");
    struct Case {
        const char *id;
        char chain;
        int number;
        const char *version;   // null: the latest
        int result;
        int status;
        const char *code;      // of the state read, when one is
    };
    const Case cases[] = {
        {"000000003", 'A', 1, "002", -1, PB_OK, "OLD"},
        {"000000003", 'A', 1, "003", -1, PB_OK, "NEW"},
        {"000000003", 'A', 1, nullptr, -1, PB_OK, "NEW"},
        {"000000003", 'A', 1, "000", 0, PB_LATER_ONLY, nullptr},
        {"000000003", 'B', 1, "002", 0, PB_NOT_FOUND, nullptr},
        {"000000002", 'A', 2, "001", -1, PB_OK, ""},
        {"000000002", 'A', 2, "002", 0, PB_ENDED, ""},
        {"000000002", 'A', 4, "002", 0, PB_NOT_FOUND, nullptr},
    };
    for (const Case &c : cases) {
        PbattcomRec item;
        std::memset(&item, 0, sizeof item);
        const std::string label =
            fieldtext::printed("%s%c%d in %s", c.id, c.chain, c.number, c.version ? c.version : "latest");
        EXPECT_EQ(PbReadAttached(c.id, c.chain, c.number, c.version, &item), c.result) << label;
        EXPECT_EQ(PbStatus(), c.status) << label;
        if (c.code) {
            EXPECT_EQ(text(item.item_code, 6), c.code) << label;
        }
    }
}

TEST_P(BudgetItems, AContextOpensOnAVisibleItemOnlyAndTellsWhereItStands)
{
    PbNode *on_item = PbOpenNodeAt("000000001", 2, 'B', "002");
    ASSERT_NE(on_item, nullptr);
    EXPECT_EQ(place(on_item), "000000001B2");
    ASSERT_NE(PbNodeAttached(on_item), nullptr);
    EXPECT_EQ(PbAttachedNumber(PbNodeAttached(on_item)), 2);
    // B2 is the last item before the line, so one move on leads to the line itself, where there is
    // no attached item to hand out.
    ASSERT_EQ(PbNext(on_item), -1);
    EXPECT_EQ(PbNodeAttached(on_item), nullptr) << "on the line itself";
    EXPECT_EQ(PbStatus(), PB_WRONG_KIND);
    PbCloseNode(on_item);

    // An open that fails returns no context, so there is nothing to close here.
    EXPECT_EQ(PbOpenNodeAt("000000002", 2, 'A', "002"), nullptr) << "an ended item";
    EXPECT_EQ(PbStatus(), PB_ENDED);
    EXPECT_EQ(PbOpenNodeAt("000000002", 1, 'B', "002"), nullptr) << "an item of a later version";
    EXPECT_EQ(PbStatus(), PB_LATER_ONLY);
}

TEST_P(BudgetItems, WalksAndTotalsGoNodeByNodeAndLeaveTheSkipFlagAsTheyFoundIt)
{
    put_link("000000009", "001", "", "", "", "000000001", "");
    put_line("000000009", "001", "", 30);
    // The chained nodes were written without a parent, so the row that starts at node 1 is put
    // under node 9 here to match node 9's child pointer.
    ASSERT_EQ(PbSetRowParent("000000009", "000000001"), -1);
    PbNode *top = PbOpenNodeAt("000000009", 0, 0, "002");
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(PbSkipAttached(), 0);
    std::vector<std::string> visited;
    // The row also holds items, and a walk that stopped at them would hand the same line to the
    // callback several times.
    EXPECT_EQ(PbWalkDown(top, 0, -1, collect, &visited), 0);
    EXPECT_EQ(visited, (std::vector<std::string>{"000000001", "000000002"}));
    EXPECT_EQ(PbSkipAttached(), 0) << "restored after the walk";
    // The flag was off before the walk and is on before this call, so restoring is checked from
    // both settings; a fixed reset at the end would fail one of them.
    PbSkipAttachedOn();
    EXPECT_EQ(PbHasChildren(top), -1);
    EXPECT_EQ(PbSkipAttached(), -1) << "restored after the look at the children";
    PbSkipAttachedOff();
    PbCloseNode(top);

    PbversRec version;
    std::memset(&version, 0, sizeof version);
    std::memcpy(version.version, "002", 3);
    std::snprintf(version.top_link_id, sizeof version.top_link_id, "000000001");
    // Adds the row from the given top link in version 002: 10 + 20 = 30. Node 9 is not part of it,
    // as the version names node 1 as its top.
    PbProjectTotal(&version);
    EXPECT_DOUBLE_EQ(PbProjectTotalValue(), 30) << "each node of the top row once";
}

TEST_P(BudgetItems, ATypeSevenLineCarriesItsUnattachedRecord)
{
    put_chained_node("000000007", 0, "", "", {0, 0, 0, 0}, "7");
    PbunattRec record;
    std::memset(&record, 0, sizeof record);
    // The unattached record has the same key as its line, id and version together.
    std::snprintf(record.unattached_key, sizeof record.unattached_key, "000000007001");
    std::snprintf(record.description, sizeof record.description, "loose fitting");
    ASSERT_TRUE(FileWrite(TABLE_PBUNATT, 2, &record, 0));
    PbNode *seven = PbOpenNodeAt("000000007", 0, 0, "001");
    ASSERT_NE(seven, nullptr);
    const PbunattRec *read = PbNodeUnattached(seven);
    ASSERT_NE(read, nullptr) << PbStatus();
    EXPECT_EQ(fieldtext::trimmed(read->description), "loose fitting");
    PbCloseNode(seven);

    PbNode *plain = PbOpenNodeAt("000000001", 0, 0, "001");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(PbNodeUnattached(plain), nullptr);
    EXPECT_EQ(PbStatus(), PB_WRONG_KIND);
    PbCloseNode(plain);
}

ORDFEED_ON_BOTH_BACKENDS(BudgetItems);

}  // namespace

namespace {

// The codes of the row's items and lines in order, from the first element.
std::vector<std::string> row_codes(const char *id, const char *version)
{
    std::vector<std::string> codes;
    PbNode *node = PbOpenNodeAt(id, 0, 0, version);
    EXPECT_NE(node, nullptr) << id;
    if (!node) return codes;
    PbFirstSibling(node);
    do {
        const char at = *PbNodePosition(node);
        codes.push_back(at == PB_ON_LINE ? std::string("line ") + std::string(node->link.link_key, 9)
                                         : std::string(1, at) + " " + fieldtext::trimmed(node->item.item_code, 6));
    } while (PbNext(node) && codes.size() < 50);
    PbCloseNode(node);
    return codes;
}

PbattcomRec item_coded(const char *code)
{
    // Key, number and pointers stay empty, because the attach call supplies them. The flag Y is
    // there to show that other fields reach the stored item.
    PbattcomRec item;
    std::memset(&item, 0, sizeof item);
    std::snprintf(item.item_code, sizeof item.item_code, "%s", code);
    std::snprintf(item.item_flag, sizeof item.item_flag, "Y");
    return item;
}

// Node 1 with the 'A' items X, Z, Y, V and node 2 with the 'B' item W,
// each attached where a context stood.
class BudgetChains : public BudgetTree {
protected:
    void SetUp() override
    {
        BudgetTree::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        put_chained_node("000000001", 10, "000000002", "", {0, 0, 0, 0});
        put_chained_node("000000002", 20, "", "000000001", {0, 0, 0, 0});
    }
    // side tells whether the item goes before or after the place where the context stands, and
    // chain tells which chain it joins. The context then moves on to the new item, so the next
    // attach starts from there.
    static void attach(PbNode *node, const char *code, char chain, char side, const char *lands)
    {
        const PbattcomRec item = item_coded(code);
        ASSERT_EQ(PbInsertAttached(node, &item, chain, "001", side), -1) << code << " status " << PbStatus();
        EXPECT_EQ(place(node), lands) << code;
        ASSERT_NE(PbNodeAttached(node), nullptr) << code;
        EXPECT_EQ(text(PbNodeAttached(node)->item_flag, 1), "Y") << code;
    }
    static void attach_all()
    {
        // Numbers follow the order of making, X 1, Y 2, Z 3, V 4, while the pointers give the
        // order shown, X, Z, Y, V. The calls depend on one another, since each starts where the
        // one before left the context.
        PbNode *node = PbOpenNodeAt("000000001", 0, 0, "001");
        ASSERT_NE(node, nullptr);
        attach(node, "X", 'A', 'A', "000000001A1");   // after the line: the head of its 'A' chain
        attach(node, "Y", 'A', 'A', "000000001A2");   // after X
        attach(node, "Z", 'A', 'B', "000000001A3");   // before Y
        // The context stands on Z, so this moves to Y, the last 'A' item at that point. W can be
        // placed after it because only node 2 follows.
        ASSERT_EQ(PbNext(node), -1);
        attach(node, "W", 'B', 'A', "000000002B1");   // after the last 'A' item: before the next node
        attach(node, "V", 'A', 'B', "000000001A4");   // before the next node's first item: after Y
        PbCloseNode(node);
    }
};

TEST_P(BudgetChains, ItemsAttachedBeforeOrAfterJoinTheirChainWhereTheContextStands)
{
    attach_all();
    // A fatal assertion inside attach_all leaves that helper only, so the test has to ask for it
    // before reading the row.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(row_codes("000000001", "001"),
              (std::vector<std::string>{"line 000000001", "A X", "A Z", "A Y", "A V", "B W", "line 000000002"}));
    PbldetRec first, second;
    ASSERT_EQ(PbReadLine("000000001", "001", &first), -1);
    // The 'A' chain of node 1 runs from item 1 to item 4, X to V, and its 'B' chain is empty. W
    // went to node 2 although it was attached from an item of node 1.
    EXPECT_EQ(std::vector<int>({first.after_head, first.after_tail, first.before_head}), std::vector<int>({1, 4, 0}));
    ASSERT_EQ(PbReadLine("000000002", "001", &second), -1);
    EXPECT_EQ(std::vector<int>({second.before_head, second.before_tail}), std::vector<int>({1, 1}));
    PbattcomRec z;
    ASSERT_EQ(PbReadAttached("000000001", 'A', 3, "001", &z), -1);
    EXPECT_EQ(std::vector<int>({z.prev_item, z.next_item}), std::vector<int>({1, 2}));
}

TEST_P(BudgetChains, ItemsThatWouldCrossTheChainsAreRefused)
{
    attach_all();
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char *what;
        const char *id;
        int number;   // 0: on the line
        char on_chain;
        char chain, side;
    };
    // A row shows a node's 'B' items, its line and then its 'A' items. Each of these inserts would
    // put an item of one chain among or beyond those of the other, and no pair of chains could
    // describe that.
    const Case cases[] = {
        {"a 'B' item after X, before Z", "000000001", 1, 'A', 'B', 'A'},
        {"a 'B' item before an 'A' item", "000000001", 1, 'A', 'B', 'B'},
        {"an 'A' item after a 'B' item", "000000002", 1, 'B', 'A', 'A'},
        {"an 'A' item before a line with 'B' items", "000000002", 0, 0, 'A', 'B'},
    };
    const long before = rows(TABLE_PBATTCOM);
    for (const Case &c : cases) {
        PbNode *node = PbOpenNodeAt(c.id, c.number, c.on_chain, "001");
        ASSERT_NE(node, nullptr) << c.what;
        const std::string stood = place(node);
        const PbattcomRec item = item_coded("N");
        EXPECT_EQ(PbInsertAttached(node, &item, c.chain, "001", c.side), 0) << c.what;
        EXPECT_EQ(PbStatus(), PB_BAD_POSITION) << c.what;
        EXPECT_EQ(place(node), stood) << c.what << ": the context stays";
        PbCloseNode(node);
    }
    EXPECT_EQ(rows(TABLE_PBATTCOM), before) << "nothing written";
}

TEST_P(BudgetChains, ANodeGoesOnlyBetweenOneNodesItemsAndTheNext)
{
    attach_all();
    ASSERT_FALSE(HasFatalFailure());
    struct Case {
        const char *what;
        const char *id;
        int number;
        char on_chain;
        char side;
        int allowed;
    };
    // A line may go only where one node's last 'A' item ends and the next node's first 'B' item
    // begins. Anywhere else it would part a node from its own items.
    const Case cases[] = {
        {"after a line with 'A' items", "000000001", 0, 0, 'A', 0},
        {"after an 'A' item with another after it", "000000001", 1, 'A', 'A', 0},
        {"after the last 'A' item", "000000001", 4, 'A', 'A', -1},
        {"after a 'B' item", "000000002", 1, 'B', 'A', 0},
        {"before an 'A' item", "000000001", 4, 'A', 'B', 0},
        {"before a line with 'B' items", "000000002", 0, 0, 'B', 0},
        {"before the first 'B' item", "000000002", 1, 'B', 'B', -1},
        {"before a line without 'B' items", "000000001", 0, 0, 'B', -1},
    };
    for (const Case &c : cases) {
        PbNode *node = PbOpenNodeAt(c.id, c.number, c.on_chain, "001");
        ASSERT_NE(node, nullptr) << c.what;
        const std::string stood = place(node);
        EXPECT_EQ(PbInsertAllowed(node, 'D', c.side, nullptr), c.allowed) << c.what;
        EXPECT_EQ(place(node), stood) << c.what << ": the context stays";
        if (!c.allowed) {
            PbldetRec line = new_line(1);
            // The insert makes the same check itself, so a caller who has not asked
            // PbInsertAllowed first is refused as well.
            EXPECT_EQ(PbInsertNode(node, &line, nullptr, "001", c.side), 0) << c.what;
            EXPECT_EQ(PbStatus(), PB_BAD_POSITION) << c.what;
        }
        PbCloseNode(node);
    }
    struct Joins {
        const char *id;
        int number;
        char on_chain;
        char side;
        const char *chain;
    };
    // For an item the call also tells which chain it would join: 'A' after a line, 'B' before a
    // line, and 'B' after an item of the 'B' chain.
    const Joins joins[] = {{"000000001", 0, 0, 'A', "A"}, {"000000001", 0, 0, 'B', "B"}, {"000000002", 1, 'B', 'A', "B"}};
    for (const Joins &j : joins) {
        PbNode *node = PbOpenNodeAt(j.id, j.number, j.on_chain, "001");
        ASSERT_NE(node, nullptr);
        char chain[2] = "?";
        EXPECT_EQ(PbInsertAllowed(node, 'I', j.side, chain), -1);
        EXPECT_STREQ(chain, j.chain) << j.id << j.number << j.side;
        PbCloseNode(node);
    }
    // W is the first element belonging to node 2, so a line put before it comes after V and ahead
    // of W, and both nodes keep their items.
    PbNode *node = PbOpenNodeAt("000000002", 1, 'B', "001");
    ASSERT_NE(node, nullptr);
    PbldetRec line = new_line(5);
    ASSERT_EQ(PbInsertNode(node, &line, nullptr, "001", 'B'), -1) << PbStatus();
    const std::string id = text(node->link.link_key, 9);
    PbCloseNode(node);
    EXPECT_EQ(row_codes("000000001", "001"), (std::vector<std::string>{"line 000000001", "A X", "A Z", "A Y", "A V",
                                                                      "line " + id, "B W", "line 000000002"}));
}

TEST_P(BudgetChains, AnUpdatedItemKeepsItsPlaceAndAnEndedOneLeavesLaterVersions)
{
    attach_all();
    ASSERT_FALSE(HasFatalFailure());
    for (const auto &mark : {std::make_pair("M-Z", 3), std::make_pair("M-X", 1), std::make_pair("M-NODE", 0)}) {
        PbbookmkRec row;
        std::memset(&row, 0, sizeof row);
        std::snprintf(row.bookmark_key, sizeof row.bookmark_key, "%s", mark.first);
        std::snprintf(row.node_id, sizeof row.node_id, "000000001");
        std::snprintf(row.chain, sizeof row.chain, "%s", mark.second ? "A" : " ");
        row.item_number = mark.second;
        ASSERT_TRUE(FileWrite(TABLE_PBBOOKMK, 2, &row, 0)) << mark.first;
    }
    PbNode *node = PbOpenNodeAt("000000001", 3, 'A', "001");
    ASSERT_NE(node, nullptr);
    // Has neither a number nor pointers. The update must take those from the stored item, or Z
    // would drop out of its chain.
    PbattcomRec changed = item_coded("Q");
    std::snprintf(changed.description, sizeof changed.description, "renamed");
    ASSERT_EQ(PbUpdateAttached(node, &changed), -1) << PbStatus();
    PbattcomRec stored;
    ASSERT_EQ(PbReadAttached("000000001", 'A', 3, "001", &stored), -1);
    EXPECT_EQ(fieldtext::trimmed(stored.description), "renamed");
    EXPECT_EQ(std::vector<int>({stored.prev_item, stored.next_item}), std::vector<int>({1, 2})) << "still between X and Y";
    EXPECT_EQ(row_codes("000000001", "001")[2], "A Q");

    // The item ends in version 001, the one before the version of the delete. Its neighbours X and
    // Y then follow each other in 002.
    ASSERT_EQ(PbDeleteAtPosition(node, "002"), -1) << PbStatus();
    PbCloseNode(node);
    EXPECT_EQ(PbReadAttached("000000001", 'A', 3, "002", &stored), 0);
    EXPECT_EQ(PbStatus(), PB_ENDED);
    EXPECT_EQ(text(stored.end_version, 3), "001");
    EXPECT_EQ(text(stored.item_status, 1), "D");
    EXPECT_EQ(row_codes("000000001", "001")[2], "A Q") << "still there in the version before";
    EXPECT_EQ(row_codes("000000001", "002"),
              (std::vector<std::string>{"line 000000001", "A X", "A Y", "A V", "B W", "line 000000002"}));
    // Marks were set on Z, on X and on the node; only the one on Z, item 3, is gone.
    EXPECT_EQ(rows(TABLE_PBBOOKMK), 2) << "only the ended item's bookmark goes";

    // Ending the node ends the items it still has, with every bookmark on it.
    PbNode *line = PbOpenNodeAt("000000001", 0, 0, "002");
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(PbDeleteAtPosition(line, "002"), -1) << PbStatus();
    PbCloseNode(line);
    // Item 3 is left out because it had ended already. Items 1, 2 and 4 end together with their
    // node.
    for (int number : {1, 2, 4}) {
        EXPECT_EQ(PbReadAttached("000000001", 'A', number, "002", &stored), 0) << number;
        EXPECT_EQ(PbStatus(), PB_ENDED) << number;
    }
    ASSERT_EQ(PbReadAttached("000000002", 'B', 1, "002", &stored), -1) << "the next node's item stays";
    EXPECT_EQ(rows(TABLE_PBBOOKMK), 0);
}

TEST_P(BudgetChains, ATypeSevenLinesUnattachedRecordGoesWithEachStateOfTheLine)
{
    PbNode *node = PbOpenNodeAt("000000002", 0, 0, "001");
    ASSERT_NE(node, nullptr);
    PbldetRec seven = new_line(40, "7");
    PbunattRec unattached;
    std::memset(&unattached, 0, sizeof unattached);
    std::snprintf(unattached.description, sizeof unattached.description, "spare part");
    // The record is passed in without a key; the insert gives it the key of the new line, id and
    // version 001.
    ASSERT_EQ(PbInsertAfter(node, &seven, &unattached, "001"), -1) << PbStatus();
    const std::string id = text(node->link.link_key, 9);
    ASSERT_NE(PbNodeUnattached(node), nullptr) << PbStatus();
    EXPECT_EQ(text(PbNodeUnattached(node)->unattached_key, 12), id + "001");
    EXPECT_EQ(fieldtext::trimmed(PbNodeUnattached(node)->description), "spare part");

    PbldetRec later = node->line;
    later.amount_1 = 45;
    std::snprintf(unattached.description, sizeof unattached.description, "spare part, larger");
    // A new state of the line in version 003 brings its own unattached record under the same id.
    // The record of 001 must keep its text, since the older state of the line still refers to it.
    ASSERT_EQ(PbUpdateLine(node, &later, &unattached, "003"), -1) << PbStatus();
    PbCloseNode(node);
    PbunattRec old_record, new_record;
    ASSERT_TRUE(row(TABLE_PBUNATT, id + "001", old_record));
    ASSERT_TRUE(row(TABLE_PBUNATT, id + "003", new_record));
    EXPECT_EQ(fieldtext::trimmed(old_record.description), "spare part");
    EXPECT_EQ(fieldtext::trimmed(new_record.description), "spare part, larger");
}

ORDFEED_ON_BOTH_BACKENDS(BudgetChains);

}  // namespace

namespace {

// Pointers are written into every state of a link, so an earlier version's
// row names a node made later: moves pass over it there.
TEST_P(BudgetTree, ANodeMadeInALaterVersionIsPassedOverInEarlierOnes)
{
    put_node("000000001", 10, "000000002", "", "", "");
    put_node("000000002", 20, "", "000000001", "", "");
    PbNode *node = PbOpenNodeAt("000000001", 0, 0, "002");
    ASSERT_NE(node, nullptr);
    PbldetRec line = new_line(5);
    // The new node goes between 1 and 2 but exists only from version 002 on.
    ASSERT_EQ(PbInsertAfter(node, &line, nullptr, "002"), -1) << PbStatus();
    PbCloseNode(node);
    EXPECT_EQ(text(link_of("000000001").next_id, 9), "000000101") << "the earlier state names the new node";
    struct Case {
        const char *version;
        const char *from;
        std::vector<double> amounts;
    };
    // Version 001 must read 10 and 20 from either end although node 1 now points to the new node,
    // and version 002 must read 5 between them.
    const Case cases[] = {{"001", "000000001", {10, 20}}, {"001", "000000002", {10, 20}},
                          {"002", "000000002", {10, 5, 20}}};
    for (const Case &c : cases) {
        PbNode *row = PbOpenNodeAt(c.from, 0, 0, c.version);
        ASSERT_NE(row, nullptr) << c.version;
        std::vector<double> forwards, backwards;
        ASSERT_EQ(PbFirstSibling(row), -1) << c.version << " from " << c.from;
        do forwards.push_back(+row->line.amount_1);
        while (PbNext(row));
        ASSERT_EQ(PbLastSibling(row), -1) << c.version << " from " << c.from;
        // Inserting at the front turns the order round, so the backward pass can be compared with
        // the same list as the forward one.
        do backwards.insert(backwards.begin(), +row->line.amount_1);
        while (PbPrev(row));
        PbCloseNode(row);
        EXPECT_EQ(forwards, c.amounts) << c.version << " from " << c.from;
        EXPECT_EQ(backwards, c.amounts) << c.version << " from " << c.from;
    }
}

}  // namespace

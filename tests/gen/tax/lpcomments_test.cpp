// The comment and classification lists of a fiscal document.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "lpcomments.h"
#include "narrative.h"
#include "cmrecs.h"
#include "oprecs.h"
#include "tables.h"
#include "../core/backend_company.h"
#include "vat_fixture.h"

namespace {

// Checks how texts are fitted into lines and how a document's comment, classification and
// customer-text lists are filled and printed. LpFitWords is tried alone first; the list tests then
// add entries by hand or let LpBuildDocumentLists gather them from an order's lines, and read them
// back in key order. CommentLists puts the comment and class codes on file, and its helpers write
// orders with their fiscal companion records. Lists are owned by the test: they have to exist
// before entries are added, and are destroyed once.
TEST(FitWords, PiecesThatFitAndTheRest)
{
    // The joining blank counts: "one" and "two" need all 7 columns. What does not fit goes to rest
    // with its leading separator. A word wider than the line becomes asterisks with an empty rest
    // when the line is empty, but is handed back whole, with result 0, when the line already holds
    // text.
    const struct {
        const char *line, *text;
        int width, added;
        const char *out, *rest;
    } cases[] = {
        {"", "one two", 10, -1, "one two", ""},
        {"one", "two", 7, -1, "one two", ""},
        {"one", "two three", 10, -1, "one two", " three"},
        {"", "alpha beta gamma", 11, -1, "alpha beta", " gamma"},
        {"", "abcdefghijkl", 5, -1, "*****", ""},           // wider than a line: asterisks
        {"full", "abcdefghijkl", 6, 0, "full", "abcdefghijkl"},
        {"  a  ", "b", 10, -1, "a   b", ""},                 // trimmed only at its ends
    };
    for (auto &c : cases) {
        // rest starts with a marker, so an expected "" shows that it was really written.
        char line[64], rest[64] = "unchanged";
        std::snprintf(line, sizeof line, "%s", c.line);
        EXPECT_EQ(LpFitWords(line, c.text, rest, " ", c.width), c.added) << c.line << "|" << c.text;
        EXPECT_STREQ(line, c.out) << c.line << "|" << c.text;
        EXPECT_STREQ(rest, c.rest) << c.line << "|" << c.text;
    }
    char line[64] = "", rest[64];
    // With a hyphen among the separators a line may break there as well. "red-green" takes 9 of
    // the 10 columns, and the separator before the next word stays at the head of rest.
    EXPECT_EQ(LpFitWords(line, "red-green blue", rest, " -", 10), -1);
    EXPECT_STREQ(line, "red-green");
    EXPECT_STREQ(rest, " blue");
    // Emptied again, because the call adds to what the line already holds.
    std::snprintf(line, sizeof line, "%s", "");
    EXPECT_EQ(LpFitWords(line, "red-green-blue", rest, " -", 10), -1);
    EXPECT_STREQ(line, "red-green");
    EXPECT_STREQ(rest, "-blue");
}

class CommentLists : public BackendCompany {
protected:
    LinkedList comments{}, classes{}, texts{};
    // Set once comments and classes have been created, by make_lists or by LpBuildDocumentLists.
    // TearDown destroys them only then, so a test that creates them in another way must set it
    // too.
    bool made = false;

    void SetUp() override
    {
        BackendCompany::SetUp();
        // A skipped or failed base set-up leaves no company to put rows into.
        if (IsSkipped() || HasFatalFailure()) return;
        vatfix::fresh_caches();
        vatfix::put_key("LEGALPAPER", "INVOICE");
        // Without this key comments are listed per object; a test that wants one per document sets
        // it to YES.
        vatfix::drop_key("LPOBJCOMMS");
        ResetPredicateCells();
        put_comment("SHORT", {"Goods of", "national", "origin"});
        put_comment("LONG", {"Tax suspended under the law of the state", "for goods sent to be worked on"});
        put_class("8471", "Data processing machines");
        put_class("8517", "Telephone sets");
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        if (made) {
            ListDestroy(&comments);
            ListDestroy(&classes);
        }
        // make_lists does not create this list, so its own mark decides.
        if (texts.created) ListDestroy(&texts);
        FileCloseAllSlots();
        vatfix::drop_key("LEGALPAPER");
        vatfix::drop_key("LPOBJCOMMS");
        ResetPredicateCells();
        ResetNarrativeCaches();
        BackendCompany::TearDown();
    }
    static void put_comment(const char *code, std::vector<const char *> texts)
    {
        OpcommRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.comment_code, sizeof r.comment_code, "%s", code);
        // Six text slots: a longer vector would run past the array, while unused slots stay empty
        // from the memset.
        char *slots[] = {r.text_1, r.text_2, r.text_3, r.text_4, r.text_5, r.text_6};
        for (size_t i = 0; i < texts.size(); ++i) std::snprintf(slots[i], 42, "%s", texts[i]);
        vatfix::put_row(TABLE_OPCOMM, &r, sizeof r, code);
    }
    static void put_class(const char *code, const char *description)
    {
        NarrativeCodeRec r;
        std::memset(&r, 0, sizeof r);
        // A fixed prefix and the code padded to ten: "8471" is stored under "0198471" and six
        // blanks.
        std::snprintf(r.key, sizeof r.key, "019%-10.10s", code);
        std::snprintf(r.description, sizeof r.description, "%s", description);
        vatfix::put_row(TABLE_CENACODE, &r, sizeof r, r.key);
    }
    // Describes a list with two keys. The first starts at offset 0, left so by the memset; the
    // second lies at key2_offset.
    static void make_list(LinkedList &list, int size, int key1_length, int key2_offset, int key2_length)
    {
        std::memset(&list, 0, sizeof list);
        list.datasize = size;
        list.kind = 'U';
        list.keycount = 2;
        list.keylength[0] = key1_length;
        list.keyoffset[1] = key2_offset;
        list.keylength[1] = key2_length;
        ListCreate(&list);
    }
    void make_lists()
    {
        // The 30-character key is followed by its terminator at offset 30, so the three-digit
        // number starts at 31. The class list is laid out alike: ten characters, a terminator,
        // then the number at 11.
        make_list(comments, sizeof(LpCommentLine), 30, 31, 3);
        make_list(classes, sizeof(LpClassCount), 10, 11, 3);
        made = true;
    }
    std::vector<LpCommentLine> comment_lines()
    {
        std::vector<LpCommentLine> out;
        LpCommentLine r;
        // Reads by the second key, the running number, so lines come back in the order they were
        // added. 'F' takes the first entry and 'N' the next, until a read returns 0.
        for (int mode = 'F'; ListRead(&comments, mode, 1, nullptr, &r); mode = 'N') out.push_back(r);
        return out;
    }
    // Writes an order line and its fiscal companion under one key, the order padded to ten
    // characters plus the four-digit line number. The two rows must share that key to be taken
    // together.
    static void put_order_line(const char *order, const char *number, const char *kind, const char *product,
                               double quantity, const char *class_code, int pack_size, const char *comment_a,
                               char object_a)
    {
        OpdetRec l;
        std::memset(&l, 0, sizeof l);
        char padded[11];
        std::snprintf(padded, sizeof padded, "%-10.10s", order);
        // Exactly ten characters and no terminator, as with the line number and warehouse below.
        std::memcpy(l.order_no, padded, 10);
        std::memcpy(l.line_no, number, 4);
        std::snprintf(l.line_kind, sizeof l.line_kind, "%s", kind);
        std::memcpy(l.warehouse, "01", 2);
        std::snprintf(l.product, sizeof l.product, "%s", product);
        std::snprintf(l.class_code, sizeof l.class_code, "%s", class_code);
        l.qty_ou_3 = quantity;
        const std::string key = std::string(padded) + number;
        vatfix::put_row(TABLE_OPDET, &l, sizeof l, key.c_str());
        OpdetlRec f;
        std::memset(&f, 0, sizeof f);
        std::snprintf(f.line_key, sizeof f.line_key, "%s", key.c_str());
        f.pack_size = pack_size;
        std::snprintf(f.comment_a, sizeof f.comment_a, "%s", comment_a);
        f.comment_a_object[0] = object_a;
        vatfix::put_row(TABLE_OPDETL, &f, sizeof f, key.c_str());
    }
    // Writes the order header and its companion, which carries the delivery state. Account and
    // price list are what the customer letters are matched on, and CASH is the text used without
    // letters.
    static void put_order(const char *order, const char *state)
    {
        OpheadRec h;
        std::memset(&h, 0, sizeof h);
        std::snprintf(h.order_no, sizeof h.order_no, "%s", order);
        std::snprintf(h.account, sizeof h.account, "CUST01");
        std::snprintf(h.price_list, sizeof h.price_list, "P1");
        std::snprintf(h.default_text, sizeof h.default_text, "CASH");
        vatfix::put_row(TABLE_OPHEAD, &h, sizeof h, order);
        OpheadlRec f;
        std::memset(&f, 0, sizeof f);
        std::snprintf(f.order_no, sizeof f.order_no, "%-10.10s", order);
        std::snprintf(f.del_state, sizeof f.del_state, "%s", state);
        vatfix::put_row(TABLE_OPHEADL, &f, sizeof f, f.order_no);
    }
};

TEST_P(CommentLists, ShortTextsJoinIntoOneLine)
{
    make_lists();
    int counter = 0;
    EXPECT_EQ(LpAddCommentLines("SHORT", &comments, &counter, 40, "SP"), -1);
    const auto lines = comment_lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_STREQ(lines[0].text, "Goods of national origin");
    char key[31];
    // Six characters of code, 22 of object and a two-digit line number make up the 30 of the first
    // key.
    std::snprintf(key, sizeof key, "%-6.6s%-22.22s%02d", "SHORT", "SP", 1);
    EXPECT_STREQ(lines[0].key, key);
    EXPECT_STREQ(lines[0].number, "001");
    EXPECT_EQ(LpAddCommentLines("NONE", &comments, &counter, 40, "SP"), 0);
}

TEST_P(CommentLists, LongTextsFlowOverLinesAndAreListedOncePerObject)
{
    make_lists();
    int counter = 0;
    // Both texts run on as one: the first two lines fill all 30 columns, the second joining the
    // end of one text to the start of the next.
    LpAddCommentLines("LONG", &comments, &counter, 30, "SP");
    auto lines = comment_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_STREQ(lines[0].text, "Tax suspended under the law of");
    EXPECT_STREQ(lines[1].text, "the state for goods sent to be");
    EXPECT_STREQ(lines[2].text, "worked on");
    for (auto &l : lines) EXPECT_LE(std::strlen(l.text), 30u);
    LpAddCommentLines("LONG", &comments, &counter, 30, "SP");
    EXPECT_EQ(comment_lines().size(), 3u) << "the same object: listed once";
    LpAddCommentLines("LONG", &comments, &counter, 30, "RJ");
    EXPECT_EQ(comment_lines().size(), 6u) << "another object: listed again";
    // The counter moves only for lines really listed: 3 for SP, nothing for the repeat, 3 more for
    // RJ.
    EXPECT_EQ(counter, 6);
}

TEST_P(CommentLists, ClassificationPacksAddUp)
{
    make_lists();
    int counter = 0;
    EXPECT_EQ(LpAddClassCount("8471", &classes, &counter, 3), -1);
    EXPECT_EQ(LpAddClassCount("8517", &classes, &counter, 1), -1);
    EXPECT_EQ(LpAddClassCount("8471", &classes, &counter, 2), -1);
    EXPECT_EQ(LpAddClassCount("9999", &classes, &counter, 2), 0) << "not a classification code";
    // Two codes are listed. The second 8471 adds its 2 packs to the 3 already there, and the
    // refused 9999 leaves the counter alone.
    EXPECT_EQ(counter, 2);
    char first[242], second[242];
    LpClassLines(first, second, &classes);
    EXPECT_STREQ(first, "8471 5 8517 1");
    EXPECT_STREQ(second, "8471 8517");
}

TEST_P(CommentLists, BuiltFromTheOrdersLines)
{
    // The delivery state is the object for comments marked '1'; those marked '3' go by warehouse
    // and product, hence "01PHONE".
    put_order("CL1", "MG");
    put_order_line("CL1", "0001", "P", "WIDGET", 10, "8471", 4, "SHORT", '1');
    put_order_line("CL1", "0002", "P", "GADGET", 4, "8471", 4, "SHORT", '1');   // same state: once
    put_order_line("CL1", "0003", "P", "PHONE", 1, "8517", 0, "SHORT", '3');    // by item: again
    // Counted, this line would add 5 packs to 8517, and the service below 3 more; the expected 0
    // shows that neither is.
    put_order_line("CL1", "0004", "C", "", 5, "8517", 1, "LONG", '1');          // comment line: left out
    put_order_line("CL1", "0005", "S", "SERVICE", 3, "8517", 1, "", ' ');       // services have no packs
    LpBuildDocumentLists("CL1", &comments, &classes, &texts, 40);
    made = true;
    auto lines = comment_lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_STREQ(lines[0].object, "MG");
    EXPECT_STREQ(lines[1].object, "01PHONE");
    char first[242], second[242];
    LpClassLines(first, second, &classes);
    EXPECT_STREQ(first, "8471 4 8517 0") << "10 in packs of 4 is 3, and 4 is 1; no pack size: 0";

    // Freed first, because the next build creates the lists again in the same variables.
    ListDestroy(&comments);
    ListDestroy(&classes);
    ListDestroy(&texts);
    vatfix::put_key("LPOBJCOMMS", "YES");
    ResetPredicateCells();
    ResetRunState();
    LpBuildDocumentLists("CL1", &comments, &classes, &texts, 40);
    lines = comment_lines();
    // With an empty object the state's and the item's comment have the same key, so SHORT is
    // listed once.
    ASSERT_EQ(lines.size(), 1u) << "one comment for the whole document";
    EXPECT_STREQ(lines[0].object, "");
}

TEST_P(CommentLists, CustomerTextsAreTheDocumentsLettersOrTheDefault)
{
    put_order("CL2", "MG");
    // The second instalment is put on file first, yet the list must start with the first one.
    const struct {
        const char *number, *customer_inv, *series, *due;
        double value;
    } letters[] = {
        {"000002", "CUST01  P1        ", "02", "20270215", 60},
        {"000001", "CUST01  P1        ", "01", "20270115", 40},
        {"000003", "CUST02  P1        ", "01", "20270301", 99},   // another customer's
    };
    for (auto &l : letters) {
        SllettRec r;
        std::memset(&r, 0, sizeof r);
        std::snprintf(r.letter_no, sizeof r.letter_no, "%s", l.number);
        std::snprintf(r.customer_inv, sizeof r.customer_inv, "%s", l.customer_inv);
        std::snprintf(r.no_in_series, sizeof r.no_in_series, "%s", l.series);
        std::snprintf(r.due_date, sizeof r.due_date, "%s", l.due);
        r.currency_value = l.value;
        vatfix::put_row(TABLE_SLLETT, &r, sizeof r, l.number);
    }
    LpBuildDocumentLists("CL2", &comments, &classes, &texts, 40);
    made = true;
    std::vector<LpCustomerText> got;
    LpCustomerText t;
    for (int mode = 'F'; ListRead(&texts, mode, 0, nullptr, &t); mode = 'N') got.push_back(t);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_STREQ(got[0].number, "001");
    EXPECT_STREQ(got[0].text, "20270115");
    EXPECT_DOUBLE_EQ(got[0].amount, 40);
    EXPECT_STREQ(got[0].series, "01");
    EXPECT_STREQ(got[1].text, "20270215");
    char line[242];
    LpCustomerTextLine(line, &texts);
    EXPECT_STREQ(line, "20270115 20270215");

    // No letters: the order's default text stands alone.
    LinkedList none{};
    none.datasize = sizeof(LpCustomerText);
    none.kind = 'U';
    none.keycount = 1;
    none.keylength[0] = 3;
    ListCreate(&none);
    int counter = 0;
    LpAddCustomerTexts("CUST09    NONE    ", &none, &counter, "CASH");
    EXPECT_EQ(counter, 1);
    LpCustomerTextLine(line, &none);
    EXPECT_STREQ(line, "CASH");
    ListDestroy(&none);
}

// TEST_P bodies run only once instantiated; this does it for both backends.
ORDFEED_ON_BOTH_BACKENDS(CommentLists);

} // namespace

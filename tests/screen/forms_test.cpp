/*
 * Checks how form files are found, read, stacked and drawn. Tests write .frm text into the
 * fixture's directory, open it, put values by form and field name, and compare status codes, log
 * lines and screen rows. Open forms are shared state with one of them current, and a null form
 * name means that one, so the order of openform, useform and closform decides where a value lands.
 */
#include "screen_fixture.h"

#include <cstring>

namespace {

// Positions are row then column, counted from 0 as scr_screen_row counts them, followed by width
// and picture. An array adds its number of rows: line starts at row 8, so its second element is on
// screen row 9.
const char *kOrderForm =
    "# order form\n"
    "text 2 5 Order entry\n"
    "field order_no 4 20 10 U10\n"
    "field qty 5 20 8 N8.2\n"
    "field shown 6 20 6 -S6\n"
    "array line 8 4 12 S12 3\n"
    "init start_roll 4\n";

class Forms : public ScreenTest {};

TEST_F(Forms, OpenResolvesUnderTheContextAndReportsStatus)
{
    form("order", kOrderForm);
    EXPECT_EQ(openform("order"), NOERROR);
    EXPECT_EQ(*Geterrcode(), NOERROR);
    EXPECT_TRUE(logged("FORM OPEN tt/screen_test/order"));

    EXPECT_EQ(openform("nosuch"), MISSING);
    EXPECT_EQ(*Geterrcode(), MISSING);

    // The file stays under tt/screen_test, so after the switch the same name finds nothing.
    setapp("tt", "other_context", 10);
    EXPECT_EQ(openform("order"), MISSING) << "forms of another context are not seen";
}

TEST_F(Forms, NamesThatWouldLeaveTheFormsDirectoryAreRefused)
{
    // This file really exists one level above the context's directory, where "../secret" would
    // lead. ERROR instead of MISSING shows that the name itself is refused.
    write("forms/tt/secret.frm", "text 1 1 x\n");
    for (const char *name : {"../secret", "a/b", "..", ""}) {
        EXPECT_EQ(openform(name), ERROR) << name;
    }
}

TEST_F(Forms, BadLineMakesTheFormUnusable)
{
    // The column is a word where a number is needed. The form is not kept among the open ones,
    // which is why useform then reports MISSING.
    form("bad", "field qty 5 twenty 8 N8\n");
    EXPECT_EQ(openform("bad"), ERROR);
    EXPECT_TRUE(logged("FORM ERROR"));
    EXPECT_EQ(useform("bad"), MISSING);
}

TEST_F(Forms, SeveralOpenOneCurrent)
{
    form("a", "field x 1 1 5 S5\n");
    form("b", "field y 2 1 5 S5\n");
    ASSERT_EQ(openform("a"), NOERROR);
    ASSERT_EQ(openform("b"), NOERROR);
    EXPECT_EQ(putfield(nullptr, "y", "in b"), NOERROR);
    EXPECT_EQ(putfield(nullptr, "x", "no"), MISSING) << "b is current";
    ASSERT_EQ(useform("a"), NOERROR);
    EXPECT_EQ(putfield(nullptr, "x", "in a"), NOERROR);
    // Closing the current form a leaves b as the last one open, so the unnamed put below reaches y
    // again.
    EXPECT_EQ(closform("a"), NOERROR);
    EXPECT_EQ(putfield(nullptr, "y", "back"), NOERROR) << "closing makes the last open form current";
    EXPECT_EQ(closform("a"), MISSING);
}

TEST_F(Forms, ClosingAnotherFormKeepsTheOneInUse)
{
    form("a", "field x 1 1 5 S5\n");
    form("b", "field y 2 1 5 S5\n");
    form("c", "field z 3 1 5 S5\n");
    for (const char *name : {"a", "b", "c"}) ASSERT_EQ(openform(name), NOERROR);
    ASSERT_EQ(useform("b"), NOERROR);
    // c was opened last but b is in use, so closing a must not move the current form to c.
    EXPECT_EQ(closform("a"), NOERROR);
    EXPECT_EQ(putfield(nullptr, "y", "still b"), NOERROR);
    EXPECT_EQ(putfield(nullptr, "z", "not c"), MISSING);
}

TEST_F(Forms, AFormWithRowsHidesWhatOthersShowThere)
{
    form("start", "text 3 10 Press F9 to start the load\ntext 9 10 keep me\n");
    // The rows line claims screen rows 2 to 6, which covers the start form's text on row 3 and
    // leaves its row 9 visible.
    form("counts", "rows 2 6\ntext 3 4 Orders\nfield n 3 20 4 -N4\n");
    ASSERT_EQ(openform("start"), NOERROR);
    ASSERT_EQ(openform("counts"), NOERROR);
    EXPECT_EQ(putfield("counts", "n", "   7"), NOERROR);
    EXPECT_EQ(std::string(scr_screen_row(3)).find("Press"), std::string::npos) << scr_screen_row(3);
    EXPECT_NE(std::string(scr_screen_row(3)).find("Orders"), std::string::npos);
    EXPECT_NE(std::string(scr_screen_row(9)).find("keep me"), std::string::npos) << "outside the rows";
    // A first row beyond the last makes the form an error.
    form("badrows", "rows 6 2\n");
    EXPECT_EQ(openform("badrows"), ERROR);
}

TEST_F(Forms, PutValuesLandAtTheirPositions)
{
    form("order", kOrderForm);
    ASSERT_EQ(openform("order"), NOERROR);
    header("Z9/1.2", "ACME LTD", "", "");
    // The value arguments are joined without a space, giving PO0042, and padded to the field's ten
    // columns.
    EXPECT_EQ(putfield("order", "order_no", "PO", "0042"), NOERROR);
    EXPECT_EQ(putarray("order", "line", 2, "second"), NOERROR);
    EXPECT_EQ(putarray("order", "line", 4, "x"), MISSING) << "beyond the array";
    EXPECT_EQ(putarray("order", "line", 0, "x"), MISSING);
    EXPECT_EQ(putfield("order", "nosuch", "x"), MISSING);

    EXPECT_EQ(std::string(scr_screen_row(0)).substr(0, 16), "Z9/1.2  ACME LTD");
    EXPECT_EQ(std::string(scr_screen_row(2)).substr(5, 11), "Order entry");
    EXPECT_EQ(std::string(scr_screen_row(4)).substr(20, 10), "PO0042    ");
    EXPECT_EQ(std::string(scr_screen_row(9)).substr(4, 12), "second      ");
    EXPECT_TRUE(logged("FIELD order.line[2]=second"));

    // Clearing by array name blanks its rows, here seen on screen row 9, and leaves order_no
    // alone.
    ASSERT_EQ(clearsub("order", "line"), NOERROR);
    EXPECT_EQ(std::string(scr_screen_row(9)).substr(4, 12), std::string(12, ' '));
    EXPECT_EQ(std::string(scr_screen_row(4)).substr(20, 6), "PO0042") << "other fields keep their values";

    putfield("order", "order_no", "LONGER THAN TEN");
    // Eleven columns are read for a ten-column field: the blank at the end proves that the cut
    // text does not spill over.
    EXPECT_EQ(std::string(scr_screen_row(4)).substr(20, 11), "LONGER THA ") << "cut to the field width";
}

TEST_F(Forms, BlankScreenHidesFormsUntilUsed)
{
    form("order", kOrderForm);
    ASSERT_EQ(openform("order"), NOERROR);
    blkscn();
    EXPECT_EQ(std::string(scr_screen_row(2)).find("Order entry"), std::string::npos);
    // The form stayed open while hidden, so useform brings it back without another openform.
    useform("order");
    EXPECT_NE(std::string(scr_screen_row(2)).find("Order entry"), std::string::npos);
}

TEST_F(Forms, Enquiries)
{
    form("order", kOrderForm);
    ASSERT_EQ(openform("order"), NOERROR);
    // Seeded with -1, which is no valid limit, so that 1 and 3 can only come from the call.
    int lo = -1, hi = -1;
    EXPECT_EQ(arraylim("order", "line", &lo, &hi), NOERROR);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 3);
    EXPECT_EQ(arraylim("order", "nosuch", &lo, &hi), MISSING);
    EXPECT_EQ(fieldenq("order", "qty"), 1);
    EXPECT_EQ(FieldExistence(nullptr, "nosuch"), 0);
    char buf[8];
    EXPECT_EQ(getinitval("order", "start_roll", buf, sizeof buf), 1);
    EXPECT_STREQ(buf, "4");
    // A name without an init line returns 0 and empties the buffer, removing the "4" of the call
    // before.
    EXPECT_EQ(getinitval("order", "none", buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "");
}

TEST_F(Forms, AttributesFollowTheField)
{
    form("order", kOrderForm);
    ASSERT_EQ(openform("order"), NOERROR);
    EXPECT_EQ(PutArrayWithAttribute("order", "line", 1, SA_HIGHLIGHT, ">here"), NOERROR);
    EXPECT_EQ(chattr("order", "line", 1, SA_NORMAL), NOERROR);
    // The array has three rows, so row 9 is reported as missing.
    EXPECT_EQ(chattr("order", "line", 9, SA_NORMAL), MISSING);
}

// The order-load job's own forms, as installed with the sources.
TEST(DeliveredForms, OrderLoadMainAndProgress)
{
    // These tests do not use the fixture, so the home is pointed at the source tree here and the
    // session is reset by hand.
    setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
    scr_reset();
    // A null script makes the session headless without queuing any key.
    scr_script_push(nullptr);
    setapp("po", "order_load_sql", 10);
    ASSERT_EQ(openform("main"), NOERROR);
    ASSERT_EQ(openform("progress"), NOERROR);
    for (const char *f : {"num_orders", "num_lines", "num_errors"}) {
        EXPECT_EQ(fieldenq("progress", f), 1) << f;
        EXPECT_EQ(putfield("progress", f, "       0"), NOERROR);
    }
    closform("progress");
    closform("main");
    scr_reset();
}

} // namespace

// Printing blocks on spooled reports: fields, page headers and breaks,
// forms switched on one channel, numbered fields and repeating blocks.
#include "print_fixture.h"

namespace {

// Prints small forms on a spooled report and compares the resulting text line by line.
// SpooledReport writes the report and log forms, opens a spool channel and makes the report form
// current; a test then prints blocks and calls close_and_read, which ends the spool. Tests that
// need another form write it first and take it into use on the same channel. Pages are only 6
// lines long, so a few rows are enough to force a break.
const char *kReport =
    "form report\n"
    "page_length 6\n"
    "block header\n"
    "|REPORT [title:10] page [>@page:2]\n"
    "|----\n"
    "end\n"
    "block row\n"
    "|[code:4] [>amount:8]\n"
    "end\n"
    "block pair\n"
    "|first [a:5]\n"
    "|second [b:5]\n"
    "end\n"
    "block total\n"
    "|total [>amount:8]\n"
    "end\n";

// Its one block name does not occur in the report form, so whether that block can be printed shows
// whether this form is in use.
const char *kLog =
    "form sys_form\n"
    "block error_message\n"
    "|ERR [error_text:30]\n"
    "end\n";

class SpooledReport : public PrintTest {
protected:
    void SetUp() override
    {
        PrintTest::SetUp();
        // The forms must be written before useprint looks for them, and after the base SetUp,
        // which creates the home they go into.
        write_form("po/order_load_sql/report", kReport);
        write_form("sys/sys_form", kLog);
        ASSERT_EQ(spoolopn(4, "test report", &channel_, &spool_id_, "def-1"), 0);
        ASSERT_GT(channel_, 0);
        ASSERT_GT(spool_id_, 0);
        ASSERT_EQ(useprint("report", channel_), 0);
    }

    std::vector<std::string> close_and_read()
    {
        // Closes before reading, so a test can call this once, after its last print.
        EXPECT_EQ(spoolcl(channel_, spool_id_), 0);
        return lines_of(spool_text(spool_id_));
    }

    int channel_ = 0;
    int spool_id_ = 0;
};

TEST_F(SpooledReport, BlockFieldsArePlacedAndMissingOnesBlank)
{
    // The brackets take no room on paper: 4 columns of code, a blank and 8 of amount make 13, so
    // the five characters of 12.50 follow AB and six blanks.
    EXPECT_EQ(printfld("row", "code", "AB", "amount", "12.50"), 0);
    // The code is cut to its 4 columns, and the blanks of the missing amount are dropped from the
    // line's end.
    EXPECT_EQ(printfld("row", "code", "LONGCODE"), 0);
    // Fields are matched by name, so the order in which they are passed does not matter.
    EXPECT_EQ(printfld("pair", "b", "bee", "a", "ay"), 0);
    EXPECT_EQ(*Geterrcode(), NOERROR);
    std::vector<std::string> expected = {"AB      12.50", "LONG", "first ay", "second bee"};
    EXPECT_EQ(close_and_read(), expected);
}

TEST_F(SpooledReport, PageHeaderRepeatsOnEveryPage)
{
    ASSERT_EQ(printhdx("header", "title", "Loads"), 0);
    for (int i = 1; i <= 5; ++i) {
        std::string code = "R" + std::to_string(i);
        // The -1 reports that a new page was begun; the row is still printed and printfld itself
        // returns 0.
        ASSERT_EQ(printfld("row", "code", code.c_str()), 0);
        // 2 header lines + 4 rows fill a page of 6; the fifth row breaks it.
        EXPECT_EQ(Getprinterr(), i == 5 ? -1 : 0) << code;
    }
    auto lines = close_and_read();
    std::vector<std::string> expected = {
        "REPORT Loads      page  1", "----", "R1", "R2", "R3", "R4",
        "\fREPORT Loads      page  2", "----", "R5"};
    EXPECT_EQ(lines, expected);
    SpoolEntry entries[4];
    ASSERT_EQ(spool_list(entries, 4), 1);
    EXPECT_EQ(entries[0].pages, 2);
}

TEST_F(SpooledReport, BlockIsKeptWholeOnOnePage)
{
    ASSERT_EQ(printhdx("header", "title", "T"), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(printfld("row", "code", "x"), 0);
    ASSERT_EQ(printfld("pair", "a", "1", "b", "2"), 0);  // 5 + 2 > 6
    EXPECT_EQ(Getprinterr(), -1);
    auto lines = close_and_read();
    ASSERT_EQ(lines.size(), 9u);
    // The first page ends after 5 lines: its sixth stays unused rather than taking half of the
    // pair.
    EXPECT_EQ(lines[5].substr(0, 7), "\fREPORT");
    EXPECT_EQ(lines[7], "first 1");
    EXPECT_EQ(lines[8], "second 2");
}

TEST_F(SpooledReport, NewPageAndBlankLines)
{
    ASSERT_EQ(printhdx("header", "title", "T"), 0);
    ASSERT_EQ(printfld("row", "code", "a"), 0);
    ASSERT_EQ(printblk(channel_, 2, 0), 0);
    ASSERT_EQ(printpg(channel_), 0);
    ASSERT_EQ(printpg(channel_), 0);  // nothing on the page yet: no empty page
    // Page 2 has 2 header lines, so 4 of the 9 blanks fit and the other 5 are dropped; the total
    // then opens page 3.
    ASSERT_EQ(printblk(channel_, 9, 0), 0);  // cut at the page end, not carried over
    ASSERT_EQ(printfld("total", "amount", "3"), 0);
    auto lines = close_and_read();
    std::vector<std::string> expected = {
        "REPORT T          page  1", "----", "a", "", "",
        "\fREPORT T          page  2", "----", "", "", "", "",
        "\fREPORT T          page  3", "----", "total        3"};
    EXPECT_EQ(lines, expected);
}

TEST_F(SpooledReport, SystemFormBlocksBetweenReportBlocks)
{
    ASSERT_EQ(printfld("row", "code", "A"), 0);
    ASSERT_EQ(useprint("sys_form", channel_), 0);
    ASSERT_EQ(printfld("error_message", "error_text", "Order 1 already exists."), 0);
    ASSERT_EQ(endprint("sys_form"), 0);
    // With sys_form ended the report form is current again.
    ASSERT_EQ(printfld("row", "code", "B"), 0);
    // The block was printable a moment ago; once its form is ended, the same name is an error.
    EXPECT_NE(printfld("error_message", "error_text", "x"), 0);
    EXPECT_EQ(*Geterrcode(), ERROR);
    std::vector<std::string> expected = {"A", "ERR Order 1 already exists.", "B"};
    EXPECT_EQ(close_and_read(), expected);
    EXPECT_NE(run_log().find("block error_message is on no form in use"), std::string::npos);
}

TEST_F(SpooledReport, BlocksOfEveryFormOnTheChannelAreFound)
{
    ASSERT_EQ(useprint("sys_form", channel_), 0);
    // The newest form has no row block, so the search goes on to the forms taken into use before
    // it.
    ASSERT_EQ(printfld("row", "code", "R"), 0);  // from the report form below
    ASSERT_EQ(printfld("error_message", "error_text", "E"), 0);
    std::vector<std::string> expected = {"R", "ERR E"};
    EXPECT_EQ(close_and_read(), expected);
}

TEST_F(SpooledReport, NumberedFieldsAreReadWhenPrinted)
{
    char code[8] = "C1";
    char amount[16] = "7.5";
    // usefield keeps the address of the buffer, not its text, so the buffer must live until the
    // last printout that uses it. Index 0 and index 1 both mean the first element.
    ASSERT_EQ(usefield(1, "code", 0, code, "U4"), 0);
    ASSERT_EQ(usefield(2, "amount", 1, amount, "N8.2"), 0);
    ASSERT_EQ(printout("row", 2), 0);
    std::snprintf(code, sizeof code, "c2");
    std::snprintf(amount, sizeof amount, "1000");
    // No new usefield is needed after the buffers change: "c2" is read now and put in capitals by
    // U4, and "1000" becomes 1000.00 by N8.2.
    ASSERT_EQ(newprintout("row", 2), 0);
    // The second argument is the highest field number to include, so 1 leaves the amount out.
    ASSERT_EQ(printout("row", 1), 0);  // field 2 not included
    std::vector<std::string> expected = {"C1       7.50", "C2    1000.00", "C2"};
    EXPECT_EQ(close_and_read(), expected);
    EXPECT_NE(usefield(0, "code", 0, code, ""), 0);
    EXPECT_EQ(*Geterrcode(), ERROR);
}

TEST_F(SpooledReport, NumberedArrayFields)
{
    write_form("po/order_load_sql/letter",
               "block address\n|[line(1):6]|[line(2):6]|[line(3):6]\nend\n");
    ASSERT_EQ(useprint("letter", channel_), 0);
    const char *texts[] = {"one", "two", "three"};
    // Field numbers and array indexes both start at 1, hence i + 1 for each.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(usefield(i + 1, "line", i + 1, texts[i], ""), 0);
    ASSERT_EQ(printout("address", 3), 0);
    std::vector<std::string> expected = {"one   |two   |three"};
    EXPECT_EQ(close_and_read(), expected);
}

TEST_F(SpooledReport, RepeatingBlockReportsItsLinesFull)
{
    write_form("po/order_load_sql/remit",
               "block detail repeat 2\n|D [n:3]\nend\n"
               "block total\n|T [n:3]\nend\n");
    ASSERT_EQ(useprint("remit", channel_), 0);
    ASSERT_EQ(printfld("detail", "n", "1"), 0);
    ASSERT_EQ(printfld("detail", "n", "2"), 0);
    // Both repeat lines are used, so this row is refused. Unlike the -1 of a page break, it comes
    // back from printfld itself and the caller has to print the row again.
    EXPECT_EQ(printfld("detail", "n", "3"), -1);  // not printed
    EXPECT_EQ(Getprinterr(), -1);
    // Printing a different block ends the set, so detail has its two lines free again.
    ASSERT_EQ(printfld("total", "n", "a"), 0);
    ASSERT_EQ(printfld("detail", "n", "3"), 0);   // a new set of lines
    EXPECT_EQ(Getprinterr(), 0);
    // One of the two detail lines is used, so one blank line is added and the total keeps its
    // place.
    ASSERT_EQ(scrollcr(), 0);                               // pads the unused line
    ASSERT_EQ(printfld("total", "n", "b"), 0);
    std::vector<std::string> expected = {"D 1", "D 2", "T a", "D 3", "", "T b"};
    EXPECT_EQ(close_and_read(), expected);
}

TEST_F(SpooledReport, UnknownFormIsReported)
{
    EXPECT_NE(useprint("no_such_form", channel_), 0);
    EXPECT_EQ(*Geterrcode(), ERROR);
    EXPECT_NE(run_log().find("print form no_such_form not found"), std::string::npos);
    EXPECT_NE(useprint("../report", channel_), 0);  // names never leave forms/
    EXPECT_EQ(close_and_read().size(), 0u);
}

TEST_F(SpooledReport, FieldWidthOfAForm)
{
    EXPECT_EQ(prt_fieldwidth("report", "amount"), 8);
    EXPECT_EQ(prt_fieldwidth("report", "title"), 10);
    // 0 stands for both an unknown field and an unknown form.
    EXPECT_EQ(prt_fieldwidth("report", "nothing"), 0);
    EXPECT_EQ(prt_fieldwidth("no_such_form", "amount"), 0);
    close_and_read();
}

TEST_F(PrintTest, FormsOfTheContextComeBeforeCommonOnes)
{
    write_form("sys/choice", "block b\n|common\nend\n");
    write_form("po/choice", "block b\n|module\nend\n");
    write_form("po/order_load_sql/choice", "block b\n|context\nend\n");
    int ch = 0, id = 0;
    ASSERT_EQ(spoolopn(4, "t", &ch, &id, ""), 0);
    // The three contexts peel off one level at a time: the first matches the context's own form,
    // the second has only the module's, and the third falls back to sys.
    const char *contexts[][2] = {{"po", "order_load_sql"}, {"po", "other"}, {"sl", "other"}};
    for (auto &c : contexts) {
        setapp_context(c[0], c[1]);
        ASSERT_EQ(useprint("choice", ch), 0);
        ASSERT_EQ(printfld("b"), 0);
        // The form is ended each time, so that the next useprint looks the name up under the new
        // context.
        ASSERT_EQ(endprint("choice"), 0);
    }
    ASSERT_EQ(spoolcl(ch, id), 0);
    std::vector<std::string> expected = {"context", "module", "common"};
    EXPECT_EQ(lines_of(spool_text(id)), expected);
}

TEST_F(PrintTest, PrintingWithoutAChannelFails)
{
    // This uses the plain fixture, where no spool has been opened, so channel 0 has nothing to
    // print on.
    EXPECT_NE(useprint("anything", 0), 0);
    EXPECT_NE(printfld("row", "code", "x"), 0);
    EXPECT_EQ(*Geterrcode(), ERROR);
    EXPECT_NE(printblk(0, 1, 0), 0);
}

}  // namespace

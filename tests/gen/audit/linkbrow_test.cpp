// The paged list window over a keyed list: pages, cursor, search, forms,
// direction, selection, printing, and the keys it answers with a bell.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "cwin.h"
#include "defs.h"
#include "form_home.h"
#include "korel.h"
#include "korprint.h"
#include "linkbrow.h"
#include "temp_company.h"

namespace {

// One row of the list under test. The code is five digits and a terminator, zero-padded so that
// text order and number order agree: "00090" sorts before "00100".
struct Line {
    char code[6];
    char text[21];
};

// A form of `rows` lines with key column "code" and column "text".
std::string list_form(int rows, const char *title)
{
    // The row count ends each array line, so the three arrays have the same height. That count is
    // the page size the window takes up: 20 for "rows", 3 for "short".
    std::string n = std::to_string(rows);
    return std::string("text 1 2 ") + title + "\n"
           "field lines 2 2 6 -S6\nfield page 2 10 4 -S4\nfield pages 2 16 4 -S4\n"
           "array code 4 2 5 -S5 " + n + "\narray text 4 10 20 -S20 " + n + "\n"
           "array end_of_file 4 40 20 -S20 " + n + "\n";
}

// The cases share one list, one row buffer and one window. Moving the window reads list rows into
// row_, and the columns point into row_, so a case checks either row_ or the text put in the
// screen log. The usual order is fill, open, then a show or a run.
class PagedList : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal assertion inside make() returns only from make(); this wrapper makes SetUp stop
        // as well.
        ASSERT_NO_FATAL_FAILURE(home_.make());
        home_.form("te/paged_list/rows.frm", list_form(20, "rows"));
        home_.form("te/paged_list/short.frm", list_form(3, "short"));
        home_.form("te/paged_list/search.frm", "field search_key 10 10 40 S40\n");
        scr_reset();
        scr_script_push("");
        scr_log_clear();
        setapp("te", "paged_list", 0);
        list_.datasize = sizeof(Line);
        list_.kind = 'U';
        list_.keycount = 1;
        // The key is the first five bytes of Line, the digits of code without the terminator.
        list_.keyoffset[0] = 0;
        list_.keylength[0] = 5;
        ASSERT_TRUE(ListCreate(&list_));
    }
    void TearDown() override
    {
        // A case that never runs the window has not had it close its columns.
        if (w_.columns.created == LIST_CREATED) ListDestroy(&w_.columns);
        ListDestroy(&list_);
        scr_reset();
    }
    void fill(int rows)
    {
        for (int i = 1; i <= rows; ++i) {
            Line l{};
            // Steps of ten leave gaps, so a search for "00055" falls between two rows. The
            // remainder keeps the text within the six bytes of code; keys stay distinct up to row
            // 9999, while row 10000 would become "00000".
            std::snprintf(l.code, sizeof l.code, "%05u", static_cast<unsigned>(i * 10) % 100000u);   // five digits
            std::snprintf(l.text, sizeof l.text, "row %d", i);
            ASSERT_TRUE(ListWrite(&list_, &l));
        }
    }
    void open(const char *form)
    {
        // Init comes before the columns, which go into w_.columns. A failure here returns from
        // open only, and the case calling it carries on.
        ASSERT_TRUE(LinkBrowInit(&w_, &list_, &row_, form, "code"));
        LinkBrowAdd(&w_, row_.code, "code");
        LinkBrowAdd(&w_, row_.text, "text");
    }
    // The last text put on line `line` of an array field of the current form.
    std::string shown(const char *field, int line)
    {
        // The log keeps the puts of earlier pages too, so the scan runs to the end and the last
        // match wins: "FIELD short.code[1]=00010" gives "00010". The prefix takes the form current
        // at the time of the call. "(never put)" tells an untouched line from one put as blank.
        std::string prefix = std::string("FIELD ") + w_.current_form + "." + field + "[" + std::to_string(line) + "]=";
        std::string value = "(never put)";
        for (int i = 0; i < scr_log_count(); ++i) {
            std::string l = scr_log_line(i);
            if (l.rfind(prefix, 0) == 0) value = l.substr(prefix.size());
        }
        return value;
    }
    std::string field(const char *name)
    {
        // As shown(), but for a single field, whose log line has no index in brackets.
        std::string prefix = std::string("FIELD ") + w_.current_form + "." + name + "=";
        std::string value = "(never put)";
        for (int i = 0; i < scr_log_count(); ++i) {
            std::string l = scr_log_line(i);
            if (l.rfind(prefix, 0) == 0) value = l.substr(prefix.size());
        }
        return value;
    }
    bool logged(const char *text, int from = 0) { return scr_log_find(text, from) >= 0; }
    // Counts over the whole log, so a case takes the number before an action and compares it
    // afterwards.
    int bells() { int n = 0; for (int i = 0; i < scr_log_count(); ++i) n += std::string(scr_log_line(i)) == "BELL"; return n; }

    testco::FormHome home_;
    LinkedList list_{};
    Line row_{};
    // Value-initialised, so that TearDown reads a defined columns.created even where no window was
    // opened.
    LinkBrowState w_{};
};

TEST_F(PagedList, FortyOneRowsMakeThreePagesTheLastOfOneRow)
{
    fill(41);
    open("rows");
    EXPECT_EQ(w_.rows_per_page, 20);
    // Paging is switched on before the first show, so that the page and row totals are on the
    // form: 41 rows at 20 a page are 20, 20 and 1.
    LinkBrowSetPaging(&w_);
    LinkBrowShowFrom(&w_, "", 0);
    EXPECT_EQ(field("pages"), "3");
    EXPECT_EQ(field("lines"), "41");
    EXPECT_EQ(w_.rows_shown, 20);
    LinkBrowNextPage(&w_);
    LinkBrowNextPage(&w_);
    EXPECT_EQ(field("page"), "3");
    EXPECT_EQ(w_.page, 3);
    EXPECT_EQ(w_.rows_shown, 1);
    EXPECT_EQ(shown("code", 1), "00410");
    EXPECT_EQ(shown("code", 2), "");
    // The list stands on the one row shown; down from it wraps to line 1.
    EXPECT_STREQ(row_.code, "00410");
    LinkBrowRowDown(&w_);
    EXPECT_EQ(w_.current_line, 1);
    // A further page: the pop-up, and the page stays.
    LinkBrowNextPage(&w_);
    EXPECT_TRUE(logged("POPUP end_of_file"));
    EXPECT_EQ(w_.page, 3);
    EXPECT_STREQ(row_.code, "00410");
}

TEST_F(PagedList, EmptyListShowsEndOfFileAndF9RingsTheBell)
{
    open("rows");
    // row_ starts out zeroed, so a byte is set first to make the clearing visible.
    row_.code[0] = 'x';
    LinkBrowShowFrom(&w_, nullptr, 0);
    EXPECT_EQ(w_.rows_shown, 0);
    EXPECT_EQ(shown("end_of_file", 1), "End of file");
    EXPECT_EQ(row_.code[0], '\0') << "row buffer zeroed";
    int before = bells();
    LinkBrowAccept(&w_);
    EXPECT_EQ(bells(), before + 1);
    // LinkBrowRun does not end on F9 with nothing shown: only F1 ends it.
    scr_script_push("F9,F9,F1");
    // Run returns the number of the key that ended it. The empty script afterwards shows that both
    // F9 keys were read before F1.
    EXPECT_EQ(LinkBrowRun(&w_), 1);
    EXPECT_EQ(scr_script_left(), 0);
}

TEST_F(PagedList, OnePageListStaysAtBothEnds)
{
    fill(3);
    open("short");
    LinkBrowShowFrom(&w_, "", 1);
    LinkBrowNextPage(&w_);
    EXPECT_TRUE(logged("POPUP end_of_file"));
    LinkBrowPrevPage(&w_);
    EXPECT_TRUE(logged("POPUP file_start"));
    // The refused moves must also put the list position back, or row_ would no longer match the
    // page on the screen.
    EXPECT_STREQ(row_.code, "00030") << "still on the last row shown";
    EXPECT_EQ(w_.rows_shown, 3);
}

TEST_F(PagedList, ScrollingPagesMoveByAPageAndBack)
{
    fill(8);
    open("short");
    LinkBrowShowFrom(&w_, "", 1);
    EXPECT_EQ(shown("code", 1), "00010");
    LinkBrowNextPage(&w_);
    EXPECT_EQ(shown("code", 1), "00040");
    EXPECT_EQ(shown("code", 3), "00060");
    LinkBrowNextPage(&w_);
    EXPECT_EQ(shown("code", 1), "00070");
    EXPECT_EQ(shown("code", 2), "00080");
    EXPECT_EQ(shown("end_of_file", 3), "End of file");
    // Going back from the short page moves a full page of three, not the two rows that were shown.
    LinkBrowPrevPage(&w_);
    EXPECT_EQ(shown("code", 1), "00040");
    LinkBrowFirstPage(&w_);
    EXPECT_EQ(shown("code", 1), "00010");
    EXPECT_EQ(w_.current_line, 1);
}

TEST_F(PagedList, ShowFromPlacesTheRowOnItsLine)
{
    fill(10);
    open("short");
    struct Case {
        const char *key;
        int line;
        const char *first, *current;
        int current_line;
    } cases[] = {
        {"00050", 2, "00040", "00050", 2},   // found: on the line asked for
        {"00055", 2, "00050", "00060", 2},   // between two rows: the greater one
        {"00010", 3, "00010", "00010", 1},   // too few rows before it: higher up
        {"99999", 3, "00090", "00100", 2},   // beyond the last: last rows, last current
    };
    for (const Case &c : cases) {
        LinkBrowShowFrom(&w_, c.key, c.line);
        EXPECT_EQ(shown("code", 1), c.first) << c.key;
        EXPECT_EQ(w_.current_line, c.current_line) << c.key;
        // After a show the buffer holds the last row drawn; Accept reads the row under the cursor
        // into it, so it has to come before the check.
        LinkBrowAccept(&w_);
        EXPECT_STREQ(row_.code, c.current) << c.key;
    }
}

TEST_F(PagedList, PagingSearchCountsThePage)
{
    fill(41);
    open("rows");
    LinkBrowSetPaging(&w_);
    LinkBrowShowFrom(&w_, "00250", 0);
    EXPECT_EQ(w_.page, 2);
    EXPECT_EQ(w_.current_line, 5);
    LinkBrowAccept(&w_);
    EXPECT_STREQ(row_.code, "00250");
    // Beyond every row of a list of whole pages: the last page, not an empty one.
    ListRead(&list_, 'L', 0, nullptr, &row_);
    ListErase(&list_);
    LinkBrowShowFrom(&w_, "99999", 0);
    EXPECT_EQ(w_.page, 2);
    EXPECT_EQ(w_.rows_shown, 20);
}

TEST_F(PagedList, DescendingShowsTheLastRowsFirst)
{
    fill(8);
    open("short");
    LinkBrowSetMode(&w_, -1, 'D');
    LinkBrowFirstPage(&w_);
    EXPECT_EQ(shown("code", 1), "00080");
    EXPECT_EQ(shown("code", 3), "00060");
    LinkBrowNextPage(&w_);
    EXPECT_EQ(shown("code", 1), "00050");
}

// Keeps a row when its number, the code divided by ten, is even: "00040" gives 4 and stays,
// "00030" gives 3 and is left out.
int even_rows(LinkBrowState *, void *row, void *) { return (std::atoi(static_cast<Line *>(row)->code) / 10) % 2 == 0; }

TEST_F(PagedList, SelectionLeavesRowsOutAndARejectedKeyEnds)
{
    fill(9);
    open("short");
    LinkBrowSetSelect(&w_, even_rows, nullptr);
    LinkBrowShowFrom(&w_, "", 1);
    EXPECT_EQ(shown("code", 1), "00020");
    EXPECT_EQ(shown("code", 3), "00060");
    // A direct step onto a rejected row goes on to the next kept row, and ends.
    EXPECT_TRUE(LinkBrowStep(&w_, 'D', "00030"));
    EXPECT_STREQ(row_.code, "00040");
    // 00090 is rejected and is also the last row, so there is no kept row to go on to.
    EXPECT_FALSE(LinkBrowStep(&w_, 'D', "00090"));
    // Paging and selection exclude each other.
    LinkBrowSetPaging(&w_);
    EXPECT_TRUE(logged("POPUP paging_and_select"));
    EXPECT_EQ(w_.paging, 0);
}

TEST_F(PagedList, AlternativeFormsAreCountedAndCycled)
{
    fill(3);
    home_.form("te/paged_list/x.frm", list_form(3, "first"));
    home_.form("te/paged_list/x_02.frm", list_form(3, "second"));
    home_.form("te/paged_list/x_03.frm", list_form(3, "third"));
    open("x");
    EXPECT_EQ(w_.form_count, 3);
    LinkBrowShowFrom(&w_, "", 1);
    // Cleared so that the legend found below comes from this key read and not from an earlier
    // draw.
    scr_log_clear();
    scr_script_push("F1");
    LinkBrowReadKey(&w_);
    EXPECT_TRUE(logged("left and right")) << "legend offers the other forms";
    LinkBrowNextForm(&w_);
    EXPECT_STREQ(w_.current_form, "x_02");
    LinkBrowNextForm(&w_);
    EXPECT_STREQ(w_.current_form, "x_03");
    EXPECT_EQ(shown("code", 1), "00010");
    // From the last form forward wraps to the first, and back from the first wraps to the last.
    LinkBrowNextForm(&w_);
    EXPECT_STREQ(w_.current_form, "x");
    LinkBrowPrevForm(&w_);
    EXPECT_STREQ(w_.current_form, "x_03");
    // The same window state is opened again below, so its columns are closed first; no run has
    // done it here.
    LinkBrowClose(&w_);
    // One form: left and right ring the bell.
    open("short");
    int before = bells();
    LinkBrowNextForm(&w_);
    LinkBrowPrevForm(&w_);
    EXPECT_EQ(bells(), before + 2);
}

TEST_F(PagedList, LongFormNamesHaveNoAlternativesAndDoNotPrint)
{
    const char *name = "a_form_of_eighteen";   // 18 characters
    home_.form(std::string("te/paged_list/") + name + ".frm", list_form(3, "long"));
    home_.form(std::string("te/paged_list/") + name + "_02.frm", list_form(3, "long two"));
    fill(2);
    open(name);
    // The _02 file exists, yet it is not counted, because the name is too long for a suffix.
    EXPECT_EQ(w_.form_count, 1);
    LinkBrowShowFrom(&w_, "", 1);
    int before = bells();
    LinkBrowPrintKey(&w_);
    EXPECT_EQ(bells(), before + 1);
}

TEST_F(PagedList, SecondColumnOfTheSameNameReplacesTheFirst)
{
    fill(2);
    open("short");
    static char other[] = "fixed";
    LinkBrowAddColumn(&w_, other, "text", nullptr, nullptr);
    // Still code and text: the new column took the place of the one open() added. Its value is a
    // fixed address outside row_, so it reads the same on each line.
    EXPECT_EQ(w_.columns.count, 2);
    LinkBrowShowFrom(&w_, "", 1);
    EXPECT_EQ(shown("text", 1), "fixed");
    EXPECT_EQ(shown("text", 2), "fixed");
}

TEST_F(PagedList, KeysWithoutHandlersRingAndRunEndsOnAccept)
{
    fill(5);
    open("short");
    LinkBrowClearKey(&w_, 6);
    EXPECT_EQ(LinkBrowSetKey(&w_, 50, LinkBrowNoAction, nullptr), 50);
    scr_script_push("F6,DOWN,DOWN,F9");
    int before = bells();
    EXPECT_EQ(LinkBrowRun(&w_), 9);
    EXPECT_EQ(bells(), before + 1);
    EXPECT_STREQ(row_.code, "00030") << "accepted the third line";
}

TEST_F(PagedList, SearchGoesToTheKeyTyped)
{
    fill(10);
    open("short");
    // F2 opens the search form, "=" types the key into it, the first F9 confirms the search and
    // the second accepts the row found.
    scr_script_push("F2,=00070,F9,F9");
    EXPECT_EQ(LinkBrowRun(&w_), 9);
    EXPECT_STREQ(row_.code, "00070");
    // Abandoned search: the page stays.
    row_ = Line{};
    open("short");
    scr_script_push("F2,=00090,F1,F9");
    EXPECT_EQ(LinkBrowRun(&w_), 9);
    EXPECT_STREQ(row_.code, "00010");
}

TEST_F(PagedList, RowCursorStepsAndWraps)
{
    fill(3);
    open("short");
    LinkBrowShowFrom(&w_, "", 1);
    LinkBrowRowUp(&w_);
    EXPECT_EQ(w_.current_line, 3);
    LinkBrowRowDown(&w_);
    EXPECT_EQ(w_.current_line, 1);
    LinkBrowRowDown(&w_);
    LinkBrowAccept(&w_);
    EXPECT_STREQ(row_.code, "00020");
}

// The text is built from the row passed in and returned in a static buffer, which the next call
// overwrites.
const char *upper_text(const void *row, void *)
{
    static char out[40];
    std::snprintf(out, sizeof out, "ROW %s", static_cast<const Line *>(row)->code);
    return out;
}

TEST(PagedListPrint, PrintsEveryRowAndComesBackToThePage)
{
    testco::TempCompany co;
    ASSERT_NO_FATAL_FAILURE(co.create("linkbrow"));
    testco::FormHome home;
    ASSERT_NO_FATAL_FAILURE(home.make());
    home.form("te/paged_list/short.frm", list_form(3, "short"));
    // The print form is named after the window's form with _PF added, and its brackets name the
    // window's columns, each with a width.
    home.form("te/paged_list/short_PF.prt",
              "form short_PF\npage_length 60\nblock short_PH\n|Rows\nend\nblock short_PS\n|[code:5] [text:20] [upper:12]\nend\n");
    scr_reset();
    scr_script_push("");
    setapp("te", "paged_list", 0);
    LinkedList list{};
    list.datasize = sizeof(Line);
    list.kind = 'U';
    list.keycount = 1;
    list.keylength[0] = 5;
    ASSERT_TRUE(ListCreate(&list));
    for (int i = 1; i <= 7; ++i) {
        Line l{};
        std::snprintf(l.code, sizeof l.code, "%05d", i);
        std::snprintf(l.text, sizeof l.text, "text %d", i);
        ListWrite(&list, &l);
    }
    Line row{};
    LinkBrowState w;
    ASSERT_TRUE(LinkBrowInit(&w, &list, &row, "short", "code"));
    LinkBrowAdd(&w, row.code, "code");
    LinkBrowAdd(&w, row.text, "text");
    LinkBrowAddColumn(&w, nullptr, "upper", upper_text, nullptr);
    LinkBrowShowFrom(&w, "00004", 1);
    LinkBrowRowDown(&w);
    LinkBrowPrintKey(&w);
    EXPECT_STREQ(row.code, "00006") << "stands again on the last row shown";
    EXPECT_EQ(w.current_line, 2);
    LinkBrowAccept(&w);
    EXPECT_STREQ(row.code, "00005");
    std::vector<SpoolEntry> spools(16);
    int n = spool_list(spools.data(), (int)spools.size());
    ASSERT_EQ(n, 1);
    EXPECT_STREQ(spools[0].report_def, "ac37a80f-11aa-4d56-86d5-5c9a5c65b2cb");
    char path[512];
    ASSERT_EQ(spool_path(spools[0].spool_id, path, sizeof path), 0);
    const std::string text = testco::file_text(path);
    // Rows 1 to 3 and 7 were not on the page, so finding them shows that printing walks the whole
    // list. The second text checks the computed column.
    for (int i = 1; i <= 7; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%05d text %d", i, i);
        EXPECT_NE(text.find(line), std::string::npos) << line;
        std::snprintf(line, sizeof line, "ROW %05d", i);
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    LinkBrowClose(&w);
    ListDestroy(&list);
    scr_reset();
}

} // namespace

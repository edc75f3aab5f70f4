// The audit enquiry over a fresh company: the row window, the row's history
// and one event's saved values, driven by scripted keys; and the printed
// audit report.
#include <fstream>
#include <sstream>

#include "audit_screens.h"
#include "auditenq.h"
#include "dbfuncs.h"
#include "fieldtext.h"
#include "korel.h"
#include "korprint.h"
#include "linkedlist.h"
#include "spool_text.h"

namespace {

// P1 added with its description "before" and the quantity given, then its
// description changed to "after" and its quantity to the other given.
void add_then_change_p1(double added_qty = 0, double changed_qty = 0)
{
    // With both quantities left at 0 the description is the only column that changes. Passing 0
    // and 7 makes the quantity a second changed column.
    StockRec r = stock_row("P1", "before");
    r.qty_in_stock = added_qty;
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    ASSERT_TRUE(read_stock("P1", &r));
    std::snprintf(r.long_desc, sizeof r.long_desc, "after");
    r.qty_in_stock = changed_qty;
    ASSERT_EQ(FileRewrite(kStock, 2, &r), 1);
}

// Each test pushes its keys before calling the enquiry, which takes them while it runs, and
// afterwards reads the screen log to see which forms were opened and what was put in them.
class AuditEnquiry : public AuditScreens {
protected:
    // The stock row's history, shown to the keys of script.
    void history(const char *product, const char *script)
    {
        // The "Y" asks for the present row as a line of its own beside the events. Callers that
        // pass "N" to AuditRowHistory get the events alone.
        const std::string key = stock_key(product);
        scr_script_push(script);
        AuditRowHistory(stock(), kStock, key.c_str(), 1, "Y", 0, "");
    }
    // Writes P1, then changes its description: an add and a change.
    void add_and_change(const char *codes)
    {
        // The first letter of codes governs adds and the second changes: "EEEE" records both,
        // while "NCNN" further down leaves the add out and yields a single event.
        ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "ALL", codes));
        // Comes after the control row is stored and before the stock writes, so that those writes
        // are audited under the new codes and not under state kept from earlier.
        ResetAuditState();
        // The quantity is 4 both times, so long_desc is the one column that differs. Tests that
        // expect a single changed column rely on this.
        ASSERT_NO_FATAL_FAILURE(add_then_change_p1(4, 4));
        ASSERT_EQ(events().size(), 2u);
    }
    void with_row_images()
    {
        // The dictionary definition has to exist before the row table is made from it, and both
        // before any event is saved with code R. Table names are passed blank padded to 20
        // characters.
        ASSERT_EQ(CreateAuditDictionary("st_stock            "), 1);
        ASSERT_EQ(CreateAuditRowTable("st_stock            "), 1);
    }
    const TableDescription *stock() { return FileDbt(kStock); }
    std::string stock_key(const char *product)
    {
        // The key text is the parts laid end to end at their full widths: for "P1" it is "01P1"
        // followed by 18 blanks, 22 characters in all.
        char key[64];
        std::snprintf(key, sizeof key, "%-2.2s%-20s", "01", product);
        return key;
    }
    // Matches a part of a line, so a text ending in "=" is found whatever value follows it. Gives
    // -1 when no line from `from` on matches.
    int at(const std::string &text, int from = 0) { return scr_log_find(text.c_str(), from); }
    // The first log line from `from` on that is exactly `line`.
    int exactly(const std::string &line, int from = 0)
    {
        // Needed where one form's name begins another's: a search for "FORM OPEN au/tables/Arow"
        // by part would also stop at the line for Arow_head.
        for (int i = from; i < scr_log_count(); ++i)
            if (line == scr_log_line(i)) return i;
        return -1;
    }
    // The last text put into a field (array line) of a form.
    std::string put(const std::string &form_field)
    {
        // The loop runs to the end of the log so that a later put overrides an earlier one. A
        // field put as blank gives "", which the starting value keeps apart from a field that was
        // not put at all.
        std::string value = "(never put)", prefix = "FIELD " + form_field + "=";
        for (int i = 0; i < scr_log_count(); ++i) {
            std::string l = scr_log_line(i);
            if (l.rfind(prefix, 0) == 0) value = l.substr(prefix.size());
        }
        return value;
    }
};

TEST_F(AuditEnquiry, RowWindowListsTheColumnsAndOpensTheHistory)
{
    ASSERT_NO_FATAL_FAILURE(add_and_change("EEEE"));
    StockRec r;
    ASSERT_TRUE(read_stock("P1", &r));
    // The history key depends on auditing being on and the table being audited. Both are checked
    // first, so that a missing F11 further down points at the window and not at the setup.
    ASSERT_NE(AuditOn(), 0);
    ASSERT_EQ(CheckAuditableTable("st_stock", -1, nullptr, 0), 1);
    // F11 opens the history, the first F1 leaves it and the second leaves the row window. An empty
    // script afterwards shows that each window took its own key.
    scr_script_push("F11,F1,F1");
    AuditRowEnquiry(stock(), &r, 1, "Y", "a comment", 0, "");
    EXPECT_EQ(scr_script_left(), 0);
    EXPECT_EQ(put("Arow_head.table_name"), "st_stock");
    EXPECT_EQ(put("Arow_head.comment"), "a comment");
    EXPECT_EQ(put("Arow_head.key_column_value2"), "P1");
    EXPECT_TRUE(logged("FORM OPEN au/tables/Abig_row")) << "two key parts: the large page";
    EXPECT_TRUE(logged("FIELD Abig_row.column_name[1]=")) << "columns listed";
    EXPECT_TRUE(logged("F11 History")) << "the legend offers the history";
    int history = at("FORM OPEN au/tables/Abig_audit_events");
    ASSERT_GE(history, 0);
    EXPECT_EQ(put("Abig_audit_events.name_or_event[1]"), "Added");
    EXPECT_EQ(put("Abig_audit_events.name_or_event[2]"), "Changed");
    EXPECT_EQ(put("Abig_audit_events.name_or_event[3]"), "") << "no present-state line from the row window";
    EXPECT_EQ(put("Abig_audit_events.by[1]"), "(never put)") << "a column the form does not show";
}

TEST_F(AuditEnquiry, NoHistoryKeyWithoutAuditing)
{
    // The history flags passed below are the same as in the test before, so the AU_ON setting is
    // what takes the key away.
    ASSERT_NO_FATAL_FAILURE(testco::set_key("AU_ON", "NO"));
    ResetAuditState();
    StockRec r = stock_row("P2", "plain");
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    scr_script_push("F11,F1");
    AuditRowEnquiry(stock(), &r, 1, "Y", "", 0, "");
    EXPECT_FALSE(logged("F11 History"));
    EXPECT_TRUE(logged("BELL")) << "F11 has no handler";
    EXPECT_FALSE(logged("Abig_audit_events"));
    // Asked without the history flag: no key either, even for an audited table.
    ASSERT_NO_FATAL_FAILURE(testco::set_key("AU_ON", "YES"));
    ResetAuditState();
    ASSERT_NO_FATAL_FAILURE(add_and_change("EEEE"));
    // The lines of the first enquiry and of the setup are dropped, so that the check for an absent
    // legend looks at this run alone.
    scr_log_clear();
    scr_script_push("F1");
    AuditRowEnquiry(stock(), &r, 0, "N", "", 0, "");
    EXPECT_FALSE(logged("F11 History"));
}

TEST_F(AuditEnquiry, HistoryWithThePresentRowAndWithoutItOnceDeleted)
{
    ASSERT_NO_FATAL_FAILURE(add_and_change("EEEE"));
    history("P1", "F1");
    // The present row's reference "*" sorts before every event.
    EXPECT_EQ(put("Abig_audit_events.name_or_event[1]"), "Row as it is now");
    EXPECT_EQ(put("Abig_audit_events.audit_user[1]"), "");
    EXPECT_EQ(put("Abig_audit_events.name_or_event[3]"), "Changed");
    EXPECT_NE(put("Abig_audit_events.audit_user[3]"), "");

    StockRec r;
    // FileErase is given no key or record, so the row to go has to be the one read just before.
    ASSERT_TRUE(read_stock("P1", &r));
    ASSERT_EQ(FileErase(kStock, 2), 1);
    scr_log_clear();
    history("P1", "F1");
    EXPECT_EQ(put("Abig_audit_events.name_or_event[3]"), "Deleted");
    EXPECT_EQ(put("Abig_audit_events.name_or_event[4]"), "");
    EXPECT_FALSE(logged("Row as it is now"));
}

TEST_F(AuditEnquiry, NoEventsGiveThePopUp)
{
    // No key is scripted, since the events form is not opened for a key without events or row.
    history("NOTHING", "");
    EXPECT_TRUE(logged("POPUP no_row_history"));
    EXPECT_FALSE(logged("FORM OPEN au/tables/Abig_audit_events"));
}

TEST_F(AuditEnquiry, SuperEventsAreLeftOutOfTheHistory)
{
    ASSERT_NO_FATAL_FAILURE(add_and_change("EEEE"));
    // A batch deletion's super event recorded against the same key.
    AuditKeyRec k{};
    std::snprintf(k.table_name, sizeof k.table_name, "st_stock");
    std::snprintf(k.parts[0], sizeof k.parts[0], "01");
    std::snprintf(k.parts[1], sizeof k.parts[1], "P1");
    std::snprintf(k.reference, sizeof k.reference, "900000000001");
    CeaueveRec e{};
    std::snprintf(e.audit_reference, sizeof e.audit_reference, "900000000001");
    e.audit_event[0] = 'B';
    // An event whose super reference is higher than its own reference is a super event: here ...09
    // against ...01. A lower one makes it a sub event, and a blank one a single event.
    std::snprintf(e.super_reference, sizeof e.super_reference, "900000000009");
    std::memset(e.few_char_saved, 'N', 5);
    e.save_kind[0] = 'E';
    ASSERT_EQ(FileWrite(TABLE_CEAUEVE, 2, &e, 0), 1);
    // The key row ties the reference to warehouse 01 and product P1. Without it the event could be
    // missing from the history for want of a link, and the test would say nothing about super
    // events.
    ASSERT_EQ(FileWrite(AuditKeyFile(kStock), 2, &k, 0), 1);
    EXPECT_FALSE(IsShownEvent(&e));
    EXPECT_EQ(AuditEventGroup(&e), 'P');
    std::string key = stock_key("P1");
    scr_script_push("F1");
    AuditRowHistory(stock(), kStock, key.c_str(), 0, "N", 0, "");
    EXPECT_EQ(put("Abig_audit_events.name_or_event[2]"), "Changed");
    EXPECT_EQ(put("Abig_audit_events.name_or_event[3]"), "");
    EXPECT_FALSE(logged("Batch deletion"));
}

TEST_F(AuditEnquiry, ChangeSavedAsRowImagesShowsChangedColumnsUntilF5)
{
    ASSERT_NO_FATAL_FAILURE(with_row_images());
    // Code R saves whole rows, so the changed columns have to be found by comparing the two
    // images. This is why the window can switch between changed columns and all of them.
    ASSERT_NO_FATAL_FAILURE(add_and_change("RRRR"));
    CeaueveRec change = events()[1];
    ASSERT_EQ(change.save_kind[0], 'R');
    // All columns, then a search for the changed one.
    scr_script_push("F5,F2,=long_desc,F9,F1");
    AuditEventEnquiry(kStock, &change, 0, 0, "");
    EXPECT_EQ(scr_script_left(), 0);
    EXPECT_EQ(put("Aaudit_event.name_or_event"), "Changed");
    EXPECT_EQ(put("Aaudit_event.key_column_value2"), "P1");
    int first = at("FIELD Aaudit_row.column_name[1]=long_desc");
    ASSERT_GE(first, 0) << "only the changed column at first";
    EXPECT_GE(at("FIELD Aaudit_row.column_value[1]=after", first), 0);
    EXPECT_GE(at("FIELD Aaudit_row.prev_column_value[1]=before", first), 0);
    int mark = at("FIELD Aaudit_row.value_changed[1]=", first);
    ASSERT_GE(mark, 0);
    // The search by part only finds that the field was put. Comparing the whole line shows that
    // nothing follows the "=".
    EXPECT_STREQ(scr_log_line(mark), "FIELD Aaudit_row.value_changed[1]=") << "no mark while only changes show";
    EXPECT_GE(at("FIELD Aaudit_row.column_name[2]=", first), 0);
    // The logged key divides the two displays: lines before it belong to the changed columns
    // alone, lines after it to the full list.
    int all = at("KEY F5", first);
    ASSERT_GT(all, first);
    // Every column after F5, the changed one marked.
    EXPECT_GE(at("FIELD Aaudit_row.value_changed", all), 0);
    EXPECT_TRUE(logged("F5 All columns"));
    bool marked = false, unmarked = false;
    for (int i = all; i < scr_log_count(); ++i) {
        std::string l = scr_log_line(i);
        // A line ending in "=" is a blanked field and not a listed column. So "column_name[2]=" is
        // passed over, while any name other than long_desc counts as an unchanged column.
        if (l.rfind("FIELD Aaudit_row.column_name[", 0) == 0 && l.find("=long_desc") == std::string::npos &&
            l.back() != '=')
            unmarked = true;
        if (l.rfind("FIELD Aaudit_row.value_changed[", 0) == 0 && l.back() == '*') marked = true;
    }
    EXPECT_TRUE(marked);
    EXPECT_TRUE(unmarked) << "unchanged columns appear once all are shown";
}

// The head of each event: the table, the row's key and the event's own
// fields, drawn again for each event shown.
TEST_F(AuditEnquiry, EventHeadShowsTheEventsOwnFields)
{
    ASSERT_NO_FATAL_FAILURE(with_row_images());
    ASSERT_NO_FATAL_FAILURE(add_and_change("RRRR"));
    // ShowEventHead is called directly here, without the enquiry around it, so the test itself has
    // to switch to the application that holds the forms and put the old one back at the end.
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("au", "tables", 0);   // the enquiry's own forms
    for (const CeaueveRec &event : events()) {
        SCOPED_TRACE(std::string(1, event.audit_event[0]));
        AuditEventView view;
        LinkedList columns{};
        ASSERT_NE(AuditBuildEventView(kStock, &event, &view, &columns, "", 0), 0);
        // Cleared for each event because put() returns the last value in the log: a field left
        // undrawn for the second event would otherwise be answered with the first event's value.
        scr_log_clear();
        ShowEventHead(stock(), &view);
        EXPECT_EQ(put("Aaudit_event.table_name"), stock()->name);
        EXPECT_EQ(put("Aaudit_event.audit_event"), std::string(1, event.audit_event[0]));
        EXPECT_EQ(put("Aaudit_event.audit_reference"), fieldtext::trimmed(event.audit_reference, AUDIT_REF_LEN));
        EXPECT_EQ(put("Aaudit_event.name_or_event"), AuditEventText(&event));
        EXPECT_EQ(put("Aaudit_event.key_column_value2"), "P1");
        // The notes are reached through the list, so they have to be freed while the list still
        // exists.
        AuditFreeColumnNotes(&columns);
        ListDestroy(&columns);
    }
    closform("Aaudit_event");
    restapp(app);
}

TEST_F(AuditEnquiry, ChangeSavedByColumnsMarksEverySavedColumn)
{
    // One control row for each column. The leading N leaves the add unrecorded, so the change is
    // the single event expected below, and C saves just the columns named.
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "long_desc", "NCNN"));
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "qty_in_stock", "NCNN"));
    ResetAuditState();
    // The quantity goes from 0 to 7 so that both audited columns change and both are saved.
    ASSERT_NO_FATAL_FAILURE(add_then_change_p1(0, 7));
    std::vector<CeaueveRec> ev = events();
    ASSERT_EQ(ev.size(), 1u);
    ASSERT_EQ(ev[0].save_kind[0], 'C');
    scr_script_push("F1");
    AuditEventEnquiry(kStock, &ev[0], 0, 0, "");
    EXPECT_EQ(put("Aaudit_row.column_name[1]"), "long_desc");
    EXPECT_EQ(put("Aaudit_row.column_value[1]"), "after");
    EXPECT_EQ(put("Aaudit_row.prev_column_value[1]"), "before");
    // The mark shows without F5, unlike an event saved as row images, where marks appear once all
    // columns are listed.
    EXPECT_EQ(put("Aaudit_row.value_changed[1]"), "*");
    EXPECT_EQ(put("Aaudit_row.column_name[2]"), "qty_in_stock");
    EXPECT_EQ(put("Aaudit_row.value_changed[2]"), "*");
    EXPECT_EQ(put("Aaudit_row.column_name[3]"), "");
}

TEST_F(AuditEnquiry, NotesFlagWithoutNotesSaysSo)
{
    ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "long_desc", "NCNN"));
    ResetAuditState();
    ASSERT_NO_FATAL_FAILURE(add_then_change_p1());
    CeaueveRec e = events()[0];
    // Sets the flag on an event that has no notes stored, so F4 is offered but finds nothing to
    // show.
    e.notes_asked[0] = 'Y';
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", e.audit_reference);
    CeaueveRec old;
    // Read for its effect on the file: it makes this event the current row for the rewrite. What
    // is written back is e with the flag set, not the copy in old.
    ASSERT_EQ(FileRead(TABLE_CEAUEVE, 2, 'D', 1, key, 1, &old, 0), 1);
    ASSERT_EQ(FileRewrite(TABLE_CEAUEVE, 2, &e), 1);
    scr_script_push("F4,F1");
    AuditEventEnquiry(kStock, &e, 0, 0, "");
    EXPECT_TRUE(logged("F4 Notes"));
    EXPECT_TRUE(logged("POPUP no_audit_notes"));
}

TEST_F(AuditEnquiry, EventWithoutItsKeyRowGivesNoAuditData)
{
    // The event is passed in without any key row for reference 777, so the enquiry has nothing
    // that says which stock row it belongs to.
    CeaueveRec e{};
    std::snprintf(e.audit_reference, sizeof e.audit_reference, "000000000777");
    e.audit_event[0] = 'A';
    scr_script_push("");
    AuditEventEnquiry(kStock, &e, 0, 0, "");
    EXPECT_TRUE(logged("POPUP no_audit_data"));
    EXPECT_FALSE(logged("FORM OPEN au/tables/Aaudit_event"));
}

TEST_F(AuditEnquiry, HistoryEventOpensItsEventWindowAndComesBack)
{
    ASSERT_NO_FATAL_FAILURE(add_and_change("EEEE"));
    // The lines are the present row, Added and Changed, so two DOWNs reach the change. F9 opens
    // it, and the two F1 leave the event window and then the history.
    history("P1", "DOWN,DOWN,F9,F1,F1");
    EXPECT_EQ(scr_script_left(), 0);
    int event = at("FORM OPEN au/tables/Aaudit_event");
    ASSERT_GE(event, 0);
    EXPECT_GE(at("FIELD Aaudit_event.name_or_event=Changed", event), 0);
    // The search starts at the event window because the row head was already opened once before
    // it.
    EXPECT_GE(at("FORM OPEN au/tables/Arow_head", event), 0) << "the row head shown again";
}

TEST_F(AuditEnquiry, PageSizeFollowsTheKeyPartsAndF12Toggles)
{
    // Four key parts take the large page, five the normal one; F12 switches.
    struct Case {
        // The audit key tables count the table name and the reference as key parts too: two row
        // key parts make four and three make five, which is where the page size changes.
        const char *table;
        const char *row_form, *events_form, *toggled;
    } cases[] = {
        {"ce_audit_key_2", "Abig_row", "Abig_audit_events", "Aaudit_events"},
        {"ce_audit_key_3", "Arow", "Aaudit_events", "Abig_audit_events"},
    };
    for (const Case &c : cases) {
        TableDescription *desc = db_describe(c.table, 0);
        ASSERT_NE(desc, nullptr);
        // A blank row of the described length with the table name in its first 8 bytes is enough,
        // since only the key parts and the choice of form matter here.
        std::vector<char> row((size_t)desc->reclen, ' ');
        std::memcpy(row.data(), "st_stock", 8);
        // These tables are opened by their path and not through a file number, and for the same
        // reason the history below is given -1 as its file.
        int h = dbi_open(buildpath(desc->location, desc->descriptor), 1, 0, 1);
        ASSERT_GE(h, 0);
        ASSERT_GE(dbi_write(h, row.data(), desc->reclen, 0), 0);
        dbi_close(h, 0);
        scr_log_clear();
        scr_script_push("F1");
        AuditRowEnquiry(desc, row.data(), 1, "N", "", 0, "");
        EXPECT_TRUE(logged(std::string("FORM OPEN au/tables/") + c.row_form)) << c.table;
        char keytext[256];
        KeyTextOfRow(FindPrimaryKey(desc, "test"), row.data(), keytext, sizeof keytext);
        // Cleared again so that the forms found next are those of the history and not of the row
        // window.
        scr_log_clear();
        scr_script_push("F12,F1");
        AuditRowHistory(desc, -1, keytext, 0, "Y", 0, "");
        EXPECT_TRUE(logged(std::string("FORM OPEN au/tables/") + c.events_form)) << c.table;
        EXPECT_TRUE(logged(std::string("FORM OPEN au/tables/") + c.toggled)) << c.table;
        db_undescribe(desc);
    }
    // The row window of the stock table (non-key columns to show) toggles too.
    StockRec r = stock_row("P5", "toggled");
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    scr_log_clear();
    scr_script_push("F12,F12,F1");
    AuditRowEnquiry(stock(), &r, 1, "N", "", 0, "");
    // The three openings must follow one another in the log, large, normal, large, so each search
    // starts from the one before.
    int big = exactly("FORM OPEN au/tables/Abig_row"), small = exactly("FORM OPEN au/tables/Arow");
    ASSERT_GE(big, 0);
    EXPECT_GT(small, big);
    EXPECT_GT(exactly("FORM OPEN au/tables/Abig_row", small), small);
}

TEST_F(AuditEnquiry, RowsOfATableTheUserCannotReadAreNotShown)
{
    StockRec r = stock_row("P3", "secret");
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    // The table's slots are closed before the table is dropped from under them.
    FileCloseAllSlots();
    std::string path = std::string(FilePrefix(kStock)) + FileName(kStock);
    // Dropping the table makes it unreadable, while the row in r is still complete in memory. The
    // window must therefore refuse on access to the table and not on a lack of data.
    ASSERT_GE(dbi_drop(path.c_str(), 0, 0), 0);
    scr_script_push("F1");
    AuditRowEnquiry(stock(), &r, 1, "Y", "", 0, "");
    EXPECT_TRUE(logged("POPUP no_row_access"));
    EXPECT_FALSE(logged("FIELD Abig_row.column_name"));
}

std::string last_spool(const char *report_def) { return testco::last_spool_of(report_def); }

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    // Moves on by one character after each match, so overlapping matches count separately: "aa"
    // occurs twice in "aaa".
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The report definition behind both the range report and the history's report. The row window
// prints through a different one.
constexpr const char *kReport = "29bc6d60-bdb5-44f4-bd5d-a2284f024a78";

TEST_F(AuditEnquiry, RowPrintedFromTheRowWindow)
{
    StockRec r = stock_row("P4", "printed text");
    ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
    scr_script_push("F10,F1");
    AuditRowEnquiry(stock(), &r, 1, "N", "", 0, "");
    std::string text = last_spool("241fffb2-6d9a-414b-b539-c72a2730b178");
    EXPECT_NE(text.find("Rows of st_stock"), std::string::npos) << text;
    EXPECT_NE(text.find("printed text"), std::string::npos) << text;
}

TEST_F(AuditEnquiry, CurrentOnlyReportHasTheShortHeadingAndEveryRowOfTheRange)
{
    for (const char *wh : {"01", "02"})
        for (const char *p : {"A", "B"}) {
            StockRec r = stock_row(p, (std::string("desc ") + wh + p).c_str());
            // Overwrites just the two characters of the warehouse, giving the four keys 01A, 01B,
            // 02A and 02B.
            std::memcpy(r.warehouse, wh, 2);
            ASSERT_EQ(FileWrite(kStock, 2, &r, 0), 1);
        }
    // An upper bound with blank parts: every key whose leading parts match.
    SpoolAuditRange(stock(), -1, "01", "01", 2, "range", "");
    std::string text = last_spool(kReport);
    EXPECT_NE(text.find("Rows of st_stock"), std::string::npos) << text;
    EXPECT_EQ(text.find("Audit report of"), std::string::npos);
    EXPECT_EQ(text.find("Selection of"), std::string::npos) << "no selection page";
    EXPECT_NE(text.find("desc 01A"), std::string::npos) << text;
    EXPECT_NE(text.find("desc 01B"), std::string::npos);
    EXPECT_EQ(text.find("desc 02A"), std::string::npos);
}

TEST_F(AuditEnquiry, ReportPrintsAKeyOnceThenItsPresentRow)
{
    ASSERT_NO_FATAL_FAILURE(with_row_images());
    ASSERT_NO_FATAL_FAILURE(add_and_change("RRRR"));
    std::string key = stock_key("P1");
    scr_script_push("F10,F1");
    AuditRowHistory(stock(), kStock, key.c_str(), 0, "Y", 0, "");
    std::string text = last_spool(kReport);
    EXPECT_NE(text.find("Audit report of st_stock"), std::string::npos) << text;
    EXPECT_NE(text.find("Selection of"), std::string::npos);
    size_t added = text.find("Added"), changed = text.find("Changed"), now = text.find("Row as it is on");
    ASSERT_NE(added, std::string::npos) << text;
    ASSERT_NE(changed, std::string::npos);
    ASSERT_NE(now, std::string::npos);
    EXPECT_LT(added, changed);
    EXPECT_LT(changed, now) << "the present row after the last event";
    EXPECT_EQ(count_of(text, "Row as it is on"), 1u);
    // The change prints only its changed column: long_desc, before and after.
    std::string change_part = text.substr(changed, now - changed);
    EXPECT_NE(change_part.find("long_desc"), std::string::npos) << change_part;
    EXPECT_EQ(change_part.find("qty_in_stock"), std::string::npos) << change_part;
}

TEST(AuditSelection, KindsGroupsAndRanges)
{
    AuditReportSelection sel{};
    // Every kind and group starts refused, so the two switched on next are the only ones a case
    // can pass by. The flag for the present row is left blank until the end.
    for (char *f : {sel.add, sel.change, sel.erase, sel.batch_delete, sel.special, sel.single, sel.super, sel.sub})
        std::strcpy(f, "N");
    std::strcpy(sel.change, "Y");
    std::strcpy(sel.single, "Y");
    struct Case {
        char letter;
        const char *reference, *super, *user;
        int selected;
    } cases[] = {
        {'C', "000000000005", "", "anna", 1},
        {'A', "000000000005", "", "anna", 0},              // kind not asked for
        {'T', "000000000005", "", "anna", 1},              // text events pass any kind
        {'X', "000000000005", "", "anna", 1},
        {'Q', "000000000005", "", "anna", 0},              // unknown letter
        {'C', "000000000005", "000000000003", "anna", 0},  // a sub event: group not asked for
        {'T', "000000000005", "000000000009", "anna", 0},  // a super event: group not asked for
        {'C', "000000000005", "", "zoe", 0},               // user out of range
    };
    // The bounds are compared as text: "anna" lies between "a" and "m", while "zoe" comes after
    // "m" and is refused although its kind and group are asked for.
    std::strcpy(sel.user_from, "a");
    std::strcpy(sel.user_to, "m");
    for (const Case &c : cases) {
        CeaueveRec e{};
        e.audit_event[0] = c.letter;
        std::snprintf(e.audit_reference, sizeof e.audit_reference, "%s", c.reference);
        std::snprintf(e.super_reference, sizeof e.super_reference, "%s", c.super);
        std::snprintf(e.user_name, sizeof e.user_name, "%s", c.user);
        EXPECT_EQ(AuditEventSelected(&sel, &e), c.selected) << c.letter << " " << c.super << " " << c.user;
    }
    std::strcpy(sel.current, "Y");
    // Asking for the present row is not enough to make the report current only while a kind and a
    // group of events are still selected. Once both are off, no event can be printed and the
    // answer turns to 1.
    EXPECT_EQ(AuditReportCurrentOnly(&sel), 0);
    for (char *f : {sel.change, sel.single}) std::strcpy(f, "N");
    EXPECT_EQ(AuditReportCurrentOnly(&sel), 1);
}

} // namespace

#include "tmux_session.h"

namespace {

class AuditEnquiryTerminal : public tmuxs::Tmux {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(tmuxs::Tmux::SetUp());
        // A skip in the base class is not a fatal failure, so the line above lets it through.
        // Returning here keeps a company from being made for a test that will not run.
        if (IsSkipped()) return;
        ASSERT_NO_FATAL_FAILURE(g_co.create("ordfeed-enquiry-tmux"));
        ASSERT_NO_FATAL_FAILURE(testco::set_key("AU_ON", "YES"));
        ASSERT_NO_FATAL_FAILURE(testco::set_key("AUDUP", "YES"));
        ASSERT_NO_FATAL_FAILURE(put_control("st_stock", "long_desc", "ECNN"));
        filedef[kStock].audit_ind = '0';
        ResetAuditState();
        ASSERT_NO_FATAL_FAILURE(add_then_change_p1());
    }
    void TearDown() override
    {
        // Files and connection are closed before the company under them is removed, and the
        // terminal goes last, the reverse of the order in SetUp.
        FileCloseAllSlots();
        dbi_close(-1, 0);
        // filedef outlives the test, so the mark set in SetUp is taken back for whatever runs next
        // in this process.
        filedef[kStock].audit_ind = 0;
        ResetAuditState();
        g_co.remove();
        tmuxs::Tmux::TearDown();
    }
};

TEST_F(AuditEnquiryTerminal, RowHistoryAndEventAtATerminal)
{
    std::string out = dir_ + "/done.txt";
    // The two paths are quoted so that a blank in either does not split it into two arguments.
    std::string args = "'" + std::string(Get_wdname()) + "' '" + Get_mdpath() + "' " + out;
    // The program started next opens the company as a process of its own, so this one lets go of
    // its files and connection first.
    FileCloseAllSlots();
    dbi_close(-1, 0);
    ASSERT_NO_FATAL_FAILURE(start_program("audit_enquiry_tmuxprog", args));
    ASSERT_TRUE(shows("allocated_qty")) << pane();
    EXPECT_TRUE(on_screen("st_stock"));
    EXPECT_TRUE(on_screen("F11 History"));
    keys("F11");
    ASSERT_TRUE(shows("Changed")) << pane();
    EXPECT_TRUE(on_screen("Added"));
    keys("Down F9");
    ASSERT_TRUE(shows("before")) << pane();
    EXPECT_TRUE(on_screen("after"));
    // The three F1 leave the event, the history and the row window in turn. The program's last
    // word in its output file then shows that it ended by itself.
    keys("F1");
    keys("F1");
    keys("F1");
    EXPECT_EQ(first_line(out), "done") << pane();
}

} // namespace

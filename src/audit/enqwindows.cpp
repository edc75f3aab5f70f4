// Configured enquiries: the chain of numbered windows run forward and back,
// the selection forms where the operator types ranges, the list forms with
// one active list window owning the keys, page movement, windows refreshed
// when a row they refer to changes, linked enquiries and pick lists, and the
// row accepted for a caller.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "audit_services.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "defs.h"
#include "enqengine.h"
#include "fieldtext.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "tables.h"
#include "typedrow.h"
#include "syskeys.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

// The abort after aborterr keeps the noreturn promise even if aborterr comes back, so callers may
// treat the failed check as the end of the path.
[[noreturn]] void internal_error(const char *text)
{
    aborterr(text);
    std::abort();
}

// The text is handed back as a string of its own, so several messages can be joined in one legend
// while the id buffer ends with this call.
std::string message(const EnquiryWindow *w, const char *id)
{
    char own[ENQ_NAME + 1];
    return fmsg(EnquiryMessageId(w, id, own), (const char *)nullptr);
}

// The form letter is 'S' for a field of the selection form and 'D' for one of the list form, the
// same pair ShowWindowStatus uses as its prefix.
std::string field(const EnquiryWindow *w, char form, const char *name)
{
    char out[ENQ_NAME + 1];
    return EnquiryField(w, form, name, out);
}

// A field the form does not have is passed over, so a form may leave out titles, status fields or
// columns. A negative attribute leaves the field's attribute alone.
void put(const char *form, const std::string &name, const std::string &text, int attribute = -1)
{
    if (!FieldExistence(form, name.c_str())) return;
    if (attribute >= 0) chattr(form, name.c_str(), 0, attribute);
    putfield(form, name.c_str(), text.c_str());
}

// As put, for one line of an array field. Lines count from 1 while page rows count from 0, so
// callers pass index + 1.
void put_line(const char *form, const std::string &name, int line, const std::string &text, int attribute = -1)
{
    if (!FieldExistence(form, name.c_str())) return;
    if (attribute >= 0) PutArrayWithAttribute(form, name.c_str(), line, attribute, text.c_str());
    else putarray(form, name.c_str(), line, text.c_str());
}

// The pointers lead into run->columns, so they hold only while that container is not resized.
// Changes made through them are changes to the run itself.
std::vector<EnquiryColumn *> columns_of(EnquiryRun *run, const EnquiryWindow *w)
{
    std::vector<EnquiryColumn *> out;
    for (EnquiryColumn &c : run->columns)
        if (std::strcmp(c.window, w->name) == 0) out.push_back(&c);
    std::sort(out.begin(), out.end(), [](const EnquiryColumn *a, const EnquiryColumn *b) { return a->order < b->order; });
    return out;
}

void allow(const std::vector<int> &keys);
int browse_windows(EnquiryRun *run, BrFilterFn filter, const char *title, char *name, char *table);

// Null when no list window is active, as when run->active is 0, so callers test the result before
// using it.
EnquiryWindow *active_window(EnquiryRun *run) { return EnquiryWindowNumbered(run, run->active); }

// last_row is the index of the last row on the page, not a count: -1 means an empty page and 0
// means one row.
bool has_rows(const EnquiryWindow *w) { return w && w->last_row >= 0; }

// ---- drawing ----

// The saved values of "sop_audit" show only in the column of the value's type.
bool hidden_value(const EnquiryWindow *w, const ColumnDescription *col, const char *row)
{
    if (std::strcmp(w->table->name, "sop_audit") != 0) return false;
    static const char *const kValues[] = {"character_value", "integer_value", "double_value", "date_value",
                                          "ddmmyy_value"};
    bool value_column = false;
    for (const char *v : kValues) value_column = value_column || std::strcmp(col->name, v) == 0;
    if (!value_column) return false;
    const ColumnDescription *type = db_findcol(w->table->desc, "data_type");
    // The type code is copied out below as a 32-bit integer, so a data_type column that is absent
    // or not 4 bytes wide hides all the value columns.
    if (!type || type->width != 4) return true;
    int32_t stored;
    // Copied rather than read through a cast pointer, because a column's offset in the row need
    // not be aligned for an integer.
    std::memcpy(&stored, row + type->offset, sizeof stored);
    return stored != col->type;
}

// The marker picks the look of the row: 'A' is the current row of the active window, 'I' the
// current row of an inactive one, and a blank any other row, written without an attribute. The
// index counts from 0 and must lie on the page.
void draw_row(EnquiryWindow *w, int index, char marker)
{
    const TableDescription *desc = w->table->desc;
    const char *row = w->page[(size_t)index].data();
    const int attribute = marker == 'A' ? w->row_attribute[1] : marker == 'I' ? w->row_attribute[0] : -1;
    for (int i = 0; i < desc->ncols; ++i) {
        const ColumnDescription *col = &desc->cols[i];
        if (col->width > 200) continue;
        char text[DBFMT_SIZE] = "";
        // A hidden value or one that cannot be formatted is still written, as empty text, so that
        // nothing of the row shown there before remains.
        if (!hidden_value(w, col, row) && !FormatDbValue(col, text, row + col->offset, -1)) text[0] = '\0';
        put_line(w->shown_form, field(w, 'D', col->name), index + 1, text, attribute);
    }
}

void blank_line(EnquiryWindow *w, int line)
{
    const TableDescription *desc = w->table->desc;
    for (int i = 0; i < desc->ncols; ++i) put_line(w->shown_form, field(w, 'D', desc->cols[i].name), line, "");
}

// Does nothing while the list form is closed, so callers may refresh a window's rows without
// asking whether it is on the screen.
void draw_list(EnquiryRun *run, EnquiryWindow *w)
{
    if (!w->list_open) return;
    const std::string eof = field(w, 'D', "_END_OF_FILE");
    // The end-of-file text may stand on any line from the previous page, so all of its lines are
    // cleared before it is placed again.
    for (int line = 1; line <= w->rows_per_page; ++line) put_line(w->shown_form, eof, line, "");
    // Number 0 is a window outside the chain, and run->active is 0 when nothing is active. Without
    // the second test such a window would be drawn as active whenever no window was.
    const char marker = run->active == w->number && w->number ? 'A' : 'I';
    if (has_rows(w)) {
        put(w->shown_form, field(w, 'D', "_STATUS"), "", w->status_attribute);
        put(w->shown_form, field(w, 'D', "_KEY_NUMBER"), std::to_string(w->key_number));
        if (std::strcmp(w->table->name, "sop_audit") == 0)
            for (int line = 1; line <= w->rows_per_page; ++line) blank_line(w, line);
        for (int i = 0; i <= w->last_row; ++i) draw_row(w, i, i == w->current_row ? marker : ' ');
        for (int line = w->last_row + 2; line <= w->rows_per_page; ++line) blank_line(w, line);
        if (w->last_row + 1 < w->rows_per_page) put_line(w->shown_form, eof, w->last_row + 2, message(w, "end_of_file"));
    } else {
        put(w->shown_form, field(w, 'D', "_KEY_NUMBER"), "");
        for (int line = 1; line <= w->rows_per_page; ++line) blank_line(w, line);
        put_line(w->shown_form, eof, 1, message(w, "end_of_file"));
        // The comparison serves as the index: row_attribute[1] for the active window,
        // row_attribute[0] otherwise, the same order draw_row uses.
        put(w->shown_form, field(w, 'D', "_STATUS"), message(w, "enq_no_rows"), w->row_attribute[marker == 'A']);
    }
}

}  // namespace

// Form 'S' marks the selection form and 'M' the list form; state 'A' is active and 'I' inactive.
// Nothing happens on a closed form, so a window has to be marked before its form is closed. For
// 'M' the current row is redrawn too, since its attribute tells the operator which list owns the
// keys.
void ShowWindowStatus(EnquiryWindow *w, char form, char state)
{
    const char *name = form == 'S' ? w->selection_form : w->shown_form;
    if (!(form == 'S' ? w->selection_open : w->list_open)) return;
    const char prefix = form == 'S' ? 'S' : 'D';
    put(name, field(w, prefix, "_TITLE"), message(w, form == 'S' ? "enq_sel_title" : "enq_title"),
        w->title_attribute[state == 'A']);
    put(name, field(w, prefix, "_ACTIVE"), state == 'A' ? "*" : "");
    if (form != 'M') return;
    if (has_rows(w)) draw_row(w, w->current_row, state);
    else put(name, field(w, 'D', "_STATUS"), message(w, "enq_no_rows"));
}

namespace {

// ---- reading pages ----

void copy_page_row(EnquiryWindow *w, int index) { KeepPageRow(w, index); }

// Puts the window's cursor back on a row of its page.
void position_on(EnquiryWindow *w, int index)
{
    // A sorted window keeps its place as an index into the sort, remembered for each page row, so
    // no read is needed to go back to it.
    if (w->sorted) {
        w->sort_at = w->page_sort_at[(size_t)index];
        return;
    }
    const KeyDescription *key = nullptr;
    for (int k = 0; k < w->table->desc->nkeys; ++k)
        if (w->table->desc->keys[k].number == w->key_number) key = &w->table->desc->keys[k];
    char text[DBI_KEY_SIZE + 1] = "";
    KeyTextOfRow(key, w->page[(size_t)index].data(), text, sizeof text);
    dbi_read(w->handle, 1, text, w->key_number, 0, w->table->row.data(), w->table->desc->reclen);
    // The key text is kept together with the read, so that the window's saved position and the row
    // just fetched agree.
    std::memcpy(w->position, text, sizeof w->position);
    // Rows sharing a key of a non-unique index: step on to the row itself.
    const size_t length = (size_t)w->table->desc->reclen;
    // Whole records are compared, because the key alone cannot tell duplicates apart. The guard
    // ends the walk after 10000 steps when no record equals the page's copy, as when the row was
    // changed after the page was read.
    for (int guard = 0; std::memcmp(w->table->row.data(), w->page[(size_t)index].data(), length) != 0 && guard < 10000;
         ++guard) {
        if (dbi_read(w->handle, 2, text, w->key_number, 0, w->table->row.data(), (int)length) < 0) break;
        std::memcpy(w->position, text, sizeof w->position);
    }
}

// Shows the next page and makes its first row current. It returns false, with the old page left as
// it was, when there is nothing further on.
bool page_forward(EnquiryRun *run, EnquiryWindow *w)
{
    // A page that is not full has already met the end: with 10 lines and last_row 6, 7 < 10 and no
    // read is made. An empty page, last_row -1, stops here too.
    if (w->last_row + 1 < w->rows_per_page) return false;
    // After paging back, or after a first page read in some other direction, the cursor need not
    // stand at the bottom of the page. It is put on the last row so that the next read gives the
    // row after it.
    if (w->last_direction != 'N') position_on(w, w->last_row);
    if (!ReadWindowRow(run, w, 'N')) {
        // The direction is noted even though no row came, because the cursor has moved to the end.
        // A following page_back then repositions on the first row of the page.
        w->last_direction = 'N';
        w->end_reached = 1;
        return false;
    }
    int count = 0;
    // The test above has already read one row, so it is copied before the next read; a plain while
    // loop would lose it.
    do copy_page_row(w, count++);
    while (count < w->rows_per_page && ReadWindowRow(run, w, 'N'));
    w->last_row = count - 1;
    w->current_row = 0;
    w->last_direction = 'N';
    w->end_reached = count < w->rows_per_page;
    return true;
}

// The mirror of page_forward: rows arrive in reverse order, so the page is filled from its last
// line upwards.
bool page_back(EnquiryRun *run, EnquiryWindow *w)
{
    if (!has_rows(w)) return false;
    if (w->last_direction != 'P') position_on(w, 0);
    if (!ReadWindowRow(run, w, 'P')) {
        w->last_direction = 'P';
        w->end_reached = 1;
        return false;
    }
    int index = w->rows_per_page - 1;
    copy_page_row(w, index);
    while (index > 0 && ReadWindowRow(run, w, 'P')) copy_page_row(w, --index);
    if (index > 0) return ReadFirstPage(run, w, 0, 'F') != 0;   // the start came first
    w->last_row = w->rows_per_page - 1;
    w->current_row = 0;
    w->last_direction = 'P';
    w->end_reached = 0;
    return true;
}

// A bound whose ref flag is set holds the name of a window instead of a plain value, so it is
// looked up among the names.
bool refers_to(EnquiryRun *run, const EnquiryWindow *w, const std::set<std::string> &names)
{
    for (EnquiryColumn *c : columns_of(run, w))
        if ((c->lower_ref && names.count(c->lower)) || (c->upper_ref && names.count(c->upper))) return true;
    return false;
}

}  // namespace

// Rereads the windows numbered above the changed one, up to last, whose selections depend on it
// directly or through another window. The changed window itself is not reread; its caller has
// already drawn it.
void RefreshDependentWindows(EnquiryRun *run, EnquiryWindow *changed, int last)
{
    if (changed->number >= last) return;
    // The set grows as the numbers rise, so one pass catches chains. If window 1 changed, 2 refers
    // to 1 and 3 refers only to 2, then 2 is added first and 3 is found through it.
    std::set<std::string> names{changed->name};
    for (int n = changed->number + 1; n <= last; ++n)
        if (EnquiryWindow *w = EnquiryWindowNumbered(run, n))
            if (refers_to(run, w, names)) names.insert(w->name);
    if (!names.erase(changed->name)) internal_error("error 4");
    // Ascending order matters here as well: a window is reread after the lower ones it takes
    // values from, so it sees their new current rows.
    for (int n = changed->number + 1; n <= last; ++n) {
        EnquiryWindow *w = EnquiryWindowNumbered(run, n);
        if (!w || !names.count(w->name)) continue;
        ReadFirstPage(run, w, 1, w->start_flag ? 'Z' : 'F');
        draw_list(run, w);
    }
}

namespace {

// ---- accepting a row for the caller ----

void result_value(EnquiryWindow *w, const char *row, const char *column, char *out)
{
    char text[DBFMT_SIZE] = "";
    // A null column means the caller named none, and it gets the row's text under the key the
    // window is read by.
    if (column) {
        const ColumnDescription *col = db_findcol(w->table->desc, trimmed(column).c_str());
        if (col && !FormatDbValue(col, text, row + col->offset, -1)) text[0] = '\0';
    } else {
        for (int k = 0; k < w->table->desc->nkeys; ++k)
            if (w->table->desc->keys[k].number == w->key_number)
                KeyTextOfRow(&w->table->desc->keys[k], row, text, sizeof text);
    }
    // The copy is bounded by ENQ_SELECTION + 1, so a caller's value buffer must be at least that
    // large, as those in pick_list are.
    fieldtext::copy(out, ENQ_SELECTION + 1, text);
}

// Fills only the places the caller supplied. result_row must have room for a whole record of the
// window's table. value1 falls back to the key text when no column is named, while value2 is
// filled only if column2 is given.
void accept_row(EnquiryRun *run, EnquiryWindow *w)
{
    const char *row = w->page[(size_t)w->current_row].data();
    EnquiryCall *call = run->call;
    if (call->result_row) std::memcpy(call->result_row, row, (size_t)w->table->desc->reclen);
    if (call->value1) result_value(w, row, call->result_column1, call->value1);
    if (call->value2 && call->column2) result_value(w, row, call->column2, call->value2);
    // From here on the selection and list stages no longer stop for the operator, so the run
    // unwinds back to the caller.
    run->accepted = 1;
}

// ---- nested enquiries ----

void linked_enquiry(EnquiryRun *run, EnquiryWindow *aw)
{
    char name[ENQ_NAME + 1];
    fieldtext::copy(name, trimmed(aw->def.link_name).c_str());
    // An enquiry named in the definition is run directly. With no name the operator picks one for
    // this table, and leaving that choice returns before anything on the screen has changed.
    if (!name[0] && !PickEnquiry(name, fmsg("browse_enquiry_calls", aw->table->name, (const char *)nullptr),
                                 aw->table->name, 0, trimmed(run->header.enquiry_name).c_str()))
        return;
    ShowWindowStatus(aw, 'M', 'I');
    EnquiryCall call{};
    call.name = name;
    call.caller_table = aw->table->name;
    // An empty list passes no row, since current_row has nothing to point to.
    call.caller_row = has_rows(aw) ? aw->page[(size_t)aw->current_row].data() : nullptr;
    call.mode = 'E';
    call.lock = 1;
    call.wait = 1;
    RunEnquiry(&call);
    ShowWindowStatus(aw, 'M', 'A');
}

// With two pick lists the operator chooses one: 0 or 1, -1 for none.
int choose_pick_list(const EnquiryColumn *c)
{
    // Without a second pick list there is nothing to ask, and the first is taken.
    if (blank(c->def.pick_enquiry_2)) return 0;
    std::string options[2];
    const char *names[2] = {c->def.pick_enquiry_1, c->def.pick_enquiry_2};
    for (int i = 0; i < 2; ++i) options[i] = fmsg((trimmed(names[i]).substr(0, 18) + "B").c_str(), (const char *)nullptr);
    const int chosen = pcselbrw(options[0].c_str(), options[1].c_str());
    // The menu's answers 2 and 3 stand for the first and second option; any other answer means
    // that none was chosen.
    return chosen == 2 ? 0 : chosen == 3 ? 1 : -1;
}

// F2 on a column: its pick-list enquiry, whose accepted values come back
// into the column's entry text (and the second target's).
void pick_list(EnquiryColumn *c, std::vector<EnquiryColumn *> &items)
{
    if (blank(c->def.pick_enquiry_1)) {
        fpopmsg("no_browse");
        return;
    }
    const int which = choose_pick_list(c);
    if (which < 0) return;
    const CeenqcRec &d = c->def;
    // These strings must live until RunEnquiry returns, because the call record holds pointers
    // into them.
    const std::string name = trimmed(which ? d.pick_enquiry_2 : d.pick_enquiry_1),
                      table = trimmed(which ? d.pick_table_2 : d.pick_table_1),
                      start = trimmed(which ? d.pick_start_2 : d.pick_start_1),
                      result = trimmed(which ? d.pick_result_2 : d.pick_result_1),
                      second = trimmed(which ? d.pick_second_2 : d.pick_second_1),
                      target = trimmed(which ? d.pick_target_2 : d.pick_target_1);
    EnquiryCall call{};
    call.name = name.c_str();
    call.mode = 'E';
    call.lock = 1;
    call.wait = 2;
    // Blank settings are left as null, not passed as empty text. This matters for the result: a
    // null column makes result_value return the key text, while an empty name would be looked up
    // as a column.
    if (!table.empty()) call.start_table = table.c_str();
    if (!start.empty()) call.start_column1 = start.c_str();
    if (!result.empty()) call.result_column1 = result.c_str();
    if (!second.empty()) call.column2 = second.c_str();
    char value1[ENQ_SELECTION + 1], value2[ENQ_SELECTION + 1] = "";
    fieldtext::copy(value1, c->entry);
    EnquiryColumn *other = nullptr;
    // The second value can go only to a column that has a field on this selection form. With no
    // such column value2 stays null, and accept_row leaves it out.
    for (EnquiryColumn *i : items)
        if (!target.empty() && target == i->name) other = i;
    if (other) {
        fieldtext::copy(value2, other->entry);
        call.value2 = value2;
    }
    call.value1 = value1;
    // The results are copied only after a return of 1, so leaving the pick list keeps what the
    // operator had typed in both fields.
    if (RunEnquiry(&call) != 1) return;
    fieldtext::copy(c->entry, trimmed(value1).c_str());
    if (other) fieldtext::copy(other->entry, trimmed(value2).c_str());
}

// ---- the selection form ----

// The windows a selection of a window may refer to.
struct XrefOffer {
    // Windows numbered below this may be offered; 0 sets no limit. It is kept outside the function
    // because the browse filter is handed nothing but a row.
    int limit;
} g_xref;

int offered_xref(const char *row)
{
    const CeenqwRec &r = *reinterpret_cast<const CeenqwRec *>(row);
    // A window without a number converts to 0 and is not offered. With a limit of 3, windows 1 and
    // 2 pass and 3 does not.
    const int number = std::atoi(r.window_number);
    return number > 0 && (!g_xref.limit || number < g_xref.limit) ? 1 : 0;
}

// F3: a window and a column chosen, written into the field as window.column.
void cross_reference(EnquiryRun *run, EnquiryWindow *w, EnquiryColumn *c)
{
    char window[ENQ_NAME + 1] = "", table[ENQ_NAME + 1] = "", column[RT_NAME_LEN + 1] = "";
    // An entry that already begins with "P." refers to the related table, so no window is asked
    // for, only the column, and the entry becomes "P." followed by its name.
    if (std::strncmp(c->entry, "P.", 2) == 0 && run->related) {
        fieldtext::copy(window, "P");
        fieldtext::copy(table, run->related->name);
    } else {
        g_xref = XrefOffer{w->reference_limit};
        if (!browse_windows(run, offered_xref, nullptr, window, table)) return;
    }
    if (!BrowseColumns(column, table)) return;
    // Reached only when both choices were made, so leaving either one keeps the old entry. Window
    // ORDERS and column ref would give ORDERS.ref.
    fieldtext::copy(c->entry, (std::string(window) + "." + column).c_str());
}

}  // namespace

// Lets the operator edit the selections and returns 1 on F9 or 0 on F1. The typing goes into the
// entry texts; the selections the reads use are current, lower and upper, and these change only
// when F9 finds everything valid. F1 therefore leaves the last accepted selection in force.
int EnterSelections(EnquiryRun *run, EnquiryWindow *w)
{
    if (EnquiryWindow *aw = active_window(run)) ShowWindowStatus(aw, 'M', 'I');
    ShowWindowStatus(w, 'S', 'A');
    std::vector<EnquiryColumn *> items;
    bool picks = false;
    useform(w->selection_form);
    AccessClear();
    for (EnquiryColumn *c : columns_of(run, w)) {
        if (!FormatSelection(c->entry, c->current, c->column->type, 'E')) internal_error("error 10");
        // A column without a field on the form keeps its stored selection and is not an item. Item
        // numbers are therefore positions in items plus 1, not positions among all the columns.
        if (!FieldExistence(w->selection_form, c->field)) continue;
        items.push_back(c);
        AccessScreen((int)items.size(), c->field, 0, c->entry, "S78");
        picks = picks || !blank(c->def.pick_enquiry_1);
    }
    // The key number comes after the columns, so its item never shifts theirs. 0 means it cannot
    // be entered, and no field matches that because item is at least 1.
    const int key_item = w->key_number_enterable ? (int)items.size() + 1 : 0;
    if (key_item) AccessScreen(key_item, field(w, 'S', "_KEY_NUMBER").c_str(), 0, w->key_number_text, "S1");
    int item = 1;
    const bool xref = w->def.xref_browse[0] == 'Y';
    for (;;) {
        std::vector<int> keys{1, 9};
        if (picks || key_item) keys.push_back(2);
        if (xref) keys.push_back(3);
        allow(keys);
        std::vector<const char *> legend{"1"};
        if (picks || key_item) legend.push_back("2");
        if (xref) legend.push_back("f3_browse_xrefs");
        legend.push_back("f9_accept");
        // The legend call below takes four texts, so shorter lists are padded with null. With only
        // F2 offered they are "1", "2", "f9_accept" and null.
        legend.resize(4, nullptr);
        fkeys(FnKeyLegend(legend[0], legend[1], legend[2], legend[3], (const char *)nullptr), "");
        EnquiryStopSearching(run);
        WRecordSourceLocation("GET", __FILE__, __LINE__);
        const int key = get(item);
        item = std::max(1, *Getfieldnum());
        if (key == 1) {
            ShowWindowStatus(w, 'S', 'I');
            return 0;
        }
        if (key == 2 && item == key_item) {
            BrowseKeys(w->key_number_text, w->table->name);
            newput();
            continue;
        }
        if (key == 2 && item >= 1 && item <= (int)items.size()) {
            pick_list(items[(size_t)item - 1], items);
            newput();
            continue;
        }
        if (key == 3 && item >= 1 && item <= (int)items.size()) {
            cross_reference(run, w, items[(size_t)item - 1]);
            newput();
            continue;
        }
        if (key != 9) continue;
        const int number = std::atoi(w->key_number_text);
        // strspn finds the first character that is not a digit, so "12x" is refused at the x, and
        // so is a number above the table's count of keys. A blank text passes and gives key number
        // 0.
        if (!blank(w->key_number_text) &&
            (w->key_number_text[strspn(w->key_number_text, "0123456789")] || number > w->table->desc->nkeys)) {
            fpopmsg("keyno_missing", w->key_number_text, w->table->name);
            item = key_item ? key_item : 1;
            continue;
        }
        // The flag is up only while the entries are being parsed, and it is lowered before the
        // result is looked at, so a failed entry does not leave it set.
        EnquiryFlags *flags = EnquiryRunFlags();
        flags->accepting = 1;
        int failed = 0;
        // Parsing fills copies, so an error in the third column cannot leave the first two already
        // changed.
        std::vector<EnquiryColumn> parsed(items.size());
        for (size_t i = 0; i < items.size() && !failed; ++i) {
            EnquiryColumn &p = parsed[i];
            const EnquiryColumn *c = items[i];
            if (!FormatSelection(p.current, c->entry, c->column->type, 'I') ||
                !ParseSelection(run, p.current, p.lower, p.upper, c->column, &p.lower_ref, &p.upper_ref, c->decimals,
                                w->reference_limit))
                failed = (int)i + 1;
        }
        flags->accepting = 0;
        if (failed) {
            item = failed;
            continue;
        }
        // Taken only once every column's selection passed.
        for (size_t i = 0; i < items.size(); ++i) {
            EnquiryColumn *c = items[i];
            std::memcpy(c->current, parsed[i].current, sizeof c->current);
            std::memcpy(c->lower, parsed[i].lower, sizeof c->lower);
            std::memcpy(c->upper, parsed[i].upper, sizeof c->upper);
            c->lower_ref = parsed[i].lower_ref;
            c->upper_ref = parsed[i].upper_ref;
        }
        w->key_number = number;
        return 1;
    }
}

namespace {

void show_selections(EnquiryRun *run, EnquiryWindow *w, bool blank_them)
{
    // The stored selection is turned back into entry form for display, or each field is emptied
    // when blank_them is set. The selections themselves are not touched.
    for (EnquiryColumn *c : columns_of(run, w)) {
        char entry[ENQ_SELECTION + 1] = "";
        if (!blank_them && !FormatSelection(entry, c->current, c->column->type, 'E')) internal_error("error 10");
        put(w->selection_form, c->field, entry);
    }
}

void open_selection(EnquiryWindow *w)
{
    // A form still open from an earlier visit is reused, and its handle is kept for the close.
    if (!w->selection_open) w->selection_open = EnquiryOpenForm(w->selection_form);
}

void selection_step(EnquiryRun *run, EnquiryWindow *w)
{
    // The stop flag belongs to the direction the window is entered from. F1 or F9 on the form then
    // sets the direction anew, and the close flag below is chosen by that new direction.
    const char stop = run->direction == 'N' ? w->def.sel_stop_forward[0] : w->def.sel_stop_back[0];
    if (!run->accepted && w->has_inputs && stop == 'Y') {
        open_selection(w);
        show_selections(run, w, false);
        run->direction = EnterSelections(run, w) ? 'N' : 'P';
    } else if (run->direction == 'N') {
        open_selection(w);
        show_selections(run, w, false);
    }
    if (!w->selection_open) return;
    const char close = run->direction == 'N' ? w->def.sel_close_forward[0] : w->def.sel_close_back[0];
    if (close == 'Y') {
        EnquiryCloseForm(w->selection_form, w->selection_open);
        w->selection_open = 0;
    } else if (run->direction == 'P') {
        // A form left open behind the run is emptied, so it does not show selections of a window
        // that has been left.
        show_selections(run, w, true);
    }
}

// ---- the list ----

bool open_list(EnquiryRun *run, EnquiryWindow *w)
{
    const bool found = ReadFirstPage(run, w, 1, w->start_flag ? 'Z' : 'F') != 0;
    // A window rows are to be accepted from is of no use when empty, so the run turns back, with a
    // message unless the caller asked for quiet.
    if (!found && w->start_flag) {
        EnquiryStopSearching(run);
        if (!run->call->quiet) fpopmsg("no_records");
        run->direction = 'P';
        return false;
    }
    // A window without a list form has still had its page read, so later windows can take values
    // from its current row.
    if (blank(w->list_form)) return true;
    if (!w->list_open) {
        fieldtext::copy(w->shown_form, w->list_form);
        w->alternative = 0;
        w->list_open = EnquiryOpenForm(w->shown_form);
    }
    EnquiryWindow *aw = active_window(run);
    const bool linked = !blank(w->def.link_type) || !blank(w->def.link_name);
    // The list is shown without taking the keys in two cases: another list is active and this one
    // is not set to take the focus, or it has neither rows nor a link to follow.
    if ((aw && aw != w && w->def.list_focus[0] != 'Y') || (!found && !linked)) {
        draw_list(run, w);
        ShowWindowStatus(w, 'M', 'I');
        return true;
    }
    // The old window is marked inactive before run->active moves, so two lists never show as
    // active together.
    if (aw && aw != w) ShowWindowStatus(aw, 'M', 'I');
    run->active = w->number;
    draw_list(run, w);
    ShowWindowStatus(w, 'M', 'A');
    return true;
}

// A new page brings a new current row, so the windows that refer to it have to be reread along
// with the drawing.
void redraw(EnquiryRun *run, EnquiryWindow *w)
{
    draw_list(run, w);
    RefreshDependentWindows(run, w, run->last_number);
}

// A list window that F4 may make active: shown, with rows or a link.
bool can_be_active(const EnquiryWindow *w)
{
    return w && w->list_open && (has_rows(w) || !blank(w->def.link_type) || !blank(w->def.link_name));
}

// The next window after the active one (from the lowest again) that may
// become active, up to the window being visited; null when none.
EnquiryWindow *next_active(EnquiryRun *run, const EnquiryWindow *visited)
{
    for (int step = 1; step < visited->number + 1; ++step) {
        // Numbers run from 1 to visited->number and wrap. With 4 windows and 3 active the steps
        // try 4, 1, 2 and finally 3 itself, which the test below rejects. With none active, 0, the
        // search starts at 1.
        int n = (run->active + step - 1) % visited->number + 1;
        EnquiryWindow *w = EnquiryWindowNumbered(run, n);
        if (w && w->number != run->active && can_be_active(w)) return w;
    }
    return nullptr;
}

bool auditable(const EnquiryWindow *w, int *table)
{
    *table = -1;
    // With auditing off the table check is not reached, which is why the caller's number is set to
    // -1 first.
    return AuditOn() && CheckAuditableTable(w->table->name, -1, table, 0);
}

bool joins_offered(const EnquiryWindow *w)
{
    return has_rows(w) && trimmed(GetSysKey("AUJOIN", "00")) == "YES";
}

// Another screen was over the list: it is shown again, active.
void show_again(EnquiryRun *run, EnquiryWindow *aw)
{
    if (aw->list_open) useform(aw->shown_form);
    draw_list(run, aw);
    ShowWindowStatus(aw, 'M', 'A');
}

void allow(const std::vector<int> &keys)
{
    int k[12] = {};
    for (size_t i = 0; i < keys.size() && i < 11; ++i) k[i] = keys[i];
    allowkey(k[0], k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], 0);
}

// Left and right: the previous or next of the window's list forms.
void switch_form(EnquiryRun *run, EnquiryWindow *w, int key)
{
    // Alternative 0 is the base form, so there is one form more than there are alternatives. Left
    // adds count - 1 instead of subtracting 1, which keeps the remainder from going negative: with
    // 3 forms, left from 0 gives 2.
    const int count = w->alternatives + 1;
    w->alternative = (w->alternative + (key == SK_RIGHT ? 1 : count - 1)) % count;
    // The close needs the old form name, so it comes before shown_form is overwritten. Alternative
    // 2 is then the base name with "2" appended.
    EnquiryCloseForm(w->shown_form, w->list_open);
    const std::string name = w->alternative ? w->list_form + std::to_string(w->alternative) : std::string(w->list_form);
    fieldtext::copy(w->shown_form, name.c_str());
    w->list_open = EnquiryOpenForm(w->shown_form);
    draw_list(run, w);
    ShowWindowStatus(w, 'M', run->active == w->number ? 'A' : 'I');
}

// A linked window may be offered when it has a list form and its selections
// refer to no window numbered above the active one.
struct LinkedOffer {
    // Set just before the browse, because the filter receives only a row and needs the run and the
    // active window's number as well.
    EnquiryRun *run;
    int above;
} g_offer;

bool refers_above(EnquiryRun *run, const EnquiryWindow *w, int above)
{
    for (EnquiryColumn *c : columns_of(run, w))
        for (const char *bound : {c->lower, c->upper}) {
            // The pointer comparison tells which bound the loop is on, and so which of the two
            // flags applies. A plain value is skipped, as it names no window.
            if (!(bound == c->lower ? c->lower_ref : c->upper_ref)) continue;
            const EnquiryWindow *r = EnquiryWindowNamed(run, bound);
            if (r && r->number > above) return true;
        }
    return false;
}

int offered_window(const char *row)
{
    const CeenqwRec &r = *reinterpret_cast<const CeenqwRec *>(row);
    // Numbered windows belong to the chain and are visited in turn, so only unnumbered ones with a
    // list form are offered as links.
    if (!blank(r.window_number) || blank(r.list_form)) return 0;
    const EnquiryWindow *w = EnquiryWindowNamed(g_offer.run, trimmed(r.window_name).c_str());
    return w && !refers_above(g_offer.run, w, g_offer.above) ? 1 : 0;
}

// The windows of the running enquiry, as the filter asks; 1 with the name.
int browse_windows(EnquiryRun *run, BrFilterFn filter, const char *title, char *name, char *table)
{
    int handle = FileHandle(TABLE_CEENQW, 1);
    if (handle < 0) return 0;
    CeenqwRec row{};
    char low[CEENQW_M_KEY1_LEN + 1], high[CEENQW_M_KEY1_LEN + 1];
    // The two keys span all window names under this enquiry, from the blank name to the highest
    // character, so windows of other enquiries stay outside the browse.
    CeenqwRecKey1(low, run->header.enquiry_name, "");
    CeenqwRecKey1(high, run->header.enquiry_name, HighChar(ENQ_NAME));
    BrFormat(1, "c_window_name", 'S', ENQ_NAME, 0, row.window_name, 0);
    BrFormat(2, "c_table_name", 'S', ENQ_NAME, 0, row.table_name, 0);
    BrFormat(3, "c_description", 'S', 50, 0, row.description, 0);
    BrSelrec(filter, 0);
    brrange(low, high);
    if (title) BrTitle(fmsg(title, (const char *)nullptr));
    // F9 alone counts as a choice; on any other way out the caller's name and table are left as
    // they were.
    if (browse(3, handle, low, CEENQW_M_KEY1_LEN, 1, reinterpret_cast<char *>(&row), sizeof row) != 9) return 0;
    fieldtext::copy(name, ENQ_NAME + 1, trimmed(row.window_name).c_str());
    if (table) fieldtext::copy(table, ENQ_NAME + 1, trimmed(row.table_name).c_str());
    return 1;
}

// F8 of a window linked by name or chosen: its list over the active row's
// values, paged until a key other than the page and form keys.
void linked_window(EnquiryRun *run, EnquiryWindow *aw)
{
    char name[ENQ_NAME + 1];
    fieldtext::copy(name, trimmed(aw->def.link_name).c_str());
    g_offer = LinkedOffer{run, aw->number};
    if (!name[0] && !browse_windows(run, offered_window, "browse_window_calls", name, nullptr)) return;
    EnquiryWindow *w = EnquiryWindowNamed(run, name);
    if (!w || blank(w->list_form)) return;
    // Read while aw is still the active list, so selections that refer to it take the values of
    // its current row.
    ReadFirstPage(run, w, 1, 'F');
    ShowWindowStatus(aw, 'M', 'I');
    // Remembers whether the form was open on arrival. Only a form opened here is closed at the
    // end, and one that was already showing stays.
    const int opened = w->list_open;
    if (!w->list_open) {
        fieldtext::copy(w->shown_form, w->list_form);
        w->alternative = 0;
        w->list_open = EnquiryOpenForm(w->shown_form);
    }
    draw_list(run, w);
    ShowWindowStatus(w, 'M', 'A');
    for (;;) {
        const bool rows = has_rows(w);
        std::vector<int> keys{1};
        if (rows) keys.insert(keys.end(), {3, 6, 7});
        if (w->alternatives) keys.insert(keys.end(), {SK_LEFT, SK_RIGHT});
        allow(keys);
        fkeys(FnKeyLegend("1", rows ? "f3_f6_f7_a" : (const char *)nullptr, (const char *)nullptr),
              w->alternatives ? fmsg("left_right", (const char *)nullptr) : "");
        EnquiryStopSearching(run);
        useform(w->shown_form);
        WRecordSourceLocation("GETKEY", __FILE__, __LINE__);
        const int key = getkey(0);
        if (key == 3) {
            ReadFirstPage(run, w, 0, 'F');
            draw_list(run, w);
        } else if (key == 6 || key == 7) {
            if (key == 6 ? page_forward(run, w) : page_back(run, w)) {
                draw_list(run, w);
            } else {
                char id[ENQ_NAME + 1];
                EnquiryStopSearching(run);
                fpopmsg(EnquiryMessageId(w, key == 6 ? "end_of_file" : "file_start", id));
            }
        } else if (key == SK_LEFT || key == SK_RIGHT) {
            switch_form(run, w, key);
        } else {
            // F1 and any key not handled above leave the linked list.
            break;
        }
    }
    if (!opened) {
        EnquiryCloseForm(w->shown_form, w->list_open);
        w->list_open = 0;
    }
    show_again(run, aw);
}

}  // namespace

// One key of the list stage; 0 ends the stage.
int ListWindowKey(EnquiryRun *run, EnquiryWindow *visited)
{
    // May be null when no list is active; rows is then false and the row keys are not offered. The
    // cases below use aw without testing it, so a new key that needs aw or a row must be allowed
    // under the same condition.
    EnquiryWindow *aw = active_window(run);
    const bool rows = has_rows(aw);
    const bool accept_mode = aw && aw->start_flag;
    const bool last = visited->number == run->last_number;
    const char link = aw ? aw->def.link_type[0] : ' ';
    int table = -1;
    const bool history = rows && auditable(aw, &table);
    // A configured link takes F8 for itself, and joins are offered only when there is none of type
    // E or W.
    const bool joins = aw && link != 'E' && link != 'W' && joins_offered(aw);
    std::vector<int> keys{1};
    if (rows) keys.insert(keys.end(), {3, 6, 7, SK_UP, SK_DOWN, 12});
    if (rows && accept_mode) keys.push_back(9);
    // F9 has two meanings that exclude each other: accept the row, or go on to the next window.
    // The last window outside accept mode has no F9, since nothing follows it.
    if (!accept_mode && !last) keys.push_back(9);
    if (aw && (link == 'E' || link == 'W' || joins)) keys.push_back(8);
    if (aw && aw->alternatives) keys.insert(keys.end(), {SK_LEFT, SK_RIGHT});
    if (history) keys.push_back(11);
    if (aw && next_active(run, visited)) keys.push_back(4);
    allow(keys);
    std::string accept = accept_mode ? fmsg("f9_accept", (const char *)nullptr)
                                     : last ? "" : message(visited, "enq_accept");
    std::string detail = link == 'E' || link == 'W' ? message(aw, "enq_detail") : joins ? fmsg("f8_join", (const char *)nullptr) : "";
    fkeys(FnKeyLegend("1", rows ? "f3_f6_f7_a" : (const char *)nullptr, (const char *)nullptr),
          (std::string(rows ? fmsg(aw->alternatives ? "up_down_left_right" : "up_down", (const char *)nullptr) : "") +
           "  " + accept + "  " + detail +
           (history ? std::string("  ") + fmsg("f11_row_history", (const char *)nullptr) : "") +
           (rows ? std::string("  ") + fmsg("f12_all_columns", (const char *)nullptr) : ""))
              .c_str());
    EnquiryStopSearching(run);
    if (aw && aw->list_open) useform(aw->shown_form);
    WRecordSourceLocation("GETKEY", __FILE__, __LINE__);
    const int key = getkey(0);
    switch (key) {
    case 1:
        run->direction = 'P';
        return 0;
    case 3:
        ReadFirstPage(run, aw, 0, aw->start_flag ? 'Z' : 'F');
        redraw(run, aw);
        return 1;
    case 4: {
        // F4 was allowed only after next_active found a window. Nothing has changed since, so the
        // same search finds it again.
        EnquiryWindow *next = next_active(run, visited);
        ShowWindowStatus(aw, 'M', 'I');
        run->active = next->number;
        show_again(run, next);
        return 1;
    }
    case 6:
    case 7:
        if (key == 6 ? page_forward(run, aw) : page_back(run, aw)) {
            redraw(run, aw);
        } else {
            EnquiryStopSearching(run);
            char id[ENQ_NAME + 1];
            fpopmsg(EnquiryMessageId(aw, key == 6 ? "end_of_file" : "file_start", id));
        }
        return 1;
    case 8:
        if (link == 'E') {
            linked_enquiry(run, aw);
        } else if (link == 'W') {
            linked_window(run, aw);
        } else {
            ShowWindowStatus(aw, 'M', 'I');
            ShowRelatedRows(aw->table->desc, aw->page[(size_t)aw->current_row].data(), 0, 0, "", nullptr, nullptr);
            show_again(run, aw);
        }
        return 1;
    case 9:
        if (accept_mode) {
            accept_row(run, aw);
            // Accepting ends by walking back through the chain, which lets each window on the way
            // close its forms.
            run->direction = 'P';
        } else {
            run->direction = 'N';
        }
        return 0;
    case 11:
        ShowWindowStatus(aw, 'M', 'I');
        AuditRowHistory(aw->table->desc, table, PrimaryKeyText(aw->table->desc, aw->page[(size_t)aw->current_row].data()),
                        2, "N", 0, "");
        show_again(run, aw);
        return 1;
    case 12:
        ShowWindowStatus(aw, 'M', 'I');
        AuditRowEnquiry(aw->table->desc, aw->page[(size_t)aw->current_row].data(), 1, "Y", "", 0, "");
        show_again(run, aw);
        return 1;
    case SK_LEFT:
    case SK_RIGHT:
        switch_form(run, aw, key);
        return 1;
    case SK_UP:
    case SK_DOWN:
        draw_row(aw, aw->current_row, ' ');
        // Both moves wrap around the page without reading. With 5 rows last_row is 4: down from 4
        // gives 5 % 5 = 0, and up from 0 gives 4 % 5 = 4.
        aw->current_row = key == SK_DOWN ? (aw->current_row + 1) % (aw->last_row + 1)
                                         : (aw->current_row + aw->last_row) % (aw->last_row + 1);
        draw_row(aw, aw->current_row, 'A');
        // The current row supplies the values of the windows that refer to this one, so they
        // follow as the marker moves.
        RefreshDependentWindows(run, aw, run->last_number);
        return 1;
    default:
        return 1;
    }
}

namespace {

EnquiryWindow *previous_list_window(EnquiryRun *run, const EnquiryWindow *w)
{
    // The nearest lower window whose list is still on the screen, whether or not it has rows.
    for (int n = w->number - 1; n > 0; --n) {
        EnquiryWindow *p = EnquiryWindowNumbered(run, n);
        if (p && p->list_open) return p;
    }
    return nullptr;
}

void list_stage(EnquiryRun *run, EnquiryWindow *w)
{
    const char stop = run->direction == 'N' ? w->def.list_stop_forward[0] : w->def.list_stop_back[0];
    // The last window stops whatever its flag says, since there is no window to go on to. After an
    // accepted row nothing stops.
    if (!run->accepted && (stop == 'Y' || w->number == run->last_number)) {
        // The active list may be another window than the one being visited, so it is that one
        // which is marked.
        if (EnquiryWindow *aw = active_window(run)) ShowWindowStatus(aw, 'M', 'A');
        while (ListWindowKey(run, w)) {
        }
        if (!EnquiryWindowNamed(run, w->name)) internal_error("error 11");
    }
    if (run->direction != 'P') return;
    // Going back from the active window hands the keys to the nearest earlier list. This comes
    // before the close below, because a closed form can no longer be marked.
    if (run->active == w->number) {
        ShowWindowStatus(w, 'M', 'I');
        EnquiryWindow *p = previous_list_window(run, w);
        run->active = p ? p->number : 0;
        if (p) ShowWindowStatus(p, 'M', 'A');
    }
    if (!w->list_open) return;
    if (w->def.list_close_back[0] == 'Y') {
        EnquiryCloseForm(w->shown_form, w->list_open);
        w->list_open = 0;
        return;
    }
    // A form that stays open after going back is marked as closed, so its rows are not taken for
    // current ones.
    put(w->shown_form, field(w, 'D', "_STATUS"), message(w, "enq_closed"), w->status_attribute);
    if (w->def.list_close_back[0] == 'S') clearsub(w->shown_form, field(w, 'D', trimmed(w->def.high_column).c_str()).c_str());
}

EnquiryWindow *next_numbered(EnquiryRun *run, const EnquiryWindow *w, int step)
{
    // Steps of 1 or -1 pass over gaps in the numbering: with windows 1, 2 and 5, going forward
    // from 2 reaches 5. Null means the chain has no window further that way.
    for (int n = w->number + step; n > 0 && n <= run->last_number; n += step)
        if (EnquiryWindow *x = EnquiryWindowNumbered(run, n)) return x;
    return nullptr;
}

} // namespace

void EnquiryStopSearching(EnquiryRun *run)
{
    // The popup is taken down only if one is up, so this may be called before any key read or
    // message, however often. The read count starts again from 0.
    if (run->searching) popdown();
    run->searching = 0;
    run->reads = 0;
}

// Runs the chain as a loop around one window and one direction. The selection step may turn the
// direction. Forward then opens the window's list, while back moves to the previous window and
// enters its list stage, which may turn the run forward again. Going back past the first window is
// the way out.
int ShowEnquiry(EnquiryRun *run)
{
    run->direction = 'N';
    EnquiryWindow *w = EnquiryWindowNumbered(run, run->first_number);
    if (!w) internal_error("error 8");
    bool opened = false;
    for (;;) {
        if (!blank(w->selection_form)) selection_step(run, w);
        if (run->direction == 'N') {
            opened = open_list(run, w);
        } else {
            w = next_numbered(run, w, -1);
            if (!w) break;
        }
        if (opened && !blank(w->list_form)) list_stage(run, w);
        if (run->direction == 'N') {
            w = next_numbered(run, w, 1);
            // Moving forward from the last window is an internal error; its list stage offers no
            // F9 to go on, so it should end with the direction set back.
            if (!w) internal_error("error 2");
        }
    }
    EnquiryStopSearching(run);
    // An enquiry started without a start table reports 1 however it ends. With one it reports 1
    // only if a row was accepted, so a pick list left by F1 gives 0 and pick_list keeps the
    // entries.
    return !run->call->start_table || run->accepted ? 1 : 0;
}

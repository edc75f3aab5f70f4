// Configured enquiries: the entry, loading the definitions of one enquiry and
// checking them against the dictionary and the screen forms, the naming rules
// of fields and messages, the error pop-up, the enquiry pick list and the
// clean-up. Running the chain is enqwindows.cpp; selections and rows are
// enqselect.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audit_services.h"
#include "auditenqcfg.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "defs.h"
#include "enqengine.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

// parse_bound reads these flags through EnquiryRunFlags and skips validation of a typed bound only
// when unchecked and accepting are both set.
EnquiryFlags g_flags;
constexpr int kLockSlot = 2;   // the header is locked through the update slot

int attribute_key(const char *name, int fallback)
{
    std::string v = trimmed(GetSysKey(name, "00"));
    // Only a blank key value takes the fallback. Text that is no number becomes 0 through atoi.
    return v.empty() ? fallback : std::atoi(v.c_str());
}

// A definition error: shown, and the load ends with 0.
int fail(const EnquiryRun *run, const EnquiryWindow *w, const char *column, const std::string &text)
{
    // EnquiryError returns 0 in every case, so a bool function can end with "return fail(...)" and
    // report false to its caller.
    return EnquiryError(trimmed(run->header.enquiry_name).c_str(), w ? w->name : nullptr, column, text.c_str());
}

// Returns a copy in a std::string, so that several messages can be held at once, as EnquiryError
// does for its title, window, column and key lines.
std::string msg(const char *id, const char *a = nullptr, const char *b = nullptr)
{
    return fmsg(id, a, b, (const char *)nullptr);
}

EnquiryTable *find_table(EnquiryRun *run, const char *name)
{
    for (EnquiryTable &t : run->tables)
        if (std::strcmp(t.name, name) == 0) return &t;
    return nullptr;
}

// The result is the index's own number, the one dbi_read takes, and not its position in the key
// array. It is -1 when every index allows duplicates.
int first_unique_index(const TableDescription *desc)
{
    for (int k = 0; k < desc->nkeys; ++k)
        if (!desc->keys[k].dups) return desc->keys[k].number;
    return -1;
}

// Windows on one table share one entry, and with it the description and the row buffer. A row that
// must outlast the next read is therefore copied away by KeepPageRow. The pointer is kept in
// w->table while later windows add tables, so run->tables has to leave its elements in place when
// it grows.
EnquiryTable *table_for(EnquiryRun *run, const char *name)
{
    if (EnquiryTable *t = find_table(run, name)) return t;
    TableDescription *desc = nullptr;
    if (!ValidateTable(name, "SAU", 0, &desc) || !desc) return nullptr;
    EnquiryTable t{};
    fieldtext::copy(t.name, name);
    t.desc = desc;
    t.row.assign((size_t)desc->reclen + 1, '\0');
    t.unique_index = first_unique_index(desc);
    run->tables.push_back(std::move(t));
    return &run->tables.back();
}

EnquiryColumn *column_of(EnquiryRun *run, const char *window, const char *column)
{
    for (EnquiryColumn &c : run->columns)
        if (std::strcmp(c.window, window) == 0 && std::strcmp(c.name, column) == 0) return &c;
    return nullptr;
}

// A column row of the window made up for a selection field without one.
void add_blank_column(EnquiryRun *run, const EnquiryWindow *w, const ColumnDescription *col)
{
    EnquiryColumn c{};
    std::memcpy(c.def.enquiry_name, w->def.enquiry_name, sizeof c.def.enquiry_name);
    std::memcpy(c.def.window_name, w->def.window_name, sizeof c.def.window_name);
    fieldtext::copy(c.def.column_name, col->name);
    // The 'Y' makes within pass case flag 1 for a type 1 column. The rest of the row stays zero,
    // so its default selection is empty and parses to two open bounds.
    c.def.case_sensitive[0] = col->type == 1 ? 'Y' : '\0';
    fieldtext::copy(c.window, w->name);
    fieldtext::copy(c.name, col->name);
    run->columns.push_back(c);
}

// Looks for one field per dictionary column on the form. It has to run before column_selections,
// because the rows it adds still need their column, order and bounds. A window without a selection
// form passes with no inputs.
bool selection_form(EnquiryRun *run, EnquiryWindow *w)
{
    if (blank(w->selection_form)) return true;
    const int form = EnquiryOpenForm(w->selection_form);
    if (!form) return fail(run, w, nullptr, msg("form_missing", w->selection_form));
    // sub holds the last field found, and only whether it is empty matters below.
    char field[ENQ_NAME + 1], sub[ENQ_NAME + 1] = "";
    w->key_number_enterable = FieldExistence(w->selection_form, EnquiryField(w, 'S', "_KEY_NUMBER", field));
    if (w->key_number_enterable) fieldtext::copy(sub, field);
    w->has_inputs = w->key_number_enterable;
    const TableDescription *desc = w->table->desc;
    for (int i = 0; i < desc->ncols; ++i) {
        const ColumnDescription *col = &desc->cols[i];
        if (!FieldExistence(w->selection_form, EnquiryField(w, 'S', col->name, field))) continue;
        w->has_inputs = 1;
        fieldtext::copy(sub, field);
        if (!column_of(run, w->name, col->name)) add_blank_column(run, w, col);
    }
    EnquiryCloseForm(w->selection_form, form);
    // An 'S' in either close setting calls for at least one enterable field, so a form without any
    // ends the load.
    const bool clears = w->def.sel_close_back[0] == 'S' || w->def.sel_close_forward[0] == 'S';
    if (!sub[0] && clears) return fail(run, w, nullptr, msg("close_sub_no_field"));
    return true;
}

// Orders run from 0 within the window: the configured columns as they were read, then the ones
// selection_form added in dictionary order. columns_of sorts by this number. The default selection
// becomes the current one and is parsed into the bounds here, so a bad default is found at load.
bool column_selections(EnquiryRun *run, EnquiryWindow *w)
{
    int order = 0;
    for (EnquiryColumn &c : run->columns) {
        if (std::strcmp(c.window, w->name) != 0) continue;
        c.column = db_findcol(w->table->desc, c.name);
        if (!c.column) return fail(run, w, c.name, msg("cannot_obtain_column"));
        c.order = order++;
        EnquiryField(w, 'S', c.name, c.field);
        // -1 stands for no limit on decimals, and parse_bound checks them only from 0 up. A
        // configured "2" gives 2, a blank gives -1.
        c.decimals = blank(c.def.decimals) ? -1 : std::atoi(c.def.decimals);
        fieldtext::copy(c.current, c.def.default_selection);
        if (!ParseSelection(run, c.current, c.lower, c.upper, c.column, &c.lower_ref, &c.upper_ref, c.decimals,
                            w->reference_limit))
            return fail(run, w, c.name, msg("invalid_selection"));
    }
    return true;
}

// Alternative list forms "<form>1" .. "<form>9", each with the high field,
// up to the first missing; only for a form no other window shows.
bool count_alternatives(EnquiryRun *run, EnquiryWindow *w)
{
    w->alternatives = 0;
    // A name that already fills ENQ_NAME characters has no room for the digit.
    if (std::strlen(w->list_form) >= ENQ_NAME) return true;
    for (const EnquiryWindow &o : run->windows)
        if (&o != w && (std::strcmp(o.list_form, w->list_form) == 0 || std::strcmp(o.selection_form, w->list_form) == 0))
            return true;
    char field[ENQ_NAME + 1];
    EnquiryField(w, 'D', trimmed(w->def.high_column).c_str(), field);
    for (int n = 1; n <= 9; ++n) {
        const std::string name = w->list_form + std::to_string(n);
        const int form = EnquiryOpenForm(name.c_str());
        // With "<form>1" and "<form>2" there and "<form>3" absent, alternatives ends as 2. A form
        // that opens but lacks the high field fails the load instead of ending the count.
        if (!form) return true;
        const bool has_high = FieldExistence(name.c_str(), field);
        EnquiryCloseForm(name.c_str(), form);
        if (!has_high) return fail(run, w, nullptr, msg("high_field_missing", field, name.c_str()));
        w->alternatives = n;
    }
    return true;
}

// The list form with its alternatives, the page length from the high column.
bool list_form(EnquiryRun *run, EnquiryWindow *w)
{
    if (blank(w->list_form)) {
        // A window without a list form still gets a page of one row, which is where its current
        // row is kept for references from other windows.
        w->rows_per_page = 1;
        return true;
    }
    const int form = EnquiryOpenForm(w->list_form);
    if (!form) return fail(run, w, nullptr, msg("form_missing", w->list_form));
    char field[ENQ_NAME + 1];
    EnquiryField(w, 'D', "_STATUS", field);
    w->status_attribute = 0;
    // Whether the form has a _TITLE field decides which pair of system keys gives the row
    // attributes. Blank keys give 9 and 3.
    const bool titled = FieldExistence(w->list_form, EnquiryField(w, 'D', "_TITLE", field));
    w->row_attribute[0] = attribute_key(titled ? "CEENQATCI" : "CEENQATCTI", 9);
    w->row_attribute[1] = attribute_key(titled ? "CEENQATCA" : "CEENQATCTA", 3);
    std::string high = trimmed(w->def.high_column);
    bool ok = true;
    int lower = 0, upper = 0;
    // The checks run as one chain with a single way out, so the form is closed below whichever of
    // them fails, and only the first fault is shown.
    if (!db_findcol(w->table->desc, high.c_str())) {
        ok = fail(run, w, high.c_str(), msg("high_column_invalid", high.c_str()));
    } else if (arraylim(w->list_form, EnquiryField(w, 'D', high.c_str(), field), &lower, &upper) != 0) {
        ok = fail(run, w, high.c_str(), msg("high_field_missing", field, w->list_form));
    } else if (lower > 1) {
        ok = fail(run, w, high.c_str(), msg("start_array_not_1", field, w->list_form));
    }
    EnquiryCloseForm(w->list_form, form);
    // An array from 1 to 10 gives 10 - 1 + 1 = 10 rows. After a failed check the figure means
    // nothing, but ok is false then and the load stops.
    w->rows_per_page = upper - lower + 1;
    return ok && count_alternatives(run, w);
}

// Fills in what add_window left open: table, handle, selections, forms and page. A failure half
// way leaves the rest to clean_up, which goes by the handle and the table list.
bool set_up_window(EnquiryRun *run, EnquiryWindow *w)
{
    w->title_attribute[0] = attribute_key("CEENQATTI", 9);
    w->title_attribute[1] = attribute_key("CEENQATTA", 3);
    fieldtext::copy(w->key_number_text, w->def.key_number);
    // 0, also from a blank or non-numeric text, leaves the index to choose_index. A positive
    // number fixes it.
    w->key_number = std::atoi(w->key_number_text);
    std::string table = trimmed(w->def.table_name);
    w->table = table_for(run, table.c_str());
    if (!w->table) return fail(run, w, nullptr, msg("cannot_obtain_table", table.c_str()));
    const TableDescription *desc = w->table->desc;
    std::string sort = trimmed(w->def.sort_column);
    // A sorted window reads each row again by the table's unique index, so without one the sort
    // column is ignored and not even checked. SortText with null arguments only tells whether the
    // type can be sorted.
    if (!sort.empty() && w->table->unique_index > 0) {
        const ColumnDescription *col = db_findcol(desc, sort.c_str());
        if (!col || !SortText(nullptr, nullptr, col)) return fail(run, w, sort.c_str(), msg("invalid_sort_column"));
        w->sort_column = col;
    }
    w->start_flag = run->call->start_table && table == trimmed(run->call->start_table) && !w->sort_column;
    // Each window opens its own handle, so two windows on the same table keep separate read
    // positions.
    if (AOpen(buildpath(desc->location, desc->descriptor), desc->name, 0, 0, &w->handle, 1, 0) < 0 || w->handle < 0)
        return fail(run, w, nullptr, msg("cannot_obtain_table", table.c_str()));
    dbi_scroll(w->handle, 1);
    // The 1 is the letter, 'S' or 'D', that EnquiryField puts between prefix and column. A prefix
    // of 2 and a longest column name of 14 need 2 + 14 + 1 = 17 characters, which must not exceed
    // ENQ_NAME.
    if ((int)std::strlen(w->prefix) + LongestColumnName(desc, nullptr) + 1 > ENQ_NAME)
        return fail(run, w, nullptr, msg("prefix_too_long"));
    if (!selection_form(run, w) || !column_selections(run, w) || !list_form(run, w)) return false;
    w->page.assign((size_t)w->rows_per_page, std::vector<char>((size_t)desc->reclen + 1, '\0'));
    w->page_sort_at.assign((size_t)w->rows_per_page, -1);
    // -1 means no current row, and resolve_reference then finds no value for a reference to this
    // window.
    w->last_row = w->current_row = -1;
    w->last_direction = 'N';
    return true;
}

void add_window(EnquiryRun *run, const CeenqwRec &row)
{
    EnquiryWindow w{};
    w.def = row;
    // Zero would count as an open handle in clean_up, so -1 has to stand here until AOpen
    // succeeds.
    w.handle = -1;
    fieldtext::copy(w.name, trimmed(row.window_name).c_str());
    fieldtext::copy(w.number_text, row.window_number);
    w.number = std::atoi(row.window_number);
    fieldtext::copy(w.prefix, trimmed(row.field_prefix).c_str());
    fieldtext::copy(w.selection_form, trimmed(row.selection_form).c_str());
    fieldtext::copy(w.list_form, trimmed(row.list_form).c_str());
    // first_number takes the first positive number and last_number the latest, so both rest on the
    // order in which load reads the rows. Windows numbered 0 are the linked ones and leave both
    // alone.
    if (w.number > 0) {
        if (!run->first_number) run->first_number = w.number;
        run->last_number = w.number;
    }
    run->windows.push_back(w);
    char key[CEENQC_M_KEY1_LEN + 1];
    // The empty column name places the key ahead of the window's columns, so the direct read is
    // expected to miss and the 'N' reads then deliver them.
    CeenqcRecKey1(key, run->header.enquiry_name, w.name, "");
    CeenqcRec c{};
    // A direct read that misses leaves the position before the next key.
    bool first = true;
    for (int st = FileReadRow(TABLE_CEENQC, 1, 'D', 1, key, 0, c); ; st = FileReadRow(TABLE_CEENQC, 1, 'N', 1, key, 0, c)) {
        const bool was_first = first;
        first = false;
        if (st != 1) {
            // The continue runs the loop's 'N' read. Only the first read may miss in this way; a
            // later failure ends the list.
            if (was_first && *Geterrcode() == MISSING) continue;
            break;
        }
        // The index runs on into the columns of other windows and enquiries, so the names decide
        // where this window's columns stop.
        if (trimmed(c.enquiry_name, ENQ_NAME) != trimmed(row.enquiry_name, ENQ_NAME) ||
            trimmed(c.window_name, ENQ_NAME) != w.name)
            break;
        EnquiryColumn col{};
        col.def = c;
        fieldtext::copy(col.window, w.name);
        fieldtext::copy(col.name, trimmed(c.column_name).c_str());
        run->columns.push_back(col);
    }
}

// A linked window may refer to the windows up to the first numbered one that
// links to it, or to any when none does.
int linked_limit(EnquiryRun *run, const EnquiryWindow &linked)
{
    // The limit is exclusive in reference_table, hence the + 1: linked from window 3, the limit is
    // 4 and windows 1 to 3 may be referred to. 0 means no limit.
    for (const EnquiryWindow &w : run->windows)
        if (w.number > 0 && w.def.link_type[0] == 'W' && trimmed(w.def.link_name) == linked.name) return w.number + 1;
    return 0;
}

// Reads all windows and columns first and checks them afterwards, since limits and form checks
// look across the whole list of windows. Any false leaves the run partly filled for clean_up.
bool load(EnquiryRun *run)
{
    if (run->call->wait == 1) popup("enq_please_wait");
    else if (run->call->wait == 2) popup("searching");
    char key[CEENQW_M_KEY2_LEN + 1];
    CeenqwRecKey2(key, run->header.enquiry_name, "");
    CeenqwRec row{};
    bool first = true;
    for (int st = FileReadRow(TABLE_CEENQW, 1, 'D', 2, key, 0, row); ; st = FileReadRow(TABLE_CEENQW, 1, 'N', 2, key, 0, row)) {
        const bool was_first = first;
        first = false;
        if (st != 1) {
            if (was_first && *Geterrcode() == MISSING) continue;
            break;
        }
        // The index goes on to the next enquiry's windows, so the name ends the loop.
        if (trimmed(row.number_enquiry, ENQ_NAME) != trimmed(run->header.enquiry_name)) break;
        add_window(run, row);
    }
    // The lock covers only the reading of the definitions. It is released before the checks, and
    // so before the enquiry is shown.
    if (run->call->lock) FileUnlock(TABLE_CEENQH, kLockSlot);
    if (run->call->wait == 1 || run->call->wait == 2) popdown();
    // The related table must be described before any window is set up, because a "P" reference in
    // a default selection is looked up in it.
    std::string related = trimmed(run->header.related_table);
    if (!related.empty() && (!ValidateTable(related.c_str(), "SAU", 0, &run->related) || !run->related))
        return fail(run, nullptr, nullptr, msg("cannot_obtain_table", related.c_str()));
    if (!run->first_number) return fail(run, nullptr, nullptr, msg("no_windows"));
    // Never null: last_number was taken from a window in this list and is positive here.
    EnquiryWindow *last = EnquiryWindowNumbered(run, run->last_number);
    if (blank(last->list_form)) return fail(run, last, nullptr, msg("no_last_window_main"));
    // Numbered windows go first, since reference_table refuses a window whose table is not set
    // yet. Window 3 gets limit 3 and may refer to windows 1 and 2. The linked windows follow once
    // those tables are known.
    for (EnquiryWindow &w : run->windows) {
        if (w.number <= 0) continue;
        w.reference_limit = w.number;
        if (!set_up_window(run, &w)) return false;
    }
    for (EnquiryWindow &w : run->windows) {
        if (w.number > 0) continue;
        w.reference_limit = linked_limit(run, w);
        if (!set_up_window(run, &w)) return false;
    }
    return true;
}

// Also called after a load that stopped early, so it relies on handles of -1 and on the table list
// alone. Forms are closed only when ShowEnquiry ran. table_for keeps one entry per name, so each
// description in the list is released once.
void clean_up(EnquiryRun *run, bool ran)
{
    if (run->related) db_undescribe(run->related);
    for (EnquiryWindow &w : run->windows) {
        if (ran) EnquiryCloseForm(w.selection_form, w.selection_open);
        if (ran) EnquiryCloseForm(w.shown_form, w.list_open);
        if (w.handle >= 0) {
            dbi_scroll(w.handle, 0);
            dbi_close(w.handle, 0);
        }
    }
    for (EnquiryTable &t : run->tables) db_undescribe(t.desc);
    run->tables.clear();
    run->windows.clear();
    run->columns.clear();
}

// Which enquiries the pick list offers.
struct PickFilter {
    // The browse calls offered with nothing but the row, so the filter has to be reachable from
    // file scope. PickEnquiry sets it and puts the former one back.
    std::string table, exclude;
    bool unrelated;
} g_pick;

// With table "customer" and unrelated set, enquiries related to customer and those without a
// related table are offered. An empty table admits every related table. The excluded name is
// turned away first.
int offered(const char *row)
{
    const CeenqhRec &h = *reinterpret_cast<const CeenqhRec *>(row);
    if (!g_pick.exclude.empty() && trimmed(h.enquiry_name) == g_pick.exclude) return 0;
    std::string related = trimmed(h.related_table);
    if (related.empty()) return g_pick.unrelated ? 1 : 0;
    return g_pick.table.empty() || related == g_pick.table ? 1 : 0;
}

} // namespace

EnquiryFlags *EnquiryRunFlags() { return &g_flags; }

// Gives 0 on failure. The caller keeps the result and hands it to EnquiryCloseForm, which closes
// on 1 alone.
int EnquiryOpenForm(const char *form)
{
    // A form a calling enquiry shows already is used as it is, never closed here.
    if (useform(form) == NOERROR) return 2;
    return openform(form) == NOERROR ? 1 : 0;
}

void EnquiryCloseForm(const char *form, int opened)
{
    if (opened == 1) closform(form);
}

EnquiryWindow *EnquiryWindowNamed(EnquiryRun *run, const char *name)
{
    for (EnquiryWindow &w : run->windows)
        if (std::strcmp(w.name, name) == 0) return &w;
    return nullptr;
}

EnquiryWindow *EnquiryWindowNumbered(EnquiryRun *run, int number)
{
    // Linked windows all carry 0, so that number must never find one.
    for (EnquiryWindow &w : run->windows)
        if (w.number == number && number > 0) return &w;
    return nullptr;
}

// For prefix "ord" and id "cannot_sort" the id "ord_cannot_sort" wins if it exists and its text
// does not begin with "%%"; otherwise the common id is used. out needs ENQ_NAME + 1 bytes.
const char *EnquiryMessageId(const EnquiryWindow *w, const char *id, char *out)
{
    std::string own = std::string(w->prefix) + "_" + id;
    if (w->prefix[0] && rt_has_message(own.c_str()) && std::strncmp(fmsg(own.c_str(), (const char *)nullptr), "%%", 2) != 0)
        fieldtext::copy(out, ENQ_NAME + 1, own.c_str());
    else
        fieldtext::copy(out, ENQ_NAME + 1, id);
    return out;
}

// Prefix "so", form 'S' and name "status" give "soSstatus". out is returned so that the call can
// stand as an argument, and it keeps the name for later use.
const char *EnquiryField(const EnquiryWindow *w, char form, const char *name, char *out)
{
    fieldtext::copy(out, ENQ_NAME + 1, (std::string(w->prefix) + form + name).c_str());
    return out;
}

extern "C" {

int HasConfiguredEnquiries(const char *table_name)
{
    char key[CEENQH_M_KEY2_LEN + 1];
    CeenqhRecKey2(key, table_name, "");
    CeenqhRec row{};
    int st = FileReadRow(TABLE_CEENQH, 1, 'D', 2, key, 0, row);
    // The key has an empty second part, so the direct read usually misses and the next entry is
    // the candidate. That entry may belong to another table, which the comparison below rules out.
    if (st != 1) st = FileReadRow(TABLE_CEENQH, 1, 'N', 2, key, 0, row);
    return st == 1 && trimmed(row.related_table) == trimmed(table_name) ? 1 : 0;
}

int EnquiryError(const char *enquiry, const char *window, const char *column, const char *text)
{
    // A waiting or searching pop-up may still be up and is taken down before the error is shown.
    popdown();
    std::string title = msg("enquiry_error", enquiry);
    std::string w = msg("enquiry_error_window", window ? window : "");
    std::string c = msg("enquiry_error_column", column ? column : "");
    std::string press = msg("press_label", getlabel(SK_RETURN));
    epoplist(title.c_str(), "", w.c_str(), c.c_str(), "", text, "", press.c_str());
    return 0;
}

int PickEnquiry(char *name, const char *title, const char *table_filter, int unrelated, const char *exclude)
{
    int handle = FileHandle(TABLE_CEENQH, 1);
    if (handle < 0 && FileOpenSlot(TABLE_CEENQH, 1, 0)) handle = FileHandle(TABLE_CEENQH, 1);
    if (handle < 0) return 0;
    PickFilter saved = g_pick;
    g_pick = PickFilter{trimmed(table_filter), trimmed(exclude), unrelated != 0};
    CeenqhRec row{};
    // The columns are tied to the fields of row, the same buffer that browse is given, so row has
    // to live until browse returns.
    BrFormat(1, "c_enquiry_name", 'S', ENQ_NAME, 0, row.enquiry_name, 0);
    BrFormat(2, "c_description", 'S', 50, 0, row.description, 0);
    BrFormat(3, "c_related_table", 'S', ENQ_NAME, 0, row.related_table, 0);
    BrFormat(4, "c_application", 'S', ENQ_NAME, 0, row.application, 0);
    BrSelrec(offered, 0);
    if (title) BrTitle(title);
    char key[CEENQH_M_KEY1_LEN + 1];
    CeenqhRecKey1(key, name ? name : "");
    int pressed = browse(4, handle, key, CEENQH_M_KEY1_LEN, 1, reinterpret_cast<char *>(&row), sizeof row);
    g_pick = saved;
    // Any result but 9 counts as no choice and leaves name as it was.
    if (pressed != 9) return 0;
    fieldtext::copy(name, ENQ_NAME + 1, trimmed(row.enquiry_name).c_str());
    return 1;
}

int RunEnquiry(EnquiryCall *call)
{
    std::string name = trimmed(call->name);
    if (name.empty()) {
        fpopmsg("enquiry_blank");
        return 0;
    }
    EnquiryRun run{};
    run.call = call;
    char key[CEENQH_M_KEY1_LEN + 1];
    CeenqhRecKey1(key, name.c_str());
    // A locked run reads the header through the lock slot, a plain one through slot 1. Nothing has
    // been set up yet, so a failure can return without cleaning up.
    if (FileReadRow(TABLE_CEENQH, call->lock ? kLockSlot : 1, 'D', 1, key, call->lock ? 1 : 0, run.header) != 1) {
        fpopmsg(*Geterrcode() == LOCKED ? "enquiry_locked" : "enquiry_missing", name.c_str());
        return 0;
    }
    std::string related = trimmed(run.header.related_table);
    if (!related.empty() && (!call->caller_table || trimmed(call->caller_table) != related)) {
        // load, which releases the lock otherwise, is not reached on this path.
        if (call->lock) FileUnlock(TABLE_CEENQH, kLockSlot);
        fpopmsg("passed_wrong_table", name.c_str(), related.c_str());
        return 0;
    }
    // The flags are the program's: a nested enquiry sets its own, and the
    // caller's come back when it returns.
    const EnquiryFlags saved = g_flags;
    // accepting stays 0 here, so parse_bound still validates the default selections during the
    // load, even in mode 'S'.
    g_flags.unchecked = call->mode == 'S';
    g_flags.accepting = 0;
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("ce", trimmed(run.header.application).c_str(), 0);
    int result = 0;
    const bool loaded = load(&run);
    // Mode 'T' stops after the load and returns 1 when the definitions passed every check.
    if (loaded) result = call->mode == 'T' ? 1 : ShowEnquiry(&run);
    // Runs after a failed load too, and before the application and the flags are put back.
    clean_up(&run, loaded && call->mode != 'T');
    restapp(app);
    g_flags = saved;
    return result;
}

}

// The paged list window. It keeps no index by position: every movement is a
// run of single steps through the caller's list, so the list's own position
// is the window's cursor, and after a page is drawn the list stands on the
// last row shown.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "linkbrow.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "general.h"
#include "korel.h"
#include "korprint.h"

namespace {

constexpr int kPrintWidth = 130;
// The suffix of an alternative form, such as _02, adds three characters, and form names are cut at
// 20, so 17 is the longest name that can have one.
constexpr int kAlternativeNameLimit = 18;

bool slot_set(const LinkBrowState *s, int slot) { return s->handlers[slot] != nullptr; }

// A descending window is the same list walked with the letters exchanged. The keyed read 'D'
// passes through unchanged; it is a mode letter and has nothing to do with the direction 'D'.
char swapped(const LinkBrowState *s, char mode)
{
    if (s->direction != 'D') return mode;
    switch (mode) {
    case 'N': return 'P';
    case 'P': return 'N';
    case 'F': return 'L';
    case 'L': return 'F';
    default: return mode;
    }
}

int raw_read(LinkBrowState *s, char mode, const char *key)
{
    char search[LINKBROW_KEY_LEN + 1] = "";
    if (mode == 'D') fieldtext::copy(search, sizeof search, key ? key : "", LINKBROW_KEY_LEN);
    return ListRead(s->list, swapped(s, mode), s->keyno, mode == 'D' ? search : nullptr, s->row) ? 1 : 0;
}

// Judges the row buffer, so it must follow a successful read. With no selection set, each row is
// kept.
bool accepted(LinkBrowState *s) { return !s->select || s->select(s, s->row, s->select_data) != 0; }

// Reads with the letter until a row the selection keeps, or none.
int read_until_kept(LinkBrowState *s, char mode)
{
    while (raw_read(s, mode, nullptr))
        if (accepted(s)) return 1;
    return 0;
}

// The cap lets a key and its terminator fit a buffer of LINKBROW_KEY_LEN + 1. A list without keys
// gives 0, and row_key then yields an empty string.
int key_length(const LinkBrowState *s)
{
    int n = s->list->keycount > 0 ? s->list->keylength[s->keyno] : 0;
    return n > LINKBROW_KEY_LEN ? LINKBROW_KEY_LEN : n;
}

// The current key field of the row buffer.
void row_key(const LinkBrowState *s, char *out)
{
    int n = key_length(s);
    std::memcpy(out, static_cast<const char *>(s->row) + s->list->keyoffset[s->keyno], (size_t)n);
    out[n] = '\0';
}

std::string number_text(int n) { return std::to_string(n); }

// A count of zero or less does nothing. Callers rely on this: rows_shown - 1 is -1 when no row is
// shown.
void step_times(LinkBrowState *s, char mode, int times)
{
    for (int i = 0; i < times; ++i) LinkBrowStep(s, mode, nullptr);
}

// A formatter without a value gets the whole row. Without a formatter the value is read as a C
// string through the same pointer for each row, so it must point at storage that changes with the
// row, such as a field of the row buffer.
const char *column_text(const LinkBrowColumn &c, const void *row)
{
    if (c.format) return c.format(c.value ? c.value : row, c.format_data);
    return c.value ? static_cast<const char *>(c.value) : "";
}

void draw_line(LinkBrowState *s, int line, bool highlighted, bool empty)
{
    // Clears any end mark left on this line by an earlier page, which is why draw_page writes its
    // own mark only after the blank lines are drawn.
    putarray(s->current_form, "end_of_file", line, "");
    LinkBrowColumn c;
    for (int more = ListRead(&s->columns, 'F', 0, nullptr, &c); more; more = ListRead(&s->columns, 'N', 0, nullptr, &c)) {
        const char *text = empty ? "" : column_text(c, s->row);
        if (std::strcmp(c.field, s->key_column) == 0)
            PutArrayWithAttribute(s->current_form, c.name, line, highlighted ? s->highlight : SA_NORMAL, text);
        else
            putarray(s->current_form, c.name, line, text);
    }
}

// The list must stand just before the first row wanted, because each row is reached with 'N'.
// Callers position it first and then call this.
void draw_page(LinkBrowState *s)
{
    if (s->paging) {
        putfield(s->current_form, "lines", number_text(s->list->count).c_str());
        putfield(s->current_form, "page", number_text(s->page).c_str());
        putfield(s->current_form, "pages", number_text(LinkBrowPageCount(s)).c_str());
    }
    int drawn = 0;
    // The count is tested before the step, so a full page reads no extra row and the list stays on
    // the last row shown.
    while (drawn < s->rows_per_page && LinkBrowStep(s, 'N', nullptr)) {
        // LinkBrowRedraw finds the top of an unpaged window again by this key.
        if (drawn == 0) row_key(s, s->first_key);
        ++drawn;
        draw_line(s, drawn, drawn == s->current_line, false);
    }
    s->rows_shown = drawn;
    for (int line = drawn + 1; line <= s->rows_per_page; ++line) draw_line(s, line, false, true);
    if (drawn < s->rows_per_page) {
        if (!s->paging)
            putarray(s->current_form, "end_of_file", drawn + 1, fmsg("end_of_file", (const char *)nullptr));
        // A short page ended with a step past the last row; one step back puts the list on that
        // row again.
        LinkBrowStep(s, 'P', nullptr);
    }
    if (drawn == 0) {
        // No row was read, so the buffer is cleared rather than left with the values of an earlier
        // row.
        std::memset(s->row, 0, (size_t)s->list->datasize);
    } else if (s->rows_shown < s->current_line) {
        // The cursor was below the last row, so no line was highlighted. With 4 rows and the
        // cursor on 7 it moves to 4. The buffer already holds that row, so redrawing the one line
        // is enough.
        s->current_line = s->rows_shown;
        draw_line(s, s->current_line, true, false);
    }
    scrflush(0);
}

void open_forms(LinkBrowState *s, const char *form)
{
    fieldtext::copy(s->form, sizeof s->form, form, 20);
    fieldtext::copy(s->current_form, sizeof s->current_form, form, 20);
    openform(s->form);
    int lower = 0, upper = 0;
    arraylim(s->form, s->key_column, &lower, &upper);
    // Lines are numbered from 1 when drawn, so an array with another lower bound cannot be used.
    // Limits 1 to 15 give 15 rows a page.
    if (lower != 1) {
        closform(s->form);
        aborterr(fmsg("browse_start_not_1", s->form, s->key_column, (const char *)nullptr));
        return;
    }
    s->rows_per_page = upper - lower + 1;
    s->form_index = 1;
    s->form_count = 1;
    if ((int)std::strlen(s->form) >= kAlternativeNameLimit) return;
    // The alternatives' numbers take two digits in the name.
    for (int n = 2; n <= 99; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%s_%02d", s->form, n);
        // The first name that fails to open ends the count: with _02, _03 and _05 present,
        // form_count is 3.
        if (openform(name) != NOERROR) break;
        closform(name);
        s->form_count = n;
    }
    // Trying the alternatives made each one current for a moment.
    useform(s->form);
}

// Index 1 is the plain name; index 3 of a form ABC is ABC_03. rows_per_page is not measured again,
// so an alternative is drawn with the line count of the first form.
void switch_form(LinkBrowState *s, int index)
{
    closform(s->current_form);
    s->form_index = index;
    if (index == 1) fieldtext::copy(s->current_form, sizeof s->current_form, s->form, 20);
    else std::snprintf(s->current_form, sizeof s->current_form, "%.17s_%02u", s->form, static_cast<unsigned>(index) % 100);
    openform(s->current_form);
    LinkBrowRedraw(s);
}

// Keys that act on a row ring the bell when no row is shown.
bool rows_or_bell(const LinkBrowState *s)
{
    if (s->rows_shown) return true;
    bell();
    return false;
}

// Up and down: the cursor wraps round the rows shown.
int move_cursor(LinkBrowState *s, int delta)
{
    if (!rows_or_bell(s)) return 0;
    s->current_line += delta;
    if (s->current_line < 1) s->current_line = s->rows_shown;
    if (s->current_line > s->rows_shown) s->current_line = 1;
    LinkBrowRedraw(s);
    return 0;
}

// Left and right: the alternative forms in a ring.
int step_form(LinkBrowState *s, int delta)
{
    if (s->form_count <= 1) {
        bell();
        return 0;
    }
    int index = s->form_index + delta;
    if (index < 1) index = s->form_count;
    if (index > s->form_count) index = 1;
    switch_form(s, index);
    return 0;
}

// Rows before the first row shown, counted by stepping back to the start.
int rows_before_page(LinkBrowState *s)
{
    // From the last row shown this lands on the first. With rows 11 to 20 on screen, 9 steps reach
    // row 11 and the loop then counts 10. The list ends up before its start, so the caller must
    // put it back.
    step_times(s, 'P', s->rows_shown - 1);
    int before = 0;
    while (LinkBrowStep(s, 'P', nullptr)) ++before;
    return before;
}

void print_list(LinkBrowState *s)
{
    int channel = 0, spool = 0;
    if (spoolopn(4, getprog(), &channel, &spool, "ac37a80f-11aa-4d56-86d5-5c9a5c65b2cb") != 0) return;
    std::string base = s->form;
    useprint((base + "_PF").c_str(), channel);
    printhdx((base + "_PH").c_str());
    // A formatter's text lives in a static of its own; each column keeps its
    // copy until the row is printed.
    std::vector<std::array<char, kPrintWidth + 1>> kept((size_t)s->columns.count);
    // These two steps leave the list before its first kept row, so that the loop's first 'N' reads
    // that row.
    LinkBrowStep(s, 'F', nullptr);
    LinkBrowStep(s, 'P', nullptr);
    while (LinkBrowStep(s, 'N', nullptr)) {
        int number = 0;
        LinkBrowColumn c;
        for (int more = ListRead(&s->columns, 'F', 0, nullptr, &c); more;
             more = ListRead(&s->columns, 'N', 0, nullptr, &c)) {
            const char *text = column_text(c, s->row);
            if (c.format) {
                fieldtext::copy(kept[(size_t)number].data(), kPrintWidth + 1, text, kPrintWidth);
                text = kept[(size_t)number].data();
            }
            // Print fields count from 1 and the kept copies from 0, so the number is raised only
            // here, after the copy was made. At the end of the loop it is the number of columns,
            // as printout needs.
            usefield(++number, c.name, 0, text, "");
        }
        printout((base + "_PS").c_str(), number);
    }
    endprint((base + "_PF").c_str());
    spoolcl(channel, spool);
}

} // namespace

extern "C" {

// An empty list still counts as one page. With 10 rows a page, 20 rows make 2 pages and 21 make 3.
// The count includes rows a selection would reject, which is why paging and selection exclude each
// other.
int LinkBrowPageCount(const LinkBrowState *s)
{
    int rows = s->list->count;
    if (rows == 0 || s->rows_per_page < 1) return 1;
    return (rows - 1) / s->rows_per_page + 1;
}

int LinkBrowStep(LinkBrowState *s, char mode, const char *key)
{
    switch (mode) {
    case 'F':
        // Going to the end and one step beyond it lets the ordinary scan test the first row too,
        // so a rejected first row gives way to the next kept one. 'L' mirrors this.
        raw_read(s, 'F', nullptr);
        raw_read(s, 'P', nullptr);
        return read_until_kept(s, 'N');
    case 'L':
        raw_read(s, 'L', nullptr);
        raw_read(s, 'N', nullptr);
        return read_until_kept(s, 'P');
    case 'D':
        // A failed lookup returns without scanning on; LinkBrowShowFrom and LinkBrowRedraw then
        // step from wherever it left the list.
        if (!raw_read(s, 'D', key)) return 0;
        if (accepted(s)) return 1;
        // Reading the same key again would find the same row for ever: a
        // rejected row gives way to the next row the selection keeps.
        return read_until_kept(s, 'N');
    default:
        return read_until_kept(s, mode);
    }
}

// Everything is cleared first, so selection, paging, columns and other keys must be set after this
// call. The form is opened here, and the result is that of creating the column list.
int LinkBrowInit(LinkBrowState *s, LinkedList *list, void *row, const char *form, const char *key_column)
{
    std::memset(s, 0, sizeof *s);
    s->list = list;
    s->row = row;
    s->current_line = 1;
    s->page = 1;
    LinkBrowSetForm(s, form, key_column, 1);
    s->keyno = 0;
    s->direction = 'A';
    LinkBrowSetKey(s, 0, LinkBrowReadKey, nullptr);
    // Slot 1 needs a handler, though an idle one, or LinkBrowDispatchKey would ring the bell when
    // the user leaves.
    LinkBrowSetKey(s, 1, LinkBrowNoAction, nullptr);
    LinkBrowSetKey(s, 2, LinkBrowSearch, nullptr);
    LinkBrowSetKey(s, 3, LinkBrowFirstPage, nullptr);
    LinkBrowSetKey(s, 6, LinkBrowNextPage, nullptr);
    LinkBrowSetKey(s, 7, LinkBrowPrevPage, nullptr);
    LinkBrowSetKey(s, 9, LinkBrowAccept, nullptr);
    LinkBrowSetKey(s, 10, LinkBrowPrintKey, nullptr);
    LinkBrowSetKey(s, SK_RETURN, LinkBrowRowDown, nullptr);
    LinkBrowSetKey(s, SK_LEFT, LinkBrowPrevForm, nullptr);
    LinkBrowSetKey(s, SK_RIGHT, LinkBrowNextForm, nullptr);
    LinkBrowSetKey(s, SK_UP, LinkBrowRowUp, nullptr);
    LinkBrowSetKey(s, SK_DOWN, LinkBrowRowDown, nullptr);
    s->columns.datasize = sizeof(LinkBrowColumn);
    s->columns.kind = 'U';
    s->columns.keycount = 1;
    // Columns are keyed by the field name at the start of LinkBrowColumn, so that member must stay
    // first.
    s->columns.keyoffset[0] = 0;
    s->columns.keylength[0] = 20;
    return ListCreate(&s->columns);
}

// A null name or a highlight of -1 leaves that setting alone. The key column is stored before the
// form is opened because open_forms measures the array of that column.
void LinkBrowSetForm(LinkBrowState *s, const char *form, const char *key_column, int highlight)
{
    if (key_column) fieldtext::copy(s->key_column, sizeof s->key_column, key_column, 20);
    if (highlight != -1) s->highlight = highlight;
    if (form) open_forms(s, form);
}

// -1 and a zero direction leave the setting as it is. Nothing is redrawn; the change shows from
// the next read.
void LinkBrowSetMode(LinkBrowState *s, int keyno, char direction)
{
    if (keyno != -1) s->keyno = keyno;
    if (direction) s->direction = direction;
}

int LinkBrowAdd(LinkBrowState *s, const void *value, const char *field)
{
    return LinkBrowAddColumn(s, value, field, nullptr, nullptr);
}

int LinkBrowAddColumn(LinkBrowState *s, const void *value, const char *field, LinkBrowFormatFn format,
                      void *format_data)
{
    LinkBrowColumn c{};
    fieldtext::copy(c.field, sizeof c.field, field, 20);
    // Only the pointer is kept, as with value and format_data, so the caller's strings and data
    // must live as long as the window.
    c.name = field;
    c.value = value;
    c.format = format;
    c.format_data = format_data;
    LinkBrowColumn old;
    // A successful lookup is taken as the same field, so adding a field twice replaces its column
    // instead of making a second one.
    if (ListRead(&s->columns, 'D', 0, c.field, &old)) return ListRewrite(&s->columns, &c) ? 1 : 0;
    return ListWrite(&s->columns, &c) ? 1 : 0;
}

int LinkBrowSetKey(LinkBrowState *s, int slot, LinkBrowHandler handler, void *data)
{
    if (slot < 0 || slot >= LINKBROW_SLOTS) return slot;
    if (slot == 0) {
        // LinkBrowDispatchKey calls slot 0 without testing it, so a null reader is ignored and the
        // present one stays.
        if (handler) s->handlers[0] = handler;
        return slot;
    }
    s->handlers[slot] = handler;
    s->handler_data[slot] = data;
    return slot;
}

// A cleared slot rings the bell when pressed and drops out of the key legend.
int LinkBrowClearKey(LinkBrowState *s, int slot) { return LinkBrowSetKey(s, slot, nullptr, nullptr); }

void LinkBrowSetSelect(LinkBrowState *s, LinkBrowSelectFn select, void *data)
{
    // The selection wins over paging whichever is set first: here paging is switched off, while
    // LinkBrowSetPaging refuses to start.
    if (s->paging) {
        fpopmsg("paging_and_select");
        s->paging = 0;
    }
    s->select = select;
    s->select_data = data;
}

void LinkBrowSetPaging(LinkBrowState *s)
{
    if (s->select) {
        fpopmsg("paging_and_select");
        return;
    }
    s->paging = 1;
}

// Without a key, the key in the row buffer is used, so the caller can choose the opening row by
// filling the buffer beforehand.
void LinkBrowShowFrom(LinkBrowState *s, const char *key, int line)
{
    char wanted[LINKBROW_KEY_LEN + 1];
    if (key) fieldtext::copy(wanted, sizeof wanted, key, LINKBROW_KEY_LEN);
    else row_key(s, wanted);
    int rpp = s->rows_per_page > 0 ? s->rows_per_page : 1;
    LinkBrowStep(s, 'D', wanted);
    if (s->paging) {
        int before = 0;
        while (LinkBrowStep(s, 'P', nullptr)) ++before;
        s->page = before / rpp + 1;
        s->current_line = before - (s->page - 1) * rpp + 1;
        if (s->page > LinkBrowPageCount(s)) {
            // A key beyond every row of a list of whole pages: the last page.
            LinkBrowRedraw(s);
            return;
        }
        step_times(s, 'N', (s->page - 1) * rpp);
    } else {
        // By default the wanted row goes to the middle line, 8 of 15.
        int target = line > 0 ? line : (rpp + 1) / 2;
        int steps = 0;
        while (steps < target && LinkBrowStep(s, 'P', nullptr)) ++steps;
        s->current_line = 1 + steps - (steps == target ? 1 : 0);
    }
    draw_page(s);
}

void LinkBrowRedraw(LinkBrowState *s)
{
    if (s->paging) {
        // The list may have shrunk since the last drawing; the window then falls back to the last
        // page with the cursor at the bottom.
        if (s->page > LinkBrowPageCount(s)) {
            s->page = LinkBrowPageCount(s);
            s->current_line = s->rows_per_page;
        }
        LinkBrowStep(s, 'F', nullptr);
        LinkBrowStep(s, 'P', nullptr);
        step_times(s, 'N', (s->page - 1) * s->rows_per_page);
    } else {
        // When the old first row is found, stepping back before it makes it the first row drawn
        // again.
        if (LinkBrowStep(s, 'D', s->first_key)) LinkBrowStep(s, 'P', nullptr);
        // Only looks whether a row is left to show; the step back undoes the look.
        if (LinkBrowStep(s, 'N', nullptr)) {
            LinkBrowStep(s, 'P', nullptr);
        } else {
            // Past the end, the first step back reaches the last row and the others make room for
            // a full page. With 25 rows and 10 lines, 11 steps reach row 15 and rows 16 to 25 are
            // drawn.
            step_times(s, 'P', s->rows_per_page + 1);
            s->current_line = s->rows_per_page;
        }
    }
    draw_page(s);
}

// The reader in slot 0 returns the slot to run. The slot is returned even when it has no handler
// and the bell rang, so LinkBrowRun can still test it.
int LinkBrowDispatchKey(LinkBrowState *s)
{
    int slot = s->handlers[0](s);
    s->last_slot = slot;
    if (slot >= 1 && slot < LINKBROW_SLOTS && s->handlers[slot]) s->handlers[slot](s);
    else bell();
    return slot;
}

int LinkBrowRun(LinkBrowState *s)
{
    LinkBrowShowFrom(s, nullptr, 0);
    int slot;
    // Accepting with no row shown only rings the bell and the loop goes on. After a real accept
    // the row buffer holds the chosen row. The column list is destroyed on the way out, so another
    // run needs LinkBrowInit first.
    do {
        slot = LinkBrowDispatchKey(s);
    } while (slot != 1 && !(slot == 9 && s->rows_shown != 0));
    LinkBrowClose(s);
    return slot;
}

void LinkBrowClose(LinkBrowState *s)
{
    closform(s->current_form);
    if (s->columns.created == LIST_CREATED) ListDestroy(&s->columns);
}

int LinkBrowReadKey(LinkBrowState *s)
{
    // The legend follows the handlers set; the three paging keys appear only when all of them are.
    const char *one = FnKeyLegend(slot_set(s, 1) ? "1" : "", slot_set(s, 2) ? "f2_search" : "",
                                  slot_set(s, 3) && slot_set(s, 6) && slot_set(s, 7) ? "f3_f6_f7_a" : "",
                                  slot_set(s, 9) ? "f9_accept" : "", slot_set(s, 10) ? "f10_print" : "",
                                  (const char *)nullptr);
    bool arrows = slot_set(s, SK_UP) && slot_set(s, SK_DOWN);
    const char *two = "";
    if (arrows && slot_set(s, SK_LEFT) && slot_set(s, SK_RIGHT) && s->form_count > 1) two = "up_down_left_right";
    else if (arrows) two = "up_down";
    // Copied before fmsg is called, so the legend does not depend on the returned buffer surviving
    // that call.
    std::string first = one;
    fkeys(first.c_str(), *two ? fmsg(two, (const char *)nullptr) : "");
    // Keys without a handler are let through as well, and LinkBrowDispatchKey answers them with
    // the bell.
    allowkey(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, SK_RETURN, SK_LEFT, SK_RIGHT, SK_UP, SK_DOWN, 0);
    WRecordSourceLocation("GETKEY", "linkbrow", __LINE__);
    int key = getkey(0);
    allowkey(0);
    if (key >= 1 && key <= 14) *Getfnkey() = key;
    return key;
}

int LinkBrowNoAction(LinkBrowState *) { return 0; }

int LinkBrowSearch(LinkBrowState *s)
{
    char app[APPCTX_SIZE] = "";
    bool own_context = false;
    // If the form does not open in the present context, the context is saved and switched for a
    // second try, then restored once the form is closed.
    if (openform("search") != NOERROR) {
        saveapp(app);
        setapp("ce", "linked_list", 0);
        own_context = true;
        openform("search");
    }
    fkeys(FnKeyLegend("f1_abandon", "f9_accept", (const char *)nullptr), "");
    // The input field is as wide as the key, but at least 1 and at most 78.
    int length = key_length(s) > 78 ? 78 : key_length(s);
    char picture[16];
    std::snprintf(picture, sizeof picture, "S%d", length > 0 ? length : 1);
    char typed[LINKBROW_KEY_LEN + 1] = "";
    allowkey(1, 9, 0);
    WRecordSourceLocation("GETFIELD", "linkbrow", __LINE__);
    int key = getfield("search_key", picture, typed);
    allowkey(0);
    closform("search");
    if (own_context) restapp(app);
    if (s->current_form[0]) useform(s->current_form);
    // Only key 9 moves the window; key 1 leaves the list and the page as they were.
    if (key == 9) LinkBrowShowFrom(s, typed, 0);
    return 0;
}

int LinkBrowFirstPage(LinkBrowState *s)
{
    LinkBrowStep(s, 'F', nullptr);
    LinkBrowStep(s, 'P', nullptr);
    s->current_line = 1;
    if (s->paging) s->page = 1;
    draw_page(s);
    return 0;
}

int LinkBrowNextPage(LinkBrowState *s)
{
    // Tests for a row after the page. Either way the step is undone: at the end this returns to
    // the last row shown, otherwise draw_page starts with the row just seen.
    if (!LinkBrowStep(s, 'N', nullptr)) {
        fpopmsg("end_of_file");
        LinkBrowStep(s, 'P', nullptr);
        return 0;
    }
    LinkBrowStep(s, 'P', nullptr);
    if (s->paging) ++s->page;
    s->current_line = 1;
    draw_page(s);
    return 0;
}

int LinkBrowPrevPage(LinkBrowState *s)
{
    // With rows 21 to 30 shown, 9 steps reach row 21, the test step reaches 20 and 10 more reach
    // 10, so rows 11 to 20 are drawn.
    step_times(s, 'P', s->rows_shown - 1);
    if (!LinkBrowStep(s, 'P', nullptr)) {
        fpopmsg("file_start");
        // The test step fell off the start, so as many steps as there are rows shown lead back to
        // the last of them.
        step_times(s, 'N', s->rows_shown);
        return 0;
    }
    step_times(s, 'P', s->rows_per_page);
    if (s->paging && s->page > 1) --s->page;
    s->current_line = 1;
    draw_page(s);
    return 0;
}

int LinkBrowAccept(LinkBrowState *s)
{
    if (!rows_or_bell(s)) return 0;
    // Moves from the last row shown to the cursor's row, which also reads it into the buffer: with
    // 10 rows shown and the cursor on 4, 6 steps back.
    step_times(s, 'P', s->rows_shown - s->current_line);
    return 0;
}

int LinkBrowPrintKey(LinkBrowState *s)
{
    if (std::strlen(s->form) > 17) {
        bell();
        return 0;
    }
    // Printing runs the list to its end, so the position is counted first and walked again
    // afterwards: 10 rows before and 10 shown give 20 steps, back to the last row shown.
    int before = rows_before_page(s);
    print_list(s);
    LinkBrowStep(s, 'F', nullptr);
    LinkBrowStep(s, 'P', nullptr);
    step_times(s, 'N', before + s->rows_shown);
    return 0;
}

int LinkBrowPrevForm(LinkBrowState *s) { return step_form(s, -1); }

int LinkBrowNextForm(LinkBrowState *s) { return step_form(s, 1); }

int LinkBrowRowUp(LinkBrowState *s) { return move_cursor(s, -1); }

int LinkBrowRowDown(LinkBrowState *s) { return move_cursor(s, 1); }

}

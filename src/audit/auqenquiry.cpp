// The audit enquiry: a row's columns, the audit events recorded for its
// primary key, and one event with the values saved with it. The windows stack
// (row, history, event) and each owns its lists for its own lifetime.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audit_services.h"
#include "aurecs.h"
#include "auditreport.h"
#include "auditjoins.h"
#include "auditarch.h"
#include "linkbrow.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "fileaudit.h"
#include "filea.h"
#include "general.h"
#include "korel.h"
#include "narrative.h"
#include "syskeys.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr const char *kRowHead = "Arow_head";
constexpr const char *kEventHead = "Aaudit_event";
// Characters without the terminator: value_text hands on this number plus one as the buffer size,
// so each buffer given to it needs 81 bytes.
constexpr int kValueText = 80;
constexpr int kBigFormParts = 5;   // keys of this many parts leave room for a smaller list only

// The enquiry runs in its own application context and gives the caller's back.
class AuditContext {
public:
    // Without the flag, the caller's context is saved only if an application id is set. With no id
    // there is nothing to go back to, and the "au" context stays in place after the enquiry.
    explicit AuditContext(bool always = false)
    {
        saved_ = always || Getc_appid()[0];
        if (saved_) saveapp(app_);
        setapp("au", "tables", 0);
    }
    // Restoring in the destructor covers the early returns of the enquiries, such as a refused
    // table or an event that cannot be read.
    ~AuditContext()
    {
        if (saved_) restapp(app_);
    }
    // A copy would restore the same saved context a second time, possibly after the caller has
    // moved on.
    AuditContext(const AuditContext &) = delete;
    AuditContext &operator=(const AuditContext &) = delete;

private:
    char app_[APPCTX_SIZE] = "";
    bool saved_;
};

// Lists of columns are made with a key length of 20, the width of a column name, and lists of
// events with the length of an audit reference.
void make_list(LinkedList *list, int size, int keylength) { ListCreateUnique(list, size, keylength); }

// Turns an empty decimals text into a null pointer, so both ways of giving no setting reach the
// conversion alike.
const char *places(const char *decimals) { return decimals && *decimals ? decimals : nullptr; }

// Converts a column straight from the row's bytes at its described offset, so the row must be laid
// out as this description says. For an audit image that means the pointer has already been moved
// past the image header.
void value_text(char *out, const TableDescription *desc, const ColumnDescription &c, const void *row,
                const char *decimals)
{
    const char *value = static_cast<const char *>(row) + c.offset;
    int unit = IsRbUnitColumn(desc->name, c.name) ? 1 : 0;
    DbValToExternal(out, value, c.type, unit, c.width, places(decimals), kValueText + 1, 1);
}

bool key_column(const KeyDescription *key, const ColumnDescription &c) { return KeyHasColumn(c.name, key) != 0; }

void primary_key_text(const TableDescription *desc, const void *row, char *out, int size)
{
    const KeyDescription *key = FindPrimaryKey(desc, "AuditRowEnquiry");
    KeyTextOfRow(key, row, out, size);
}

int key_parts(const TableDescription *desc) { return FindPrimaryKey(desc, "AuditRowEnquiry")->nparts; }

std::string path_of(const TableDescription *desc) { return buildpath(desc->location, desc->descriptor); }

// A null flag counts as no, so callers may leave it out.
bool yes(const char *flag) { return flag && flag[0] == 'Y'; }

// ---- key reading of the enquiry windows ----

struct Legends {
    std::string one, two;
};

// Key reader installed in slot 0 of the browse windows. It shows the legends just before reading,
// so they come back after a pop-up or nested window has replaced them.
int read_enquiry_key(LinkBrowState *s)
{
    const Legends *l = static_cast<const Legends *>(s->handler_data[0]);
    fkeys(l ? l->one.c_str() : "", l ? l->two.c_str() : "");
    allowkey(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, SK_UP, SK_DOWN, SK_LEFT, SK_RIGHT, SK_RETURN, 0);
    WRecordSourceLocation("GETKEY", "auqfuncs", __LINE__);
    int key = getkey(0);
    allowkey(0);
    // Only codes 1 to 14 are recorded as the last function key; a code outside that range is just
    // returned to the browser.
    if (key >= 1 && key <= 14) *Getfnkey() = key;
    return key;
}

// A slot with a handler is a key the window answers to. The legends are built from this test, so
// keys must be set or cleared before the legend texts are made.
bool has(const LinkBrowState *s, int slot) { return s->handlers[slot] != nullptr; }

std::string arrows_legend(const LinkBrowState *s)
{
    if (!has(s, SK_UP)) return "";
    // Left and right are offered only when the browse has more than one form and the left key is
    // still active.
    return s->form_count > 1 && has(s, SK_LEFT) ? "up_down_left_right" : "up_down";
}

// Only the address of the legends is kept, so they must live until the browse is closed. Both are
// locals of the window functions, which close the browse before returning.
void use_reader(LinkBrowState *s, Legends *legends)
{
    s->handlers[0] = read_enquiry_key;
    s->handler_data[0] = legends;
}

// To be called after the window's set-up and before its legends. A list with entries gets the page
// size key; an empty one loses searching, paging, accepting and the arrows, so that no key acts on
// a row that is not there.
void clear_when_empty(LinkBrowState *s, const LinkedList *list)
{
    if (list->count) {
        LinkBrowSetKey(s, 12, LinkBrowNoAction, nullptr);
        return;
    }
    static const int kMovingSlots[] = {2, 3, 6, 7, 9, SK_UP, SK_DOWN, SK_LEFT, SK_RIGHT};
    for (int slot : kMovingSlots) LinkBrowClearKey(s, slot);
}

// A key of four parts still gets the big form; one of five gets the normal form, whose list is
// smaller.
const char *row_window_form(const TableDescription *desc, const char *big, const char *normal)
{
    return key_parts(desc) < kBigFormParts ? big : normal;
}

// Used after a nested screen has covered the window: closing and opening the form puts it on top
// again before its rows are redrawn.
void reopen(LinkBrowState *s)
{
    closform(s->current_form);
    openform(s->current_form);
    LinkBrowRedraw(s);
}

// ---- the column pop-up and the notes pop-up ----

// A pop-up form that only F9 leaves.
void continue_and_close(const char *form)
{
    allowkey(9, 0);
    fkeys(FnKeyLegend("f9_continue", (const char *)nullptr), "");
    WRecordSourceLocation("GETKEY", "auqfuncs", __LINE__);
    // The result is not needed, because key 9 is the only one allowed here.
    getkey(0);
    allowkey(0);
    closform(form);
}

// The previous value is put out only for a change; other callers pass an empty text for it. If the
// form does not open, the pop-up is skipped and the window underneath carries on.
void column_popup(const char *column, const char *value, const char *previous, bool change)
{
    if (openform("Aaudit_column") != NOERROR) return;
    putfield("Aaudit_column", "column_name", column);
    putfield("Aaudit_column", "column_value", value);
    if (change) {
        putfield("Aaudit_column", "prev_column_value_:", fmsg("prev_column_value_:", ""));
        putfield("Aaudit_column", "prev_column_value", previous);
    }
    continue_and_close("Aaudit_column");
}

// A note without a reference means that no note was read, so a zeroed record and a null pointer
// both count as absent.
bool note_present(const AuditNoteRec *n) { return n && !fieldtext::blank(n->reference); }

// Shows the note on the event and the note on the selected column in one form. The column's fields
// carry the prefix "col_", so the two do not overwrite each other, and either may be missing.
void notes_popup(const AuditNoteRec *event_note, const AuditNoteRec *column_note)
{
    if (!note_present(event_note) && !note_present(column_note)) {
        fpopmsg("no_audit_notes");
        return;
    }
    if (openform("Aaudit_notes") != NOERROR) return;
    useform("Aaudit_notes");
    if (note_present(event_note)) ShowAuditNotesFields("Aaudit_notes", event_note, "");
    if (note_present(column_note)) ShowAuditNotesFields("Aaudit_notes", column_note, "col_");
    continue_and_close("Aaudit_notes");
}

// ---- events ----

int read_event(const char *reference, CeaueveRec *event)
{
    char key[FILE_KEY_LEN + 1];
    CeaueveRecKey1(key, reference);
    return FileReadRow(TABLE_CEAUEVE, 1, 'D', 1, key, 0, *event) == 1;
}

// The column "ALL" stands for the note on the event as a whole, any other name for the note on
// that column.
bool read_note(const char *reference, const char *column, AuditNoteRec *note)
{
    char key[FILE_KEY_LEN + 1];
    // The key builder takes writable texts, so the arguments are copied into buffers of the widths
    // it joins. Any mode other than 'I' makes it build the key instead of splitting it.
    char ref[AUDIT_REF_LEN + 1], col[21];
    fieldtext::copy(ref, reference);
    fieldtext::copy(col, column);
    AudRefColNameKey(key, ref, col, 'O', 1);
    return FileRead(TABLE_CEAUNOT, 1, 'D', 1, key, 0, note, 0) == 1;
}

std::string event_letter_text(const char *id) { return fmsg(id, (const char *)nullptr); }

// ---- the event column list ----

// Calls shown(index) for every column of the row that is not part of its
// primary key, in description order.
template <typename Shown> void each_non_key_column(const TableDescription *desc, Shown shown)
{
    const KeyDescription *key = FindPrimaryKey(desc, "AuditRowEnquiry");
    for (int i = 0; i < desc->ncols; ++i)
        if (!key_column(key, desc->cols[i])) shown(i);
}

// Both images must already point past their headers. Without a previous image the entries keep an
// empty previous value and no change mark.
void add_image_columns(const TableDescription *desc, const char *image, const char *previous,
                       const char *decimals, LinkedList *columns)
{
    each_non_key_column(desc, [&](int i) {
        const ColumnDescription &c = desc->cols[i];
        AuditColumnValue v{};
        fieldtext::copy(v.column, c.name);
        value_text(v.value, desc, c, image, decimals);
        if (previous) {
            value_text(v.previous, desc, c, previous, decimals);
            // The comparison works on the two row images and not on the formatted texts, so it
            // does not depend on how the values are shown.
            if (DbCompareRows(desc, i, image, previous) != 0) std::strcpy(v.changed, "*");
        }
        ListTryWrite(columns, &v);
    });
}

// An image is found by its reference, padded or cut to the full length, with one letter behind it.
// The buffer takes the header and the row together, and a negative result from the read means
// failure.
bool read_image(int handle, const char *reference, char letter, std::string &image, int reclen)
{
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%-*.*s%c", AUDIT_REF_LEN, AUDIT_REF_LEN, reference, letter);
    image.assign((size_t)(AUDIT_ROW_HEADER + reclen), '\0');
    return dbi_read(handle, DBI_READ_D, key, 1, 0, image.data(), (int)image.size()) >= 0;
}

// Builds the list from saved row images. It returns false, adding nothing to the list, when an
// image cannot be opened or read or the user may not see the row; a message appears only when
// popups is -1.
bool image_columns(int table, const CeaueveRec &event, const char *decimals, LinkedList *columns, int popups)
{
    const TableDescription *desc = FileDbt(table);
    int handle = AuditRowHandle(table, popups == -1 ? "failed_open_row" : nullptr);
    if (handle < 0) return false;
    std::string image, previous;
    bool change = event.audit_event[0] == 'C';
    // A change has two images under the same reference, letter C for the row after it and P for
    // the row before it. If either is missing the whole read fails, since the comparison needs
    // both.
    bool read = read_image(handle, event.audit_reference, event.audit_event[0], image, desc->reclen) &&
                (!change || read_image(handle, event.audit_reference, 'P', previous, desc->reclen));
    // The handle is given back before the result is judged, so the failure paths below need no
    // clean-up of their own.
    CloseAuditRowHandle(table);
    if (!read) {
        if (popups == -1) fpopmsg("failed_read_row", desc->name);
        return false;
    }
    const char *now = image.data() + AUDIT_ROW_HEADER;
    const char *before = change ? previous.data() + AUDIT_ROW_HEADER : nullptr;
    // Row images are whole rows of the table: none is shown to a user who
    // may not read the table itself.
    if (!AuditRowImageVisible(table, now)) {
        if (popups == -1) fpopmsg("no_row_access", desc->name);
        return false;
    }
    add_image_columns(desc, now, before, decimals, columns);
    return true;
}

// Builds the list from values saved one by one. The event's four flags tell which value tables
// hold something, so the others are not read at all.
void saved_value_columns(int table, const CeaueveRec &event, LinkedList *columns)
{
    static const int kValueTables[] = {TABLE_CEAUVF, TABLE_CEAUVM, TABLE_CEAUVC, TABLE_CEAUVO};
    // In the same order as the tables above: the loop uses one index for both.
    const char *flags[] = {event.few_char_saved, event.many_char_saved, event.common_saved, event.other_saved};
    const char *name = FileDbt(table)->name;
    for (int t = 0; t < 4; ++t) {
        if (flags[t][0] != 'Y') continue;
        char key[FILE_KEY_LEN + 1];
        // The four value tables share one key layout: reference, then column.
        CeauvfRecKey1(key, event.audit_reference, "");
        AuditValueRec v{};
        // The key has an empty column, so it lies before the named columns of this reference. If
        // no row has exactly that key, reading the next one reaches the first saved column.
        int found = FileRead(kValueTables[t], 1, 'D', 1, key, 0, &v, 0);
        if (!found) found = FileRead(kValueTables[t], 1, 'N', 1, key, 0, &v, 0);
        // The rows of one reference lie together, so the walk ends at the first row with another
        // reference or at the end of the table.
        for (; found && std::strncmp(v.reference, event.audit_reference, AUDIT_REF_LEN) == 0;
             found = FileRead(kValueTables[t], 1, 'N', 1, key, 0, &v, 0)) {
            AuditColumnValue c{};
            fieldtext::copy(c.column, fieldtext::trimmed(v.column).c_str());
            AudColumnValueText(name, &v, v.value, nullptr, c.value);
            // The saved values of a change are marked as changed without a comparison. For other
            // events the previous value stays empty.
            if (event.audit_event[0] == 'C') {
                AudColumnValueText(name, &v, v.previous, nullptr, c.previous);
                std::strcpy(c.changed, "*");
            }
            ListTryWrite(columns, &c);
        }
    }
}

// Gives each listed column its own allocated note, or leaves the pointer null if it has none. The
// list holds only the pointer, so AuditFreeColumnNotes must run before the list is destroyed.
void attach_notes(const CeaueveRec &event, LinkedList *columns)
{
    AuditColumnValue *c;
    for (int more = ListRead(columns, 'F', 0, nullptr, nullptr); more; more = ListRead(columns, 'N', 0, nullptr, nullptr)) {
        c = static_cast<AuditColumnValue *>(ListCurrentData(columns));
        AuditNoteRec note{};
        if (!read_note(event.audit_reference, c->column, &note)) continue;
        c->notes = static_cast<AuditNoteRec *>(std::malloc(sizeof note));
        if (!c->notes) aborterr(fmsg("out_of_memory", (const char *)nullptr));
        *c->notes = note;
    }
}

// ---- formatters of the events window ----

enum EventField {
    // The order must match the names in add_event_columns, which are taken by the same number. The
    // last entry is the count and sizes the text buffers.
    kRef, kLetter, kName, kBy, kIn, kUser, kProgram, kDate, kTime, kKeyTable, kSaved, kFew, kMany, kCommon, kOther,
    kNotes, kSuper, kEventFields
};

// Formats one field of an event for the browser; the field number travels inside the data pointer.
// Each field has its own static buffer, so the texts of a whole row can be held together, but the
// next row overwrites them.
const char *event_field(const void *row, void *which)
{
    static char texts[kEventFields][81];
    int f = (int)(intptr_t)which;
    const CeaueveRec *e = static_cast<const CeaueveRec *>(row);
    char *out = texts[f];
    // The entry with letter Z stands for the row as it is now, so the words that join user and
    // program to an event are left out.
    bool current = e->audit_event[0] == 'Z';
    auto letter = [&](const char *c) { std::snprintf(out, 81, "%.1s", c); };
    switch (f) {
    case kRef: std::snprintf(out, 81, "%.12s", e->audit_reference); break;
    case kLetter: letter(e->audit_event); break;
    case kName: std::snprintf(out, 81, "%s", AuditEventText(e)); break;
    case kBy: std::snprintf(out, 81, "%s", current ? "" : fmsg("by", (const char *)nullptr)); break;
    case kIn: std::snprintf(out, 81, "%s", current ? "" : fmsg("in", (const char *)nullptr)); break;
    case kUser: std::snprintf(out, 81, "%.8s", e->user_name); break;
    case kProgram: std::snprintf(out, 81, "%.32s", e->program); break;
    case kDate:
        if (e->event_date == 0) out[0] = '\0';
        else datconv(out, e->event_date);
        break;
    case kTime:
        // A negative time means none, so a time of 0 is still shown, whereas a date of 0 means
        // there is none.
        if (e->event_time < 0) out[0] = '\0';
        else DbValToExternal(out, &e->event_time, 9, 0, 4, nullptr, 41, 1);
        break;
    case kKeyTable: letter(e->key_table); break;
    case kSaved: letter(e->save_kind); break;
    case kFew: letter(e->few_char_saved); break;
    case kMany: letter(e->many_char_saved); break;
    case kCommon: letter(e->common_saved); break;
    case kOther: letter(e->other_saved); break;
    case kNotes: letter(e->notes_asked); break;
    case kSuper: std::snprintf(out, 81, "%.12s", e->super_reference); break;
    default: out[0] = '\0';
    }
    return out;
}

void add_event_columns(LinkBrowState *s)
{
    static const char *const kNames[kEventFields] = {
        "audit_reference", "audit_event", "name_or_event", "by", "in", "audit_user", "audit_program",
        "audit_date", "audit_time", "audit_key_table", "audit_saved", "saved_few_char", "saved_many_char",
        "saved_common", "saved_other", "maybe_notes", "super_audit_ref"};
    for (int f = 0; f < kEventFields; ++f)
        LinkBrowAddColumn(s, nullptr, kNames[f], event_field, (void *)(intptr_t)f);
}

// Prints what the events window lists, including the row as it stands now. The selection owns the
// row buffer and the table handle, and both are released only after the report call has returned.
void print_row_history(const TableDescription *desc, int table, const char *keytext, const char *decimals)
{
    AuditReportSelection sel{};
    sel.kind = 'R';
    fieldtext::copy(sel.table_name, desc->name);
    sel.desc = desc;
    sel.row = db_recfor(desc);
    sel.handle = dbi_genopen(path_of(desc).c_str(), desc->name, 0, 0, 1);
    // Any failure to open becomes -1 and the report still goes ahead; the close at the end is then
    // skipped.
    if (sel.handle < 0) sel.handle = -1;
    sel.table = table;
    fieldtext::copy(sel.decimals, decimals ? decimals : "");
    // Without an audited table all kinds of event are switched off, and only the current row is
    // asked for.
    const char *yes_no = table != -1 ? "Y" : "N";
    for (char *flag : {sel.add, sel.change, sel.erase, sel.batch_delete, sel.special, sel.single, sel.super,
                       sel.sub})
        std::strcpy(flag, yes_no);
    std::strcpy(sel.show_unchanged, "N");
    std::strcpy(sel.current, "Y");
    std::strcpy(sel.background, "N");
    AuditKeyRec key{};
    fieldtext::copy(key.table_name, desc->name);
    AudExtractPrimaryKey(desc, &key, keytext);
    SpoolAuditReport(&sel, &key, nullptr, 0, 2);
    std::free(sel.row);
    if (sel.handle >= 0) dbi_close(sel.handle, 0);
}

// Lets the operator pick an event and opens it. The caller opens this window only with at least
// one event, so the keys for moving need no clearing for an empty list.
void events_window(const TableDescription *desc, int table, const char *keytext, int head, LinkedList *events,
                   const char *decimals, AuditKeyRec *key)
{
    CeaueveRec row{};
    LinkBrowState w;
    LinkBrowInit(&w, events, &row, row_window_form(desc, "Abig_audit_events", "Aaudit_events"), "name_or_event");
    add_event_columns(&w);
    LinkBrowClearKey(&w, 2);
    LinkBrowSetKey(&w, 10, LinkBrowNoAction, nullptr);
    LinkBrowSetKey(&w, 12, LinkBrowNoAction, nullptr);
    Legends legends;
    legends.one = FnKeyLegend("1", "f3_f6_f7_a", "f9_accept", "f10_print", (const char *)nullptr);
    legends.two = FnKeyLegend(arrows_legend(&w).c_str(), "f12_toggle_page_size", (const char *)nullptr);
    use_reader(&w, &legends);
    LinkBrowShowFrom(&w, "", 1);
    for (;;) {
        int slot = LinkBrowDispatchKey(&w);
        if (slot == 1) break;
        if (slot == 9 && w.rows_shown) {
            // The browser uses this record for the row it is on, so the choice is copied before
            // another window opens.
            CeaueveRec chosen = row;
            // The current row has no audit record behind it, so the row itself is read and shown.
            // It is opened without a history key, which would only lead back to this window.
            if (chosen.audit_event[0] == 'Z') ReadRowAndEnquire(desc, 1, keytext, 2, "N", decimals, 1, 0);
            else AuditEventEnquiry(table, &chosen, 0, 0, decimals);
            // The nested enquiry used the head form for itself, so the row's head is put back
            // before the list is reopened over it.
            if (head) ShowRowHead(desc, key, "");
            reopen(&w);
        } else if (slot == 10) {
            print_row_history(desc, table, keytext, decimals);
            LinkBrowRedraw(&w);
        } else if (slot == 12) {
            AuditTogglePageSize(&w);
        }
    }
    LinkBrowClose(&w);
    fkeys("", "");
}

// ---- the event window ----

struct ShowAll {
    // One switch shared by the filter and the change mark, so key 5 alters both at once.
    char value[2];
};

int changed_or_all(LinkBrowState *, void *row, void *data)
{
    const ShowAll *all = static_cast<const ShowAll *>(data);
    return all->value[0] == 'Y' || static_cast<const AuditColumnValue *>(row)->changed[0] == '*';
}

// The mark is shown only while all columns are listed. When the list holds changed columns alone,
// each would carry it and it would tell nothing.
const char *changed_mark(const void *row, void *data)
{
    const ShowAll *all = static_cast<const ShowAll *>(data);
    return all->value[0] == 'Y' ? static_cast<const AuditColumnValue *>(row)->changed : "";
}

// The archive names the event's reference right-justified in its part.
void super_reference_key(char *key, const char *reference)
{
    char super[CEARC_M_KEY4_LEN + 1];
    // Trailing blanks are removed before the text is justified; left in, they would count towards
    // the width and push the reference too far left.
    std::snprintf(super, sizeof super, "%*s", CEARC_M_KEY4_LEN, fieldtext::trimmed(reference).c_str());
    CearcRowKey4(key, super);
}

// Reads by the fourth key of the archive table, the super reference, and only answers whether
// there is a row; show_archive_of reads it again when it is wanted.
bool archive_row_exists(const char *reference)
{
    char key[FILE_KEY_LEN + 1];
    super_reference_key(key, reference);
    CearcRec arc{};
    return FileRead(TABLE_CEARC, 1, 'D', 4, key, 0, &arc, 0) == 1;
}

void show_archive_of(const char *reference)
{
    char key[FILE_KEY_LEN + 1];
    super_reference_key(key, reference);
    CearcRec arc{};
    if (FileRead(TABLE_CEARC, 1, 'D', 4, key, 0, &arc, 0) == 1) ShowArchiveHistory(&arc);
}

// Shows the columns of one event. The keys for notes, archive and all columns are added only where
// they apply, and each is tested again when pressed.
void columns_window(int table, AuditEventView *view, LinkedList *columns)
{
    const TableDescription *desc = FileDbt(table);
    const CeaueveRec &e = view->event;
    const bool change = e.audit_event[0] == 'C';
    AuditColumnValue row{};
    LinkBrowState w;
    LinkBrowInit(&w, columns, &row, change ? "Aaudit_row" : "Arow", "column_name");
    // All columns are listed to begin with. Only a change saved as row images starts with the
    // changed ones alone, further down.
    ShowAll all{"Y"};
    LinkBrowAdd(&w, row.column, "column_name");
    LinkBrowAdd(&w, row.value, "column_value");
    LinkBrowAdd(&w, row.previous, "prev_column_value");
    LinkBrowAddColumn(&w, nullptr, "value_changed", changed_mark, &all);
    clear_when_empty(&w, columns);
    LinkBrowClearKey(&w, 10);
    // The key is offered when notes were asked for and there is an event note or at least one
    // column. Whether the selected column has a note is seen only when the key is pressed.
    const bool notes = e.notes_asked[0] == 'Y' && (note_present(&view->note) || columns->count);
    if (notes) LinkBrowSetKey(&w, 4, LinkBrowNoAction, nullptr);
    // Only a batch delete whose super reference is later than its own can lead to the archive, and
    // only if an archive row names this event's reference.
    const bool archive = e.audit_event[0] == 'B' && AuditEventGroup(&e) == 'P' && archive_row_exists(e.audit_reference);
    if (archive) LinkBrowSetKey(&w, 11, LinkBrowNoAction, nullptr);
    // Row images contain unchanged columns as well, so hiding them is useful. Values saved one by
    // one are all marked in a change, and the switch would make no difference there.
    const bool images_of_change = change && e.save_kind[0] == 'R';
    if (images_of_change) {
        all.value[0] = 'N';
        LinkBrowSetSelect(&w, changed_or_all, &all);
        LinkBrowSetKey(&w, 5, LinkBrowNoAction, nullptr);
    }
    Legends legends;
    legends.one = FnKeyLegend("1", has(&w, 2) ? "f2_search" : "", has(&w, 3) ? "f3_f6_f7_a" : "",
                              has(&w, 9) ? "f9_accept" : "", (const char *)nullptr);
    legends.two = FnKeyLegend(arrows_legend(&w).c_str(), notes ? "f4_audit_notes" : "",
                              images_of_change ? "f5_show_all" : "", archive ? "f11_archive" : "",
                              has(&w, 12) ? "f12_toggle_page_size" : "", (const char *)nullptr);
    use_reader(&w, &legends);
    LinkBrowShowFrom(&w, "", 1);
    for (;;) {
        int slot = LinkBrowDispatchKey(&w);
        if (slot == 1) break;
        if (slot == 4 && notes) {
            // Brings the selected row into the bound record first, so that the note taken from it
            // belongs to the line the operator is on.
            if (w.rows_shown) LinkBrowAccept(&w);
            notes_popup(&view->note, w.rows_shown ? row.notes : nullptr);
        } else if (slot == 5 && images_of_change) {
            all.value[0] = all.value[0] == 'Y' ? 'N' : 'Y';
            // The filter has just changed, and the old position may be on a row that is no longer
            // listed, so the list starts again from its first page.
            LinkBrowFirstPage(&w);
        } else if (slot == 9 && w.rows_shown) {
            column_popup(row.column, row.value, row.previous, change);
        } else if (slot == 11 && archive) {
            show_archive_of(e.audit_reference);
            // The archive screens may have covered the event head, so it is rebuilt before the
            // list is put back over it.
            ShowEventHead(desc, view);
            reopen(&w);
        } else if (slot == 12) {
            AuditTogglePageSize(&w);
        }
    }
    LinkBrowClose(&w);
    fkeys("", "");
}

// ---- the row window ----

void show_row_head_of(const TableDescription *desc, const void *row, const char *comment, AuditKeyRec *key)
{
    char keytext[FILE_KEY_LEN * 2 + 1];
    primary_key_text(desc, row, keytext, sizeof keytext);
    std::memset(key, 0, sizeof *key);
    fieldtext::copy(key->table_name, desc->name);
    AudExtractPrimaryKey(desc, key, keytext);
    ShowRowHead(desc, key, comment);
}

} // namespace

extern "C" {

// Closing first makes sure that fields left by an earlier event do not stay on the form, since
// several fields below are filled only under a condition.
void ShowEventHead(const TableDescription *desc, AuditEventView *view)
{
    closform(kEventHead);
    openform(kEventHead);
    useform(kEventHead);
    const CeaueveRec &e = view->event;
    auto put = [](const char *field, const std::string &text) {
        putfield(kEventHead, field, text.c_str());
    };
    put("table_name", desc->name);
    put("table_description", desc->title);
    // Events that do not concern a single row get no key columns. IsShownEvent decides this, the
    // same test that admits events to a row's history.
    if (IsShownEvent(&e)) {
        const KeyDescription *key = FindPrimaryKey(desc, "AuditEventEnquiry");
        KeyColumnText texts[RT_MAX_KEY_PARTS];
        FormKeyColumns(kEventHead, texts, key, 0);
        ShowKeyColumnValues(kEventHead, &view->key, "", key, 1);
    }
    put("audit_reference", fieldtext::trimmed(e.audit_reference, AUDIT_REF_LEN));
    // Building the text from one character makes a missing letter, a NUL, come out as an empty
    // field.
    put("audit_event", std::string(1, e.audit_event[0]));
    put("audit_user", fieldtext::trimmed(e.user_name));
    put("audit_program", fieldtext::trimmed(e.program));
    char date[16] = "";
    if (e.event_date) datconv(date, e.event_date);
    put("audit_date", date);
    put("audit_time", view->time_text);
    put("audit_key_table", std::string(1, e.key_table[0]));
    put("audit_saved", std::string(1, e.save_kind[0]));
    put("saved_few_char", std::string(1, e.few_char_saved[0]));
    put("saved_many_char", std::string(1, e.many_char_saved[0]));
    put("saved_common", std::string(1, e.common_saved[0]));
    put("saved_other", std::string(1, e.other_saved[0]));
    put("maybe_notes", std::string(1, e.notes_asked[0]));
    if (!fieldtext::blank(e.super_reference)) {
        // The super reference means two things: for a group P event it is the later reference that
        // ends the batch, otherwise the event this one belongs to. The label says which.
        const char *label = AuditEventGroup(&e) == 'P' ? "end_audit_ref_:" : "super_audit_ref_:";
        put("super_audit_ref_:", fmsg(label, (const char *)nullptr));
        put("super_audit_ref", fieldtext::trimmed(e.super_reference));
    }
    put("option_name", fieldtext::trimmed(e.option_name));
    put("event_name", fieldtext::trimmed(e.event_name));
    if (e.audit_event[0] == 'S')
        put("event_name_desc", fmsg(("auddesc_" + fieldtext::trimmed(e.event_name)).c_str(), (const char *)nullptr));
    put("name_or_event", AuditEventText(&e));
    if (note_present(&view->note)) ShowAuditNotesFields(kEventHead, &view->note, "");
}


// Answers whether the user may read the table's rows. A table with a file number is judged by that
// number; any other is opened for a moment so that its access code can be asked. A null
// description gives 0.
int AuditTableRowsVisible(const TableDescription *desc)
{
    if (!desc) return 0;
    int file = TableFile(desc->name, 0);
    if (file >= 0) return AuditRowImageVisible(file, "");
    // The opening is only a test, so the caller's error code is put back whether or not it
    // succeeds.
    int keep = *Geterrcode();
    int handle = dbi_genopen(path_of(desc).c_str(), desc->name, 0, 0, 1);
    // The access code is asked for only after a successful opening, and before the handle is
    // closed.
    bool visible = handle >= 0 && SecAccessCode(-1, 0) != 0;
    if (handle >= 0) dbi_close(handle, 0);
    Seterrcode(keep);
    return visible ? 1 : 0;
}

// The text is in a static buffer and lasts until the next call, so a caller that needs it longer
// must copy it, as event_field does.
const char *AuditEventText(const CeaueveRec *event)
{
    static char out[81];
    std::string name = fieldtext::trimmed(event->event_name, 10);
    switch (event->audit_event[0]) {
    case 'A': fieldtext::copy(out, event_letter_text("event_add").c_str()); break;
    case 'B':
        fieldtext::copy(out, event_letter_text(AuditEventGroup(event) == 'P' ? "event_batch_delete_s"
                                                                            : "event_batch_delete").c_str());
        break;
    case 'C': fieldtext::copy(out, event_letter_text("event_change").c_str()); break;
    case 'D': fieldtext::copy(out, event_letter_text("event_delete").c_str()); break;
    case 'S': fieldtext::copy(out, name.c_str()); break;
    case 'T': std::snprintf(out, sizeof out, "\"%s\"", name.c_str()); break;
    case 'X': std::snprintf(out, sizeof out, "? %s", name.c_str()); break;
    case 'Z': fieldtext::copy(out, event_letter_text("event_current").c_str()); break;
    // A letter without a text of its own is shown as it is, so an unknown event still appears in
    // the list.
    default: std::snprintf(out, sizeof out, "%c", event->audit_event[0]);
    }
    return out;
}

// Places an event by its super reference: S if it has none, P if that reference is later than its
// own, B otherwise. Own 000120 with super 000150 gives P; with super 000100 it gives B. The
// comparison is made on the characters, and equal references give B.
char AuditEventGroup(const CeaueveRec *event)
{
    std::string own = fieldtext::trimmed(event->audit_reference, AUDIT_REF_LEN);
    std::string super = fieldtext::trimmed(event->super_reference, AUDIT_REF_LEN);
    if (super.empty()) return 'S';
    return super > own ? 'P' : 'B';
}

// Decides which events belong to the history of a single row. T, X and group P events do not,
// special events only if their description sets the row flag, and the remaining letters do.
int IsShownEvent(const CeaueveRec *event)
{
    char letter = event->audit_event[0];
    if (letter == 'T' || letter == 'X' || AuditEventGroup(event) == 'P') return 0;
    if (letter != 'S') return 1;
    // Starts zeroed, so a flag that is not filled in counts as not shown.
    AuditEventDescription d{};
    AuditEventDesc(fieldtext::trimmed(event->event_name, 10).c_str(), &d);
    return d.row_flag[0] == 'Y';
}

// Adds one entry for each column outside the primary key; the key columns are on the head form.
// The caller creates the list and destroys it.
void AuditRowColumns(const TableDescription *desc, const void *row, const char *decimals, LinkedList *list)
{
    each_non_key_column(desc, [&](int i) {
        AuditRowColumn r{};
        fieldtext::copy(r.column, desc->cols[i].name);
        value_text(r.value, desc, desc->cols[i], row, decimals);
        ListTryWrite(list, &r);
    });
}

// Switches between the two forms of a window by name alone: "Arow" becomes "Abig_row" and back. A
// window may offer this key only if both names exist as forms.
void AuditTogglePageSize(LinkBrowState *w)
{
    closform(w->current_form);
    // The name is copied first, because the new name is made from it and then handed to the browse
    // that holds the old one.
    std::string name = w->current_form;
    // Appended rather than joined with +: GCC 12 at -O3 misreads the copy
    // into a string made from a literal as an overlapping one.
    const bool big = name.rfind("Abig_", 0) == 0;
    std::string other = big ? "A" : "Abig_";
    // Skips the five characters of "Abig_" or the single "A", so that only the common rest follows
    // the new beginning.
    other.append(name, big ? 5 : 1);
    LinkBrowSetForm(w, other.c_str(), nullptr, -1);
    LinkBrowRedraw(w);
}

void ShowRowHead(const TableDescription *desc, const AuditKeyRec *key, const char *comment)
{
    if (openform(kRowHead) != NOERROR) return;
    clearsub(kRowHead, nullptr);
    putfield(kRowHead, "table_name", desc->name);
    putfield(kRowHead, "table_description", desc->title);
    putfield(kRowHead, "comment", comment ? comment : "");
    const KeyDescription *primary = FindPrimaryKey(desc, "ShowRowHead");
    KeyColumnText texts[RT_MAX_KEY_PARTS];
    FormKeyColumns(kRowHead, texts, primary, 0);
    // Showing the key stores converted dates in the record, so a copy is used and the caller's key
    // stays unchanged.
    AuditKeyRec copy = *key;
    ShowKeyColumnValues(kRowHead, &copy, "", primary, 1);
}

// Shows one row and leads on to related rows, a report and the row's history. With head 1 the head
// form is opened and closed here; another nonzero value shows it but leaves it open for the
// caller; 0 leaves it out.
void AuditRowEnquiry(const TableDescription *desc, const void *row, int head, const char *history,
                     const char *comment, int, const char *decimals)
{
    AuditContext context;
    // Checked before anything is shown. The context object restores the caller's context on this
    // return too.
    if (!AuditTableRowsVisible(desc)) {
        fpopmsg("no_row_access", desc->name);
        return;
    }
    AuditKeyRec key{};
    if (head) show_row_head_of(desc, row, comment, &key);
    LinkedList columns;
    make_list(&columns, sizeof(AuditRowColumn), 20);
    AuditRowColumns(desc, row, decimals, &columns);
    AuditRowColumn current{};
    LinkBrowState w;
    LinkBrowInit(&w, &columns, &current, row_window_form(desc, "Abig_row", "Arow"), "column_name");
    LinkBrowAdd(&w, current.column, "column_name");
    LinkBrowAdd(&w, current.value, "column_value");
    clear_when_empty(&w, &columns);
    if (IsSysKeyYes("AUJOIN", "00")) LinkBrowSetKey(&w, 8, LinkBrowNoAction, nullptr);
    LinkBrowSetKey(&w, 10, LinkBrowNoAction, nullptr);
    int table = -1;
    // The history key needs the caller's consent, auditing switched on and an auditable table. If
    // any of these fails, the table number goes back to -1, whatever the check may have stored.
    if (yes(history) && AuditOn() && CheckAuditableTable(desc->name, -1, &table, 0))
        LinkBrowSetKey(&w, 11, LinkBrowNoAction, nullptr);
    else
        table = -1;
    Legends legends;
    legends.one = FnKeyLegend("1", has(&w, 2) ? "f2_search" : "", has(&w, 3) ? "f3_f6_f7_a" : "",
                              has(&w, 8) ? "f8_join" : "", has(&w, 9) ? "f9_accept" : "", "10",
                              (const char *)nullptr);
    legends.two = FnKeyLegend(arrows_legend(&w).c_str(), has(&w, 11) ? "f11_row_history" : "",
                              has(&w, 12) ? "f12_toggle_page_size" : "", (const char *)nullptr);
    use_reader(&w, &legends);
    LinkBrowShowFrom(&w, "", 1);
    char keytext[FILE_KEY_LEN * 2 + 1];
    // Kept for the life of the window, since each opening of the history needs the same key text.
    primary_key_text(desc, row, keytext, sizeof keytext);
    for (;;) {
        int slot = LinkBrowDispatchKey(&w);
        if (slot == 1) break;
        if (slot == 8 && has(&w, 8)) {
            ShowRelatedRows(desc, row, 0, 0, comment, &w, decimals);
        } else if (slot == 9 && w.rows_shown) {
            column_popup(current.column, current.value, "", false);
        } else if (slot == 10) {
            SpoolRowReport(desc, row, 2, comment, decimals);
        } else if (slot == 11 && has(&w, 11)) {
            // The history is asked to show the head but not to close it. Its own windows may have
            // altered the head, so it is drawn again before the list.
            AuditRowHistory(desc, table, keytext, 2, "N", 0, decimals);
            if (head) show_row_head_of(desc, row, comment, &key);
            reopen(&w);
        } else if (slot == 12 && has(&w, 12)) {
            AuditTogglePageSize(&w);
        }
    }
    LinkBrowClose(&w);
    fkeys("", "");
    ListDestroy(&columns);
    if (head == 1) closform(kRowHead);
}

// The description is obtained here and released here, after the enquiry has ended, because the
// enquiry uses it throughout.
void AuditRowEnquiryByName(const char *table_name, const void *row)
{
    TableDescription *desc = db_describe(table_name, 0);
    if (!desc) {
        fpopmsg("table_not_described", table_name);
        return;
    }
    AuditRowEnquiry(desc, row, 1, "Y", "", 0, "");
    db_undescribe(desc);
}

// Reads a row by its key and shows it, returning 1 if it was found. With check_only set it shows
// neither a window nor a message, so it serves as a test for whether the row still exists.
int ReadRowAndEnquire(const TableDescription *desc, int index, const char *key, int head, const char *history,
                      const char *decimals, int message, int check_only)
{
    int handle = dbi_genopen(path_of(desc).c_str(), desc->name, 0, 0, 1);
    if (handle < 0) {
        if (!check_only) fpopmsg(message == 1 ? "no_current_row" : "no_data_found");
        return 0;
    }
    char *row = db_recfor(desc);
    char keybuf[DBI_KEY_SIZE + 1] = "";
    // The key goes into a zeroed buffer of full key size, cut to fit, so the read does not work on
    // the caller's text.
    fieldtext::copy(keybuf, sizeof keybuf, key, DBI_KEY_SIZE);
    int keep = *Geterrcode();
    bool found = dbi_read(handle, DBI_READ_D, keybuf, index, 0, row, desc->reclen) >= 0;
    // The table is closed before the enquiry opens, so it is not held while the operator looks at
    // the row. The error code is put back as well, so a row that is missing leaves no error
    // behind.
    dbi_close(handle, 0);
    Seterrcode(keep);
    if (!check_only) {
        if (found) AuditRowEnquiry(desc, row, head, history, "", 0, decimals);
        else fpopmsg(message == 1 ? "no_current_row" : "no_data_found");
    }
    std::free(row);
    return found ? 1 : 0;
}

// Collects the events recorded for one key, adds the present row if asked, and opens the window
// only if there is something to list. A negative table skips the audit records.
void AuditRowHistory(const TableDescription *desc, int table, const char *keytext, int head, const char *current,
                     int, const char *decimals)
{
    AuditContext context(true);
    AuditKeyRec key{};
    fieldtext::copy(key.table_name, desc->name);
    AudExtractPrimaryKey(desc, &key, keytext);
    LinkedList events;
    make_list(&events, sizeof(CeaueveRec), AUDIT_REF_LEN);
    if (table >= 0) {
        int key_table = AuditKeyFileByName(desc->name);
        AuditKeyRec found{};
        // Set once before the loop and passed to each read, so it must not be reset inside it.
        int first = -1;
        while (key_table > 0 && ReadNextAuditKey(key_table, 1, &key, &key, &found, &first)) {
            CeaueveRec e{};
            // A key row whose event cannot be read is passed over, as is an event that does not
            // belong to a single row.
            if (read_event(found.reference, &e) && IsShownEvent(&e)) ListTryWrite(&events, &e);
        }
    }
    if (yes(current) && ReadRowAndEnquire(desc, 1, keytext, 0, "N", decimals, 1, 1)) {
        CeaueveRec z{};
        // A made-up event for the row as it is now. The star cannot be confused with a real
        // reference, and the time of -1 and the zero date make both fields show as empty.
        std::strcpy(z.audit_reference, "*");
        z.audit_event[0] = 'Z';
        z.event_time = -1;
        ListTryWrite(&events, &z);
    }
    if (events.count == 0) {
        fpopmsg("no_row_history");
    } else {
        if (head) ShowRowHead(desc, &key, "");
        events_window(desc, table, keytext, head, &events, decimals, &key);
        if (head == 1) closform(kRowHead);
    }
    ListDestroy(&events);
}

// Gathers all that the event window shows. After a 1 the caller owns the list and must call
// AuditFreeColumnNotes and then ListDestroy; after a 0 there is nothing to release.
int AuditBuildEventView(int table, const CeaueveRec *event, AuditEventView *view, LinkedList *columns,
                        const char *decimals, int popups)
{
    std::memset(view, 0, sizeof *view);
    int key_table = AuditKeyFile(table);
    char key[FILE_KEY_LEN + 1];
    // Every audit key table's second key is the reference alone.
    CeaukonRecKey2(key, event->audit_reference);
    // Each step depends on the one before it: the key table must exist, the key row must be found,
    // and the event is then read afresh by the reference in that row. Only the reference of the
    // passed event is used.
    if (key_table <= 0 || FileRead(key_table, 1, 'D', 2, key, 0, &view->key, 0) != 1 ||
        !read_event(view->key.reference, &view->event)) {
        if (popups == -1) fpopmsg("no_audit_data");
        return 0;
    }
    const CeaueveRec &e = view->event;
    if (e.event_time >= 0) DbValToExternal(view->time_text, &e.event_time, 9, 0, 4, nullptr, 41, 1);
    const bool notes = e.notes_asked[0] == 'Y';
    // A failed read may have touched the record, so it is cleared; note_present then reports no
    // note.
    if (notes && !read_note(e.audit_reference, "ALL", &view->note)) std::memset(&view->note, 0, sizeof view->note);
    make_list(columns, sizeof(AuditColumnValue), 20);
    // Letter R stands for row images, C for values saved one by one; with any other letter the
    // list stays empty. No notes are attached yet at this point, so destroying the list is enough.
    if (e.save_kind[0] == 'R' && !image_columns(table, e, decimals, columns, popups)) {
        ListDestroy(columns);
        return 0;
    }
    if (e.save_kind[0] == 'C') saved_value_columns(table, e, columns);
    // Comes last, because it walks the finished list and looks for a note on each column in it.
    if (notes) attach_notes(e, columns);
    return 1;
}

// Must run while the list still exists, since its entries hold the only pointers to the notes.
// Each pointer is set to null, so a second run frees nothing twice.
void AuditFreeColumnNotes(LinkedList *columns)
{
    for (int more = ListRead(columns, 'F', 0, nullptr, nullptr); more; more = ListRead(columns, 'N', 0, nullptr, nullptr)) {
        AuditColumnValue *c = static_cast<AuditColumnValue *>(ListCurrentData(columns));
        std::free(c->notes);
        c->notes = nullptr;
    }
}

void AuditEventEnquiry(int table, const CeaueveRec *event, int, int, const char *decimals)
{
    AuditContext context(true);
    AuditEventView view;
    LinkedList columns;
    // On failure the list has already been destroyed or was never made, so returning here leaves
    // nothing behind.
    if (!AuditBuildEventView(table, event, &view, &columns, decimals, -1)) return;
    ShowEventHead(FileDbt(table), &view);
    columns_window(table, &view, &columns);
    AuditFreeColumnNotes(&columns);
    ListDestroy(&columns);
    closform(kEventHead);
}

// Only parts of type 8 are converted: their text is a day number, and a number below 1 gives an
// empty date. The result is stored in the key itself, so a later call without conversion returns
// the date made earlier.
const char *AuditKeyPartText(AuditKeyRec *key, const KeyDescription *primary, int part, int convert_dates)
{
    if (primary->parts[part].type != 8) return key->parts[part];
    if (convert_dates) {
        int day = std::atoi(key->parts[part]);
        if (day < 1) key->dates[part][0] = '\0';
        else datform(key->dates[part], day);
    }
    return key->dates[part];
}

// Fills numbered fields counting from 1, so the first part goes to "key_column_value1", with the
// prefix in front if there is one. Parts beyond those the audit key can hold are left out.
void ShowKeyColumnValues(const char *form, AuditKeyRec *key, const char *prefix, const KeyDescription *primary,
                         int convert_dates)
{
    for (int p = 0; p < primary->nparts && p < AUDIT_KEY_PARTS; ++p) {
        char field[48];
        std::snprintf(field, sizeof field, "%skey_column_value%d", prefix ? prefix : "", p + 1);
        const char *text = AuditKeyPartText(key, primary, p, convert_dates);
        putfield(form, field, fieldtext::trimmed(text).c_str());
    }
}

void ShowAuditNotesFields(const char *form, const AuditNoteRec *note, const char *prefix)
{
    std::string p = prefix ? prefix : "";
    auto put = [&](const std::string &field, const char *text) {
        putfield(form, (p + field).c_str(), text);
    };
    // A note on the whole event has no column to name. These two fields are written without the
    // prefix, unlike those below, so a form has them only once.
    if (fieldtext::trimmed(note->column) != "ALL") {
        putfield(form, "notes_column_name_:", fmsg("notes_column_name_:", (const char *)nullptr));
        putfield(form, "notes_column_name", note->column);
    }
    put("notes_type", note->notes_type);
    put("notes_type_desc", NarrativeTypeDescription(note->notes_type));
    put("notes_code_:", fmsg("notes_code_:", (const char *)nullptr));
    put("notes_code", note->notes_code);
    put("notes_code_desc", fieldtext::blank(note->notes_code) ? ""
                                                            : NarrativeCodeDescription(note->notes_type, note->notes_code));
    put("notes_text1", note->text1);
    put("notes_text2", note->text2);
}

// Reads the note fields once and returns the key that ended the entry; checking the contents and
// asking again are left to the caller. What is typed goes straight into the caller's note.
int GetAuditNotesFields(const char *form, int first, int, AuditNoteRec *note)
{
    useform(form);
    const char *format = NarrativeCodeFormat(note->notes_type);
    // The format of the code depends on the note type; without one the entry falls back to the
    // same format as the notes screen.
    AccessScreen(1, "notes_code", 0, note->notes_code, format && *format ? format : "U10");
    AccessScreen(2, "notes_text1", 0, note->text1, "S60");
    AccessScreen(3, "notes_text2", 0, note->text2, "S60");
    WRecordSourceLocation("GETFIELD", "auqfuncs", __LINE__);
    // A first field of 0 or less starts the entry at the code.
    int key = get(first > 0 ? first : 1);
    AccessClear();
    return key;
}

}

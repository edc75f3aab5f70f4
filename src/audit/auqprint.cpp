// The printed audit report. Numbered print fields are read when their block
// prints, so every text handed to usefield is kept in the report's field
// store until then.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "audit_services.h"
#include "aurecs.h"
#include "auditreport.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "fileaudit.h"
#include "filea.h"
#include "korel.h"
#include "korprint.h"
#include "narrative.h"
#include "tables.h"
#include "workdirrecs.h"

namespace {

constexpr const char *kHeadingForm = "Aaudit_print_heading";
constexpr const char *kEventForm = "Aaudit_print_event";
constexpr const char *kColumnForm = "Aaudit_print_column";
constexpr const char *kReportId = "29bc6d60-bdb5-44f4-bd5d-a2284f024a78";
constexpr const char *kRowReportId = "241fffb2-6d9a-414b-b539-c72a2730b178";

// Texts of the numbered fields of the block being printed.
std::deque<std::string> &store()
{
    // A deque does not move its elements when one is added at the end, so the pointers already
    // given to usefield stay good. In a vector, growth could move the strings and leave those
    // pointers dangling.
    static std::deque<std::string> texts;
    return texts;
}

// Print forms name a label field "<name>_label" where a screen has "<name>_:".
int field(int number, const char *name, const std::string &text, const char *format, int row = 0)
{
    // The ending "_:" keeps its underscore and only the colon is replaced: "notes_code_:" becomes
    // "notes_code_label".
    std::string printed = name;
    if (printed.size() > 2 && printed.compare(printed.size() - 2, 2, "_:") == 0)
        printed.replace(printed.size() - 1, 1, "label");
    store().push_back(printed);
    const char *field_name = store().back().c_str();
    store().push_back(text);
    usefield(number, field_name, row, store().back().c_str(), format ? format : "");
    // Returning the next free number lets calls be chained. After the last field the count to
    // print is therefore the result less 1.
    return number + 1;
}

// Clearing comes after printing because printout still reads the stored texts. It also means that
// all fields of one block must be put before any other block is printed, and that each block
// starts again from number 1.
void print_block(const char *block, int count)
{
    printout(block, count);
    store().clear();
}

void print_text(const char *block) { print_block(block, 0); }

// Padded text comparison: blanks at the end do not count.
int compare_padded(const std::string &a, const std::string &b)
{
    // The shorter text is filled with blanks to the length of the longer, so "AB" equals "AB  "
    // and comes before "AB1". The sign of the result gives the order.
    size_t n = a.size() > b.size() ? a.size() : b.size();
    std::string x = a + std::string(n - a.size(), ' '), y = b + std::string(n - b.size(), ' ');
    return x.compare(y);
}

// A blank upper bound leaves the range open. A blank lower bound needs no test of its own, since
// blanks sort before printable text.
bool in_range(const char *value, const char *from, const char *to)
{
    if (compare_padded(value, from) < 0) return false;
    return fieldtext::blank(to) || compare_padded(value, to) <= 0;
}

// Where a row's key parts lie against the bounds: -1 before or between
// (skip), 0 within, 1 past the upper bound (stop).
int place_of(const AuditKeyRec &row, const AuditKeyRec *lower, const AuditKeyRec *upper, int in_key_parts,
             int parts)
{
    // Two different tests follow. The first asks whether the row lies past the upper bound in key
    // order, when reading can stop; the second wants each part within its own bounds. With bounds
    // (A, 1) to (C, 5), row (B, 7) is skipped, because 7 is over 5 but rows such as (C, 2) may
    // still come, while (C, 6) stops the read.
    int name = compare_padded(row.table_name, upper->table_name);
    if (name > 0) return 1;
    if (name == 0) {
        // Only parts that take part in the file's order may stop the read; a high value in any
        // other part says nothing about the rows that follow.
        for (int p = 0; p < in_key_parts; ++p) {
            int c = compare_padded(row.parts[p], upper->parts[p]);
            if (c > 0) return 1;
            // Once a part is below the bound the row sorts before it, whatever its later parts
            // hold.
            if (c < 0) break;
        }
    }
    if (compare_padded(row.table_name, lower->table_name) != 0) return -1;
    for (int p = 0; p < parts; ++p)
        if (compare_padded(row.parts[p], lower->parts[p]) < 0 || compare_padded(row.parts[p], upper->parts[p]) > 0)
            return -1;
    return 0;
}

// The table numbers run on from TABLE_CEAUKON, which has one part. The eighth table gives 6, so
// its last two parts can make place_of skip a row but not end the read.
int key_table_parts(int key_table)
{
    int n = key_table - TABLE_CEAUKON + 1;
    return n > 6 ? 6 : n;   // parts 7 and 8 are stored behind the key
}

bool is_date_part(const KeyDescription *key, int p) { return key && p < key->nparts && key->parts[p].type == 8; }

// In a date part zeros mean no date, so "0" or "000000" is blank there, while in any other part
// they are a value.
bool blank_part(const char *text, bool date)
{
    if (fieldtext::blank(text)) return true;
    return date && std::atoi(text) == 0 && std::strspn(text, "0 ") == std::strlen(text);
}

// A day of zero or less gives empty text, so an open end of a date range prints as nothing.
std::string date_text(int day)
{
    char out[16] = "";
    if (day > 0) datconv(out, day);
    return out;
}

// ---- printing events ----

struct ReportState {
    AuditReportSelection *sel;
    const KeyDescription *primary;
    bool have_key = false;
    // The key whose heading was printed last, valid once have_key is set. It decides when a new
    // heading is due and which row's present state closes the group.
    AuditKeyRec last{};
};

// All captions share one field name and are told apart by the row number, which counts from 1.
// Returns the next free field number, so values can follow in the same block.
int key_caption_fields(const KeyDescription *key, int number)
{
    KeyColumnText texts[RT_MAX_KEY_PARTS];
    int item = 0;
    AccessClear();
    ScreenKeyColumns(texts, &item, key, 0);
    AccessClear();
    for (int p = 0; p < key->nparts && p < AUDIT_KEY_PARTS; ++p)
        number = field(number, "key_column_name", texts[p], "S20", p + 1);
    return number;
}

void print_key(const KeyDescription *primary, AuditKeyRec *key)
{
    int n = key_caption_fields(primary, 1);
    n = PutKeyColumnFields(key, n, "", primary, 0, 1);
    print_block("key", n - 1);
}

// Prints the row as it stands now, after the events of its key. This needs the current choice to
// be 'Y' and an open master table; a row that can no longer be read, such as one deleted since,
// prints nothing. The selection's row buffer is overwritten.
void print_present_state(ReportState &st, const AuditKeyRec &key)
{
    AuditReportSelection *sel = st.sel;
    if (sel->current[0] != 'Y' || sel->handle < 0) return;
    char keytext[DBI_KEY_SIZE * 2 + 1];
    AudEncodePrimaryKey(sel->desc, &key, keytext);
    char keybuf[DBI_KEY_SIZE + 1];
    // The encoded text may be longer than a key the database layer takes, so it is cut to
    // DBI_KEY_SIZE.
    fieldtext::copy(keybuf, sizeof keybuf, keytext, DBI_KEY_SIZE);
    if (dbi_read(sel->handle, DBI_READ_D, keybuf, 1, 0, sel->row, sel->desc->reclen) < 0) return;
    gettime();
    int n = field(1, "current_date", Getsysdate(), "");
    n = field(n, "current_time", Getsystime(), "");
    print_block("current", n - 1);
    // The last argument is 0 because print_event has already printed the key above the events.
    SpoolRowData(sel->desc, sel->row, sel->decimals, 0);
}

bool same_key(const AuditKeyRec &a, const AuditKeyRec &b)
{
    if (compare_padded(a.table_name, b.table_name) != 0) return false;
    for (int p = 0; p < AUDIT_KEY_PARTS; ++p)
        if (compare_padded(a.parts[p], b.parts[p]) != 0) return false;
    return true;
}

// Optional fields take numbers only when they are present, so later ones shift: the super
// reference adds two, and a description is added for events of kind 'S'. The numbers must be
// carried from call to call and not written as constants.
int event_fields(const AuditEventView &v, int n)
{
    const CeaueveRec &e = v.event;
    n = field(n, "audit_reference", fieldtext::trimmed(e.audit_reference, AUDIT_REF_LEN), "N12.0");
    n = field(n, "audit_event", std::string(1, e.audit_event[0]), "U1");
    n = field(n, "audit_user", fieldtext::trimmed(e.user_name), "S8");
    n = field(n, "audit_program", fieldtext::trimmed(e.program), "S32");
    n = field(n, "audit_date", date_text(e.event_date), "");
    n = field(n, "audit_time", v.time_text, "S8");
    n = field(n, "audit_key_table", std::string(1, e.key_table[0]), "U1");
    n = field(n, "audit_saved", std::string(1, e.save_kind[0]), "U1");
    const char *flags[] = {e.few_char_saved, e.many_char_saved, e.common_saved, e.other_saved, e.notes_asked};
    const char *names[] = {"saved_few_char", "saved_many_char", "saved_common", "saved_other", "maybe_notes"};
    for (int i = 0; i < 5; ++i) n = field(n, names[i], std::string(1, flags[i][0]), "Y1");
    if (!fieldtext::blank(e.super_reference)) {
        const char *label = AuditEventGroup(&e) == 'P' ? "end_audit_ref_:" : "super_audit_ref_:";
        n = field(n, "super_audit_ref_:", fmsg(label, (const char *)nullptr), "S78");
        n = field(n, "super_audit_ref", fieldtext::trimmed(e.super_reference), "N12.0");
    }
    n = field(n, "option_name", fieldtext::trimmed(e.option_name), "S20");
    n = field(n, "event_name", fieldtext::trimmed(e.event_name), "S10");
    if (e.audit_event[0] == 'S')
        n = field(n, "event_name_desc",
                  fmsg(("auddesc_" + fieldtext::trimmed(e.event_name)).c_str(), (const char *)nullptr), "S50");
    return field(n, "name_or_event", AuditEventText(&e), "S78");
}

// Prints the saved columns of one event. An event without columns gets no heading either.
void print_columns(const ReportState &st, const AuditEventView &v, LinkedList *columns)
{
    if (columns->count == 0) return;
    const bool change = v.event.audit_event[0] == 'C';
    const bool show_all = st.sel->show_unchanged[0] == 'Y';
    print_text(change ? "column_head_change" : "column_head");
    AuditColumnValue c;
    for (int more = ListRead(columns, 'F', 0, nullptr, &c); more; more = ListRead(columns, 'N', 0, nullptr, &c)) {
        // In a change event only columns marked '*' print, unless the selection asks for unchanged
        // ones too; other kinds of event print them all.
        if (change && !show_all && c.changed[0] != '*') continue;
        int n = field(1, "column_name", c.column, "S20");
        n = field(n, "column_value", c.value, "S80");
        n = field(n, "prev_column_value", c.previous, "S80");
        if (show_all) n = field(n, "value_changed", c.changed, "S1");
        print_block("column", n - 1);
        // Notes form a block of their own, numbered from 1 again, because printing the column has
        // already emptied the field store.
        if (c.notes) print_block("column_notes", PutNotesFields(c.notes, 1, "col_") - 1);
    }
}

// Groups events by key: the heading prints when the key differs from the last one, and the present
// state of the previous row goes out just before it. For keys K1, K1, K2 the order is heading K1,
// two events, present state of K1, heading K2, event.
void print_event(ReportState &st, const AuditKeyRec &key_row, const CeaueveRec &event)
{
    AuditEventView view;
    LinkedList columns;
    if (!AuditBuildEventView(st.sel->table, &event, &view, &columns, st.sel->decimals, 0)) return;
    if (IsShownEvent(&view.event) && (!st.have_key || !same_key(st.last, key_row))) {
        if (st.have_key) print_present_state(st, st.last);
        st.last = key_row;
        st.have_key = true;
        print_key(st.primary, &st.last);
    }
    print_block(AuditEventGroup(&view.event) == 'P' ? "super_event" : "event", event_fields(view, 1) - 1);
    if (!fieldtext::blank(view.note.reference)) print_block("event_notes", PutNotesFields(&view.note, 1, "") - 1);
    print_columns(st, view, &columns);
    // The column rows point at their notes, so the notes are freed while the list can still be
    // read.
    AuditFreeColumnNotes(&columns);
    ListDestroy(&columns);
}

// Walks the audit key rows between the bounds and reads the event each one refers to. Without
// include_all, events that IsShownEvent turns down are dropped, and the user's selection applies
// in both cases.
void print_events(ReportState &st, const AuditKeyRec *lower, const AuditKeyRec *upper, int include_all)
{
    int key_table = AuditKeyFileByName(st.sel->table_name);
    if (key_table <= 0) return;
    AuditKeyRec row{};
    int first = -1;
    while (ReadNextAuditKey(key_table, 1, lower, upper, &row, &first)) {
        CeaueveRec event{};
        char key[FILE_KEY_LEN + 1];
        CeaueveRecKey1(key, row.reference);
        // A key row whose event cannot be read is passed over, and the report goes on with the
        // next.
        if (FileRead(TABLE_CEAUEVE, 1, 'D', 1, key, 0, &event, 0) != 1) continue;
        if (!include_all && !IsShownEvent(&event)) continue;
        if (!AuditEventSelected(st.sel, &event)) continue;
        print_event(st, row, event);
    }
    // No further key follows to trigger it, so the present state of the last key is printed here.
    if (st.have_key) print_present_state(st, st.last);
}

void heading(const AuditReportSelection *sel, bool current_only)
{
    int n = field(1, "table_name", sel->table_name, "S20");
    n = field(n, "table_description", sel->desc ? sel->desc->title : "", "");
    n = field(n, "comment", sel->comment, "S78");
    print_block(current_only ? "report_heading" : "audit_report_heading", n - 1);
}

// The captions serve both ends of the range. Lower values use the plain field names and upper ones
// the prefix "to", as in "tokey_column_value1".
void key_range(const KeyDescription *primary, AuditKeyRec *lower, AuditKeyRec *upper)
{
    int n = key_caption_fields(primary, 1);
    n = PutKeyColumnFields(lower, n, "", primary, 0, 1);
    n = PutKeyColumnFields(upper, n, "to", primary, 0, 1);
    print_block("key_range", n - 1);
}

// Returns 0 when the spool cannot be opened; no form is in use then, and close_spool must not be
// called.
int open_spool(int kind, const char *id, const char *description, int *channel, int *spool)
{
    if (spoolopn(kind, getprog(), channel, spool, id) != 0) return 0;
    if (description && *description) printspc(*channel, description);
    useprint(kHeadingForm, *channel);
    useprint(kEventForm, *channel);
    useprint(kColumnForm, *channel);
    return 1;
}

// Forms are ended in the reverse order of opening and before the spool closes.
void close_spool(int channel, int spool)
{
    endprint(kColumnForm);
    endprint(kEventForm);
    endprint(kHeadingForm);
    spoolcl(channel, spool);
}

// Holds the application context for one report and restores it when the scope ends, early returns
// included. Contexts may nest, as when SpoolAuditRange calls SpoolAuditReport; the inner one is
// restored first.
class ReportContext {
public:
    ReportContext()
    {
        saveapp(app_);
        setapp("au", "tables", 0);
    }
    ~ReportContext() { restapp(app_); }
    ReportContext(const ReportContext &) = delete;
    ReportContext &operator=(const ReportContext &) = delete;

private:
    char app_[APPCTX_SIZE] = "";
};

} // namespace

extern "C" {

AuditKeyBuilder AuditKeyBuilderOf(int key_table)
{
    // The place in this array is the table number less TABLE_CEAUKON, so the order must follow the
    // table numbers. Any number outside the eight gives null, which callers have to test.
    static const AuditKeyBuilder kBuilders[] = {KeysCEAUK1, KeysCEAUK2, KeysCEAUK3, KeysCEAUK4,
                                                KeysCEAUK5, KeysCEAUK6, KeysCEAUK7, KeysCEAUK8};
    int n = key_table - TABLE_CEAUKON;
    return n >= 0 && n < 8 ? kBuilders[n] : nullptr;
}

// Adds one value field for each key part, named by prefix and part number from 1, and returns the
// next free field number. The unnamed argument is not used.
int PutKeyColumnFields(AuditKeyRec *key, int number, const char *prefix, const KeyDescription *primary, int,
                       int convert_dates)
{
    for (int p = 0; p < primary->nparts && p < AUDIT_KEY_PARTS; ++p) {
        char name[48];
        std::snprintf(name, sizeof name, "%skey_column_value%d", prefix ? prefix : "", p + 1);
        const char *text = AuditKeyPartText(key, primary, p, convert_dates);
        // A date prints in 8 characters whatever its stored width. Other widths are held between 1
        // and AUDIT_PART_LEN, so a width of 0 gives the picture "S1".
        int width = primary->parts[p].type == 8 ? 8 : primary->parts[p].width;
        char picture[8];
        std::snprintf(picture, sizeof picture, "S%d", width < 1 ? 1 : width > AUDIT_PART_LEN ? AUDIT_PART_LEN : width);
        number = field(number, name, text, picture);
    }
    return number;
}

// The prefix keeps notes on a column apart from those on the event: with "col_" the type goes to
// "col_notes_type". Returns the next free field number, two higher when the note names a column.
int PutNotesFields(const AuditNoteRec *note, int n, const char *prefix)
{
    std::string p = prefix ? prefix : "";
    // A note for "ALL" belongs to no single column, so the column's label and name are left out.
    if (fieldtext::trimmed(note->column) != "ALL") {
        n = field(n, "notes_column_name_:", fmsg("notes_column_name_:", (const char *)nullptr), "");
        n = field(n, "notes_column_name", note->column, "");
    }
    n = field(n, (p + "notes_type").c_str(), note->notes_type, "");
    n = field(n, (p + "notes_type_desc").c_str(), NarrativeTypeDescription(note->notes_type), "");
    n = field(n, (p + "notes_code_:").c_str(), fmsg("notes_code_:", (const char *)nullptr), "");
    n = field(n, (p + "free_text_:").c_str(), fmsg("free_text_:", (const char *)nullptr), "");
    n = field(n, (p + "notes_code_desc").c_str(),
              fieldtext::blank(note->notes_code) ? "" : NarrativeCodeDescription(note->notes_type, note->notes_code), "");
    n = field(n, (p + "notes_code").c_str(), note->notes_code, NarrativeCodeFormat(note->notes_type));
    n = field(n, (p + "notes_text1").c_str(), note->text1, "S60");
    return field(n, (p + "notes_text2").c_str(), note->text2, "S60");
}

// True when the present state is asked for and no kind or group of event is. SpoolAuditReport then
// reads the master table itself and not the audit trail.
int AuditReportCurrentOnly(const AuditReportSelection *sel)
{
    const char *letters[] = {sel->add, sel->change, sel->erase, sel->batch_delete,
                             sel->special, sel->single, sel->super, sel->sub};
    if (sel->current[0] != 'Y') return 0;
    for (const char *l : letters)
        if (l[0] == 'Y') return 0;
    return 1;
}

// An event must pass each test: date, user, option, reference and event name ranges, then the
// letter of its kind, then that of its group. An added row in group 'P' thus needs both add and
// super set to 'Y'. A date_to of 0 leaves the dates open at the end.
int AuditEventSelected(const AuditReportSelection *sel, const CeaueveRec *e)
{
    if (e->event_date < sel->date_from || (sel->date_to && e->event_date > sel->date_to)) return 0;
    if (!in_range(fieldtext::trimmed(e->user_name).c_str(), sel->user_from, sel->user_to)) return 0;
    if (!in_range(fieldtext::trimmed(e->option_name).c_str(), sel->option_from, sel->option_to)) return 0;
    if (!in_range(fieldtext::trimmed(e->audit_reference, AUDIT_REF_LEN).c_str(), sel->reference_from,
                  sel->reference_to))
        return 0;
    if (!in_range(fieldtext::trimmed(e->event_name).c_str(), sel->event_from, sel->event_to)) return 0;
    switch (e->audit_event[0]) {
    case 'A': if (sel->add[0] != 'Y') return 0; break;
    case 'B': if (sel->batch_delete[0] != 'Y') return 0; break;
    case 'C': if (sel->change[0] != 'Y') return 0; break;
    case 'D': if (sel->erase[0] != 'Y') return 0; break;
    case 'S': if (sel->special[0] != 'Y') return 0; break;
    // These two kinds have no choice of their own in the selection, so only the ranges and the
    // group decide. Unknown kinds are refused.
    case 'T':
    case 'X': break;
    default: return 0;
    }
    char group = AuditEventGroup(e);
    const char *letter = group == 'P' ? sel->super : group == 'B' ? sel->sub : sel->single;
    return letter[0] == 'Y';
}

// Gives the next key row within the bounds and returns 0 at the end. The caller sets first to -1
// before the first call and leaves it alone afterwards. Later calls pass an empty key, so the same
// slot and row must be handed in each time.
int ReadNextAuditKey(int key_table, int slot, const AuditKeyRec *lower, const AuditKeyRec *upper, AuditKeyRec *row,
                     int *first)
{
    char key[FILE_KEY_LEN + 8] = "";
    if (*first == -1) {
        AuditKeyBuilder build = AuditKeyBuilderOf(key_table);
        if (!build) return 0;
        *row = *lower;
        char buffer[256] = "";
        std::snprintf(key, sizeof key, "%s", build(buffer, reinterpret_cast<char *>(row), 'O', 1));
        // This read only sets the starting place. Its row goes to a scratch record and its result
        // is ignored, since the lower key need not exist.
        AuditKeyRec scratch{};
        FileRead(key_table, slot, 'D', 1, key, 0, &scratch, 0);
        *first = 0;
    }
    // All parts of the key table count for the bounds, also those beyond the key itself, which can
    // only cause a skip.
    int parts = key_table - TABLE_CEAUKON + 1;
    while (FileRead(key_table, slot, 'N', 1, key, 0, row, 0) == 1) {
        int place = place_of(*row, lower, upper, key_table_parts(key_table), parts);
        if (place > 0) return 0;
        if (place == 0) return 1;
    }
    return 0;
}

// The counterpart of ReadNextAuditKey for the master table. Each row's key is cut into audit key
// parts so that place_of can judge both alike. The row buffer also receives rows that are skipped,
// so its contents count only when 1 is returned.
int ReadNextMasterRow(const TableDescription *desc, int handle, const AuditKeyRec *lower, const AuditKeyRec *upper,
                      void *row, int *first)
{
    const KeyDescription *primary = FindPrimaryKey(desc, "ReadNextMasterRow");
    char key[DBI_KEY_SIZE * 2 + 1];
    for (;;) {
        int st;
        if (*first == -1) {
            AudEncodePrimaryKey(desc, lower, key);
            key[DBI_KEY_SIZE] = '\0';
            st = dbi_read(handle, DBI_READ_D, key, 1, 0, row, desc->reclen);
            // The lower key may match no row exactly; the next one in key order is then the first
            // to be tested.
            if (st < 0) st = dbi_read(handle, DBI_READ_N, key, 1, 0, row, desc->reclen);
            *first = 0;
        } else {
            st = dbi_read(handle, DBI_READ_N, key, 1, 0, row, desc->reclen);
        }
        if (st < 0) return 0;
        AuditKeyRec found{};
        fieldtext::copy(found.table_name, lower->table_name);
        char text[DBI_KEY_SIZE * 2 + 1];
        KeyTextOfRow(primary, row, text, sizeof text);
        AudExtractPrimaryKey(desc, &found, text);
        // In the master table each part belongs to the key, so all of them may end the read.
        int place = place_of(found, lower, upper, primary->nparts, primary->nparts);
        if (place > 0) return 0;
        if (place == 0) return 1;
    }
}

// Adds the fields for the chosen kind of selection: table and decimals for each kind, ranges and
// event letters for 'E' and 'R', and the report's own choices for 'R' alone. Returns the next free
// field number.
int AuditSelectionFields(AuditReportSelection *sel, int n)
{
    n = field(n, "table_name", sel->table_name, "S20");
    n = field(n, "decimal_places", sel->decimals, "N2.0");
    if (sel->kind != 'E' && sel->kind != 'R') return n;
    n = field(n, "audit_date", date_text(sel->date_from), "");
    n = field(n, "audit_date_end", date_text(sel->date_to), "");
    n = field(n, "audit_user", sel->user_from, "S8");
    n = field(n, "audit_user_end", sel->user_to, "S8");
    n = field(n, "option_name", sel->option_from, "S20");
    n = field(n, "option_name_end", sel->option_to, "S20");
    n = field(n, "audit_reference", sel->reference_from, "N12.0");
    n = field(n, "audit_reference_end", sel->reference_to, "N12.0");
    n = field(n, "event_name", sel->event_from, "S10");
    n = field(n, "event_name_end", sel->event_to, "S10");
    const char *letters[] = {sel->add, sel->change, sel->erase, sel->batch_delete,
                             sel->special, sel->single, sel->super, sel->sub};
    const char *names[] = {"audit_add", "audit_change", "audit_delete", "audit_batch_delete",
                           "special_events", "single_events", "super_events", "sub_events"};
    // Letters and names are paired by position, so a new choice must go into both arrays at the
    // same place.
    for (int i = 0; i < 8; ++i) n = field(n, names[i], letters[i], "Y1");
    if (sel->kind != 'R') return n;
    n = field(n, "show_unchanged_col", sel->show_unchanged, "Y1");
    n = field(n, "current", sel->current, "Y1");
    n = field(n, "report_header", sel->report_header, "S20");
    return field(n, "run_in_background", sel->background, "Y1");
}

// Prints the heading and key range, then either the present rows or the audited events. Without an
// upper key the lower one serves as both ends, which makes a report on a single key.
void SpoolAuditReport(AuditReportSelection *sel, const AuditKeyRec *lower, const AuditKeyRec *upper, int include_all,
                      int spool_kind)
{
    ReportContext context;
    const bool current_only = AuditReportCurrentOnly(sel) != 0;
    if (sel->background[0] == 'Y') popup("run_in_background");
    else popup("printing_in_progress");
    int channel = 0, spool = 0;
    if (!open_spool(spool_kind, kReportId, sel->report_header, &channel, &spool)) {
        popdown();
        return;
    }
    const KeyDescription *primary = FindPrimaryKey(sel->desc, "SpoolAuditReport");
    // The bounds are copied because blank upper parts are changed below, and the caller's records
    // must stay as they are.
    AuditKeyRec low = *lower;
    AuditKeyRec high = upper ? *upper : *lower;
    // A blank upper part means no limit, but place_of would take it as the lowest value and stop
    // at once. High characters let any ordinary value pass. This is done only for a range; with
    // one key a blank part is a real value.
    if (upper)
        for (int p = 0; p < AUDIT_KEY_PARTS; ++p)
            if (blank_part(high.parts[p], is_date_part(primary, p))) fieldtext::copy(high.parts[p], HighChar(AUDIT_PART_LEN));
    heading(sel, current_only);
    key_range(primary, &low, &high);
    if (!current_only) {
        print_block("audit_selections", AuditSelectionFields(sel, 1) - 1);
        printpg(channel);
        printhdx("page_heading");
    }
    ReportState st{sel, primary};
    if (current_only) {
        int first = -1;
        // Each row prints with its own key here, as no event heading has shown it.
        while (sel->handle >= 0 && ReadNextMasterRow(sel->desc, sel->handle, &low, &high, sel->row, &first))
            SpoolRowData(sel->desc, sel->row, sel->decimals, 1);
    } else if (sel->table >= 0) {
        print_events(st, &low, &high, include_all);
    }
    close_spool(channel, spool);
    popdown();
}

// Reports the present rows of a key range by filling a selection and handing it to
// SpoolAuditReport. A null lower key starts at the beginning. A null upper key gives blank parts,
// which are raised to high characters there, so the range runs to the end.
void SpoolAuditRange(const TableDescription *desc, int handle, const char *lower, const char *upper, int spool_kind,
                     const char *comment, const char *decimals)
{
    ReportContext context;
    int own = -1;
    // A handle opened here is remembered in own and closed at the end; one passed in stays open
    // for the caller.
    if (handle < 0) {
        own = dbi_genopen(buildpath(desc->location, desc->descriptor), desc->name, 0, 0, 1);
        if (own < 0) {
            fpopmsg("cannot_open_file", desc->name);
            return;
        }
        handle = own;
    }
    AuditReportSelection sel{};
    sel.kind = 'R';
    fieldtext::copy(sel.table_name, desc->name);
    sel.desc = desc;
    sel.row = db_recfor(desc);
    sel.handle = handle;
    sel.table = -1;
    fieldtext::copy(sel.comment, comment ? comment : "");
    fieldtext::copy(sel.decimals, decimals ? decimals : "");
    // With each event letter at 'N' and current at 'Y', AuditReportCurrentOnly answers 1 and the
    // audit tables are not read.
    for (char *flag : {sel.add, sel.change, sel.erase, sel.batch_delete, sel.special, sel.single, sel.super, sel.sub,
                       sel.show_unchanged, sel.background})
        std::strcpy(flag, "N");
    std::strcpy(sel.current, "Y");
    AuditKeyRec low{}, high{};
    fieldtext::copy(low.table_name, desc->name);
    fieldtext::copy(high.table_name, desc->name);
    AudExtractPrimaryKey(desc, &low, lower ? lower : "");
    AudExtractPrimaryKey(desc, &high, upper ? upper : "");
    SpoolAuditReport(&sel, &low, &high, 0, spool_kind);
    // The row buffer was made for this selection, so it is freed once the report is done.
    std::free(sel.row);
    if (own >= 0) dbi_close(own, 0);
}

// Prints one row column by column, with its key above when the flag is set. The columns are
// gathered in a temporary list, and an empty list prints no column heading.
void SpoolRowData(const TableDescription *desc, const void *row, const char *decimals, int print_key_flag)
{
    const KeyDescription *primary = FindPrimaryKey(desc, "SpoolRowData");
    AuditKeyRec key{};
    fieldtext::copy(key.table_name, desc->name);
    char text[DBI_KEY_SIZE * 2 + 1];
    KeyTextOfRow(primary, row, text, sizeof text);
    AudExtractPrimaryKey(desc, &key, text);
    if (print_key_flag) print_key(primary, &key);
    LinkedList list{};
    list.datasize = sizeof(AuditRowColumn);
    list.kind = 'U';
    list.keycount = 1;
    list.keylength[0] = 20;
    ListCreate(&list);
    AuditRowColumns(desc, row, decimals, &list);
    if (list.count) print_text("column_head");
    AuditRowColumn column;
    for (int more = ListRead(&list, 'F', 0, nullptr, &column); more; more = ListRead(&list, 'N', 0, nullptr, &column)) {
        // Key captions and values are put again for each column, because print_block empties the
        // store after each block. Dates are left unconverted here, unlike in print_key.
        int n = field(1, "name_or_event", fmsg("event_current", (const char *)nullptr), "S78");
        n = key_caption_fields(primary, n);
        n = PutKeyColumnFields(&key, n, "", primary, 0, 0);
        n = field(n, "column_name", column.column, "S20");
        n = field(n, "column_value", column.value, "S80");
        print_block("column", n - 1);
    }
    ListDestroy(&list);
}

// Prints a single row as a report of its own. The progress message is taken down even when the
// spool could not be opened.
void SpoolRowReport(const TableDescription *desc, const void *row, int spool_kind, const char *comment,
                    const char *decimals)
{
    ReportContext context;
    popup("printing_in_progress");
    int channel = 0, spool = 0;
    if (open_spool(spool_kind, kRowReportId, "", &channel, &spool)) {
        int n = field(1, "table_name", desc->name, "S20");
        n = field(n, "table_description", desc->title, "");
        n = field(n, "comment", comment ? comment : "", "S78");
        print_block("report_heading", n - 1);
        SpoolRowData(desc, row, decimals, 1);
        close_spool(channel, spool);
    }
    popdown();
}

}

namespace {

// The browse starts at the caller's row and leaves the row chosen in it.
int browse_master_table(int file, int columns, char *row, int rowlen, const char *start, int keylen)
{
    // A handle already open in slot 1 is used again; the table is opened only if there is none,
    // and it is left open afterwards.
    int handle = FileHandle(file, 1);
    if (handle < 0 && FileOpenSlot(file, 1, 0)) handle = FileHandle(file, 1);
    if (handle < 0) return 0;
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, sizeof key, start, (size_t)keylen);
    // Only result 9 means that a row was chosen; any other way out counts as no choice.
    return browse(columns, handle, key, keylen, 1, row, rowlen) == 9;
}

} // namespace

extern "C" {

int BrowseUsers(UsermastRec *user)
{
    // The browse works on a copy, so the caller's record changes only when a user is chosen.
    // BrFormat is given an address inside this copy, which must therefore be the same buffer the
    // browse fills.
    UsermastRec row = *user;
    BrFormat(1, "c_user", 'S', USERMAST_M_KEY1_LEN, 0, row.user, 0);
    if (!browse_master_table(TABLE_USERMAST, 1, reinterpret_cast<char *>(&row), sizeof row, user->user,
                             USERMAST_M_KEY1_LEN + 1))
        return 0;
    *user = row;
    return 1;
}

int BrowseOptions(OptionsRec *option)
{
    // Handled as in BrowseUsers: a copy is browsed and goes back only after a choice. Both columns
    // point into it.
    OptionsRec row = *option;
    BrFormat(1, "c_option_name", 'S', OPTIONS_M_KEY1_LEN, 0, row.option_name, 0);
    BrFormat(2, "c_description", 'S', (int)sizeof row.description - 1, 0, row.description, 0);
    if (!browse_master_table(TABLE_OPTIONS, 2, reinterpret_cast<char *>(&row), sizeof row, option->option_name,
                             OPTIONS_M_KEY1_LEN + 1))
        return 0;
    *option = row;
    return 1;
}

}

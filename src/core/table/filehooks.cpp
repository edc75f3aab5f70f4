// The table layer's audit hooks: which operations are audited, the control
// rows of a table, and the audit rows of one operation (event, key row, saved
// values or whole-row images). An audit row that cannot be written fails the
// operation it audits, so that the caller's rollback takes both: a change is
// never kept without its audit rows, nor audit rows without their change.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "aurecs.h"
#include "coreupcalls.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "dbihdr.h"
#include "ddict.h"
#include "defs.h"
#include "fieldtext.h"
#include "fileaudit.h"
#include "filea.h"
#include "generic.h"
#include "korel.h"
#include "linkedlist.h"
#include "runstate.h"
#include "syskeys.h"
#include "tables.h"

// Calls into the libraries above go through their registered tables.
using namespace core_up;

namespace {

// An event row starts saying it saved none of the kinds of values.
void mark_nothing_saved(CeaueveRec &row)
{
    // value_size and DoFileAudit later turn the flags that apply to 'Y'.
    for (char *flag : {row.few_char_saved, row.many_char_saved, row.common_saved, row.other_saved, row.notes_asked})
        flag[0] = 'N';
}

constexpr int kEventTable = TABLE_CEAUEVE;
// is_audit_table tests this range of numbers, so a table numbered between the two counts as an
// audit table.
constexpr int kFirstAuditTable = TABLE_CEAUEVE, kLastAuditTable = TABLE_CEAUNOT;
// write_audit_row opens this slot when it is first needed.
constexpr int kAuditSlot = 2;

// An open batch of one table, or of the whole run in g_global_super. An empty reference means that
// no batch is open.
struct SuperAudit {
    char reference[AUDIT_REF_LEN + 1];
    int sub_notes;
};

int g_audit_on = -1;   // -1 not read yet
int g_switch_all = -1, g_switch_dup = -1;
int g_suspended = 0;
// Reached through a negative table number; write_event falls back on it when the table has no
// batch of its own.
SuperAudit g_global_super = {};

// Notes the operator gave before the change's transaction began, one entry
// per event, taken in order by that change's audit.
struct TakenNotes {
    int file;
    char letter;
    // Drawn when the notes were asked for. The event is written under this same number, so that
    // its notes refer to it.
    char reference[AUDIT_REF_LEN + 1];
    int sub_notes;         // a batch: each of its rows gets notes
    std::vector<AuditNoteRec> notes;
};
std::deque<TakenNotes> g_taken;
// Set by AuditNotesFirst while it runs the normal audit path; DoFileAudit then stops after the
// questions.
bool g_notes_pass = false;   // only asking for notes: nothing is written

// A special event as first asked for, kept for the run.
#pragma pack(push, 1)
struct SpecialEvent {
    char name[11];
    char on;
    AuditControlRow control;
};
#pragma pack(pop)
// 11 bytes of name and 1 of on leave 73 for the control row. The list stores these records by
// size, so a change of layout should be noticed here.
static_assert(sizeof(SpecialEvent) == 85, "special event record");
LinkedList g_specials;

// Compared with the full dictionary name of a table, not with its descriptor.
const char *const kNeverAudited[] = {
    "bf_cost_audit",      "ce_archive_history", "ce_curr_audit",   "ce_currency_audit",
    "ce_rate_audit",      "nl_account_audit",   "nl_cost_audit",   "nl_exchange_audit",
    "nl_inter_comp_aud",  "nl_post_code_audit", "nl_short_code_a_pr", "nl_shortcode_audit",
    "sop_audit_define",
};

// Batch deletions of these tables save whole rows when every table is audited.
const char *const kBatchSavesRows[] = {
    "ce_retention_audit", "pop_variance_hist", "rb_actual_charge",   "rb_actual_chg_ir",
    "rb_charge_run_hist", "rb_warning_log",    "rb_inv_history",     "rb_inv_vat",
    "rb_inv_pr_hist",     "rb_inv_run_history", "st_gltran_hst",     "py_ir_payments",
};
// Consulted by all_columns_row when IsDa0659Installed() says so.
const char *const kBatchSavesRowsDa0659[] = {"ce_currency", "ce_currency_euro", "rb_inv_hist_eu"};

template <size_t N>
bool listed(const char *const (&names)[N], const std::string &name)
{
    for (const char *n : names)
        if (name == n) return true;
    return false;
}

bool env_is(const char *name, const char *value)
{
    const char *v = std::getenv(name);
    return v && std::strcmp(v, value) == 0;
}

bool switch_on(const char *name)
{
    // Reading the system key can change the error code, which may belong to the operation that
    // asked.
    int keep = *Geterrcode();
    bool on = IsSysKeyYes(name, "00") || env_is(name, "Y");
    Seterrcode(keep);
    return on;
}

using fieldtext::trimmed;

// Null for a catalogue entry without a dictionary layout; callers must test for it.
const RtTableLayout *layout_of(int file) { return db_layout_for(filedef[file].descriptor); }

bool is_audit_table(int file) { return file >= kFirstAuditTable && file <= kLastAuditTable; }

bool is_row_table_name(const std::string &name)
{
    // Any name of exactly 18 characters ending in 'a' counts as an audit row table, so an ordinary
    // table must not be given one if it is to be audited.
    return name.size() == 18 && name.back() == 'a';
}

bool is_row_table_file(const char *descriptor)
{
    size_t n = std::strlen(descriptor);
    // At least one character has to precede the suffix: "x.a" matches, ".a" alone does not.
    return n > 2 && std::strcmp(descriptor + n - 2, ".a") == 0;
}

// Not an audit table of any kind, and not excluded by name.
bool may_be_audited(int file, const std::string &name)
{
    return !is_audit_table(file) && !listed(kNeverAudited, name) && !is_row_table_name(name) &&
           !is_row_table_file(filedef[file].descriptor);
}

const KeyDescription *primary_key(const TableDescription *desc)
{
    for (int k = 0; k < desc->nkeys; ++k)
        if (desc->keys[k].primary) return &desc->keys[k];
    return nullptr;
}

bool key_fits(char indicator, const TableDescription *desc)
{
    int fits = 0;
    const KeyDescription *key = primary_key(desc);
    // A table without a primary key does not fit, and fits must be set as well as the call
    // succeeding.
    return key && AuditKeyTableFits(indicator, key, &fits) && fits;
}

bool really_auditable(int file)
{
    const RtTableLayout *layout = layout_of(file);
    int listed_as = -1;
    // The layout's name is looked up again and must lead back to this very number. Of two
    // catalogue entries sharing a name, at most the one the lookup finds passes.
    return layout && ReallyAuditableTable(layout->name, 1, &listed_as, 0) && listed_as == file;
}

// Under AUALL a table's audit row table, defined and created when missing.
void define_row_table(const std::string &name)
{
    char padded[21];
    // Cut or blank padded to exactly 20 characters, the width in which both calls below receive
    // the name.
    std::snprintf(padded, sizeof padded, "%-20.20s", name.c_str());
    CreateAuditDictionary(padded);
    CreateAuditRowTable(padded);
}

SuperAudit *super_block(int file, bool create)
{
    if (file < 0) return &g_global_super;
    if (!FileNumberValid(file)) return nullptr;
    FileDefState &rt = filedef[file].rt;
    // Allocated with calloc because the catalogue entry holds a plain pointer; ResetAuditState
    // frees it. Without create, null means that no block was needed so far.
    if (!rt.super_audit && create) rt.super_audit = std::calloc(1, sizeof(SuperAudit));
    return static_cast<SuperAudit *>(rt.super_audit);
}

// The index into the codes and notes of a control row, which stand in the order add, change,
// delete, batch.
int code_index(char letter)
{
    switch (letter) {
    case 'C': return 1;
    case 'D': return 2;
    case 'B': return 3;
    default: return 0;   // add and special events
    }
}

AuditControlRow all_columns_row(const std::string &name)
{
    AuditControlRow r{};
    std::snprintf(r.key, sizeof r.key, "%s", AudTableColumnKey(name.c_str(), "ALL"));
    bool batch_rows = listed(kBatchSavesRows, name) ||
                      (listed(kBatchSavesRowsDa0659, name) && IsDa0659Installed());
    // Whole rows for add, change and delete; for a batch just with the listed tables.
    // "st_gltran_hst" gets R, R, R, R, and an unlisted table R, R, R, N.
    for (int i = 0; i < 4; ++i) std::snprintf(r.codes[i], 2, "%c", i == 3 && !batch_rows ? 'N' : 'R');
    for (auto &n : r.notes) std::snprintf(n, sizeof n, "   ");
    // Minus one stands for all columns throughout the control rows.
    r.column = -1;
    return r;
}

// A control row as stored, checked against the table; false when skipped.
bool accept_control(const CeauctlRec &stored, const TableDescription *desc, const std::string &name,
                    AuditControlRow *out)
{
    *out = AuditControlRow{};
    // A control row must begin with the stored layout byte for byte; its own fields, such as
    // column and applies, are filled in afterwards.
    std::memcpy(out, &stored, sizeof stored);
    char codes[4] = {stored.add_code[0], stored.change_code[0], stored.delete_code[0], stored.batch_code[0]};
    if (std::strspn(codes, "N") == 4) return false;
    std::string column = trimmed(stored.column_name, 20);
    if (column == "ALL") {
        // For all columns together, values can be saved on a change alone, where comparing with
        // the old row picks out the columns that differ. Add, delete and batch have no old row to
        // compare with.
        if (codes[0] == 'C' || codes[2] == 'C' || codes[3] == 'C') {
            popup("audit_all_bad_save", name.c_str());
            return false;
        }
        out->column = -1;
        return true;
    }
    int index = -1;
    // A control row naming a column the table lacks is reported and left out; the table's other
    // rows still count.
    if (!FindColumn(desc, column.c_str(), nullptr, &index)) {
        popup("audit_unknown_column", name.c_str(), column.c_str());
        return false;
    }
    out->column = index;
    return true;
}

std::vector<AuditControlRow> read_control_rows(int file, const std::string &name)
{
    std::vector<AuditControlRow> rows;
    int h = dbi_open(buildpath("AUFILESDD", "ceauctl.m"), 0, 0, 1);
    // Without the control file the table ends up with no control rows and is therefore not
    // audited.
    if (h < 0) return rows;
    const TableDescription *desc = FileDbt(file);
    char key[FILE_KEY_LEN + 1];
    CeauctlRecKey1(key, name.c_str(), "");   // before the table's first column
    CeauctlRec stored;
    // An exact read is tried first and, if it fails, the next row in key order. The loop then
    // steps on until a row of another table or a failed read ends it.
    int st = dbi_read(h, 1, key, 1, 0, &stored, sizeof stored);
    if (st < 0) st = dbi_read(h, 2, key, 1, 0, &stored, sizeof stored);
    for (; st >= 0 && trimmed(stored.table_name, 20) == name;
         st = dbi_read(h, 2, key, 1, 0, &stored, sizeof stored)) {
        AuditControlRow r;
        if (accept_control(stored, desc, name, &r)) rows.push_back(r);
    }
    dbi_close(h, 0);
    return rows;
}

void store_control(int file, const std::vector<AuditControlRow> &rows)
{
    FileDefState &rt = filedef[file].rt;
    // Pointers handed out earlier by LoadedAuditControl end here. An empty set leaves a null
    // pointer and a count of 0.
    std::free(rt.audit_rows);
    rt.audit_rows = nullptr;
    rt.audit_count = (int)rows.size();
    if (rows.empty()) return;
    rt.audit_rows = static_cast<char *>(std::calloc(rows.size(), sizeof(AuditControlRow)));
    std::memcpy(rt.audit_rows, rows.data(), rows.size() * sizeof(AuditControlRow));
}

// ---- the rows of one event ----

struct Event {
    int file;
    const TableDescription *desc;
    char letter;
    int batch;
    char kind;               // 'E', 'C' or 'R'
    // Written to the event table by write_event. Its audit_reference is repeated in the key,
    // value, image and note rows and ties them to the event.
    CeaueveRec row;
};

bool write_audit_row(int table, const void *record)
{
    // The slot is opened on first use, so a process that audits nothing does not open the audit
    // tables.
    if (FileHandle(table, kAuditSlot) < 0 && !FileOpenSlot(table, kAuditSlot, 0)) return false;
    return FileWrite(table, kAuditSlot, record, 0) != 0;
}

bool write_event(Event &ev, const char *event_name, int value_size, const char *reserved)
{
    CeaueveRec &r = ev.row;
    // A reserved reference comes from notes already taken or from the row given to
    // WriteAuditEvent. Drawing a new one would part those notes from their event.
    if (reserved) {
        std::snprintf(r.audit_reference, sizeof r.audit_reference, "%s", reserved);
    } else if (seqno(r.audit_reference, 0) < 0) {
        popup("audit_sequence");
        return false;
    }
    SuperAudit *own = super_block(ev.file, true);
    // A batch event becomes the parent: later events of the table carry its reference as
    // super_reference until EndSuperAudit clears it.
    if (ev.batch) {
        std::snprintf(own->reference, sizeof own->reference, "%s", r.audit_reference);
    } else {
        // The table's own batch goes before one open for the whole run; with neither, the super
        // reference is empty.
        const char *super = own->reference[0] ? own->reference : g_global_super.reference;
        std::snprintf(r.super_reference, sizeof r.super_reference, "%s", super);
    }
    // Values taking more room than whole rows are replaced by row images. A record of 100 gives a
    // limit of 138, or 276 for a change, which stores two images; a change with 300 of values thus
    // becomes kind 'R'.
    int limit = FileRecordLength(ev.file) + 38;
    if (ev.letter == 'C') limit *= 2;
    if (ev.kind == 'C' && value_size > limit) ev.kind = 'R';
    r.save_kind[0] = ev.kind;
    // value_size may have set these flags before the kind moved away from 'C'. No value rows
    // follow then, so the flags must not claim any.
    if (ev.kind != 'C')
        r.few_char_saved[0] = r.many_char_saved[0] = r.common_saved[0] = r.other_saved[0] = 'N';
    r.audit_event[0] = ev.letter;
    std::snprintf(r.user_name, sizeof r.user_name, "%s", ch_getuser());
    std::snprintf(r.program, sizeof r.program, "%s", getprog());
    r.event_date = rt_today();
    gettime();
    r.event_time = (int32_t)systimn(Getsystime());
    // A table without an audit key table of its own is entered under '1'.
    r.key_table[0] = AuditKeyTableInd(ev.file) ? AuditKeyTableInd(ev.file) : '1';
    const char *option = getprogname();
    std::snprintf(r.option_name, sizeof r.option_name, "%s", option && *option ? option : "ordfeed");
    std::snprintf(r.event_name, sizeof r.event_name, "%.10s", event_name ? event_name : "");
    if (write_audit_row(kEventTable, &r)) return true;
    char letter[2] = {ev.letter, 0};
    popup("aud_fail_write_event", letter, ev.desc->name);
    return false;
}

AuditKeyRec key_of(const Event &ev, const void *row);

bool write_key_row(const Event &ev, const void *row)
{
    AuditKeyRec key = key_of(ev, row);
    // The key table depends on the number of parts in the table's primary key. AuditKeyFile aborts
    // if there is none, so the table must have been found auditable before.
    if (write_audit_row(AuditKeyFile(ev.file), &key)) return true;
    popup("aud_fail_write_key", ev.desc->name);
    return false;
}

bool write_row_image(const Event &ev, int handle, char letter, const void *row)
{
    int reclen = FileRecordLength(ev.file);
    // The image is the header, holding the reference at its fixed width and the letter, followed
    // by the record's bytes. Both offsets must agree with the definition of the audit row table.
    std::vector<char> image((size_t)(AUDIT_ROW_HEADER + reclen), '\0');
    std::snprintf(image.data(), AUDIT_ROW_HEADER, "%-*.*s%c", AUDIT_REF_LEN, AUDIT_REF_LEN,
                  ev.row.audit_reference, letter);
    std::memcpy(image.data() + AUDIT_ROW_HEADER, row, (size_t)reclen);
    // The row table is known by a handle and not by a table number, so this write does not go
    // through FileWrite.
    if (dbi_write(handle, image.data(), (int)image.size(), 0) >= 0) return true;
    popup("aud_fail_write_row", ev.desc->name);
    return false;
}

bool write_value_row(const Event &ev, int column, const void *newrow, const void *oldrow)
{
    const ColumnDescription &c = ev.desc->cols[column];
    int size = 0;
    int table = AuditValueTableOf(c.type, c.width, &size);
    AuditValueRec v{};
    std::snprintf(v.reference, sizeof v.reference, "%s", ev.row.audit_reference);
    std::snprintf(v.column, sizeof v.column, "%s", c.name);
    v.type = c.type;
    int bytes = c.width + (c.terminated ? 1 : 0);
    // Longer values are cut one byte short of the buffer, which was zeroed, so the last byte
    // remains a terminator.
    if (bytes > (int)sizeof v.value - 1) bytes = (int)sizeof v.value - 1;
    std::memcpy(v.value, static_cast<const char *>(newrow) + c.offset, (size_t)bytes);
    // Without an old row the previous value stays all zeros.
    if (oldrow) std::memcpy(v.previous, static_cast<const char *>(oldrow) + c.offset, (size_t)bytes);
    if (write_audit_row(table, &v)) return true;
    popup("aud_fail_write_value", ev.desc->name);
    return false;
}

// Columns whose values an event of save kind 'C' keeps.
std::vector<int> saved_columns(const Event &ev, const AuditControlRow *rows, int count,
                               const void *newrow, const void *oldrow)
{
    int which = code_index(ev.letter);
    // Once a row for all columns applies, rows for single columns are passed over below; the
    // all-columns row decides what is saved.
    bool all_applies = false;
    for (int i = 0; i < count; ++i)
        if (rows[i].applies && rows[i].column < 0) all_applies = true;
    std::vector<int> columns;
    std::vector<char> taken((size_t)ev.desc->ncols, 0);
    for (int i = 0; i < count; ++i) {
        const AuditControlRow &r = rows[i];
        if (!r.applies || r.codes[which][0] != 'C') continue;
        if (r.column >= 0 && all_applies) continue;
        for (int c = 0; c < ev.desc->ncols; ++c) {
            if (taken[(size_t)c] || (r.column >= 0 && c != r.column)) continue;
            // On a change, a row for all columns saves just those that differ: with 3 of 20
            // columns changed, 3 value rows result.
            if (r.column < 0 && oldrow && DbCompareRows(ev.desc, c, oldrow, newrow) == 0) continue;
            // Keeps a column from being saved twice when more than one control row names it.
            taken[(size_t)c] = 1;
            columns.push_back(c);
        }
    }
    return columns;
}

// Marks the event's value flags; the size the values count, or -1 when a
// column cannot be kept as a value.
int value_size(Event &ev, const std::vector<int> &columns)
{
    int sum = 0;
    for (int c : columns)
        if (!AuditValueTable(ev.file, c, &sum, &ev.row)) return -1;
    return sum;
}

bool notes_forced() { return AuditNotesForced() != 0; }

AuditKeyRec key_of(const Event &ev, const void *row)
{
    AuditKeyRec key{};
    std::snprintf(key.table_name, sizeof key.table_name, "%s", ev.desc->name);
    std::snprintf(key.reference, sizeof key.reference, "%s", ev.row.audit_reference);
    // WriteTableEvent passes no row, and its key row then carries the table name and reference
    // with empty key parts.
    if (row) AudExtractPrimaryKey(ev.desc, &key, PrimaryKeyText(ev.desc, row));
    return key;
}

// Shows the notes screens of one event, before anything of it is written,
// and keeps what the operator gave for the event's audit. false when notes
// are required and none could be had.
bool ask_notes(Event &ev, const char *event, const AuditControlRow *rows, int count,
               const void *newrow, const void *oldrow)
{
    TakenNotes taken{ev.file, ev.letter, {}, 0, {}};
    // The number is drawn before the questions because the notes already carry it; write_event
    // later takes it as the reserved reference.
    if (seqno(taken.reference, 0) < 0) {
        popup("audit_sequence");
        return false;
    }
    CeaueveRec &shown = ev.row;
    // The event row is filled here for the notes screens. DoFileAudit starts again from an empty
    // row before it writes the event.
    std::snprintf(shown.audit_reference, sizeof shown.audit_reference, "%s", taken.reference);
    shown.audit_event[0] = ev.letter;
    std::snprintf(shown.event_name, sizeof shown.event_name, "%.10s", event ? event : "");
    if (!ev.batch) std::snprintf(shown.super_reference, sizeof shown.super_reference, "%s", SuperAuditRef(ev.file));
    AuditKeyRec key = key_of(ev, newrow);
    int which = code_index(ev.letter);
    bool forced = notes_forced(), batch_rows = false;
    for (int i = 0; i < count; ++i) {
        const AuditControlRow &r = rows[i];
        if (!r.applies) continue;
        batch_rows = batch_rows || std::strchr("CER", r.codes[which][0]) != nullptr;
        std::string type = trimmed(r.notes[which], 3);
        // A control row with a blank notes type asks for nothing.
        if (type.empty()) continue;
        AuditNoteRec note{};
        std::snprintf(note.reference, sizeof note.reference, "%s", taken.reference);
        std::snprintf(note.column, sizeof note.column, "%s",
                      r.column < 0 ? "ALL" : ev.desc->cols[r.column].name);
        std::snprintf(note.notes_type, sizeof note.notes_type, "%s", type.c_str());
        // A declined entry ends the matter when notes are forced; otherwise the event simply has
        // one note less.
        if (AuditNotesEntry(ev.file, ev.batch, &note, &shown, &key, newrow, oldrow, r.column))
            taken.notes.push_back(note);
        else if (forced)
            return false;
    }
    // Asked for a batch with an applying code of C, E or R. A batch where 'S' alone applies leaves
    // sub_notes at 0.
    if (ev.batch && batch_rows)
        taken.sub_notes = AuditSubNotes(event, ev.letter, ev.file, taken.reference);
    // Queued even with no notes in it, so that the event still finds its entry and uses the
    // reference drawn above.
    g_taken.push_back(taken);
    return true;
}

// The notes taken for this event, when they were.
bool taken_notes(const Event &ev, TakenNotes *out)
{
    while (!g_taken.empty()) {
        TakenNotes front = g_taken.front();
        // Taken off before it is compared: an entry for another table or letter is discarded and
        // not kept for a later event.
        g_taken.pop_front();
        if (front.file == ev.file && front.letter == ev.letter) {
            *out = front;
            return true;
        }
    }
    return false;
}

// Notes for an event whose change is being written: taken before its
// transaction, or asked now when no transaction is open. Inside one they
// are never asked: nobody may wait for an operator while the transaction
// holds the database's write lock. false when they are required all the same.
bool notes_for_write(Event &ev, const char *event, const AuditControlRow *rows, int count,
                     const void *newrow, const void *oldrow, TakenNotes *taken)
{
    if (taken_notes(ev, taken)) return true;
    if (dbi_in_transaction() == 0) {
        if (!ask_notes(ev, event, rows, count, newrow, oldrow)) return false;
        // Fetches the entry ask_notes has just queued, so both ways of getting notes end in
        // *taken.
        return taken_notes(ev, taken);
    }
    // The empty reference tells DoFileAudit that no notes were asked: notes_asked stays 'N' and
    // write_event draws its own number.
    taken->reference[0] = '\0';
    if (!notes_forced()) return true;
    popup("audit_notes_forced", ev.desc->name);
    return false;
}

bool write_notes(const Event &ev, const TakenNotes &taken)
{
    for (const AuditNoteRec &note : taken.notes) {
        // The first failure ends the loop; notes already written are left for the rollback of the
        // surrounding transaction.
        if (write_audit_row(TABLE_CEAUNOT, &note)) continue;
        popup("aud_fail_write_notes", ev.desc->name);
        return false;
    }
    return true;
}

bool audit_one(const char *event, char letter, int batch, int file, const void *record,
               const void *old)
{
    int count = 0;
    std::vector<AuditControlRow> rows;
    if (letter == 'S') {
        rows.resize(1);
        // A special event has a single control row of its own, and a count of 0 when it is off;
        // DoFileAudit then writes nothing and reports success.
        count = SpecialEventOn(event, rows.data()) ? 1 : 0;
    } else {
        const AuditControlRow *loaded = LoadedAuditControl(file, &count);
        // Worked on as a copy, because DoFileAudit sets applies in each row and the loaded rows
        // are shared by later operations.
        rows.assign(loaded, loaded + count);
    }
    return DoFileAudit(event, letter, batch, file, record, old, rows.data(), count) != 0;
}

constexpr int kSalesOrderHeader = 44;

// The dictionary table a special event concerns: the credit-limit override
// concerns the sales order header.
std::string special_event_table(const std::string &event)
{
    // Every other event gives an empty name, meaning that it belongs to no table.
    const RtTableLayout *layout = event == "OPCREDOVER" ? layout_of(kSalesOrderHeader) : nullptr;
    return layout ? layout->name : "";
}

// The event's control row from its row in "ceaucts.m"; false when it is off.
bool special_control(const std::string &event, AuditControlRow *out)
{
    char key[FILE_KEY_LEN + 1];
    CeauctsRec stored{};
    // A missing row means that the event is off, the same as an empty code or 'N'.
    if (FileRead(TABLE_CEAUCTS, 1, 'D', 1, CeauctsRecKey1(key, event.c_str()), 0, &stored, 0) != 1) return false;
    char code = stored.save_code[0];
    if (!code || code == 'N') return false;
    std::string table = special_event_table(event), column = trimmed(stored.column_name, 20);
    if (column.empty()) column = "ALL";
    *out = AuditControlRow{};
    std::snprintf(out->key, sizeof out->key, "%s", AudTableColumnKey(table.c_str(), column.c_str()));
    // code_index puts 'S' at position 0, so that is where the event's code and its notes type have
    // to stand.
    for (int i = 0; i < 4; ++i) std::snprintf(out->codes[i], 2, "%c", i == 0 ? code : 'N');
    for (auto &n : out->notes) std::snprintf(n, sizeof n, "   ");
    fieldtext::pad(out->notes[0], stored.notes_type, sizeof out->notes[0] - 1);
    out->column = -1;
    // Kinds other than 'C' need no column, so the row keeps -1 there.
    if (code != 'C') return true;
    // Saved values need the column in the event's table.
    int file = table.empty() ? -1 : TableFile(table.c_str(), 0);
    const RtTableLayout *layout = FileNumberValid(file) ? layout_of(file) : nullptr;
    // Through an aligned copy: the row is packed.
    int found = -1;
    if (column == "ALL" || !layout || !FindColumn(FileDbt(file), column.c_str(), nullptr, &found)) {
        popup("audit_unknown_column", table.c_str(), column.c_str());
        return false;
    }
    out->column = found;
    return true;
}

void refresh_current_row(int handle, const void *record)
{
    char *row = handle >= 0 && record ? CurrentRow(handle, nullptr) : nullptr;
    if (!row) return;
    // Copies the table's full record length, so record must be that long. FileReadDisk and
    // FileRewriteDisk see to it by padding through whole_row.
    std::memcpy(row, record, (size_t)FileRecordLength(HandleFile(handle)));
}

bool key_changed(const TableDescription *desc, const void *old, const void *record)
{
    // Held in a string of its own while PrimaryKeyText is called a second time.
    std::string before = PrimaryKeyText(desc, old);
    return before != PrimaryKeyText(desc, record);
}

// The audit of one successful operation; false when its rows could not be
// written.
bool audit_operation(const char *event, char letter, int batch, int file, int handle,
                     const void *record)
{
    if (letter == 'B' && batch) {
        const SuperAudit *own = super_block(file, false);
        // One batch at a time: a second one would overwrite the reference that the rows of the
        // first still need.
        if ((own && own->reference[0]) || g_global_super.reference[0]) {
            popup("audit_super_nested", std::to_string(file).c_str());
            return false;
        }
    }
    const char *current = handle >= 0 ? CurrentRow(handle, nullptr) : nullptr;
    if (letter == 'D' || (letter == 'B' && !batch)) {
        if (!current) {
            if (g_notes_pass) return true;   // the audit proper reports it
            popup("aud_fail_curr_delete", filedef[file].descriptor);
            return false;
        }
        // The deleted row is taken from the handle's image, since an erase supplies no record.
        return audit_one(event, letter, batch, file, current, nullptr);
    }
    if (letter == 'C') {
        if (!current) {
            if (g_notes_pass) return true;
            popup("aud_fail_curr_change", filedef[file].descriptor);
            return false;
        }
        // A copy, so that the old values do not depend on the handle's live image while the audit
        // rows are being written.
        std::vector<char> old(current, current + FileRecordLength(file));
        // A changed primary key is recorded as two events: going from key A1 to A2 gives a 'D'
        // with the old row and an 'A' with the new one. The control codes for delete and add apply
        // then, not those for change.
        if (key_changed(FileDbt(file), old.data(), record))
            return audit_one(event, 'D', 0, file, old.data(), nullptr) &&
                   audit_one(event, 'A', 0, file, record, nullptr);
        return audit_one(event, 'C', 0, file, record, old.data());
    }
    return audit_one(event, letter, batch, file, record, nullptr);
}

} // namespace

extern "C" {

// Exists for its initialiser, which registers ResetAuditState with the run state at program start.
[[maybe_unused]] const int kAuditStateKept = RegisterRunState(ResetAuditState);

/* ---- switches ---- */

int AuditOn(void)
{
    if (g_audit_on < 0) {
        // The question may come in the middle of an operation, whose error code must survive the
        // reading of the key.
        int keep = *Geterrcode();
        g_audit_on = IsSysKeyYes("AU_ON", "00") ? 1 : 0;
        Seterrcode(keep);
    }
    return g_audit_on;
}

int AuditOnCachedOnly(void)
{
    // If the key has not been read by now, auditing is fixed as off without reading it, and
    // AuditOn() will answer 0 as well until ResetAuditState.
    if (g_audit_on < 0) g_audit_on = 0;
    return g_audit_on;
}

int AuditSwitchAll(void)
{
    if (g_switch_all < 0) g_switch_all = switch_on("AUALL");
    return g_switch_all;
}

int AuditSwitchDup(void)
{
    if (g_switch_dup < 0) g_switch_dup = switch_on("AUDUP");
    // Auditing every table implies this switch too.
    return g_switch_dup || AuditSwitchAll();
}

// A flag and not a counter: one ResumeAudit undoes any number of suspensions.
void SuspendAudit(void) { g_suspended = 1; }
void ResumeAudit(void) { g_suspended = 0; }

void ResetAuditState(void)
{
    g_audit_on = g_switch_all = g_switch_dup = -1;
    g_suspended = 0;
    g_global_super = SuperAudit{};
    g_taken.clear();
    ForgetAuditableTables();
    // Destroying is limited to a list that was created; the fresh LinkedList afterwards makes
    // SpecialEventOn set it up again.
    if (g_specials.created == LIST_CREATED) ListDestroy(&g_specials);
    g_specials = LinkedList{};
    for (FileDef &d : filedef) {
        FileDefState &rt = d.rt;
        std::free(rt.audit_rows);
        // Any batch still open for the table ends with its block, without the update of its event
        // that EndSuperAudit makes.
        std::free(rt.super_audit);
        rt.audit_rows = nullptr;
        rt.super_audit = nullptr;
        rt.audit_count = 0;
        // Makes the next LoadAuditControl read the control rows afresh. The audit_ind of the
        // catalogue entry and the open row table handle are left as they are.
        rt.audit_loaded = 0;
        rt.audit_key_table = 0;
    }
}

/* ---- auditable tables ---- */

int NeverAuditedTable(int file)
{
    const RtTableLayout *layout = layout_of(file);
    return !layout || !may_be_audited(file, layout->name) ? 1 : 0;
}

int ReallyAuditableTable(const char *name, int include_marked, int *file, int pop)
{
    int table = -1;
    // An entry without an indicator is tried as '0', whose key table is worked out later from the
    // primary key.
    if (CheckAuditableTable(name, include_marked, &table, 0) && FileNumberValid(table) &&
        key_fits(filedef[table].audit_ind ? filedef[table].audit_ind : '0', FileDbt(table))) {
        if (file) *file = table;
        // Minus one means yes here and 0 no, as with the other audit functions that report
        // success.
        return -1;
    }
    if (pop == -1) popup("table_not_auditable", name);
    return 0;
}

void SetDupAuditKeyTables(void)
{
    // A dictionary table reached through two catalogue entries is audited
    // through neither: the entries would not agree on its audit key table.
    struct Candidate {
        std::string name;
        int file;
        bool mark;
    };
    std::vector<Candidate> seen;
    for (int file = 0; file < FILEDEF_COUNT; ++file) {
        const RtTableLayout *layout = layout_of(file);
        if (!layout) continue;
        // Entries already marked count as candidates, so an unmarked entry for the same dictionary
        // table does not get a mark beside them.
        bool candidate = filedef[file].audit_ind ||
                         (may_be_audited(file, layout->name) && key_fits('0', FileDbt(file)));
        if (!candidate) continue;
        auto it = seen.begin();
        while (it != seen.end() && it->name != layout->name) ++it;
        // Marking waits until the whole catalogue has been seen. If entries 12 and 30 share a name
        // and neither is marked, 12 is noted first, 30 clears its mark, and neither gets '0'.
        if (it == seen.end()) seen.push_back({layout->name, file, filedef[file].audit_ind == 0});
        else it->mark = false;
    }
    for (const Candidate &c : seen)
        if (c.mark) filedef[c.file].audit_ind = '0';
}

int LoadAuditControl(int file)
{
    if (!FileNumberValid(file) || !filedef[file].audit_ind) return 0;
    FileDefState &rt = filedef[file].rt;
    if (rt.audit_loaded) return rt.audit_count;
    // Set before the rows are read: a call that comes back here for the same table during the load
    // returns at once and does not start another.
    rt.audit_loaded = 1;
    int keep = *Geterrcode();
    const RtTableLayout *layout = layout_of(file);
    std::string name = layout ? layout->name : "";
    std::vector<AuditControlRow> rows;
    // Under AUALL the stored control rows are not read at all; one row for all columns takes their
    // place.
    if (AuditSwitchAll() && really_auditable(file)) {
        rows.push_back(all_columns_row(name));
        define_row_table(name);
    } else if (layout) {
        rows = read_control_rows(file, name);
    }
    store_control(file, rows);
    Seterrcode(keep);
    return rt.audit_count;
}

const AuditControlRow *LoadedAuditControl(int file, int *count)
{
    *count = FileNumberValid(file) ? filedef[file].rt.audit_count : 0;
    // Points into the table's own state and holds until the rows are stored again or the audit
    // state is reset. No rows give null and a count of 0.
    return *count ? reinterpret_cast<const AuditControlRow *>(filedef[file].rt.audit_rows) : nullptr;
}

int HasAuditControl(int file)
{
    // Loads nothing: a table whose control rows have not been read yet gives 0.
    return FileNumberValid(file) && filedef[file].rt.audit_loaded && filedef[file].rt.audit_count > 0;
}

/* ---- audit key and row tables ---- */

char AuditKeyTableInd(int file)
{
    if (!FileNumberValid(file)) return 0;
    FileDef &d = filedef[file];
    // '0' means auditable with the key table still to be worked out. A primary key of three parts
    // turns it into '3', which is kept in the catalogue entry.
    if (d.audit_ind == '0') {
        const KeyDescription *key = primary_key(FileDbt(file));
        if (key && key->nparts >= 1 && key->nparts <= AUDIT_KEY_PARTS) d.audit_ind = char('0' + key->nparts);
    }
    return d.audit_ind >= '1' && d.audit_ind <= '8' ? d.audit_ind : 0;
}

int AuditKeyTableFile(char indicator, int how)
{
    // The eight key tables must have consecutive numbers: '1' is TABLE_CEAUKON itself and '3' the
    // second one after it.
    if (indicator >= '1' && indicator <= '8') return TABLE_CEAUKON + (indicator - '1');
    // how decides what a wrong indicator does: 1 aborts, -1 shows a message and returns -1, and
    // other values return -1 quietly.
    if (how == 1) {
        aborterr("AuditKeyTableFile - invalid call");
        std::abort();
    }
    if (how == -1) popup("AuditKeyTableFile - invalid call");
    return -1;
}

int AuditKeyFile(int file)
{
    FileDefState &rt = filedef[file].rt;
    // Zero means not worked out yet.
    if (rt.audit_key_table) return rt.audit_key_table;
    char indicator = AuditKeyTableInd(file);
    if (!indicator) {
        std::string text = std::string("No audit key table for ") + filedef[file].descriptor;
        aborterr(text.c_str());
        std::abort();
    }
    rt.audit_key_table = AuditKeyTableFile(indicator, 1);
    return rt.audit_key_table;
}

int AuditRowHandle(int file, const char *message)
{
    FileDefState &rt = filedef[file].rt;
    // The handle is kept open between operations; a negative one means not open.
    if (rt.audit_row_handle >= 0) return rt.audit_row_handle;
    const char *name = FileDbt(file)->name;
    std::string row_table = AuditTableName(name, 1);
    TableDescription *desc = db_describe(row_table.c_str(), 0);
    // The definition made in a transaction that was then rolled back is
    // gone while the control rows stay loaded: made again here.
    if (!desc && AuditSwitchAll() && really_auditable(file)) {
        define_row_table(name);
        desc = db_describe(row_table.c_str(), 0);
    }
    int handle = -1;
    if (desc) {
        std::string dir = desc->location, file_name = desc->descriptor;
        handle = dbi_open(buildpath(dir.c_str(), file_name.c_str()), 1, 0, 1);
        // The description is released once the file has been opened with the names taken from it,
        // and must not be used after this.
        db_undescribe(desc);
    }
    if (handle < 0) {
        // A null message lets the caller test for the row table without a popup.
        if (message) popup(message, name);
        return -1;
    }
    rt.audit_row_handle = handle;
    // A disconnect closes every handle; the number may then be given to
    // another table, which must never receive this table's row images.
    SetOnCloseReset(&rt.audit_row_handle, "AuditRowHandle");
    return handle;
}

void CloseAuditRowHandle(int file)
{
    FileDefState &rt = filedef[file].rt;
    if (rt.audit_row_handle >= 0) dbi_close(rt.audit_row_handle, 0);
    // The handle must be forgotten with the close, or AuditRowHandle would go on handing out a
    // closed number.
    rt.audit_row_handle = -1;
}

/* ---- batch audits ---- */

void SetSuperAuditRef(int file, const char *reference)
{
    // A negative table number addresses the batch of the whole run, and a null reference clears
    // the batch.
    SuperAudit *s = super_block(file, true);
    if (s) std::snprintf(s->reference, sizeof s->reference, "%s", reference ? reference : "");
}

const char *SuperAuditRef(int file)
{
    const SuperAudit *s = super_block(file, false);
    return s ? s->reference : "";
}

void SetSubAuditNotes(int file, int flag)
{
    SuperAudit *s = super_block(file, true);
    if (s) s->sub_notes = flag;
}

int SubAuditNotes(int file)
{
    const SuperAudit *s = super_block(file, false);
    return s ? s->sub_notes : 0;
}

void EndSuperAudit(int file)
{
    SuperAudit *s = super_block(file, false);
    if (!s || !s->reference[0]) return;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", s->reference);
    CeaueveRec row;
    if (FileHandle(kEventTable, kAuditSlot) >= 0 || FileOpenSlot(kEventTable, kAuditSlot, 0)) {
        // The batch's own event is read with a lock and given a fresh sequence number as its
        // super_reference, which marks the batch as ended.
        if (FileRead(kEventTable, kAuditSlot, 'D', 1, key, 1, &row, 0)) {
            if (seqno(row.super_reference, 0) < 0) popup("audit_sequence");
            else FileRewrite(kEventTable, kAuditSlot, &row);
            // Needed after either branch, since the read locked the row even when no number could
            // be drawn.
            FileUnlock(kEventTable, kAuditSlot);
        }
    }
    // Cleared even if the event could not be updated; otherwise later events would still join this
    // batch and audit_operation would refuse a new one.
    s->reference[0] = '\0';
}

/* ---- the hooks ---- */

int FileAuditWanted(int file, int handle)
{
    if (!AuditOn() || g_suspended || !FileNumberValid(file)) return 0;
    // With a handle, the mark from its registration decides; without one, whether another company
    // is open at this moment.
    if (handle >= 0 ? HandleOtherCompany(handle) : FileOtherCompanyOpen()) return 0;
    return LoadAuditControl(file) > 0;
}

int AuditNotesFirst(int file, int handle, char letter, const void *record)
{
    if (!FileAuditWanted(file, handle)) return -1;
    int keep = *Geterrcode();
    g_notes_pass = true;
    // Runs the same path as the audit after the change, so that the questions match the events
    // that will be written, a changed key included.
    bool ok = audit_operation(nullptr, letter, 0, file, handle, record);
    g_notes_pass = false;
    Seterrcode(keep);
    return ok ? -1 : 0;
}

void AuditNotesForget(void) { g_taken.clear(); }

int AuditNotesForced(void)
{
    int keep = *Geterrcode();
    // Read at each call, unlike the other switches, which are cached.
    int forced = IsSysKeyYes("AUFORCENOT", "00") ? 1 : 0;
    Seterrcode(keep);
    return forced;
}

int DoFileAudit(const char *event, char letter, int batch, int file, const void *newrow,
                const void *oldrow, AuditControlRow *rows, int count)
{
    Event ev{file, FileDbt(file), letter, batch, 0, {}};
    int which = code_index(letter);
    bool notes = false;
    const SuperAudit *super = super_block(file, false);
    bool in_super = super && super->reference[0];
    for (int i = 0; i < count; ++i) {
        AuditControlRow &r = rows[i];
        char code = r.codes[which][0];
        // Code 'S' concerns the batch event alone and is passed over for single rows.
        r.applies = std::strchr("ECR", code) != nullptr || (code == 'S' && batch);
        // On a change a control row counts only if what it covers differs between the two rows.
        if (r.applies && letter == 'C') r.applies = DbCompareRows(ev.desc, r.column, oldrow, newrow) != 0;
        if (!r.applies) continue;
        // Within a batch a single row gets notes only when that was chosen for the batch.
        if (trimmed(r.notes[which], 3) != "" && (!in_super || super->sub_notes)) notes = true;
        char kind = batch ? 'E' : code == 'S' ? 'E' : code;
        // The strongest kind wins, 'R' over 'C' over 'E': codes E, C and R in turn lift the kind
        // to 'R', and a later 'C' does not lower it. A batch event is 'E' throughout.
        if (!ev.kind || kind == 'R' || (kind == 'C' && ev.kind == 'E')) ev.kind = kind;
    }
    // No control row applies: nothing is written, and that counts as success.
    if (!ev.kind) return -1;
    if (g_notes_pass) return !notes || ask_notes(ev, event, rows, count, newrow, oldrow) ? -1 : 0;
    TakenNotes taken{file, letter, {}, 0, {}};
    if (notes && !notes_for_write(ev, event, rows, count, newrow, oldrow, &taken)) return 0;
    // ask_notes may have filled the row for its screens, so it starts empty again.
    ev.row = CeaueveRec{};
    mark_nothing_saved(ev.row);
    if (notes && taken.reference[0]) ev.row.notes_asked[0] = 'Y';
    std::vector<int> columns;
    int size = 0;
    if (ev.kind == 'C') {
        columns = saved_columns(ev, rows, count, newrow, oldrow);
        size = value_size(ev, columns);
        // One column that cannot be kept as a value makes the event save whole rows.
        if (size < 0) ev.kind = 'R';
    }
    // May itself turn 'C' into 'R' when the values are too large, so the branches below must look
    // at ev.kind again after this call.
    if (!write_event(ev, event, size, taken.reference[0] ? taken.reference : nullptr)) return 0;
    if (!write_key_row(ev, newrow)) return 0;
    if (ev.kind == 'R') {
        int handle = AuditRowHandle(file, "aud_fail_open_row");
        if (handle < 0) return 0;
        if (!write_row_image(ev, handle, letter, newrow)) return 0;
        // A change leaves two images under one reference, the new row with 'C' and the previous
        // one with 'P'.
        if (letter == 'C' && !write_row_image(ev, handle, 'P', oldrow)) return 0;
    } else if (ev.kind == 'C') {
        for (int c : columns)
            if (!write_value_row(ev, c, newrow, oldrow)) return 0;
    }
    if (!write_notes(ev, taken)) return 0;
    // Kept for the rows of the batch, whose own audits read it through the table's block.
    if (batch && taken.reference[0]) SetSubAuditNotes(file, taken.sub_notes);
    return -1;
}

void WriteTableEvent(const char *name, char letter, int file)
{
    // A table that cannot be audited is entered under table 1; the name passed in still identifies
    // it in the event.
    if (!FileNumberValid(file) || !filedef[file].audit_ind) file = 1;
    Event ev{file, FileDbt(file), letter, 0, 'E', {}};
    mark_nothing_saved(ev.row);
    ev.row.audit_event[0] = letter;
    ev.row.save_kind[0] = 'E';
    int keep = *Geterrcode();
    // No result is returned, and the key row is written only when its event was.
    if (WriteAuditEvent(name, 0, file, 0, &ev.row)) write_key_row(ev, nullptr);
    Seterrcode(keep);
}

int WriteAuditEvent(const char *event_name, int batch, int file, int value_size, CeaueveRec *row)
{
    Event ev{file, FileDbt(file), row->audit_event[0], batch, row->save_kind[0] ? row->save_kind[0] : 'E', *row};
    // A reference already standing in the row is used as it is; an empty one makes write_event
    // draw a number.
    std::string reserved = trimmed(row->audit_reference, sizeof row->audit_reference);
    // The row is copied back after a failure too, so the caller sees the reference and any change
    // of the save kind.
    bool written = write_event(ev, event_name, value_size, reserved.empty() ? nullptr : reserved.c_str());
    *row = ev.row;
    return written ? -1 : 0;
}

int WriteValueRow(int file, const CeaueveRec *event, const void *newrow, const void *oldrow, int column)
{
    Event ev{file, FileDbt(file), event->audit_event[0], 0, 'C', *event};
    return write_value_row(ev, column, newrow, oldrow) ? -1 : 0;
}

// The event's flag for the value table its saved values go to.
static char *saved_flag(CeaueveRec *event, int table)
{
    switch (table) {
    case TABLE_CEAUVF: return event->few_char_saved;
    case TABLE_CEAUVM: return event->many_char_saved;
    case TABLE_CEAUVC: return event->common_saved;
    // Everything outside the three named tables shares one flag.
    default: return event->other_saved;
    }
}

int AuditValueTable(int file, int column, int *size_sum, CeaueveRec *event)
{
    const ColumnDescription &c = FileDbt(file)->cols[column];
    int size = 0;
    int table = AuditValueTableOf(c.type, c.width, &size);
    // No value table takes this type and width. The event is switched to whole rows, and 0 tells
    // value_size to give up.
    if (!table) {
        event->save_kind[0] = 'R';
        return 0;
    }
    *saved_flag(event, table) = 'Y';
    // Added to what is there, so the caller sets the sum to 0 before the first column.
    if (size_sum) *size_sum += size;
    return table;
}

void AuditEventDesc(const char *event_name, AuditEventDescription *out)
{
    std::memset(out, 0, sizeof *out);
    std::string name = trimmed(event_name, 10);
    fieldtext::copy(out->description, fmsg(("auddesc_" + name).c_str(), 0));
    std::string table = special_event_table(name);
    // An event without a table keeps zeros in the remaining fields.
    if (table.empty()) return;
    std::snprintf(out->table_name, sizeof out->table_name, "%s", table.c_str());
    out->flag_1[0] = 'N';
    out->row_flag[0] = 'Y';
}

int HandleHasAuditControl(int handle)
{
    int file = HandleFile(handle);
    return file >= 0 && HasAuditControl(file);
}

int AuditKeyFileByName(const char *table_name)
{
    int file = TableFile(trimmed(table_name, 20).c_str(), 0);
    // An unknown name gives -1, but a known table without an audit key table aborts in
    // AuditKeyFile.
    return FileNumberValid(file) ? AuditKeyFile(file) : -1;
}

int SpecialEventOn(const char *event, AuditControlRow *control)
{
    // Created on first use and again after ResetAuditState, keyed by the ten characters of the
    // event name.
    if (g_specials.created != LIST_CREATED) {
        g_specials = LinkedList{};
        g_specials.datasize = sizeof(SpecialEvent);
        g_specials.kind = 'U';
        g_specials.keycount = 1;
        g_specials.keylength[0] = 10;
        ListCreate(&g_specials);
    }
    char key[11];
    std::snprintf(key, sizeof key, "%s", event ? event : "");
    SpecialEvent known{};
    // Each event is looked up in its table once and the answer kept, a no as well as a yes. A
    // change to its stored row is not noticed until ResetAuditState.
    if (!ListRead(&g_specials, 'D', 0, key, &known)) {
        int keep = *Geterrcode();
        std::snprintf(known.name, sizeof known.name, "%s", key);
        known.on = special_control(key, &known.control) ? 'Y' : 'N';
        Seterrcode(keep);
        ListWrite(&g_specials, &known);
    }
    // Left untouched when the event is off, so the caller has to go by the return value.
    if (control && known.on == 'Y') *control = known.control;
    return known.on == 'Y' ? 1 : 0;
}

int FileAuditSpecial(const char *event, const void *record)
{
    // There is no handle, so the current state of FileOtherCompanyOpen() decides and no row image
    // is touched.
    return FileAudit(event, 'S', 0, kSalesOrderHeader, -1, record);
}

int FileAudit(const char *event, char letter, int batch, int file, int handle, const void *record)
{
    int keep = *Geterrcode();
    // The notes screens can change the function key and the key flag; both are put back so that
    // the caller's own key handling does not notice them.
    int fnkey = *Getfnkey();
    int gotkey = *Getgotkey();
    bool row_op = std::strchr("RACD", letter) != nullptr;
    bool written = true;
    // A row operation that failed changed nothing and is not audited. Batch and special events are
    // taken whatever the error code says.
    if (!row_op || keep >= 0) {
        bool wanted = letter == 'S' ? AuditOn() && !g_suspended && !FileOtherCompanyOpen() &&
                                          SpecialEventOn(event, nullptr)
                                    : letter != 'R' && FileAuditWanted(file, handle);
        // Must come before the image is refreshed: for a change the image still holds the old row,
        // which this compares with the new one.
        if (wanted) written = audit_operation(event, letter, batch, file, handle, record);
        // The image is the runtime's current row, which a write does not
        // move: a rewrite or erase after a write still reaches the row read
        // before it, and its extension rows must be that row's.
        if (letter == 'R' || letter == 'C') refresh_current_row(handle, record);
    }
    *Getfnkey() = fnkey;
    *Getgotkey() = gotkey;
    // A failed audit leaves ERROR for the disk steps, which also pass the -1 to
    // AuditTransaction::end.
    Seterrcode(written ? keep : ERROR);
    return written ? 0 : -1;
}

}

// The operator's notes on an audited change. The screens wait for a person,
// so the table layer shows them before it opens the change's transaction,
// never inside one; and where nobody can answer (an unattended run, or a
// headless one whose scripted keys are spent) they give up at once rather
// than wait for a key that cannot come.
#include <cstdio>
#include <cstring>
#include <string>

#include "audit_services.h"
#include "aurecs.h"
#include "cwin.h"
#include "dbfuncs.h"
#include "defs.h"
#include "fileaudit.h"
#include "filea.h"
#include "korel.h"
#include "narrative.h"

namespace {

constexpr const char *kEntryForm = "Aaudit_notes_entry";
constexpr const char *kSubForm = "Aaudit_notes_sub";
// The same numbers register the fields with AccessScreen, start get() and are compared with the
// position Getfieldnum gives back, so all three uses must change together.
enum NotesItem { kCodeItem = 1, kText1Item, kText2Item };

// An empty text counts as blank too, because the loop ends at the NUL before it has seen anything.
bool blank(const char *text)
{
    for (; *text; ++text)
        if (*text != ' ') return false;
    return true;
}

bool notes_forced() { return AuditNotesForced() != 0; }

// The argument list ends with a null pointer cast to its type, since a bare 0 would not be sure to
// have pointer size in a variable argument list. The text is copied into a string at once, so
// callers hold no pointer into fmsg.
std::string message(const std::string &id, const char *argument)
{
    return fmsg(id.c_str(), argument, (const char *)nullptr);
}

// What happens to the row or table, as the first line of the screen says it.
std::string event_text(const CeaueveRec *event, int batch, const char *table)
{
    // The letter S is tested before the batch flag, so a special event started as a batch still
    // shows its own description. An S event named X looks up "auddesc_X", while a plain C event
    // looks up "audnote_C".
    char letter = event->audit_event[0];
    if (letter == 'S') return message(std::string("auddesc_") + event->event_name, table);
    if (batch) return message("audnote_super_start", fmsg("audnote_B_S", (const char *)nullptr));
    return message(std::string("audnote_") + letter, table);
}

// Joins the key parts for display with their trailing blanks removed: "A1  " and "7" become "A1 /
// 7". A null key gives an empty text.
std::string key_text(const AuditKeyRec *key)
{
    std::string text;
    // The walk stops at the first part with no characters, so a part behind such a gap is not
    // shown. A part made only of blanks does not stop it and leaves just its separator.
    for (int p = 0; key && p < AUDIT_KEY_PARTS && key->parts[p][0]; ++p) {
        std::string part = key->parts[p];
        while (!part.empty() && part.back() == ' ') part.pop_back();
        text += (p ? " / " : "") + part;
    }
    return text;
}

// Dresses one column of a raw row as a saved value, so that AudColumnValueText converts it by the
// same rules as values read from the audit tables.
std::string column_value(const char *table, const ColumnDescription &c, const void *row)
{
    AuditValueRec v{};
    v.type = c.type;
    // A terminated column is copied with its NUL. For the others the zeroed record supplies the
    // terminator, which is why the copy is capped one byte short of the buffer.
    int bytes = c.width + (c.terminated ? 1 : 0);
    if (bytes > (int)sizeof v.value - 1) bytes = (int)sizeof v.value - 1;
    std::memcpy(v.value, static_cast<const char *>(row) + c.offset, (size_t)bytes);
    std::snprintf(v.column, sizeof v.column, "%s", c.name);
    char out[81];
    return AudColumnValueText(table, &v, v.value, nullptr, out);
}

// Fills the form before any field is opened for entry. A negative column means the note is for the
// whole row or batch; otherwise it is an index into the table's columns and must be within them.
void show_subject(int file, int batch, const AuditNoteRec *note, const CeaueveRec *event,
                  const AuditKeyRec *key, const void *newrow, const void *oldrow, int column)
{
    const TableDescription *desc = FileDbt(file);
    putfield(kEntryForm, "notes_event_desc", event_text(event, batch, desc->name).c_str());
    if (!batch && event->super_reference[0])
        putfield(kEntryForm, "notes_super_desc",
                 message("audnote_super_sub", fmsg("audnote_B_S", (const char *)nullptr)).c_str());
    char letter[2] = {event->audit_event[0], 0};
    putfield(kEntryForm, "table_name", desc->name);
    putfield(kEntryForm, "audit_reference", event->audit_reference);
    putfield(kEntryForm, "audit_event", letter);
    putfield(kEntryForm, "options", fmsg(notes_forced() ? "notes_options_forced" : "notes_options",
                                         (const char *)nullptr));
    if (newrow) putfield(kEntryForm, "key_values", key_text(key).c_str());
    if (column < 0) {
        putfield(kEntryForm, "notes_for", fmsg(batch ? "notes_for_super" : "notes_for_row",
                                               (const char *)nullptr));
    } else {
        const ColumnDescription &c = desc->cols[column];
        putfield(kEntryForm, "notes_for", message("notes_for_column", c.name).c_str());
        // The value needs the new row, and the previous value needs both rows. An event that has
        // only one of them leaves the other line unfilled.
        if (newrow)
            putfield(kEntryForm, "column_value",
                     message("column_value_:", column_value(desc->name, c, newrow).c_str()).c_str());
        if (newrow && oldrow)
            putfield(kEntryForm, "prev_column_value",
                     message("prev_column_value_:", column_value(desc->name, c, oldrow).c_str()).c_str());
    }
    putfield(kEntryForm, "notes_type", note->notes_type);
    putfield(kEntryForm, "notes_type_desc", NarrativeTypeDescription(note->notes_type));
}

// A blank code clears the description instead of being looked up, so an old description does not
// stay beside an emptied code.
void show_code_description(const AuditNoteRec *note)
{
    putfield(kEntryForm, "notes_code_desc",
             blank(note->notes_code) ? "" : NarrativeCodeDescription(note->notes_type, note->notes_code));
}

// The entry loop: 1 accepted, 0 abandoned or given up.
int take_notes(AuditNoteRec *note)
{
    // Read once, so the rule for leaving with key 1 stays the same during the whole entry.
    const bool forced = notes_forced();
    AccessScreen(kCodeItem, "notes_code", 0, note->notes_code, "U10");
    AccessScreen(kText1Item, "notes_text1", 0, note->text1, "S60");
    AccessScreen(kText2Item, "notes_text2", 0, note->text2, "S60");
    int item = kCodeItem;
    for (;;) {
        allowkey(1, 2, 9, 0);
        WRecordSourceLocation("GETFIELD", "aunotes", __LINE__);
        int key = get(item);
        // Remembers the field the operator was in, so the next pass resumes there unless one of
        // the checks below sends the cursor back to the code.
        item = *Getfieldnum();
        if (key == 1) {
            // Key 1 abandons optional notes at once. Forced notes refuse it with a bell, except
            // when no operator is left: then the entry must give up, or the loop would have no way
            // to end.
            if (!forced) return 0;
            if (AuditNoOperator()) {   // the scripted keys ran out
                popup("notes_required");
                return 0;
            }
            bell();
            fpopmsg("invalid_fkey");
        } else if (key == 2) {
            char description[61] = "";
            // A successful lookup has chosen a code, so the fields are put out again and the
            // description is refreshed. Otherwise the screen stays as it was.
            if (NarrativeCodeLookup(note->notes_type, note->notes_code, description)) {
                newput();
                show_code_description(note);
            }
        } else if (key == 9) {
            // Acceptance needs something in at least one of the three fields. A code may be left
            // blank if there is text, but a code that was entered must pass CheckNarrativeCode.
            if (blank(note->notes_code) && blank(note->text1) && blank(note->text2)) {
                fpopmsg("blank_notes");
                item = kCodeItem;
            } else if (!blank(note->notes_code) && !CheckNarrativeCode(note->notes_type, note->notes_code, -1, 0)) {
                item = kCodeItem;
            } else {
                return 1;
            }
        }
    }
}

} // namespace

extern "C" {

// True for an automatic run, set by either switch, and for a headless screen whose script has no
// keys left. A headless run with scripted keys remaining still counts as having an operator.
int AuditNoOperator(void)
{
    const RtRunOptions *o = rt_run_options();
    if (korel_clauto_enabled() || (o && o->automatic)) return 1;
    return scr_headless() && scr_script_left() == 0 ? 1 : 0;
}

// Returns 1 only when the operator accepted the notes with key 9. The entry fields work directly
// on the caller's note, so after a 0 its contents should not be taken as accepted notes.
int AuditNotesEntry(int file, int batch, AuditNoteRec *note, const CeaueveRec *event, const AuditKeyRec *key,
                    const void *newrow, const void *oldrow, int column)
{
    const char *table = FileDbt(file)->name;
    if (AuditNoOperator()) {
        // Nobody to ask: a pop-up that waits for no key says why, when the
        // notes were required.
        if (notes_forced()) popup("notes_required");
        return 0;
    }
    char app[APPCTX_SIZE];
    // From here on each way out must call restapp, or the caller would go on in the "au" context.
    saveapp(app);
    setapp("au", "tables", 0);
    if (openform(kEntryForm) < 0) {
        // The caller's context comes back before the pop-up, so the message is shown in that
        // context and not in "au".
        restapp(app);
        popup("aud_fail_form_notes", table);
        return 0;
    }
    show_subject(file, batch, note, event, key, newrow, oldrow, column);
    show_code_description(note);
    int accepted = take_notes(note);
    // Keys and field registrations are dropped before the form closes, because the registrations
    // refer to the note's buffers and to fields of this form.
    allowkey(0);
    AccessClear();
    closform(kEntryForm);
    scrflush(0);
    restapp(app);
    return accepted;
}

// Asks whether the operator wants notes on the single changes under a batch or special event. Only
// key 9 with Y returns 1; N, key 1, a form that does not open and an unattended run all return 0.
int AuditSubNotes(const char *event_name, char letter, int file, const char *reference)
{
    if (AuditNoOperator()) return 0;
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp("au", "tables", 0);
    if (openform(kSubForm) < 0) {
        restapp(app);
        popup("aud_fail_form_notes", file >= 0 ? FileDbt(file)->name : "");
        return 0;
    }
    // A special event is described by its own name; any other, or one without a name, gets the
    // general batch text.
    std::string batch = letter == 'S' && event_name ? message(std::string("auddesc_") + event_name, "")
                                                    : std::string(fmsg("audnote_B_S", (const char *)nullptr));
    putfield(kSubForm, "notes_super_desc", message("audnote_super_start", batch.c_str()).c_str());
    char event[2] = {letter, 0};
    putfield(kSubForm, "audit_event", event);
    putfield(kSubForm, "super_audit_ref", reference ? reference : "");
    putfield(kSubForm, "options", fmsg("notes_sub_options", (const char *)nullptr));
    if (file >= 0) putfield(kSubForm, "table_name", FileDbt(file)->name);
    char answer[2] = "";
    AccessScreen(1, "sub_audit_notes", 0, answer, "Y1");
    int key = 0;
    // Key 9 leaves only with Y or N in the field. With anything else the message appears and the
    // question is asked again, while key 1 ends the loop whatever the field holds.
    while (key != 1) {
        allowkey(1, 9, 0);
        WRecordSourceLocation("GETFIELD", "aunotes", __LINE__);
        key = get(1);
        if (key == 9 && (answer[0] == 'Y' || answer[0] == 'N')) break;
        if (key == 9) fpopmsg("invalid_yesno");
    }
    allowkey(0);
    AccessClear();
    closform(kSubForm);
    scrflush(0);
    restapp(app);
    return key == 9 && answer[0] == 'Y' ? 1 : 0;
}

// The caller's buffer must hold 81 bytes. It is emptied first, so a null value or a type outside
// the list gives an empty text and never leftovers from an earlier call.
char *AudColumnValueText(const char *table, const AuditValueRec *rec, const char *value, const char *decimals,
                         char *out)
{
    // Type 1 for texts, plus the fourteen types that the typed value tables in auio.cpp move. A
    // type added there must be added here as well, or its values show as empty.
    static const int kConverted[] = {1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 51, 52, 53, 58, 59};
    out[0] = '\0';
    bool known = false;
    for (int t : kConverted) known = known || t == rec->type;
    if (!known || !value) return out;
    int unit = IsRbUnitColumn(table, rec->column) ? 1 : 0;
    // Only texts carry their own length, limited to 80 characters so that the NUL still fits. The
    // other types pass 0.
    int width = rec->type == 1 ? (int)strnlen(value, 80) : 0;
    DbValToExternal(out, value, rec->type, unit, width, decimals, 81, 1);
    return out;
}

}

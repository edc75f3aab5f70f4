// Descriptions of a stock item by language: the look-up, the form that
// maintains or shows them ("language_maint"), and the removal of all of an
// item's rows that the item's deletion makes, kept or dropped whole. A
// language chosen that has no row yet gets one only when its descriptions
// are saved, so leaving it (or a run killed meanwhile) leaves no blank row
// behind.
#include "stfordesc.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cbbrowse.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "korel.h"
#include "narrative.h"
#include "scopes.h"
#include "sorders_extrarecs.h"
#include "stallocwait.h"
#include "tables.h"
#include "typedrow.h"
#include "worksrecs.h"

namespace {

// Reads and writes of the form and the look-up go through this slot; erase_all takes its locked
// reads and its erases through stwait::kUpdateSlot instead.
constexpr int kSlot = 2;
constexpr const char *kForm = "language_maint";
constexpr const char *kSource = "gen/stfordesc";
constexpr const char *kLanguages = "001";   // the narrative type of language codes
const char *const kNone = nullptr;

// read_desc and write_desc copy one row type onto the other with memcpy, and the windows read
// either through StfdescRec. This compares sizes only, so a field moved in one record must be
// moved in the other too.
static_assert(sizeof(AfdescRec) == sizeof(StfdescRec), "one row shape for both tables");

// The result is 22 characters wide whatever is given: warehouse "A" and product "X1" give "A ",
// "X1" and 18 spaces. The fixed width keeps a prefix comparison for product "X1" from matching
// product "X10". The precisions also bound what is read from the arguments.
std::string item_prefix(const char *warehouse, const char *product)
{
    return fieldtext::printed("%-2.2s%-20.20s", warehouse ? warehouse : "", product ? product : "");
}

// Returns -1 when the row exists and 0 otherwise. Either output may be null; one that is given
// needs 21 or 41 bytes.
template <class Rec>
int look_up(int table, const char *warehouse, const char *product, const char *language, char *short_desc,
            char *long_desc)
{
    // The outputs are emptied before the read, so a miss leaves empty strings and not the text of
    // an earlier call.
    if (short_desc) fieldtext::copy(short_desc, 21, "");
    if (long_desc) fieldtext::copy(long_desc, 41, "");
    char key[FILE_KEY_LEN + 1];
    // The full key is 32 characters: warehouse 2, product 20, language 10, each padded with
    // spaces.
    fieldtext::copy(key, fieldtext::printed("%s%-10.10s", item_prefix(warehouse, product).c_str(),
                                            language ? language : "").c_str());
    KeepStatus keep;
    Rec row;
    if (!FileReadRow(table, kSlot, 'D', 1, key, 0, row)) return 0;
    if (short_desc) fieldtext::copy(short_desc, 21, row.short_desc, 20);
    if (long_desc) fieldtext::copy(long_desc, 41, row.long_desc, 40);
    return -1;
}

// Each row of the item read again under its lock and erased; a row another
// process holds is noted for the wait and the attempt given up.
template <class Rec>
bool erase_all(int table, const std::string &prefix, stwait::Held &held, std::string &failed)
{
    // Each pass starts again from the bare prefix. The row erased in the pass before is gone, so
    // the next read lands on the first row still left, and the loop ends when none of the item's
    // rows remain.
    for (;;) {
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, prefix.c_str());
        Rec row;
        // The prefix has no language part, so the exact read normally misses and the 'N' read goes
        // on to the next key. Running out of rows means the item is done and counts as success;
        // another error ends the attempt.
        if (!FileReadRow(table, kSlot, 'D', 1, key, 0, row) && !FileReadRow(table, kSlot, 'N', 1, key, 0, row))
            return *Geterrcode() == ENDFILE || *Geterrcode() == MISSING;
        // The read has put the found row's key in key. A different prefix means the item's rows
        // are used up.
        if (std::strncmp(key, prefix.c_str(), prefix.size()) != 0) return true;
        // The look above took no lock, so the row is read again by its own key with one. The erase
        // below acts on the row held in this slot.
        if (!FileReadRow(table, stwait::kUpdateSlot, 'D', 1, key, 1, row)) {
            // Gone since the look: another process's removal came first. The
            // attempt is tried again after a pause, with no row named.
            if (*Geterrcode() == MISSING) return false;
            // A locked row goes into held, which the caller waits on; any other error names the
            // table in failed.
            if (*Geterrcode() == LOCKED) stwait::note_held(held, table, key, "record_locked");
            else failed = FileName(table);
            return false;
        }
        if (!FileErase(table, stwait::kUpdateSlot)) {
            failed = FileName(table);
            return false;
        }
        // Test hook (tests only): a non-empty ORDFEED_TEST_KILL_IN_DESC_DELETE
        // kills the process with a row erased and nothing kept yet.
        if (const char *at = std::getenv("ORDFEED_TEST_KILL_IN_DESC_DELETE"); at && *at) raise(SIGKILL);
    }
}

// The row (either table's: they share one shape) read by key, locked or not.
int read_desc(int table_flag, const std::string &key, int lock, StfdescRec &row)
{
    char k[FILE_KEY_LEN + 1];
    fieldtext::copy(k, key.c_str());
    std::memset(&row, 0, sizeof row);
    // Both tables are read with their own record type, and the caller gets a StfdescRec either
    // way, so the form code needs no second version.
    if (!table_flag) return FileReadRow(TABLE_STFDESC, kSlot, 'D', 1, k, lock, row);
    AfdescRec a;
    const int found = FileReadRow(TABLE_AFDESC, kSlot, 'D', 1, k, lock, a);
    std::memcpy(&row, &a, sizeof row);
    return found;
}

// With fresh set a new row is inserted; otherwise the row held in kSlot is rewritten, so the
// caller must have read it there under lock just before.
int write_desc(int table_flag, const StfdescRec &row, bool fresh)
{
    if (!table_flag)
        return fresh ? FileWriteRow(TABLE_STFDESC, kSlot, row) : FileRewriteRow(TABLE_STFDESC, kSlot, row);
    AfdescRec a;
    std::memcpy(&a, &row, sizeof a);
    return fresh ? FileWriteRow(TABLE_AFDESC, kSlot, a) : FileRewriteRow(TABLE_AFDESC, kSlot, a);
}

// The language is trimmed before it is padded to 10, so "FR" and "FR" with trailing spaces give
// the same key.
std::string desc_key(const char *warehouse, const char *product, const char *language)
{
    return item_prefix(warehouse, product) + fieldtext::printed("%-10.10s", fieldtext::trimmed(language).c_str());
}

void unlock_desc(int table_flag) { FileUnlock(table_flag ? TABLE_AFDESC : TABLE_STFDESC, kSlot); }

// The language of a row of the window over an item's descriptions.
void language_column(char *target, const char *row)
{
    // The window hands over the raw bytes of a row. The cast serves both tables because they share
    // one layout, and target needs 11 bytes.
    const StfdescRec &r = *reinterpret_cast<const StfdescRec *>(row);
    fieldtext::copy(target, 11, r.language, 10);
}

}  // namespace

namespace {

// Modes 1 and 2 of the entry: the form until the language is left with F1.
int maintain(const char *warehouse, const char *product, char *language, int mode, int table_flag)
{
    AppContextScope context("st", "foreign_descriptions");
    const int view = mode == 2 ? 1 : 0;
    char chosen[11];
    // Working on a copy lets language be null; the last choice is handed back at the end, for
    // which the caller's buffer needs 11 bytes.
    fieldtext::copy(chosen, fieldtext::trimmed(language ? language : "").c_str());
    openform(kForm);
    useform(kForm);
    putfield(kForm, "warehouse", fieldtext::printed("%-2.2s", warehouse ? warehouse : "").c_str(), kNone);
    putfield(kForm, "product", fieldtext::trimmed(product ? product : "").c_str(), kNone);
    StfdescRec row;
    int found = 0;
    // In maintenance the selection returns with an existing row locked, and the edit releases it
    // before the next language is asked for. The loop ends when the selection returns 0.
    while (StForDescSelectLanguage(warehouse, product, chosen, view, &row, &found, table_flag))
        StForDescEdit(&row, view, found, table_flag);
    fkeys("", "");
    closform(kForm);
    if (language) fieldtext::copy(language, 11, chosen);
    return -1;
}

}  // namespace

extern "C" {

// Returns -1 when F9 confirms leaving and 0 when F1 goes back to the editing.
int StForDescConfirmQuit(void)
{
    allowkey(1, 9, 0);
    fkeys(fmsg("f1_f9", kNone), "");
    popup("confirm_quit", kNone);
    WRecordSourceLocation("GETKEY", kSource, 726);
    const int key = getkey(0);
    popdown();
    allowkey(0);
    return key == 9 ? -1 : 0;
}

// The row is read again under lock first, since the erase acts on the row current in the slot.
// Returns 0 if it is locked, missing or not erased; only the locked case shows a message.
int StForDescDeleteRow(void *row, int table_flag)
{
    StfdescRec &r = *static_cast<StfdescRec *>(row);
    StfdescRec held;
    if (!read_desc(table_flag, desc_key(r.warehouse, r.product, r.language), 1, held)) {
        if (*Geterrcode() == LOCKED) fpopmsg("record_locked", kNone);
        return 0;
    }
    return FileErase(table_flag ? TABLE_AFDESC : TABLE_STFDESC, kSlot) ? -1 : 0;
}

// Returns -1 when the form can go on with the row and 0 when another language must be asked for.
// For a new language it returns -1 with found left at 0.
int StForDescFetch(int view, const char *warehouse, const char *product, const char *language, void *row,
                   int *found, int table_flag)
{
    StfdescRec &r = *static_cast<StfdescRec *>(row);
    *found = 0;
    // Viewing reads without a lock. In maintenance the lock taken here outlives the call, and
    // StForDescEdit releases it.
    if (read_desc(table_flag, desc_key(warehouse, product, language), view ? 0 : 1, r)) {
        *found = 1;
        return -1;
    }
    if (view) {
        fpopmsg("no_desc", kNone);
        return 0;
    }
    // This test must come before the blank row is built, or a row held by another process would be
    // taken for a new language.
    if (*Geterrcode() == LOCKED) {
        fpopmsg("record_locked", kNone);
        return 0;
    }
    // A new language: its row is written when the descriptions are saved.
    std::memset(&r, 0, sizeof r);
    // The key fields are filled as item_prefix lays them out, so the key that StForDescEdit builds
    // again from the row is the one just looked for.
    fieldtext::fill(r.warehouse, fieldtext::printed("%-2.2s", warehouse ? warehouse : "").c_str());
    fieldtext::fill(r.product, fieldtext::printed("%-20.20s", product ? product : "").c_str());
    fieldtext::copy(r.language, fieldtext::trimmed(language).c_str());
    return -1;
}

void StForDescEdit(void *row, int view, int found, int table_flag)
{
    StfdescRec &r = *static_cast<StfdescRec *>(row);
    // Nothing was locked for viewing, so this branch waits for F1 and returns without an unlock.
    if (view) {
        allowkey(1, 0);
        fkeys(fmsg("f1", kNone), "");
        WRecordSourceLocation("GETKEY", kSource, 445);
        getkey(0);
        allowkey(0);
        clearsub(kForm, "short_desc");
        return;
    }
    char short_desc[21], long_desc[41];
    // The user types into these copies. The row takes them over only on F9, so leaving with F1
    // stores nothing.
    fieldtext::copy(short_desc, r.short_desc);
    fieldtext::copy(long_desc, r.long_desc);
    // A row with a blank short description is treated like a new one here: F5 is neither shown nor
    // acted on. The save does not use found; it looks for the row again.
    if (fieldtext::blank(short_desc)) found = 0;
    // Both sides of the later comparison are trimmed, so added trailing spaces do not count as a
    // change.
    const std::string kept_short = fieldtext::trimmed(short_desc), kept_long = fieldtext::trimmed(long_desc);
    fkeys(fmsg(found ? "f1_f5_f9" : "f1_f9", kNone), "");
    AccessClear();
    AccessScreen(1, "short_desc", 0, short_desc, "S20");
    AccessScreen(2, "long_desc", 0, long_desc, "S40");
    newput();
    *Getfieldnum() = 1;
    for (;;) {
        allowkey(1, 5, 9, 0);
        WRecordSourceLocation("GETFIELD", kSource, 477);
        const int key = newget();
        allowkey(0);
        if (key == 1) {
            // Unchanged text leaves at once; changed text needs the confirmation, and a refusal
            // returns to the fields with the typing intact.
            const bool changed = fieldtext::trimmed(short_desc) != kept_short || fieldtext::trimmed(long_desc) != kept_long;
            if (changed && !StForDescConfirmQuit()) continue;
            break;
        }
        // The key is let through even for a new language, but without an existing row it does
        // nothing.
        if (key == 5 && found) {
            StfdescRec held;
            // The erase works on the slot's current row, so it is read again under lock first; if
            // that read fails, the question is not asked.
            if (read_desc(table_flag, desc_key(r.warehouse, r.product, r.language), 1, held) &&
                AConfirmErase(FileHandle(table_flag ? TABLE_AFDESC : TABLE_STFDESC, kSlot), 1, 0))
                break;
            // After a refused or failed removal the editing goes on without the lock, which is one
            // reason the save below reads the row again.
            unlock_desc(table_flag);
            continue;
        }
        if (key == 9) {
            fieldtext::copy(r.short_desc, short_desc);
            fieldtext::copy(r.long_desc, long_desc);
            StfdescRec held;
            // Whether to insert or rewrite is decided now and not from the first look: another
            // process may have added or removed the row while the user typed.
            const bool exists = read_desc(table_flag, desc_key(r.warehouse, r.product, r.language), 1, held) != 0;
            // A locked row also reads as not found, so it is told apart here before an insert is
            // tried; the typed text stays in the fields.
            if (!exists && *Geterrcode() == LOCKED) {
                fpopmsg("record_locked", kNone);
                continue;
            }
            // A failed write is reported, but the form still leaves this language.
            if (!write_desc(table_flag, r, !exists)) fpopmsg("desc_not_saved", kNone);
            unlock_desc(table_flag);
            break;
        }
    }
    // Leaving with F1 arrives here with the lock from StForDescFetch still held.
    unlock_desc(table_flag);
    AccessClear();
    clearsub(kForm, "short_desc");
}

// The choice is returned in two places: the code in language, and 9 in the last key, which
// StForDescSelectLanguage tests to see whether something was chosen.
void StForDescBrowse(const char *warehouse, const char *product, char *language, int view, int table_flag)
{
    fkeys("", "");
    // Viewing goes straight to the item's existing rows, as a language without a row has nothing
    // to show.
    int choice = 3;
    if (!view) choice = pcselbrw(fmsg("browse_lang_codes", kNone), fmsg("browse_existing", kNone), kNone);
    if (choice == 2) {
        char code[11] = "", description[41] = "";
        if (NarrativeCodeLookup(kLanguages, code, description)) {
            fieldtext::copy(language, 11, fieldtext::trimmed(code).c_str());
            *Getgotkey() = 9;
        }
        return;
    }
    if (choice != 3) return;
    const std::string prefix = item_prefix(warehouse, product);
    StfdescRec row;
    std::memset(&row, 0, sizeof row);
    // Static, so the address given to BrFormat remains valid after the return.
    static char shown_language[11];
    const std::string h1 = fmsg("browse_key", kNone), h2 = fmsg("browse_short", kNone),
                      h3 = fmsg("browse_long", kNone);
    BrTitle(fmsg("browse_existing", kNone));
    BrFormat(1, h1.c_str(), 'S', 10, 0, shown_language, kNone);
    brfmtfld(1, language_column);
    BrFormat(2, h2.c_str(), 'S', 20, 0, row.short_desc, kNone);
    BrFormat(3, h3.c_str(), 'S', 40, 0, row.long_desc, kNone);
    // The range runs from the bare prefix to the prefix followed by high characters, which keeps
    // the window to this item's languages.
    const std::string high = prefix + HighChar(3);
    brrange(prefix.c_str(), high.c_str());
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, prefix.c_str());
    const int handle = FileHandle(table_flag ? TABLE_AFDESC : TABLE_STFDESC, kSlot);
    if (browse(3, handle, key, static_cast<int>(prefix.size()), 1, reinterpret_cast<char *>(&row), sizeof row) == 9)
        fieldtext::copy(language, 11, fieldtext::trimmed(row.language).c_str());
    else *Getgotkey() = 0;
}

int StForDescSelectLanguage(const char *warehouse, const char *product, char *language, int view, void *row,
                            int *found, int table_flag)
{
    putfield(kForm, "description", "", kNone);
    for (;;) {
        fkeys(fmsg("f1_f2_f9", kNone), "");
        allowkey(1, 2, 9, 0);
        WRecordSourceLocation("GETFIELD", kSource, 274);
        char typed[11];
        // getfield edits a copy; language then takes the trimmed result, and the next round offers
        // it again.
        fieldtext::copy(typed, language);
        const char *format = NarrativeCodeFormat(kLanguages);
        int key = getfield("language", format && !fieldtext::blank(format) ? format : "S10", typed);
        allowkey(0);
        fieldtext::copy(language, 11, fieldtext::trimmed(typed).c_str());
        if (key == 1) return 0;
        if (key == 2) {
            StForDescBrowse(warehouse, product, language, view, table_flag);
            // A code picked in the window is treated as if it had been typed and confirmed with
            // F9, so it passes the same checks below.
            key = *Getgotkey() == 9 ? 9 : 0;
            putfield(kForm, "language", language, kNone);
        }
        if (key != 9) continue;
        if (fieldtext::blank(language) || !CheckNarrativeCode(kLanguages, language, 1, 0)) continue;
        putfield(kForm, "description", NarrativeCodeDescription(kLanguages, language), kNone);
        // A refused fetch has already shown its message, so the language is simply asked for
        // again.
        if (!StForDescFetch(view, warehouse, product, language, row, found, table_flag)) continue;
        const StfdescRec &r = *static_cast<const StfdescRec *>(row);
        putfield(kForm, "language", language, kNone);
        putfield(kForm, "short_desc", fieldtext::trimmed(r.short_desc).c_str(), kNone);
        putfield(kForm, "long_desc", fieldtext::trimmed(r.long_desc).c_str(), kNone);
        return -1;
    }
}


// The two description buffers are used only by the look-up, which serves every mode other than 1
// and 2.
int StForDescEntry(const char *warehouse, const char *product, char *language, char *short_desc, char *long_desc,
                   int mode, int table_flag)
{
    if (mode == 1 || mode == 2) return maintain(warehouse, product, language, mode, table_flag);
    return table_flag ? look_up<AfdescRec>(TABLE_AFDESC, warehouse, product, language, short_desc, long_desc)
                      : look_up<StfdescRec>(TABLE_STFDESC, warehouse, product, language, short_desc, long_desc);
}

int StForDescDeleteAll(const char *warehouse, const char *product, int table_flag)
{
    const std::string prefix = item_prefix(warehouse, product);
    const int table = table_flag ? TABLE_AFDESC : TABLE_STFDESC;
    stwait::Held held;
    std::string failed;
    // Kept outside the attempt, so it carries over from one wait to the next.
    int busy_tries = 0;
    const bool kept = RunWholeOrWait(
        [&] {
            // Cleared for each attempt, so a row noted in an earlier one is not waited for again.
            held = stwait::Held{};
            const bool erased = table_flag ? erase_all<AfdescRec>(table, prefix, held, failed)
                                           : erase_all<StfdescRec>(table, prefix, held, failed);
            // Erasing every row is not enough: a failure recorded in the transaction also makes
            // the attempt count as failed.
            return erased && dbi_txn_failure() == NOERROR;
        },
        [&] { return stwait::wait_for(held, busy_tries, failed); });
    FileClose(table, kSlot);
    return kept ? -1 : 0;
}

}

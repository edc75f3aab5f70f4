// The free text and the dispute of a posted nominal transaction line (or a
// journal), both in one row of the general texts. The row stays locked
// from its first read to the end of the entry; a row held elsewhere is
// waited for with a pop-up that any key retries.
#include "keyformats.h"
#include "nltext.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "cerecs.h"
#include "cwin.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "narrative.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::blank;

// The entry reads, rewrites, erases and unlocks its row through this slot. default_lines reads
// through slot 1, so fetching defaults does not go through the slot that holds the locked row.
constexpr int kSlot = 2;
constexpr int kKeyWidth = 46;
const char *const nul = nullptr;

// Points into the row itself, so what the screen edits is already in the row when it is saved. i
// must be 0 to 4.
char *text_line(CegtextRow &r, int i)
{
    char *lines[5] = {r.text_1, r.text_2, r.text_3, r.text_4, r.text_5};
    return lines[i];
}
char *comment_line(CegtextRow &r, int i)
{
    char *lines[5] = {r.comment_1, r.comment_2, r.comment_3, r.comment_4, r.comment_5};
    return lines[i];
}

bool texts_blank(CegtextRow &r)
{
    for (int i = 0; i < 5; ++i)
        if (!blank(text_line(r, i))) return false;
    return true;
}

// Date and time are left out on purpose: NlDisputeEntry fills them in before anything is typed,
// and counting them would make an untouched dispute look filled.
bool dispute_blank(CegtextRow &r)
{
    if (!blank(r.dispute_reason)) return false;
    for (int i = 0; i < 5; ++i)
        if (!blank(comment_line(r, i))) return false;
    return true;
}

// The entry's row: read with its lock (or started new), unlocked at the end.
struct TextRow {
    CegtextRow row{};
    // Chooses between rewriting and writing in save, and lets erase skip the file.
    bool exists = false;
    std::string key;

    // Nothing of the page and line: the row of a whole journal or reference.
    bool is_head() const
    {
        NlTextKeyParts parts{};
        NlTextKeySplit(key.c_str(), &parts);
        return blank(parts.part3) && blank(parts.part4);
    }

    // Answers false just for a row still locked after the wait. Any other negative status counts
    // as "no such row" and starts a blank one. After true the caller must call close, also for a
    // new row.
    bool open(const char *key_in, int index)
    {
        // Brings the key to exactly 46 characters, padded or cut, so that splitting and reading
        // see the same layout; a null key becomes all spaces.
        key = fieldtext::printed("%-46.46s", key_in ? key_in : "");
        char k[FILE_KEY_LEN + 1];
        NlTextKeyParts parts{};
        NlTextKeySplit(key.c_str(), &parts);
        const std::string reference = parts.part2;
        const LockWait wait = {TABLE_CEGTEXT, key.c_str(), LOCK_RETRY_ON_KEY, "cegtext_locked", reference.c_str(),
                               nullptr};
        const int status = FileWaitForRow(wait, [&] {
            // Index 2 searches by the first 26 characters of the padded key, any other index by
            // all 46.
            std::snprintf(k, sizeof k, "%s", index == 2 ? fieldtext::printed("%26.26s", key.c_str()).c_str()
                                                         : key.c_str());
            FileReadRow(TABLE_CEGTEXT, kSlot, 'D', index == 2 ? 2 : 1, k, 1, row);
            return *Geterrcode();
        });
        exists = status >= 0;
        // Must stand before the new-row branch, or a row held elsewhere could be taken for an
        // absent one and started again blank.
        if (status == LOCKED) return false;
        if (!exists) {
            std::memset(&row, 0, sizeof row);
            std::snprintf(row.key_text, sizeof row.key_text, "%s", key.c_str());
            // The second key text is kept right-justified.
            if (index == 2) CegtextRowKey2(row.key2_text, fieldtext::printed("%26.26s", key.c_str()).c_str());
        }
        return true;
    }
    void close() { FileUnlock(TABLE_CEGTEXT, kSlot); }

    // F9: the row written or rewritten; F5: erased.
    bool save() { return exists ? FileRewriteRow(TABLE_CEGTEXT, kSlot, row) != 0 : FileWriteRow(TABLE_CEGTEXT, kSlot, row, 1) != 0; }
    // A row that was never written counts as erased, so F5 on a new entry succeeds without
    // touching the file.
    bool erase() { return !exists || FileErase(TABLE_CEGTEXT, kSlot) != 0; }
};

// The text lines of the row keyed by the first 16 characters alone.
void default_lines(const std::string &key, CegtextRow &out)
{
    std::memset(&out, 0, sizeof out);
    char k[FILE_KEY_LEN + 1];
    std::snprintf(k, sizeof k, "%-16.16s", key.c_str());
    // Reads without a lock, as the row is just copied from. Clearing again after a failed read
    // makes the defaults five blank lines, whatever the read left behind.
    if (FileReadRow(TABLE_CEGTEXT, 1, 'D', 1, k, 0, out) == 0) std::memset(&out, 0, sizeof out);
}

const char *legend(bool editing, bool fresh, const char *create, const char *amend, const char *view)
{
    if (!editing) return view;
    return fresh ? create : amend;
}

// Answers 1 when the row was written or erased, 0 when the user left, was viewing or the file call
// failed.
int text_loop(TextRow &t, bool editing)
{
    // An existing head row still gets the "create" legend. This affects the legend alone; save
    // goes by exists.
    const bool fresh = !t.exists || t.is_head();
    fkeys(fmsg(legend(editing, fresh, "fkeys_text_create", "fkeys_text_amend", "fkeys_text_view"), nul), "");
    for (int i = 0; i < 5; ++i) {
        AccessScreen(i + 1, "text", editing ? 0 : SA_CAPTION, text_line(t.row, i), "S60");
        putarray("", "text", i + 1, text_line(t.row, i), nul);
    }
    for (;;) {
        if (editing) allowkey(1, 5, 9, 0);
        else allowkey(1, 0);
        WRecordSourceLocation("NEWGET", "gen/nltext", __LINE__);
        const int key = editing ? get(1) : getkey(0);
        allowkey(0);
        if (key == 1 || !editing) return 0;
        if (key == 9) return t.save() ? 1 : 0;
        if (key == 5 && confdel(-1, 0, 0)) {
            // The row also carries the dispute, for which the reason code stands here. With a
            // reason present the five lines are cleared and the row is saved, so the dispute
            // survives.
            if (blank(t.row.dispute_reason)) return t.erase() ? 1 : 0;
            // 61 bytes are the 60 characters the screen takes and the terminator.
            for (int i = 0; i < 5; ++i) std::memset(text_line(t.row, i), 0, 61);
            return t.save() ? 1 : 0;
        }
    }
}

void show_reason(CegtextRow &r)
{
    putfield("", "reason_desc", blank(r.dispute_reason) ? "" : NarrativeCodeDescription("065", r.dispute_reason), nul);
}

int dispute_loop(TextRow &t, bool editing)
{
    const bool fresh = !t.exists || t.is_head();
    fkeys(fmsg(editing ? (fresh ? "fkeys_disp_create" : "fkeys_disp_amend") : "any_key_continue", nul), "");
    const int attribute = editing ? 0 : SA_CAPTION;
    AccessScreen(1, "reason_code", attribute, t.row.dispute_reason, "S2");
    AccessScreen(2, "date", attribute, t.row.dispute_date, "S8");
    AccessScreen(3, "time", attribute, t.row.dispute_time, "S8");
    // The comments take fields 4 to 8, after reason, date and time.
    for (int i = 0; i < 5; ++i) AccessScreen(4 + i, "comment", attribute, comment_line(t.row, i), "S30");
    for (;;) {
        // Repeated on each pass so that the description follows a reason just chosen with F2.
        show_reason(t.row);
        newput();
        if (!editing) {
            getkey(0);   // viewing ends at the first key
            return 0;
        }
        allowkey(1, 2, 5, 9, 0);
        WRecordSourceLocation("NEWGET", "gen/nltext", __LINE__);
        const int key = get(1);
        allowkey(0);
        if (key == 1) return 0;
        if (key == 2) {
            char code[8] = "", description[61] = "";
            // Reached when the lookup succeeded and was left with F9; otherwise the old code
            // stays.
            if (NarrativeCodeLookup("065", code, description) && *Getfnkey() == 9)
                std::snprintf(t.row.dispute_reason, sizeof t.row.dispute_reason, "%.2s", code);
        } else if (key == 9) {
            // A wholly blank dispute may be saved without a code. Once there is a reason or a
            // single comment line, the code must pass the check, or the screen goes on.
            if (!dispute_blank(t.row) && !CheckNarrativeCode("065", t.row.dispute_reason, -1, 0)) continue;
            return t.save() ? 1 : 0;
        } else if (key == 5 && confdel(-1, 0, 0)) {
            // The mirror of F5 in text_loop: the row goes if it holds no text, otherwise the
            // dispute fields alone are cleared.
            if (texts_blank(t.row)) return t.erase() ? 1 : 0;
            std::memset(t.row.dispute_reason, 0, sizeof t.row.dispute_reason);
            std::memset(t.row.dispute_date, 0, sizeof t.row.dispute_date);
            std::memset(t.row.dispute_time, 0, sizeof t.row.dispute_time);
            for (int i = 0; i < 5; ++i) std::memset(comment_line(t.row, i), 0, 31);
            return t.save() ? 1 : 0;
        }
    }
}

// Frames both entries: application context, row lock, form. If the row stays locked, no form opens
// and the answer is 0. run gets the open row and answers 1 for a change made.
template <typename Entry>
int entry(const char *key, int index, const char *module, const char *name, const char *form, Entry &&run)
{
    char app[APPCTX_SIZE];
    saveapp(app);
    setapp(module, name, 0);
    TextRow t;
    int saved = 0;
    if (t.open(key, index)) {
        openform(form);
        saved = run(t);
        AccessClear();
        closform(form);
        t.close();
    }
    restapp(app);
    return saved;
}

}  // namespace

extern "C" {

int NlTransactionTextEntry(const char *key, int index, int mode)
{
    return entry(key, index, "nl", "journal_entry", "text_entry", [&](TextRow &t) {
        // Defaults go into the row in memory when it has no text of its own; they reach the file
        // if the user presses F9. Leaving with F1 stores nothing.
        if (texts_blank(t.row)) {
            CegtextRow fallback;
            default_lines(t.key, fallback);
            for (int i = 0; i < 5; ++i) std::memcpy(text_line(t.row, i), text_line(fallback, i), 61);
        }
        // Mode 1 edits; any other mode just shows.
        return text_loop(t, mode == 1);
    });
}

int NlDisputeEntry(const char *key, int index, const char *module, const char *name, int mode)
{
    return entry(key, index, module ? module : "nl", name ? name : "transaction_enquiry", "dispute_entry",
                 [&](TextRow &t) {
                     // Stamps a dispute that has no reason yet; one with a reason keeps its stored
                     // date and time.
                     if (blank(t.row.dispute_reason)) {
                         gettime();
                         std::snprintf(t.row.dispute_date, sizeof t.row.dispute_date, "%.8s", Getsysdate());
                         std::snprintf(t.row.dispute_time, sizeof t.row.dispute_time, "%.8s", Getsystime());
                     }
                     return dispute_loop(t, mode == 1);
                 });
}

}  // extern "C"

// Companion records of statutory fiscal documents, by record kind.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"
#include "legalpap.h"
#include "syskeys.h"
#include "vatrecs.h"

namespace {

using KindDef = RecordKind;

// Records go to the file layer as raw bytes of a fixed length, so a shifted field must stop the
// build rather than misplace data.
static_assert(offsetof(OpheadlRec, gross_flags) == 294, "gross-calculation flags");
static_assert(offsetof(OpdetlRec, work_flags) == 147, "work flags");

// The definition is found by position, so kLpKinds must stay in the order of the kind numbers,
// starting at LP_KIND_FIRST without gaps.
const KindDef *kind_def(int kind)
{
    return kind >= LP_KIND_FIRST && kind < LP_KIND_FIRST + LP_KIND_COUNT ? &kLpKinds[kind - LP_KIND_FIRST]
                                                                    : nullptr;
}

// Selectors 0, 1 and 2 become slots 1, 2 and 0; other values pass through unchanged. Read, write,
// delete and unlock must all map through here, or they would work on different handles.
int slot_of(int selector)
{
    switch (selector) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 0;
    default: return selector;
    }
}

// Turns the shared error code into the return value, -1 for success and 0 for failure. Whatever
// runs between the file call and this one must preserve that code.
int outcome()
{
    return *Geterrcode() == NOERROR ? -1 : 0;
}

// The common start of every operation: the kind's definition, or null when
// the operation must stop (feature off: status put back; bad kind: pop-up).
const KindDef *begin(int kind, bool *off)
{
    // Saved before the mode check and the pop-up, so neither can leave its own status behind for
    // the caller to find.
    const int kept = *Geterrcode();
    *off = false;
    if (!LegalPaperMode()) {
        Seterrcode(kept);
        *off = true;
        return nullptr;
    }
    Seterrcode(kept);
    const KindDef *def = kind_def(kind);
    if (!def) {
        char number[16];
        std::snprintf(number, sizeof number, "%d", kind);
        fpopmsg("unknown_rec_type", number);
        Seterrcode(kept);
    }
    return def;
}

// A null key, an empty one and one with only spaces within width all count as blank; characters
// beyond width are not looked at.
bool blank_key(const char *key, int width)
{
    if (!key) return true;
    for (int i = 0; i < width && key[i]; ++i)
        if (key[i] != ' ') return false;
    return true;
}

// The precision limits how far key is read, so it may point at the start of a record that has no
// terminator after its key. The out buffer must hold FILE_KEY_LEN + 1 bytes.
void copy_key(char *out, const char *key, int width)
{
    std::snprintf(out, FILE_KEY_LEN + 1, "%.*s", width, key);
}

} // namespace

extern "C" {

int LpKindTable(int kind)
{
    const KindDef *def = kind_def(kind);
    return def ? def->table : 0;
}

int LpKindLength(int kind)
{
    const KindDef *def = kind_def(kind);
    return def ? def->length : 0;
}

int LpKindKeyWidth(int kind)
{
    const KindDef *def = kind_def(kind);
    return def ? def->key_width : 0;
}

// A mode outside 1 to 3 reads nothing, and the result then reflects the error code as it already
// stood.
int LpReadRec(int mode, int selector, char *key, int lock, void *record, int kind)
{
    bool off;
    const KindDef *def = begin(kind, &off);
    if (off) return 0;
    if (def && mode >= 1 && mode <= 3) {
        int handle = FileHandle(def->table, slot_of(selector));
        if (handle >= 0) ARead(handle, mode, key, 1, lock, record, def->length);
    }
    return outcome();
}

int LpWriteRec(int op, int selector, void *record, int kind)
{
    bool off;
    const KindDef *def = begin(kind, &off);
    if (off) return 0;
    if (!def) return outcome();
    // These work fields are only meaningful while a document is computed.
    if (kind == LP_OP_HEADER) static_cast<OpheadlRec *>(record)->gross_flags = 0;
    // This clears the caller's own record, and does so before op is checked, so the value is gone
    // from memory even when nothing is written.
    if (kind == LP_OP_LINE) static_cast<OpdetlRec *>(record)->work_flags = 0;
    if (op != LP_INSERT && op != LP_REPLACE) return outcome();
    int handle = FileHandle(def->table, slot_of(selector));
    if (handle < 0) return 0;
    if (op == LP_INSERT) {
        AWrite(handle, record, def->length, 1);
        return outcome();
    }
    char key[FILE_KEY_LEN + 1];
    // The key is taken from the leading bytes of the record, so the row replaced is the one that
    // the new contents name.
    copy_key(key, static_cast<const char *>(record), def->key_width);
    char scratch[512];
    // The read locks the row and makes it the current one for the rewrite. It goes into scratch so
    // that the caller's new contents are not overwritten by the old ones; scratch must be at least
    // as long as the kind's record.
    ARead(handle, 1, key, 1, 1, scratch, def->length);
    if (*Geterrcode() < 0) return 0;
    ARewrite(handle, record, def->length, 0);
    const int rewritten = *Geterrcode();
    // The lock was taken through this selector's slot: release it there,
    // or it stays held for the rest of the run.
    LpUnlockRec(selector, kind);
    // Unlocking sets the error code anew, so a failed rewrite is put back here; otherwise a
    // successful release would report it as success.
    if (rewritten < 0) Seterrcode(rewritten);
    return outcome();
}

int LpDeleteRec(int selector, const char *key, int kind)
{
    bool off;
    const KindDef *def = begin(kind, &off);
    if (off) return 0;
    if (!def) return outcome();
    // Without a key the erase would hit whatever row the slot last touched.
    if (blank_key(key, def->key_width)) {
        Seterrcode(MISSING);
        return 0;
    }
    const int slot = slot_of(selector);
    int handle = FileHandle(def->table, slot);
    if (handle < 0) return 0;
    char keytext[FILE_KEY_LEN + 1];
    copy_key(keytext, key, def->key_width);
    // Positions the slot on the row to erase, without a lock and without fetching its contents. A
    // failed read must stop here, since AErase is given no key of its own.
    ARead(handle, 1, keytext, 1, 0, nullptr, 0);
    if (*Geterrcode() < 0) return 0;
    AErase(handle);
    if (kind == LP_STOCK) {
        // The close that follows may change the error code, so the result of the erase is kept and
        // a failure restored after it.
        const int erased = *Geterrcode();
        FileClose(def->table, slot);
        if (erased < 0) Seterrcode(erased);
    }
    return outcome();
}

int LpUnlockRec(int selector, int kind)
{
    bool off;
    const KindDef *def = begin(kind, &off);
    if (off) return 0;
    if (!def) return outcome();
    int handle = FileHandle(def->table, slot_of(selector));
    if (handle < 0) return 0;
    // The result of the release becomes the shared error code, replacing any earlier one; callers
    // that still need the old status must save it first.
    Seterrcode(dbi_unlock(handle, 0));
    return outcome();
}

}

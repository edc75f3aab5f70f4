// General addresses and the cross-references that tie owners to them: a
// general address's own row ("CEGA", blank company), a customer's main
// address ("SLMA") and its delivery addresses ("SLCU"), found by owner key
// on index 2 and replaced or removed under their row locks.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "addresses.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "docheader.h"
#include "families.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "korel.h"
#include "tables.h"
#include "typedrow.h"

namespace {

constexpr int kPlainSlot = 1;
constexpr int kUpdateSlot = 2;
// Widths of the cross-reference fields. Comparisons are made over the full width, so a short value
// matches its padded form.
constexpr size_t kCodeWidth = 10, kCompanyWidth = 8, kTypeWidth = 4, kOwnerWidth = 20;

// One context for the process, filled by the entry functions before the form opens.
// CeAddressInCountry depends on the country last put there.
CeAddressContext g_context;

// The row another process held when a unit of work needed it.
struct Held {
    // Negative when no row is noted.
    int file;
    std::string key;
    // Remembers how the first wait was made, so that CeWaitForHeld waits in the same manner.
    bool ask;
};
// Keeps the first row that stopped the work; later ones are not noted until CeForgetHeld clears
// it.
Held g_held = {-1, "", false};

// Notices of work inside a transaction, shown once it has ended: nobody
// waits for a key while holding the database's write lock.
std::vector<std::string> g_notices;

bool same(const char *a, const char *b, size_t width) { return fieldtext::same_padded(a, b, width); }

bool owner_matches(const CeadxrefRec &row, const char *owner_key) { return same(row.owner_key, owner_key, kOwnerWidth); }

// The check mode of a search: the row is the owner's of that type, in the
// company asked or, for a general address's own row, in none.
bool xref_matches(const CeadxrefRec &row, const char *owner_key, const char *company, const char *owner_type)
{
    // Example: a "CEGA" row with blank company matches whatever company is asked for, while an
    // "SLMA" row with blank company does not match a search in a named company.
    if (!owner_matches(row, owner_key) || !same(row.owner_type, owner_type, kTypeWidth)) return false;
    if (same(row.company, company, kCompanyWidth)) return true;
    return same(owner_type, CE_OWNER_ADDRESS, kTypeWidth) && fieldtext::blank(row.company, kCompanyWidth);
}

std::string key_of(const CeadxrefRec &row)
{
    char key[CEADXREF_M_KEY1_LEN + 1];
    // The fields are cut at their widths into terminated strings before the key is built, as they
    // stand side by side in the row.
    CeXrefKey(key, std::string(row.address_code, kCodeWidth).c_str(), std::string(row.company, kCompanyWidth).c_str(),
              std::string(row.owner_type, kTypeWidth).c_str(), row.owner_key);
    return key;
}

// Erases the cross-reference of that key, its lock waited for.
bool erase_xref(const std::string &key)
{
    CeadxrefRec locked;
    char at[FILE_KEY_LEN + 1];
    // The key buffer is filled again on each attempt, so a retry starts from the same key whatever
    // the last read left in it.
    auto read = [&] {
        fieldtext::copy(at, sizeof at, key.c_str());
        FileReadRow(TABLE_CEADXREF, kUpdateSlot, 'D', 1, at, 1, locked);
        return *Geterrcode();
    };
    // Unattended work waits for a bounded time, otherwise a key press retries. A negative status
    // leaves the row in place, and the callers then return 0.
    if (FileWaitForRow(LockWait{TABLE_CEADXREF, key.c_str(), FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_RETRY_ON_KEY,
                                "file_row_locked", key.c_str(), "ceadxref.m"},
                       read) < 0)
        return false;
    // Erases the row just read with lock, which is why both calls use the update slot.
    return FileErase(TABLE_CEADXREF, kUpdateSlot) != 0;
}

// The first row of the owner on index 2 that the test takes, walking from
// the owner key while rows are the owner's.
template <typename Test>
bool find_by_owner(const char *owner_key, CeadxrefRec &row, Test test)
{
    char key[FILE_KEY_LEN + 1];
    CeadxrefRecKey2(key, owner_key, "", "", "");
    // Cut after the owner's twenty characters, so the search goes by owner alone and the other
    // parts of index 2 stay open.
    key[kOwnerWidth] = '\0';
    // Slot 2 keeps the walk apart from the browse windows' reads.
    int found = FileReadRow(TABLE_CEADXREF, kUpdateSlot, 'D', 2, key, 0, row);
    // If the direct read finds nothing, the next row in the index is taken. It may be another
    // owner's, which the loop condition catches.
    if (!found) found = FileReadRow(TABLE_CEADXREF, kUpdateSlot, 'N', 2, key, 0, row);
    while (found && owner_matches(row, owner_key)) {
        if (test(row)) return true;
        // The rows of one owner lie together on index 2, so the walk can stop at the first row of
        // another.
        found = FileReadRow(TABLE_CEADXREF, kUpdateSlot, 'N', 2, key, 0, row);
    }
    return false;
}

int read_lines_row(const char *code, CeflexadRec *row, int slot, int lock)
{
    char key[FILE_KEY_LEN + 1];
    CeflexadRecKey1(key, code);
    return FileReadRow(TABLE_CEFLEXAD, slot, 'D', 1, key, lock, *row);
}

// Gives a writable pointer into the row. The index counts from 0, so 0 is line_1 and 11 is
// line_12; it is not checked.
char *line_field(CeflexadRec &row, int i)
{
    char *const fields[CE_FLEX_LINES] = {row.line_1, row.line_2, row.line_3, row.line_4, row.line_5,  row.line_6,
                                         row.line_7, row.line_8, row.line_9, row.line_10, row.line_11, row.line_12};
    return fields[i];
}

}  // namespace

extern "C" {

CeAddressContext *CeContext(void) { return &g_context; }

const char *CeCurrentCompany(void)
{
    // The buffer is shared by all calls and refilled on each, so a kept pointer shows the company
    // of the latest call.
    static char company[kCompanyWidth + 1];
    fieldtext::copy(company, NlDocCurrentCompany(), kCompanyWidth);
    return company;
}

// Calls read until the row is obtained or the wait ends, and returns the last status. The read
// function must return the error code of its own attempt, since LOCKED is recognised by it.
int CeWaitForRow(int file, const char *key_text, int ask, int (*read)(void *), void *context)
{
    // Nobody answers in unattended work: there the wait is logged and ends.
    const int policy = FileLockUnattended() ? LOCK_WAIT_BOUNDED : ask ? LOCK_ASK : LOCK_RETRY_ON_KEY;
    // With ask no message id is passed, while the other policies name the locked row through
    // "file_row_locked".
    const LockWait wait = {file, key_text, policy, ask ? nullptr : "file_row_locked", key_text, FileName(file)};
    const int status = FileWaitForRow(&wait, read, context);
    // Inside a write transaction nothing waits: the row is waited for once
    // the work has been undone.
    if (status == LOCKED && dbi_holds_write_lock() && g_held.file < 0) g_held = {file, key_text ? key_text : "", ask != 0};
    return status;
}

void CeNotice(const char *id, const char *arg1, const char *arg2)
{
    if (dbi_in_transaction() == 0) {
        fpopmsg(id, arg1 ? arg1 : "", arg2 ? arg2 : "");
        return;
    }
    // Three strings for each notice, with "" for a missing argument, because CeShowNotices steps
    // through the list in threes. They are copied, so the caller's buffers may change before the
    // notice is shown.
    for (const char *part : {id, arg1 ? arg1 : "", arg2 ? arg2 : ""}) g_notices.emplace_back(part);
}

void CeShowNotices(int show)
{
    std::vector<std::string> notices;
    // The queue is emptied before anything is displayed, and also when show is 0, which drops the
    // notices of work that is not to be reported. Six strings give two messages, starting at 0 and
    // 3.
    notices.swap(g_notices);
    for (size_t i = 0; show && i + 2 < notices.size(); i += 3)
        fpopmsg(notices[i].c_str(), notices[i + 1].c_str(), notices[i + 2].c_str());
}

int CeNoteRace(int file, const char *key_text)
{
    // Another process wrote the row since this one found none: once its
    // transaction has ended the work runs again and finds it.
    if (*Geterrcode() == DUPLICATE && g_held.file < 0) g_held = {file, key_text ? key_text : "", false};
    return 0;
}

void CeForgetHeld(void) { g_held = {-1, "", false}; }

// Waits for the row that stopped a unit of work, after that work has been undone. Returns 1 when
// the row could be locked and a new run makes sense, 0 when no row was noted, a transaction is
// still open or the wait failed.
int CeWaitForHeld(void)
{
    // Copied because the global is cleared on the next line, while the read below still needs the
    // file and key.
    const Held held = g_held;
    CeForgetHeld();
    if (held.file < 0 || dbi_in_transaction() != 0) return 0;
    // The file is known only at run time, so the buffer is sized from its record length.
    std::vector<char> record((size_t)FileRecordLength(held.file) + 1);
    struct Read {
        const Held *held;
        char *record;
    } r{&held, record.data()};
    const int status = CeWaitForRow(held.file, held.key.c_str(), held.ask, [](void *c) {
        Read &r = *static_cast<Read *>(c);
        char key[FILE_KEY_LEN + 1];
        fieldtext::copy(key, sizeof key, r.held->key.c_str());
        FileRead(r.held->file, kUpdateSlot, 'D', 1, key, 1, r.record, 0);
        return *Geterrcode();
    }, &r);
    CeForgetHeld();
    if (status < 0) return 0;
    // The lock only proved that the row is free; the repeated work takes its own.
    FileUnlock(held.file, kUpdateSlot);
    return 1;
}

int CeCountryRead(const char *code, CecntryX *country, int slot, int lock)
{
    // Cleared first, so after a failed read the country has no lines in use. A null code is looked
    // up as ten blanks.
    std::memset(country, 0, sizeof *country);
    char key[FILE_KEY_LEN + 1];
    fieldtext::copy(key, sizeof key, fieldtext::printed("%-10.10s", code ? code : "").c_str());
    return CecntryRead(country, lock, slot, 'D', 1, key);
}

int CeAddressRead(const char *code, CeaddrRec *address, CeaddrX *x, int slot, int lock)
{
    // Both parts are cleared, so a caller going on after a failed read sees empty fields and not
    // those of an earlier address.
    std::memset(address, 0, sizeof *address);
    std::memset(x, 0, sizeof *x);
    char key[FILE_KEY_LEN + 1];
    CeaddrRecKey1(key, code);
    SelectExtensions(TABLE_CEADDR, -1);
    // Read for update, the extension rows come through the update slot too.
    return FileReadX(TABLE_CEADDR, slot, -1, 'D', 1, key, lock, address, x, lock ? 0 : 1, sizeof *address, sizeof *x);
}

int CeFlexRead(const char *code, CeflexadRec *row, int slot, int lock)
{
    std::memset(row, 0, sizeof *row);
    return read_lines_row(code, row, slot, lock);
}

void CeFlexLinesOf(const CeflexadRec *row, FlexibleLines *lines)
{
    // line_field hands out writable pointers, so the constant row is copied to read through it.
    CeflexadRec copy = *row;
    for (int i = 0; i < CE_FLEX_LINES; ++i) fieldtext::copy(lines->line[i], line_field(copy, i));
}

void CeFlexSetLines(CeflexadRec *row, const FlexibleLines *lines)
{
    for (int i = 0; i < CE_FLEX_LINES; ++i) fieldtext::copy(line_field(*row, i), CE_FLEX_WIDTH + 1, lines->line[i]);
}

void CeXrefKey(char *key, const char *code, const char *company, const char *type, const char *owner)
{
    CeadxrefRecKey1(key, code, company, type, owner);
}

int CeFindAddressXref(const char *owner_key, const char *company, const char *owner_type, CeadxrefRec *row)
{
    // A row that already has an address code is only checked against the owner, without a read.
    // Callers wanting a search must therefore clear it first. A null row asks merely whether there
    // is one, and a failed search leaves the row unchanged.
    if (row && !fieldtext::blank(row->address_code, CEADXREF_M_KEY1_LEN)) return xref_matches(*row, owner_key, company, owner_type);
    CeadxrefRec found;
    if (!find_by_owner(owner_key, found, [&](const CeadxrefRec &r) { return xref_matches(r, owner_key, company, owner_type); }))
        return 0;
    if (row) *row = found;
    return 1;
}

// Replaces the owner's cross-reference of that type and returns 1, or 0 when an old row could not
// be erased or the new one not written. Callers run it inside a transaction, so that a failure
// after the erase does not leave the owner without a row.
int CeWriteAddressXref(const CecntryX *country, const FlexibleLines *lines, const char *code, const char *owner_key,
                       const char *owner_type)
{
    const char *company = CeCurrentCompany();
    CeadxrefRec old;
    // The search starts again after each erase, until no match is left. An owner moved to another
    // address code thus loses the row under the old code, which has a different key on index 1.
    while (find_by_owner(owner_key, old, [&](const CeadxrefRec &r) { return xref_matches(r, owner_key, company, owner_type); }))
        if (!erase_xref(key_of(old))) return 0;
    const bool own = same(owner_type, CE_OWNER_ADDRESS, kTypeWidth);
    CeadxrefRec row;
    std::memset(&row, 0, sizeof row);
    fieldtext::fill(row.address_code, code);
    // A general address's own row belongs to no company, which is what xref_matches accepts for
    // that type.
    fieldtext::fill(row.company, own ? "" : company);
    fieldtext::fill(row.owner_type, owner_type);
    fieldtext::pad(row.owner_key, owner_key);
    // Blanked first because CeSetXrefSearchKeys fills only the keys the country assigns to a line.
    for (char *search : {row.search_key_1, row.search_key_2, row.search_key_3, row.search_key_4})
        fieldtext::pad(search, "", CE_SEARCH_WIDTH);
    CeSetXrefSearchKeys(country, &row, lines);
    if (FileWriteRow(TABLE_CEADXREF, kUpdateSlot, row, 1)) return 1;
    return CeNoteRace(TABLE_CEADXREF, key_of(row).c_str());
}

// The meaning of key depends on the type. With an owner type it is an owner key, and that owner's
// rows in the current company go. With a blank type it is an address code, and the rows of that
// address go whatever their company or type.
int CeDeleteAddressXrefs(const char *key, const char *owner_type)
{
    CeadxrefRec row;
    if (!fieldtext::blank(owner_type)) {
        const char *company = CeCurrentCompany();
        while (find_by_owner(key, row, [&](const CeadxrefRec &r) {
            return same(r.owner_type, owner_type, kTypeWidth) && same(r.company, company, kCompanyWidth);
        }))
            if (!erase_xref(key_of(row))) return 0;
        return 1;
    }
    for (;;) {
        char at[FILE_KEY_LEN + 1];
        fieldtext::copy(at, sizeof at, fieldtext::printed("%-10.10s", key).c_str());
        // Reads from the start of the address code on index 1 each time, since the row found in
        // the last round has been erased. The first row with another code, or none, ends the work
        // with 1.
        int found = FileReadRow(TABLE_CEADXREF, kUpdateSlot, 'D', 1, at, 0, row);
        if (!found) found = FileReadRow(TABLE_CEADXREF, kUpdateSlot, 'N', 1, at, 0, row);
        if (!found || !same(row.address_code, key, kCodeWidth)) return 1;
        if (!erase_xref(key_of(row))) return 0;
    }
}

void CeSetXrefSearchKeys(const CecntryX *country, CeadxrefRec *row, const FlexibleLines *lines)
{
    char *const keys[4] = {row->search_key_1, row->search_key_2, row->search_key_3, row->search_key_4};
    for (int i = 0; i < CE_FLEX_LINES; ++i) {
        // Number of the search key this line feeds, other values than 1 to 4 meaning none. An
        // input_key[2] of 1 puts the third line into search_key_1, cut to CE_SEARCH_WIDTH; if two
        // lines name the same key, the later one stands.
        const int k = country->input_key[i];
        if (k >= 1 && k <= 4) fieldtext::copy(keys[k - 1], CE_SEARCH_WIDTH + 1, lines->line[i], CE_SEARCH_WIDTH);
    }
}

void CeFillXrefSearchKeys(const char *country_code, CeadxrefRec *row)
{
    CecntryX country;
    CeflexadRec flex;
    // If the country or the flexible address cannot be read, the search keys stay as they were.
    if (!CeCountryRead(country_code, &country, kPlainSlot, 0)) return;
    if (!CeFlexRead(std::string(row->address_code, kCodeWidth).c_str(), &flex, kPlainSlot, 0)) return;
    FlexibleLines lines;
    CeFlexLinesOf(&flex, &lines);
    CeSetXrefSearchKeys(&country, row, &lines);
}

int CeAddressInCountry(const char *code)
{
    CeaddrRec address;
    CeaddrX x;
    // An unknown address also gives 0, so a caller that must tell it from one in another country
    // reads the address itself first, as CeEditOwnerAddress does.
    if (!CeAddressRead(code, &address, &x, kPlainSlot, 0)) return 0;
    return same(x.country_code, g_context.country, kCodeWidth) ? 1 : 0;
}

const char *CeAddressCountryCode(int mode, const char *address_code)
{
    static char state[3];
    // Mode 1 looks the state up; other modes return what the last lookup left. The buffer is
    // emptied before a lookup, so an unknown address or country gives an empty string and not the
    // previous state.
    if (mode != 1) return state;
    state[0] = '\0';
    CeaddrRec address;
    CeaddrX x;
    CecntryX country;
    if (CeAddressRead(address_code, &address, &x, kPlainSlot, 0) && CeCountryRead(x.country_code, &country, kPlainSlot, 0))
        fieldtext::copy(state, country.ec_state, 2);
    return state;
}

}  // extern "C"

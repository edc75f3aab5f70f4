// Reference-number ranges: the range valid on the requested date gives its
// next number and moves on; the range row and the history row of the number
// are written in one discrete transaction, so a number is never given twice
// and never given without its history.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cerecs.h"
#include "counters.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "fileaudit.h"
#include "filea.h"
#include "filelock.h"
#include "general.h"
#include "korel.h"
#include "korprint.h"
#include "predicates.h"
#include "ranges.h"
#include "scopes.h"
#include "syskeys.h"
#include "tables.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

// Length of the numbering's key at the head of each range key. The ten characters after it hold
// the first day the range is valid, see first_day.
constexpr int kNumberingKey = 20;
// Size that every message and warning buffer passed in by a caller must have.
constexpr size_t kMessage = 200;

// One request and its state. It extends RangeWork, so the numbering and the range read for it are
// at hand in every helper, and RangeAllocate can copy just that part out to its caller.
struct Request : RangeWork {
    char kind;   // 'N' a number, 'F' a check of count numbers
    int mode;    // 0 pop-ups, 1 quiet, -1 quiet and strict
    int day;
    std::string date;
    std::string source;
    int count;
    // The message goes back to the caller; a warning that is not empty is also printed by
    // RangeRequest.
    std::string message, warning;
};

std::string text_of(const char *id) { return fmsg(id, 0); }

// Records the text in every mode but pops it up only in mode 0, so quiet callers still learn the
// reason from the message.
void say(Request &r, const char *id, bool warn)
{
    r.message = text_of(id);
    if (warn) r.warning = r.message;
    if (r.mode == 0) fpopmsg(id);
}

// Reads with lock until the row is free: the operator's pop-up paces the
// retries where there is one, else a second apart (bounded unattended).
template <typename Read>
int read_waiting(int file, const std::string &key, int mode, Read &&read)
{
    // Someone must be there to answer: an unattended process waits a bounded time even in mode 0.
    const bool ask = mode == 0 && !FileLockUnattended();
    const LockWait wait = {file, key.c_str(), ask ? LOCK_RETRY_ON_KEY : LOCK_WAIT_BOUNDED,
                           ask ? "file_locked_err" : nullptr, FileName(file), nullptr};
    return FileWaitForRow(wait, read);
}

// A negative prefix length counts as no prefix, since the value is used as a text position.
int prefix_length(const RangeWork &r) { return r.numbering.prefix_length < 0 ? 0 : r.numbering.prefix_length; }
int width(const RangeWork &r) { return r.numbering.number_width; }

// The digits of a number text: width characters after the prefix, trimmed.
std::string digits_of(const RangeWork &r, const char *number)
{
    const std::string n = number;
    const size_t from = static_cast<size_t>(prefix_length(r));
    // A number no longer than its prefix has no digits. With prefix length 2 and width 6,
    // "AB000123" gives "000123".
    if (n.size() <= from) return "";
    return trimmed(n.substr(from, static_cast<size_t>(width(r))).c_str());
}

bool uses_picture(const RangeWork &r)
{
    // The length is bounded because a mask may fill its field without a terminator.
    const std::string mask(r.numbering.picture_mask, strnlen(r.numbering.picture_mask, sizeof r.numbering.picture_mask));
    return mask.substr(0, static_cast<size_t>(width(r)) + 1).find('@') != std::string::npos;
}

// Steps a number by its picture mask instead of by arithmetic. The prefix is taken off first and
// the range's own prefix put back in front afterwards.
std::string picture_step(const RangeWork &r, const char *number)
{
    std::string classes = trimmed(GetSysKey("STSNCHAR", "00"));
    // At least two class characters are needed, so a missing or shorter STSNCHAR falls back to
    // "@#".
    if (classes.size() < 2) classes = "@#";
    char stepped[32];
    std::snprintf(stepped, sizeof stepped, "%.21s", digits_of(r, number).c_str());
    IncrementMaskedNumber(trimmed(r.numbering.picture_mask).c_str(), classes.c_str(), stepped);
    return trimmed(r.range.prefix_text) + stepped;
}

std::string next_after(const RangeWork &r, const char *number)
{
    if (uses_picture(r)) return picture_step(r, number);
    const std::string prefix = trimmed(r.range.prefix_text);
    const std::string digits = digits_of(r, number);
    char text[64];
    // Adds one and pads with zeros to the width: prefix "AB" of length 2 and width 4 turn "AB0099"
    // into "AB0100". The width is a minimum, so 9999 grows to five digits.
    std::snprintf(text, sizeof text, "%s%0*lld", prefix.c_str(), width(r), std::atoll(digits.c_str()) + 1);
    return text;
}

int first_day(const CeirandRec &range) { return std::atoi(std::string(range.range_key + kNumberingKey, 10).c_str()); }

bool exhausted(const RangeWork &r, const char *number)
{
    // The texts are compared for equality, not size, so the end number has to carry the same
    // leading zeros as the numbers given: "0500" does not match "500".
    return digits_of(r, number) == trimmed(r.range.end_number);
}

// The date-sequence rule: true to go on with this range.
bool date_in_sequence(Request &r)
{
    const std::string last = trimmed(r.range.last_date);
    // A range never used, or last used on this day or before it, is in sequence.
    if (last.empty() || r.day >= datchk(last.c_str())) return true;
    // This rule refuses an earlier date without asking and regardless of date_check; only mode 1
    // gets past it.
    if (r.kind == 'N' && IsDa0838OrDa0789() && r.mode != 1) {
        say(r, "eff_out_of_order", false);
        return false;
    }
    if (r.numbering.date_check[0] != 'Y' && r.numbering.date_check[0] != 'y') return true;
    // Quiet mode goes on with the earlier date and only leaves a message. No warning is set, so
    // nothing is printed for it.
    if (r.mode > 0) {
        r.message = text_of("date_out_sequence") + " " + text_of("end_date") + " " + last + " " + text_of("date") +
                    " " + r.date;
        return true;
    }
    // Asked only where someone can answer, and never while this process
    // holds the database's write lock.
    bool accepted = false;
    // Where nobody can be asked, as in strict mode -1, accepted stays false and the request is
    // refused.
    if (r.mode == 0 && FileLockCanAsk() && !dbi_holds_write_lock()) {
        allowkey(1, 9, 0);
        const std::string line = text_of("date_out_sequence");
        const std::string dates = text_of("end_date") + " " + last + "  " + text_of("date") + " " + r.date;
        poplist(line.c_str(), dates.c_str(), "", FnKeyLegend("f1_abandon", "f9_retry", static_cast<const char *>(nullptr)));
        allowkey(0);
        accepted = *Getgotkey() == 9;
    }
    if (!accepted) {
        // The refusal is set as a warning too, so RangeRequest prints it.
        r.message = r.warning = text_of("date_warning");
        return false;
    }
    return true;
}

// Counts the numbers the ranges from the current one on can still give,
// each from its next number up to its end number.
bool enough_numbers(Request &r, int handle, const std::string &numbering_key)
{
    int found = 0;
    for (;;) {
        const std::string end = trimmed(r.range.end_number);
        std::string number = r.range.next_number;
        // The end is compared as text, which gives the right order for digits of equal width. Next
        // number 0498 and end 0500 count as three: 498, 499 and 500. Counting stops as soon as
        // enough are found.
        while (found < r.count && !digits_of(r, number.c_str()).empty() && digits_of(r, number.c_str()) <= end) {
            ++found;
            // Only the local copy moves on; a check writes nothing and uses up no number.
            number = next_after(r, number.c_str());
        }
        if (found >= r.count) return true;
        // Rule 4 forbids going on to a following range, so the search ends with what this range
        // can give.
        if (r.range.exhaust_rule == 4) {
            say(r, "end_of_range_reached", true);
            break;
        }
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%s", r.range.range_key);
        // Reads the range that follows in key order into the request. A row of another numbering
        // means there are no more ranges.
        if (ARead(handle, DBI_READ_N, key, 1, 0, &r.range, sizeof r.range) < 0 ||
            std::strncmp(r.range.range_key, numbering_key.c_str(), kNumberingKey) != 0)
            break;
    }
    r.message = fmsg("not_enough_refnos", std::to_string(found).c_str(), std::to_string(r.count).c_str(), 0);
    if (r.mode == 0)
        fpopmsg("not_enough_refnos", std::to_string(found).c_str(), std::to_string(r.count).c_str());
    // The printed text states how many numbers there are, and it is set only when there is at
    // least one.
    if (found > 0) r.warning = std::to_string(found) + " numbers available instead of " + std::to_string(r.count);
    return false;
}

// Finds the range valid on the day and, for a number, moves it on.
bool allocate(Request &r)
{
    const int handle = FileHandle(TABLE_CEIRAND, 2);
    if (handle < 0) return false;
    char key[FILE_KEY_LEN + 1];
    // The ranges' keys begin with their numbering's key, blank-padded.
    const std::string numbering_key = CeirangRecKey1(key, r.numbering.numbering_key);
    // The search starts from the numbering's key alone, which sorts ahead of its range keys
    // because those continue with the first day.
    CeirandRecKey1(key, numbering_key.c_str());
    ARead(handle, DBI_READ_D, key, 1, 0, nullptr, 0);   // positions before the numbering's ranges
    bool given = false;
    for (;;) {
        // Each range is read with a lock before it is judged, so nobody else can move it on
        // between the test and the rewrite.
        const int status = read_waiting(TABLE_CEIRAND, numbering_key, r.mode, [&] {
            return ARead(handle, DBI_READ_N, key, 1, 1, &r.range, sizeof r.range);
        });
        // A failed read or a row of another numbering means that none of this numbering's ranges
        // can be used.
        if (status < 0 || std::strncmp(r.range.range_key, numbering_key.c_str(), kNumberingKey) != 0) {
            say(r, "end_of_range_reached", true);
            break;
        }
        const std::string last_day = trimmed(r.range.last_day);
        // A blank last day leaves the range open-ended; both the first and the last day count as
        // valid.
        const bool valid = first_day(r.range) <= r.day && (last_day.empty() || std::atoi(last_day.c_str()) >= r.day);
        // The last number given is tested, not the next one, so the end number itself is still
        // given. With end 0500 and last given 0499 the range goes on, and once 0500 is given it is
        // used up.
        const bool used_up = valid && exhausted(r, r.range.last_given);
        if (!valid || (used_up && r.range.exhaust_rule == 3)) {
            // A range that is passed over is unlocked before the next is read, so that others can
            // use it meanwhile.
            dbi_unlock(handle, 0);
            continue;
        }
        // Rule 4 stops every request at a used-up range, rule 5 only one for a number. Under the
        // remaining rules the range stays in use.
        if (used_up && (r.range.exhaust_rule == 4 || (r.range.exhaust_rule == 5 && r.kind == 'N'))) {
            say(r, "end_of_range_reached", true);
            break;
        }
        if (!date_in_sequence(r)) break;
        if (r.kind == 'F') {
            given = enough_numbers(r, handle, numbering_key);
            break;
        }
        // The following number is worked out before the row is changed, so one too long for its
        // field ends the request with nothing written.
        const std::string next = next_after(r, r.range.next_number);
        if (next.size() >= sizeof r.range.next_number) {
            fpopmsg("range_number_too_long", next.c_str(), "next_number");
            break;
        }
        gettime();
        // The number given is the stored next number, and its successor takes its place: with 0123
        // stored, 0123 goes to last_given and 0124 to next_number. This copy must come before
        // next_number is overwritten.
        std::memcpy(r.range.last_given, r.range.next_number, sizeof r.range.last_given);
        fieldtext::copy(r.range.next_number, sizeof r.range.next_number, next.c_str());
        fieldtext::copy(r.range.last_date, sizeof r.range.last_date, r.date.c_str());
        fieldtext::copy(r.range.last_source, sizeof r.range.last_source, r.source.c_str());
        fieldtext::copy(r.range.last_user, sizeof r.range.last_user, ch_getuser());
        fieldtext::copy(r.range.last_time, sizeof r.range.last_time, Getsystime());
        // The request succeeds only if the moved range was really written; otherwise the same
        // number would still be next.
        given = ARewrite(handle, &r.range, sizeof r.range, 1) >= 0;
        break;
    }
    KeepStatus keep;
    dbi_unlock(handle, 0);
    return given;
}

// Records under which conditions a number was given. It relies on allocate having filled the
// request's numbering and range, and RangeRequest calls it inside the same transaction.
bool write_history(const Request &r, const char *source, const char *ref_a, const char *ref_b)
{
    CerefaRec h;
    std::memset(&h, 0, sizeof h);
    // The history key is the range's key and the number given.
    char range[CEIRAND_M_KEY1_LEN + 1];
    std::snprintf(h.history_key, sizeof h.history_key, "%s%s", CeirandRecKey1(range, r.range.range_key),
                  r.range.next_number);
    std::snprintf(h.day_text, sizeof h.day_text, "%08d", r.day);
    // Description, rule and last day are copied into the row, so the history keeps them as they
    // were even if the numbering or range is changed later.
    std::memcpy(h.description, r.numbering.description, sizeof h.description);
    h.exhaust_rule = r.range.exhaust_rule;
    std::memcpy(h.date_check, r.numbering.date_check, sizeof h.date_check);
    std::memcpy(h.last_day, r.range.last_day, sizeof h.last_day);
    fieldtext::copy(h.requested_date, sizeof h.requested_date, r.date.c_str());
    fieldtext::copy(h.source, sizeof h.source, source);
    fieldtext::copy(h.ref_b, sizeof h.ref_b, ref_b);
    fieldtext::copy(h.ref_a, sizeof h.ref_a, ref_a);
    fieldtext::copy(h.user_name, sizeof h.user_name, ch_getuser());
    fieldtext::copy(h.system_date, sizeof h.system_date, Getsysdate());
    fieldtext::copy(h.system_time, sizeof h.system_time, Getsystime());
    const bool ok = FileWrite(TABLE_CEREFA, 2, &h, 0);
    // Unlocks after a failed write as well, and the answer is still that of the write.
    FileUnlock(TABLE_CEREFA, 2);
    return ok;
}

// Prints one sheet with the date the range was last used, the date asked for, the user and the
// warning, so that an unattended refusal leaves a trace.
void print_warning(const Request &r)
{
    sysopen();
    gettime();
    useprint("sys_form", 0);
    printfld("header", "date_s", Getsysdate(), "time_s", Getsystime(), "last_date_s", trimmed(r.range.last_date).c_str(),
             "new_date_s", r.date.c_str(), "username", ch_getuser(), "warning_msg", r.warning.c_str());
    endprint("sys_form");
    sysclose();
}

// Reads the numbering, then works on its ranges (see allocate).
bool allocate_request(Request &r, const char *name, const char *qualifier)
{
    char key[FILE_KEY_LEN + 1];
    // The name takes exactly ten characters, padded or cut, and the qualifier follows: "INV" and
    // "A" give "INV", seven blanks and "A".
    std::snprintf(key, sizeof key, "%-10.10s%s", name ? name : "", qualifier ? qualifier : "");
    const std::string shown = key;
    const int status = read_waiting(TABLE_CEIRANG, shown, r.mode, [&] {
        char k[FILE_KEY_LEN + 1];
        // The read gets a writable buffer, so each try starts with a fresh copy of the key.
        std::snprintf(k, sizeof k, "%s", shown.c_str());
        // FileRead answers yes or no, while the waiting loop needs a status, so a failure is
        // turned into its error code. That is how a locked row can be told from a missing one.
        return FileRead(TABLE_CEIRANG, 1, 'D', 1, k, 0, &r.numbering, 0) ? 0 : *Geterrcode();
    });
    if (status < 0) {
        // A numbering that cannot be read is reported with the same text as a range at its end,
        // but without a pop-up.
        r.message = r.warning = text_of("end_of_range_reached");
        return false;
    }
    return allocate(r);
}

Request make_request(char kind, const char *date, const char *source, int count, int mode)
{
    // The braces clear the whole request, so the numbering and range are empty until they are
    // read.
    Request r{};
    r.kind = kind;
    r.mode = mode;
    r.date = trimmed(date ? date : "");
    // The day number is taken from the trimmed date and is what all validity tests use; the text
    // is kept for the rows and messages.
    r.day = datchk(r.date.c_str());
    r.source = source ? source : "";
    r.count = count;
    return r;
}

void give_text(char *out, const std::string &text)
{
    if (out) std::snprintf(out, kMessage, "%s", text.c_str());
}

// ---- abandoned numbers ----

constexpr const char *kAbandonedTable = "ceabannum";

// The abandoned numbers, opened by the table's name for one call.
struct AbandonedTable {
    // Stays negative when the open fails, which each user of the table tests before going on.
    int handle = -1;
    AbandonedTable()
    {
        const std::string path = std::string(GetSysKey("CEFILESDD", "01")) + kAbandonedTable;
        AOpen(path.c_str(), nullptr, DBI_MODE_UPDATE, 0, &handle, 1, 0);
    }
    // Runs on every way out of the calling function, so a row locked by find_row is released on
    // early returns too.
    ~AbandonedTable()
    {
        if (handle < 0) return;
        KeepStatus keep;
        dbi_unlock(handle, 0);
        dbi_close(handle, 0);
    }
};

// A discrete transaction: end(true) commits, anything else rolls back.
struct DiscreteUnit {
    // If the transaction cannot begin, open is false and end answers false even when asked to
    // commit.
    bool open = DiscreteBegin() >= 0;
    bool end(bool keep)
    {
        if (!open) return false;
        // Cleared before the commit or rollback, so the destructor's own end(false) does nothing
        // after an explicit end.
        open = false;
        if (keep) return DiscreteCommit() >= 0;
        KeepStatus k;
        dbi_abortx();
        return false;
    }
    ~DiscreteUnit() { end(false); }
};

std::string abandon_key(const char *name, const char *qualifier, int day)
{
    char key[CEABANNUM_KEY1_LEN + 1];
    // All three parts have a fixed width of ten, so a short name cannot run into the qualifier,
    // and each day has a key of its own: day 738000 ends the key as "0000738000".
    std::snprintf(key, sizeof key, "%-10.10s%-10.10s%010d", name ? name : "", qualifier ? qualifier : "", day);
    return key;
}

// The date a reference is abandoned on: blank for no day.
std::string abandon_date(int day)
{
    char date[16] = "";
    if (day > 0) datconv(date, day);
    return date;
}

// A reference wider than its field is refused, never cut.
bool reference_fits(const std::string &reference)
{
    // The size must stay below that of the field to leave room for the terminator.
    if (reference.size() < sizeof(CeabannumRec::reference)) return true;
    fpopmsg("reference_too_long", reference.c_str(), "reference");
    return false;
}

// Failed is kept apart from NotFound so that AbandonReferenceNumber does not add a row when it
// could not look for an existing one.
enum class Walk { Found, NotFound, Failed };

// Walks the key's rows with a lock until one is wanted. The lock of a row
// covers every row of its key. A row held elsewhere is passed over with
// skip_locked, else waited for; never while this process holds the write
// lock, where the walk fails instead.
template <typename Wanted>
Walk find_row(int handle, const std::string &key, bool skip_locked, CeabannumRec &row, Wanted &&wanted)
{
    char k[DBI_KEY_SIZE + 1];
    std::snprintf(k, sizeof k, "%s", key.c_str());
    // The first read goes to the key, and each later one takes the row that follows.
    int mode = DBI_READ_D;
    // The full key is compared, so the walk ends at the first row of another name, qualifier or
    // day.
    const auto of_key = [&] { return std::strncmp(row.abandon_key, key.c_str(), CEABANNUM_KEY1_LEN) == 0; };
    for (;;) {
        int status;
        if (skip_locked) {
            status = ARead(handle, mode, k, 1, 1, &row, sizeof row);
            if (status == LOCKED) {
                // The locked row comes next: step over it without the lock.
                if (ARead(handle, DBI_READ_N, k, 1, 0, &row, sizeof row) < 0 || !of_key()) return Walk::NotFound;
                mode = DBI_READ_N;
                continue;
            }
        } else {
            const LockWait wait = {-1, key.c_str(), LOCK_WAIT_BOUNDED, nullptr, kAbandonedTable, nullptr};
            status = FileWaitForRow(wait, [&] { return ARead(handle, mode, k, 1, 1, &row, sizeof row); });
            // The bounded wait is over and the row is still held, so whether the wanted row exists
            // remains unknown.
            if (status == LOCKED) return Walk::Failed;
        }
        if (status < 0 || !of_key()) return Walk::NotFound;
        // The row found stays locked and current, which the callers' ARewrite and AErase depend
        // on.
        if (wanted(row)) return Walk::Found;
        mode = DBI_READ_N;
    }
}

Walk find_reference(int handle, const std::string &key, const char *reference, CeabannumRec &row)
{
    // Both sides are trimmed, so padding in the stored field or in the caller's text makes no
    // difference.
    const std::string wanted = trimmed(reference);
    return find_row(handle, key, false, row, [&](const CeabannumRec &r) { return trimmed(r.reference) == wanted; });
}

// A new number from the ranges, recorded in use under the key.
bool take_new_reference(int handle, const std::string &key, const char *name, const char *qualifier, int day,
                        std::string &out)
{
    // The buffers have the sizes of the record fields because RangeRequest fills them up to
    // exactly those sizes.
    char code[sizeof(CeirandRec::range_code)] = "", number[sizeof(CeirandRec::last_given)] = "";
    if (!NextReferenceNumber(name, qualifier, code, "AP", number, abandon_date(day).c_str(), "", "")) return false;
    const std::string reference = trimmed(number);
    if (!reference_fits(reference)) return false;
    CeabannumRec row;
    // The cleared row leaves abandoned_date blank, which marks the reference as in use;
    // TakeReferenceNumber passes over such rows.
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.abandon_key, sizeof row.abandon_key, key.c_str());
    fieldtext::copy(row.reference, sizeof row.reference, reference.c_str());
    if (AWrite(handle, &row, sizeof row, 0) < 0) return false;
    out = reference;
    return true;
}

} // namespace

extern "C" {

// Serves both kinds of request: 'N' gives a number and records it, 'F' only checks that count
// numbers are left. It answers -1 for success and 0 for a refusal, with the reason in message_out
// when that is not null.
int RangeRequest(char kind, const char *name, const char *qualifier, char *range_code_out, const char *source,
                 char *number_out, const char *date, const char *ref_a, const char *ref_b, int count, int mode,
                 char *message_out)
{
    char context[APPCTX_SIZE];
    saveapp(context);
    setapp("sy", "system", 3);
    Request r = make_request(kind, date, source, count, mode);
    int result = 0;
    {
        // The range row and the history row of a number go together.
        TransactionScope unit;
        // Only a number needs the transaction, as a check changes no row.
        if (kind == 'N') unit.begin();
        if (allocate_request(r, name, qualifier)) {
            result = -1;
            if (kind == 'N') {
                if (write_history(r, r.source.c_str(), ref_a ? ref_a : "", ref_b ? ref_b : "")) {
                    // Only kind 'N' writes these outputs, which is why a check may pass null for
                    // them. They are filled before the commit, so a caller must go by the result
                    // and not by the buffers.
                    std::snprintf(number_out, sizeof r.range.last_given, "%s", r.range.last_given);
                    std::snprintf(range_code_out, sizeof r.range.range_code, "%s", r.range.range_code);
                } else {
                    result = 0;
                }
            }
        }
        // Without a success the unit is ended with false, which undoes a range already moved on
        // when its history failed. A commit that fails turns the result into a refusal as well.
        if (!unit.end(result != 0)) result = 0;
    }
    // Printing comes after the block, when the transaction is over.
    if (!r.warning.empty()) print_warning(r);
    give_text(message_out, r.message);
    restapp(context);
    return result;
}

// Does the same allocation as RangeRequest but opens no transaction and writes no history, so for
// a number both are left to the caller, who gets the numbering and range in work.
int RangeAllocate(char kind, const char *name, const char *qualifier, const char *date, const char *source, int count,
                  int mode, char *message_out, char *warning_out, RangeWork *work)
{
    Request r = make_request(kind, date, source, count, mode);
    const int result = allocate_request(r, name, qualifier) ? -1 : 0;
    give_text(message_out, r.message);
    give_text(warning_out, r.warning);
    if (work) *work = r;
    return result;
}

void RangeNextNumber(const RangeWork *work, char *next_out)
{
    // Counts on from the range's stored next number without changing it. The buffer needs 64
    // bytes.
    std::snprintf(next_out, 64, "%s", next_after(*work, work->range.next_number).c_str());
}

void RangePictureStep(const RangeWork *work, char *value)
{
    // The result is built apart and then copied back, as value is both input and output. It needs
    // 64 bytes.
    const std::string stepped = picture_step(*work, value);
    std::snprintf(value, 64, "%s", stepped.c_str());
}

int RangeUsesPicture(const RangeWork *work) { return uses_picture(*work) ? 1 : 0; }

int NextReferenceNumberEx(const char *name, const char *qualifier, char *range_code_out, const char *source,
                          char *number_out, const char *date, const char *ref_a, const char *ref_b, int mode,
                          char *message_out)
{
    // Turns the -1 of RangeRequest into 1, so the functions for a single number answer 1 or 0.
    return RangeRequest('N', name, qualifier, range_code_out, source, number_out, date, ref_a, ref_b, 1, mode,
                         message_out) ? 1 : 0;
}

int NextReferenceNumber(const char *name, const char *qualifier, char *range_code_out, const char *source,
                        char *number_out, const char *date, const char *ref_a, const char *ref_b)
{
    // Mode 0 lets pop-ups and questions appear, and no message text is handed back.
    return NextReferenceNumberEx(name, qualifier, range_code_out, source, number_out, date, ref_a, ref_b, 0, nullptr);
}

int NextReferenceNumberQuiet(const char *name, const char *qualifier, char *range_code_out, const char *source,
                             char *number_out, const char *date, const char *ref_a, const char *ref_b)
{
    // Mode 1 suppresses the questions, and an out-of-sequence date does not stop the number.
    return NextReferenceNumberEx(name, qualifier, range_code_out, source, number_out, date, ref_a, ref_b, 1, nullptr);
}

int CheckReferenceNumbers(const char *name, const char *qualifier, const char *date, int count)
{
    // Passes the answer of RangeRequest on as it is, so success is -1 here and not 1.
    return RangeRequest('F', name, qualifier, nullptr, "", nullptr, date, "", "", count, 0, nullptr);
}

// The abandoned row taken, or the new number and its row, are kept in one
// unit with the range's move: a reference is never given twice, nor lost.
int TakeReferenceNumber(char *out, const char *name, const char *qualifier, int day)
{
    out[0] = '\0';
    // The unit is declared before the table, so an early return closes the table first and then
    // rolls back.
    DiscreteUnit unit;
    AbandonedTable table;
    if (table.handle < 0) return 0;
    const std::string key = abandon_key(name, qualifier, day);
    CeabannumRec row;
    std::memset(&row, 0, sizeof row);
    std::string taken;
    bool ok;
    // A row with a date in abandoned_date is free to be used again. Rows held by others are passed
    // over, so callers asking at the same moment do not wait for each other.
    if (find_row(table.handle, key, true, row, [](const CeabannumRec &r) { return !blank(r.abandoned_date); }) ==
        Walk::Found) {
        // Clearing the date marks the reference as in use again; the row itself stays, so it can
        // be abandoned once more.
        std::memset(row.abandoned_date, 0, sizeof row.abandoned_date);
        ok = ARewrite(table.handle, &row, sizeof row, 0) >= 0;
        taken = trimmed(row.reference);
    } else {
        ok = take_new_reference(table.handle, key, name, qualifier, day, taken);
    }
    if (!unit.end(ok)) return 0;
    // The reference is handed out only after the commit. Until then out is empty, and it needs the
    // size of the reference field.
    std::snprintf(out, sizeof row.reference, "%s", taken.c_str());
    return 1;
}

int ForgetReferenceNumber(const char *reference, const char *name, const char *qualifier, int day)
{
    AbandonedTable table;
    if (table.handle < 0) return 0;
    CeabannumRec row;
    std::memset(&row, 0, sizeof row);
    if (find_reference(table.handle, abandon_key(name, qualifier, day), reference, row) != Walk::Found) return 0;
    // The erase names no row: it acts on the one find_reference has just left current and locked.
    return AErase(table.handle) >= 0 ? 1 : 0;
}

int AbandonReferenceNumber(const char *reference, const char *name, const char *qualifier, int day)
{
    AbandonedTable table;
    if (table.handle < 0) return 0;
    const std::string key = abandon_key(name, qualifier, day);
    CeabannumRec row;
    std::memset(&row, 0, sizeof row);
    const Walk walk = find_reference(table.handle, key, reference, row);
    // Going on here could add a second row for a reference that already has one.
    if (walk == Walk::Failed) return 0;
    const std::string date = abandon_date(day);
    if (walk == Walk::Found) {
        // The known row only gets its date, which makes the reference available to
        // TakeReferenceNumber again.
        fieldtext::copy(row.abandoned_date, sizeof row.abandoned_date, date.c_str());
        return ARewrite(table.handle, &row, sizeof row, 0) >= 0 ? 1 : 0;
    }
    const std::string text = trimmed(reference);
    if (!reference_fits(text)) return 0;
    // The walk may have left another reference's row here, so it is cleared before the new one is
    // built.
    std::memset(&row, 0, sizeof row);
    fieldtext::copy(row.abandon_key, sizeof row.abandon_key, key.c_str());
    fieldtext::copy(row.reference, sizeof row.reference, text.c_str());
    fieldtext::copy(row.abandoned_date, sizeof row.abandoned_date, date.c_str());
    return AWrite(table.handle, &row, sizeof row, 0) >= 0 ? 1 : 0;
}

} // extern "C"

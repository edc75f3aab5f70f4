// Counters held as system keys: batch and document numbers, blocks, '#'-run
// masks, picture masks, and the batch-key and reference-form questions.
//
// Every number is a document number someone relies on, so each allocator
// keeps to one shape: read the counter row with its lock, step it, rewrite
// it, and only then let the lock go (committing first where a discrete
// transaction brackets the work). A counter that cannot be stepped is never
// rewritten and never handed out as it stands.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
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
#include "runstate.h"
#include "scopes.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "typedrow.h"
#include "tables.h"

namespace {

using fieldtext::blank;
using fieldtext::trimmed;

// Hands out the next batch, document and reference numbers from counters kept as text in
// system-key rows, and keeps two kinds of in-use lock. Three ways of stepping exist: position
// masks through NextBatchValue, IncrementAlnum over a whole value or a '#' run, and picture masks
// through IncrementMaskedNumber. Routines on the shared table handle must unlock the row
// themselves, while those with an OwnSysDir rely on its close. Cached key answers, the names of
// held locks and the message switch are file-level state, put back by reset_counter_state at a
// run-state reset.
constexpr int kValueSize = sizeof(SysdirRec::key_value);    // 31 characters and the NUL
constexpr int kValueChars = kValueSize - 1;
constexpr int kPictureChars = 30; // picture-mask counters are stored "%-30.30s"

// Governs only the messages sent through pop_if_on; routines with a `messages` argument follow
// that instead, where -1 means show.
int g_messages = 1;

bool messages_on() { return g_messages != 0; }

char *value_field(SysdirRec &record) { return record.key_value; }

std::string stored_value(const SysdirRec &record) { return trimmed(record.key_value, kValueChars); }

void store_value(SysdirRec &record, const char *text)
{
    // Cleared first so that no end of a longer old value stays behind the new text in the record.
    std::memset(record.key_value, 0, sizeof record.key_value);
    std::snprintf(record.key_value, sizeof record.key_value, "%s", text);
}

// A counter wider than the value field would be cut when stored: refused.
bool fits_value(const char *key, int width, int room = kValueChars)
{
    if (width >= 1 && width <= room) return true;
    fpopmsg("counter_too_wide", key, std::to_string(width).c_str(), std::to_string(room).c_str());
    return false;
}

// The wait for a locked counter: the operator's pop-up paces it where there
// is one; otherwise a second apart, and unattended only for a bounded time.
int read_counter(int handle, const char *name, SysdirRec &record, const char *message_id, int attempts = 0)
{
    // A positive attempt count wins over the other policies. Otherwise the operator is asked when
    // a message is named and the run is attended, and the remaining cases wait for a bounded time.
    int policy = LOCK_WAIT_BOUNDED;
    if (attempts > 0) policy = LOCK_WAIT_ATTEMPTS(attempts);
    else if (message_id && !FileLockUnattended()) policy = LOCK_RETRY_ON_KEY;
    const LockWait wait = {TABLE_SYSDIR, name, policy, message_id, name, nullptr};
    return FileWaitForRow(wait, [&] {
        // The key is built inside the retried step, so each attempt starts from a fresh copy of
        // the name.
        char key[FILE_KEY_LEN + 1];
        SysdirRecKey1(key, name);
        // The last 1 but one asks for the row lock that the later rewrite relies on.
        return AReadRow(handle, DBI_READ_D, key, 1, 1, record);
    });
}

// Rewrites the counter row read last on handle; false when it was refused.
bool rewrite_counter(int handle, const SysdirRec &record)
{
    return ARewriteRow(handle, record, 1) >= 0;
}

// "sysdir.m" on a handle of the routine's own, closed when it goes; the
// close leaves the status word as the counter's read left it (LOCKED tells
// the caller to roll back and try again).
struct OwnSysDir {
    // Stays negative when the open fails; callers must test it before use, and the destructor then
    // closes nothing.
    int handle = -1;
    OwnSysDir() { AOpen("sysdir.m", nullptr, DBI_MODE_UPDATE, 0, &handle, 1, 0); }
    ~OwnSysDir()
    {
        KeepStatus keep;
        if (handle >= 0) dbi_close(handle, 0);
    }
};

// A discrete transaction committed when the scope ends (after the rewrite,
// before the counter's lock is let go).
struct Discrete {
    Discrete() { DiscreteBegin(); }
    // Runs on each way out of the scope, so early returns after a refusal also end the
    // transaction.
    ~Discrete()
    {
        KeepStatus keep;
        DiscreteCommit();
    }
};

// ---- 'n' / 'a' / 'x' masks ----

bool fits_mask_char(char m, char c)
{
    // A blank stands for the lowest character of its position, so a short value padded on the left
    // passes. Lower-case letters fit no mask.
    if (c == ' ') c = m == 'a' ? 'A' : '0';
    const bool digit = c >= '0' && c <= '9';
    const bool upper = c >= 'A' && c <= 'Z';
    if (m == 'n') return digit;
    if (m == 'a') return upper;
    return digit || upper;
}

// One step from the right; false when there is no next value.
bool step_masked(std::string &work, const std::string &mask, bool wrap)
{
    // Works like an odometer. Under "xnxx", "A199" becomes "A19A", because 'x' goes from 9 on to
    // A, and "A1ZZ" becomes "A200", because both Z fall back to 0 and carry into the digit.
    for (int i = static_cast<int>(work.size()) - 1; i >= 0; --i) {
        char &c = work[static_cast<size_t>(i)];
        const char m = mask[static_cast<size_t>(i)];
        if ((c >= '0' && c < '9') || (c >= 'A' && c < 'Z')) {
            ++c;
            return true;
        }
        if (c == '9' && m == 'x') {
            c = 'A';
            return true;
        }
        if (c != '9' && c != 'Z') return false;   // a blank reached by the carry
        // The position has run out: it goes back to its lowest character and the loop carries to
        // the left.
        c = m == 'a' ? 'A' : '0';
    }
    if (!wrap) return false;
    // The carry went past the left end. With wrap the value starts again at its lowest, so "9999"
    // under "nnnn" becomes "0000".
    for (size_t i = 0; i < work.size(); ++i) work[i] = mask[i] == 'a' ? 'A' : '0';
    return true;
}

// ---- the ledger allocators ----

struct Family {
    const char *numeric_key;
    const char *alpha_key;
    // Decides which of the two keys and masks allocate() uses, unless the caller overrides the
    // key.
    int (*is_numeric)(void);
    const char *numeric_mask;
    const char *alpha_mask;
    const char *prefix;
};

// A number is in use when a row of the table begins with it.
int number_used(int table, const char *number)
{
    char key[DBI_KEY_SIZE + 1];
    std::snprintf(key, sizeof key, "%s", number);
    // An exact match settles it at once. Otherwise the next row in key order is read, and the
    // number is in use if that row's key begins with it. The answer is 1 for used, 0 for free and
    // -1 when the first read fails for another reason than a missing row.
    int status = dbi_read(table, DBI_READ_D, key, 1, 0, nullptr, 0);
    if (status >= 0) return 1;
    if (status != MISSING) return -1;
    if (dbi_read(table, DBI_READ_N, key, 1, 0, nullptr, 0) < 0) return 0;
    return std::strncmp(key, number, std::strlen(number)) == 0 ? 1 : 0;
}

int allocate(const Family &f, const char *key_override, const char *prefix_override, int width, char *out,
             int table, int messages)
{
    // Locks the counter, steps it until the number is free in `table`, stores the value and
    // unlocks. A negative `table` skips the check. An overriding key takes the alphanumeric mask
    // and never wraps, whatever the batches are. `out` is written only on success.
    const bool numeric = f.is_numeric() != 0;
    const char *key = key_override ? key_override : numeric ? f.numeric_key : f.alpha_key;
    const char *mask = numeric && !key_override ? f.numeric_mask : f.alpha_mask;
    const bool wrap = numeric && !key_override;
    const char *prefix = prefix_override ? prefix_override : f.prefix;
    const int sysdir = FileHandle(TABLE_SYSDIR, 2);
    char value[kValueSize];
    if (sysdir < 0 || !ReadLastNumberKey(key, value, sysdir, messages)) return 0;
    SysdirRec record;
    // ReadLastNumberKey leaves the locked row in the shared system record; a private copy keeps it
    // whole while other tables are read.
    std::memcpy(&record, Getsyrec(), sizeof record);
    std::string first;
    int result = 0;
    for (;;) {
        if (!NextBatchValue(key, value, mask, messages, width, wrap ? 1 : 0, 0)) break;
        // The first candidate is remembered, so with a wrapping counter the loop ends when it
        // comes round again, meaning that every number was found in use.
        if (first.empty()) first = value;
        else if (first == value) {
            if (messages == -1) fpopmsg("no_more_batches", key);
            break;
        }
        char number[16];
        std::snprintf(number, sizeof number, "%s%-*.*s", prefix, width, width, value);
        if (table >= 0) {
            const int used = number_used(table, number);
            // The next turn steps on from the used value, so a run of taken numbers is passed over
            // under one lock.
            if (used == 1) continue;
            if (used < 0) break;   // unreadable: never count a number free
        }
        // The counter keeps the bare value without the prefix; only `out` carries both, so "0042"
        // is stored while "PI0042" is handed out.
        store_value(record, value);
        if (rewrite_counter(sysdir, record)) {
            // The caller's buffer needs room for prefix, width and terminator: seven characters
            // for each family below.
            std::snprintf(out, std::strlen(number) + 1, "%s", number);
            result = 1;
        }
        break;
    }
    // Keeps the status of the work above from being replaced by that of the unlock.
    KeepStatus keep;
    dbi_unlock(sysdir, 0);
    return result;
}

// The mask length must equal the width given to allocate(), or NextBatchValue refuses. The 'n' in
// "xnxx" keeps the second place a digit: "A9ZZ" steps to "B000".
const Family kPlInvoice = {"PLLASTINV", "PLLASTINVA", IsPlInvBatchNumeric, "nnnn", "xnxx", "PI"};
const Family kPlCash = {"PLLASTCSH", "PLLASTCSHA", IsPlCashBatchNumeric, "nnnn", "xnxx", "PC"};
const Family kSlInvoice = {"SLLASTINV", "SLLASTINVA", IsSlInvBatchNumeric, "nnnn", "xnxx", "SI"};
const Family kSlCash = {"SLLASTCSH", "SLLASTCSHA", IsSlCashBatchNumeric, "nnnn", "xnxx", "SC"};
const Family kSlRefund = {"SLLASTREF", "SLLASTREFA", IsSlRefBatchNumeric, "nnnn", "xnxx", "SR"};
const Family kReceipt = {"POLASTREC", "POLASTRECA", IsReceiptBatchNumeric, "nnnnn", "xnxxx", "Q"};

// ---- numeric-batch predicates ----

struct NumericCell {
    const char *alpha_key;
    // -1 means not asked yet, 1 numeric and 0 alphanumeric. The answer is kept until the run state
    // is reset, so a change of the key in between is not seen.
    int cell;
    int get()
    {
        if (cell == -1) {
            char value[kValueSize] = "";
            // Batches are alphanumeric exactly when the alphanumeric counter exists and is not
            // blank.
            cell = ReadSysKey(alpha_key, value) && !blank(value) ? 0 : 1;
        }
        return cell;
    }
};

NumericCell g_pl_inv{"PLLASTINVA", -1};
NumericCell g_sl_inv{"SLLASTINVA", -1};
NumericCell g_sl_ref{"SLLASTREFA", -1};
NumericCell g_receipt{"POLASTRECA", -1};
NumericCell g_sl_cash{"SLLASTCSHA", -1};
NumericCell g_pl_cash{"PLLASTCSHA", -1};

// ---- reference forms ----

struct RefForms {
    const char *keys[4];   // invoice form, credit form, last invoice, last credit
    // When the last-credit key holds this text, the whole check is switched off.
    const char *off_text;
    bool read = false;
    bool on = false;
    char text[4][kValueSize] = {};
    int form_length[2] = {};

    void load(int handle)
    {
        read = true;
        for (int i = 0; i < 4; ++i) {
            // A key without a row leaves an empty text here, not the text of an earlier load.
            std::memset(text[i], 0, kValueSize);
            char key[FILE_KEY_LEN + 1];
            std::snprintf(key, sizeof key, "%s", keys[i]);
            SysdirRec record;
            if (AReadRow(handle, DBI_READ_D, key, 1, 0, record) >= 0)
                std::snprintf(text[i], kValueSize, "%.31s", value_field(record));
        }
        on = trimmed(text[3]) != off_text;
        const bool equal = std::strcmp(text[0], text[1]) == 0;
        // Two equal forms without a 'C' place have nothing fixed to tell an invoice from a credit
        // by, so no reference is classified.
        if (equal && !std::strchr(text[0], 'C') && !std::strchr(text[1], 'C')) on = false;
        form_length[0] = static_cast<int>(trimmed(text[0]).size());
        form_length[1] = static_cast<int>(trimmed(text[1]).size());
    }
    int kind(int handle, const char *reference)
    {
        // The forms are loaded through the handle of the first call and kept; later calls use
        // their handle for nothing.
        if (!read) load(handle);
        if (!on) return 0;
        const int length = static_cast<int>(trimmed(reference).size());
        // The invoice form is tried first, so a reference that fits both counts as an invoice (1);
        // 2 is a credit and 0 neither.
        if (length == form_length[0] && MatchesRefForm(reference, text[2], text[0], length)) return 1;
        if (length == form_length[1] && MatchesRefForm(reference, text[3], text[1], length)) return 2;
        return 0;
    }
};

RefForms g_pl_forms{{"PLOURIFORM", "PLOURCFORM", "PLLASTOURI", "PLLASTOURC"}, "PLLASTOURI"};
RefForms g_po_forms{{"POOURIFORM", "POOURCFORM", "POLASTOURI", "POLASTOURC"}, "POLASTOURI"};

// ---- cash-book batch locks ----

char g_batch_lock[sizeof(CblockRec::lock_key)];

std::string host_name()
{
    char host[256] = "";
    // One byte less than the zero-filled buffer is offered, so the name ends in a terminator even
    // if it is cut.
    gethostname(host, sizeof host - 1);
    return host;
}

// A lock row whose holder is a process of this machine that is no longer
// running (or this process itself) holds nothing.
bool holder_gone(const CblockRec &row)
{
    // A process number means something only on its own machine, so a row from another host counts
    // as held. The host name is cut to what the field can store before the comparison.
    if (trimmed(row.holder_host, sizeof row.holder_host) != host_name().substr(0, sizeof row.holder_host - 1)) return false;
    if (row.holder_pid == getpid()) return true;
    // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH proves that it
    // is gone; a refusal for lack of permission means that it still runs. Zero and negative
    // numbers are caught first, since kill would take them for process groups.
    return row.holder_pid <= 0 || (kill(row.holder_pid, 0) != 0 && errno == ESRCH);
}

void set_holder(CblockRec &row)
{
    row.holder_pid = getpid();
    fieldtext::copy(row.holder_host, sizeof row.holder_host, host_name().c_str());
    fieldtext::copy(row.holder_user, sizeof row.holder_user, ch_getuser());
}

// "cblock.m" of the cash book on a handle of its own, closed when it goes.
struct BatchLockTable {
    int handle = -1;
    BatchLockTable()
    {
        std::string path = GetSysKey("CBFILESDD", "00");
        path += "cblock.m";
        AOpen(path.c_str(), nullptr, DBI_MODE_UPDATE, 0, &handle, 1, 0);
    }
    ~BatchLockTable()
    {
        if (handle >= 0) dbi_close(handle, 0);
    }
    // The row of key read with lock (no wait): its status.
    int read_locked(const char *key, CblockRec *row) const
    {
        char k[FILE_KEY_LEN + 1];
        std::snprintf(k, sizeof k, "%s", key);
        return ARead(handle, DBI_READ_D, k, 1, 1, row, sizeof *row);
    }
};

void release_batch_lock(const BatchLockTable &table)
{
    CblockRec row;
    // The erase works on the row just read and locked on this handle, so the read must come first
    // and succeed.
    if (g_batch_lock[0] && table.read_locked(g_batch_lock, &row) >= 0) AErase(table.handle);
    g_batch_lock[0] = '\0';
}

// Takes the lock of key: true when this process now holds it; else the
// holder's user in holder.
bool take_batch_lock(const BatchLockTable &table, const char *key, std::string &holder)
{
    CblockRec row;
    std::memset(&row, 0, sizeof row);
    // Three outcomes: no row, so one is written; a row whose holder is gone, so it is taken over;
    // or a row that is held or cannot be read, so the answer is false. `holder` stays empty when
    // no name could be read.
    const int status = table.read_locked(key, &row);
    if (status == MISSING) {
        fieldtext::copy(row.lock_key, sizeof row.lock_key, key);
        set_holder(row);
        // Another process writing the same lock first makes this a duplicate.
        if (AWrite(table.handle, &row, sizeof row, 1) < 0) return false;
    } else if (status >= 0 && holder_gone(row)) {
        set_holder(row);
        if (ARewrite(table.handle, &row, sizeof row, 1) < 0) return false;
    } else {
        holder = status >= 0 ? trimmed(row.holder_user, sizeof row.holder_user) : "";
        return false;
    }
    // Remembered only after the row is written, so a later release erases only a lock that was
    // really taken.
    fieldtext::copy(g_batch_lock, sizeof g_batch_lock, key);
    return true;
}

// ---- in-use locks ----

char g_held_lock[FILE_KEY_LEN + 1];
constexpr int kHolderChars = 30;

// "user device" of this run, as a lock value holds it.
std::string this_holder()
{
    char value[kValueSize];
    char who[kValueSize];
    // Eight places for the user, a blank and twelve for the device. ClaimSysKeyLock cuts the value
    // apart at these offsets, so both must change together.
    std::snprintf(who, sizeof who, "%-8.8s %-12.12s", ch_getuser(), getdev(0));
    std::snprintf(value, sizeof value, "%-30.30s", who);
    return value;
}

void reset_counter_state()
{
    // A new NumericCell must be added to this list, or its answer outlives the run it was read
    // for.
    for (NumericCell *c : {&g_pl_inv, &g_sl_inv, &g_sl_ref, &g_receipt, &g_sl_cash, &g_pl_cash}) c->cell = -1;
    g_pl_forms.read = g_po_forms.read = false;
    g_batch_lock[0] = '\0';
    g_held_lock[0] = '\0';
    g_messages = 1;
}

// ---- '#'-run counters ----

// The counter's next value at the mask's '#' run; the IncrementAlnum answer.
int step_run(char *out, const char *mask)
{
    int position = 0, count = 0;
    // Finds the place and length of the '#' run; IncrementAlnum steps only those places and the
    // rest of the text stays.
    FindMaskRun(mask, &position, &count);
    return IncrementAlnum(out, position, count);
}

void pop_if_on(const char *id, const char *a, const char *b = nullptr)
{
    if (messages_on()) fpopmsg(id, a ? a : "", b);
}

// ---- picture masks ----

std::string key_text_or(const char *key, const char *fallback, const OwnSysDir &sysdir)
{
    // The fallback serves for a null or blank key name, a row that cannot be read and a blank
    // value alike.
    if (!key || blank(key)) return fallback;
    char name[FILE_KEY_LEN + 1];
    std::snprintf(name, sizeof name, "%s", key);
    SysdirRec record;
    if (AReadRow(sysdir.handle, DBI_READ_D, name, 1, 0, record) < 0) return fallback;
    std::string value = trimmed(value_field(record), kValueChars);
    return blank(value.c_str()) ? fallback : value;
}

} // namespace

extern "C" {

int SysKeyMessagesMode(int mode, int value)
{
    // Mode 1 sets the switch, 2 puts the default back and other modes only ask; the answer is the
    // value now in force.
    if (mode == 1) g_messages = value;
    else if (mode == 2) g_messages = 1;
    return g_messages;
}

// ---- 'n' / 'a' / 'x' masks ----

int NextBatchValue(const char *key_name, char *value, const char *mask, int messages, int width, int wrap,
                   int keep_zero)
{
    const char *name = key_name ? key_name : "";
    const std::string m = trimmed(mask);
    // Stepping walks mask and value by the same index, so their lengths must be equal.
    if (static_cast<int>(m.size()) != width || width < 1) {
        fpopmsg("passed_mask_too_short");
        return 0;
    }
    if (m.find_first_not_of("xan") != std::string::npos) {
        fpopmsg("passed_mask_wrong_format");
        return 0;
    }
    const std::string old = trimmed(value);
    char buffer[64];
    // Right-aligns a short value: "42" in four places becomes two blanks and "42", which steps to
    // "43" behind the same blanks. A carry that reaches a blank is refused, so "99" has no next
    // value here. A longer value is cut to its first `width` characters.
    std::snprintf(buffer, sizeof buffer, "%*.*s", width, width, old.c_str());
    std::string work = buffer;
    for (int i = 0; i < width; ++i)
        if (!fits_mask_char(m[static_cast<size_t>(i)], work[static_cast<size_t>(i)])) {
            if (messages == -1) fpopmsg("bad_string_format", name, old.c_str());
            return 0;
        }
    if (!step_masked(work, m, wrap != 0)) {
        if (messages == -1) fpopmsg("cant_get_next_batch", name, old.c_str());
        return 0;
    }
    // Unless the caller allows it, an all-zero number is skipped: a wrapped "0000" becomes "0001".
    if (keep_zero == 0 && work.find_first_not_of('0') == std::string::npos) work.back() = '1';
    // A longer value keeps what lies behind `width`, so a terminator is set only when the old text
    // was shorter. The caller's buffer needs width + 1 characters.
    const bool shorter = std::strlen(value) < static_cast<size_t>(width);
    std::memcpy(value, work.data(), static_cast<size_t>(width));
    if (shorter) value[width] = '\0';
    return -1;
}

int ReadLastNumberKey(const char *key_name, char *value_out, int sysdir_handle, int messages)
{
    char key[FILE_KEY_LEN + 1];
    SysdirRecKey1(key, key_name);
    // Read into the system record, which the caller may read after.
    SysdirRec &record = *reinterpret_cast<SysdirRec *>(Getsyrec());
    // One try without waiting; on success the row stays locked and the caller must unlock it.
    // `value_out` must hold kValueSize characters.
    const int status = AReadRow(sysdir_handle, DBI_READ_D, key, 1, 1, record);
    if (status < 0) {
        if (messages == -1)
            fpopmsg(status == LOCKED ? "system_key_locked" : "system_key_missing", key_name);
        return 0;
    }
    std::snprintf(value_out, kValueSize, "%s", stored_value(record).c_str());
    return 1;
}

int NextPlInvoiceBatch(char *out, int table, int messages, int use_e)
{
    const char *e_key = nullptr;
    // The extra counter serves only when asked for and not blank; allocate() then steps it under
    // the alphanumeric mask.
    if (use_e && !SysKeyIsBlank("PLLASTINVE", "00")) e_key = "PLLASTINVE";
    return allocate(kPlInvoice, e_key, nullptr, 4, out, table, messages);
}

int NextPlCashBatch(char *out, int table, int messages) { return allocate(kPlCash, nullptr, nullptr, 4, out, table, messages); }
int NextSlInvoiceBatch(char *out, int table, int messages) { return allocate(kSlInvoice, nullptr, nullptr, 4, out, table, messages); }
int NextSlCashBatch(char *out, int table, int messages) { return allocate(kSlCash, nullptr, nullptr, 4, out, table, messages); }
int NextSlRefundBatch(char *out, int table, int messages) { return allocate(kSlRefund, nullptr, nullptr, 4, out, table, messages); }

int NextReceiptNumber(char *out, int table, int messages)
{
    // Goods received through stock number from the stock counter, under "G".
    if (IsReceiptBatchNumeric() && SysKeyIs("POLASTREC", "00", "STOCK")) {
        // Works on a copy, so the shared family stays as it is. The numeric question was just
        // answered yes, so the replaced numeric key is the one allocate() takes.
        Family stock = kReceipt;
        stock.numeric_key = "STLASTGRN";
        stock.prefix = "G";
        return allocate(stock, nullptr, nullptr, 5, out, table, messages);
    }
    return allocate(kReceipt, nullptr, nullptr, 5, out, table, messages);
}

int SysKeyReserveRange(const char *key_name, int count, char *first_out, char *last_out, int width)
{
    // Nothing to reserve counts as success, and the two outputs are left untouched.
    if (count <= 0) return 1;
    if (!fits_value(key_name, width)) return 0;
    Discrete discrete;
    OwnSysDir sysdir;
    if (sysdir.handle < 0) return 0;
    SysdirRec record;
    if (read_counter(sysdir.handle, key_name, record, nullptr) < 0) return 0;
    char value[kValueSize];
    std::snprintf(value, sizeof value, "%.*s", width, value_field(record));
    char first[kValueSize];
    // The value before the first step. With a counter at "0041" and a count of 3, first_out gets
    // "0041" and last_out "0044".
    std::snprintf(first, sizeof first, "%s", value);
    // A counter with nothing to step would hand its last number out again.
    for (int i = 0; i < count; ++i)
        if (IncrementAlnum(value, 1, width) == 0) return 0;
    // The stepped positions replace the stored ones; what lies beyond width stays.
    std::memcpy(value_field(record), value, std::strlen(value));
    if (!rewrite_counter(sysdir.handle, record)) return 0;
    fieldtext::copy(first_out, static_cast<size_t>(width) + 1, first);
    fieldtext::copy(last_out, static_cast<size_t>(width) + 1, value);
    return 1;
}

int SysKeyIncrement(const char *key_name, char *out, int width)
{
    char first[kValueSize];
    // With a count of one, the last value of the range is the counter after a single step; the
    // value before it is dropped.
    return SysKeyReserveRange(key_name, 1, first, out, width);
}

// ---- '#'-run counters ----

int NextSysKeySequence(const char *sequence_key, const char *mask_key, char *out, int length)
{
    if (!fits_value(sequence_key, length)) return 0;
    Discrete discrete;
    // Without a mask key the whole length is one '#' run.
    std::string mask(static_cast<size_t>(length), '#');
    bool have_mask = true;
    if (mask_key && !blank(mask_key)) {
        char text[kValueSize] = "";
        // The mask is read before the counter is locked, which keeps the time under lock short; a
        // missing mask is reported after the counter read.
        have_mask = ReadSysKey(mask_key, text) != 0;
        mask = trimmed(text);
    }
    OwnSysDir sysdir;
    if (sysdir.handle < 0) return 0;
    SysdirRec record;
    const int status = read_counter(sysdir.handle, sequence_key, record, "record_locked");
    if (status < 0 || !have_mask) {
        // A locked counter gets no message here, since "not found" would be untrue of it.
        if (status != LOCKED) pop_if_on("seq_key_not_found", sequence_key, mask_key ? mask_key : "");
        return 0;
    }
    // `out` is filled before the step, so its content counts only when the answer is not 0. It
    // needs length + 1 characters.
    std::snprintf(out, static_cast<size_t>(length) + 1, "%-*.*s", length, length, value_field(record));
    if (static_cast<int>(mask.size()) > length) {
        pop_if_on("format_too_long", mask_key);
        return 0;
    }
    const int answer = step_run(out, mask.c_str());
    if (answer != 0) {
        store_value(record, out);
        if (!rewrite_counter(sysdir.handle, record)) return 0;
    }
    return answer;
}

int NextSysKeyBlock(const char *sequence_key, const char *mask_key, char *out, int length, int count)
{
    if (!fits_value(sequence_key, length)) return 0;
    char mask[kValueSize] = "";
    const bool have_mask = ReadSysKey(mask_key ? mask_key : "", mask) != 0;
    const int handle = FileHandle(TABLE_SYSDIR, 2);
    if (handle < 0) return 0;
    SysdirRec record;
    const int status = read_counter(handle, sequence_key, record, nullptr);
    if (status < 0 || !have_mask) {
        if (status != LOCKED) pop_if_on("seq_key_not_found", sequence_key, mask_key ? mask_key : "");
        // The shared handle stays open after the return, so a lock taken before the refusal must
        // be let go here.
        if (status >= 0) dbi_unlock(handle, 0);
        return 0;
    }
    int answer = 0;
    std::snprintf(out, static_cast<size_t>(length) + 1, "%-*.*s", length, length, value_field(record));
    if (static_cast<int>(trimmed(mask).size()) > length) {
        pop_if_on("format_too_long", mask_key);
    } else if ((answer = step_run(out, mask)) != 0) {
        // `out` keeps the first number of the block while `last` runs on to its end. With "####",
        // a counter at "0007" and a count of 3, the caller gets "0008" and "0010" is stored.
        char last[kValueSize];
        std::snprintf(last, sizeof last, "%s", out);
        bool stepped = true;
        for (int i = 1; i < count && stepped; ++i) stepped = step_run(last, mask) != 0;
        store_value(record, last);
        // A block that cannot be stepped to its end is refused whole, and the row keeps its old
        // value.
        if (!stepped || !rewrite_counter(handle, record)) answer = 0;
    }
    KeepStatus keep;
    dbi_unlock(handle, 0);
    return answer;
}

int NextSysKeyNumberOn(const char *name, char *out, int length, int handle)
{
    if (!fits_value(name, length)) return 0;
    SysdirRec record;
    const int status = read_counter(handle, name, record, nullptr);
    if (status < 0) {
        if (status != LOCKED) pop_if_on("key_not_found", name);
        return 0;
    }
    int answer = 0;
    std::snprintf(out, static_cast<size_t>(length) + 1, "%-*.*s", length, length, value_field(record));
    // A stored value longer than `length` is refused, because storing the stepped text would drop
    // its end.
    if (static_cast<int>(stored_value(record).size()) > length) {
        pop_if_on("key_too_long", name);
    } else if ((answer = IncrementAlnum(out, 1, length)) != 0) {
        store_value(record, out);
        if (!rewrite_counter(handle, record)) answer = 0;
    }
    KeepStatus keep;
    dbi_unlock(handle, 0);
    return answer;
}

int NextSysKeyNumber(const char *name, char *out, int length)
{
    return NextSysKeyNumberOn(name, out, length, FileHandle(TABLE_SYSDIR, 2));
}

int NextValueUnderMask(const char *value, const char *mask_key, char *out, int length)
{
    // Steps the caller's own value and touches no counter row, so nothing is locked or reserved.
    // `out` is written only on success.
    if (length < 1 || length > kValueChars) return 0;
    char work[kValueSize];
    std::snprintf(work, sizeof work, "%-*.*s", length, length, value ? value : "");
    char mask[kValueSize] = "";
    if (!ReadSysKey(mask_key, mask)) {
        pop_if_on("system_key_missing", mask_key);
        return 0;
    }
    if (static_cast<int>(trimmed(mask).size()) > length) {
        pop_if_on("format_too_long", mask_key);
        return 0;
    }
    const int answer = step_run(work, mask);
    if (answer != 0) std::snprintf(out, static_cast<size_t>(length) + 1, "%s", work);
    return answer;
}

int NextBatchUnderXnnn(char *value, int messages)
{
    // The first place runs through digits and then letters: "9999" is followed by "A000". "Z999"
    // has no successor, because wrap is off.
    return NextBatchValue("", value, "xnnn", messages, 4, 0, 0);
}

int NextSysKeyBatch(const char *name, char *out, int messages)
{
    // With messages on, the operator is asked about a locked row; otherwise the wait goes by
    // seconds. An unattended run overrides both with the bounded wait.
    int policy = messages == -1 ? LOCK_RETRY_ON_KEY : LOCK_WAIT_SECONDS;
    if (FileLockUnattended()) policy = LOCK_WAIT_BOUNDED;
    SysdirRec record;
    if (!FileReadForUpdate(TABLE_SYSDIR, 2, name, &record, nullptr, policy, messages)) return 0;
    const int handle = FileHandle(TABLE_SYSDIR, 2);
    int answer = 0;
    // The step works directly on the record's value field, so text behind the first four
    // characters is written back unchanged.
    if (NextBatchUnderXnnn(value_field(record), messages) && rewrite_counter(handle, record)) {
        std::snprintf(out, 5, "%.4s", value_field(record));
        answer = -1;
    }
    KeepStatus keep;
    dbi_unlock(handle, 0);
    return answer;
}

const char *LedgerPostingGroup(const char *ledger)
{
    static char group[12];
    const std::string l = trimmed(ledger);
    bool on = true;
    if (!l.empty()) {
        // Without the nominal ledger the group is undefined for any named ledger. With it, "sl",
        // "pl" and "cb" each need their own posting key, and other names pass. A blank ledger
        // skips the keys.
        if (!IsSysKeyYes("NL_INSTAL", "00")) on = false;
        else if (l == "sl") on = IsSysKeyYes("SLNLPOST", "00") != 0;
        else if (l == "pl") on = IsSysKeyYes("PLNLPOST", "00") != 0;
        else if (l == "cb") on = IsSysKeyYes("CBNLPOST", "00") != 0;
    }
    // The fixed text also stands in when the counter cannot be stepped, so callers get a group
    // name in either case. It is ten characters long, like a real one.
    if (!on || !SysKeyIncrement("NLGROUPNO", group, 10)) std::snprintf(group, sizeof group, "UNDEFGROUP");
    return group;
}

// ---- picture masks ----

int IncrementMaskedChar(char mask_char, const char *classes, char *value_char)
{
    // The answer is -1 when the step is finished and 0 when the carry must go on to the left. The
    // second class character is looked at only after the first is known to exist.
    const char letter = classes && classes[0] ? classes[0] : '@';
    const char digit = classes && classes[0] && classes[1] ? classes[1] : '#';
    char &c = *value_char;
    if (mask_char == letter) {
        // '@' comes just before 'A' in ASCII, so the increment below turns a blank into 'A'.
        if (c == ' ') c = '@';
        if (c == 'Z') {
            c = 'A';
            return 0;
        }
        if (c >= 'z' && c <= 'z' + 4) {
            c = 'a';
            return 0;
        }
        ++c;
        return -1;
    }
    if (mask_char == digit) {
        // '/' comes just before '0', so a blank becomes '0'.
        if (c == ' ') c = '/';
        // Letters at a digit place also fall in this range; they become '0' and carry.
        if (c >= '9' && c <= '~') {
            c = '0';
            return 0;
        }
        ++c;
        return -1;
    }
    // Other mask characters are fixed text: the value stays as it is and the carry passes over it.
    return 0;
}

int IncrementMaskedNumber(const char *mask, const char *classes, char *value)
{
    // Mask and value are aligned at their right ends. Under "@##", "A99" becomes "B00" and "Z99"
    // wraps to "A00". The answer is -1 even after a wrap, so a caller must compare with its
    // starting value.
    int m = static_cast<int>(std::strlen(mask)) - 1;
    int v = static_cast<int>(std::strlen(value)) - 1;
    for (; m >= 0 && v >= 0; --m, --v)
        if (IncrementMaskedChar(mask[m], classes, &value[v]) == -1) break;
    return -1;
}

int PoLastLockRetries(void)
{
    const std::string value = trimmed(GetSysKey("POLASTLOCK", "00"));
    if (value == "NO") return 1;
    if (value == "YES" || value.empty()) return -1;
    const int attempts = std::atoi(value.c_str());
    // -1 means no limit on attempts. Text that converts to zero counts as one attempt.
    return attempts == 0 ? 1 : attempts;
}

int NextSequenceNumberEx(const char *counter_key, const char *mask_key, const char *class_key, char *out,
                         int check, int limited, int message_mode)
{
    int attempts = limited ? PoLastLockRetries() : -1;
    bool exhausted = false;
    int result = 1;
    {
        // The inner block ends the transaction and closes the counter file before the message at
        // the end can wait for an operator.
        Discrete discrete;
        OwnSysDir sysdir;
        if (sysdir.handle < 0) return 0;
        int table = -1;
        if (check != -1) {
            std::string path = GetSysKey("POFILESDD", "00");
            // -1 skips the in-use check, -2 checks against posched.m and other values against
            // poreq.m.
            path += check == -2 ? "posched.m" : "poreq.m";
            table = dbi_open(path.c_str(), DBI_MODE_ENQUIRY, 0, 1);
            if (table < 0) return 0;   // a number cannot be shown free
        }
        std::string mask = key_text_or(mask_key, "######", sysdir);
        std::string classes = "@#";
        // The class key is read only together with a mask key; the default mask goes with the
        // default classes.
        if (mask_key && !blank(mask_key)) classes = key_text_or(class_key, "@#", sysdir);
        SysdirRec record;
        const char *message = message_mode == 0 ? nullptr : "record_locked";
        const int status = read_counter(sysdir.handle, counter_key, record, message, attempts > 0 ? attempts : 0);
        if (status < 0) {
            if (message_mode == 1)
                fpopmsg(status == LOCKED ? "record_locked" : "record_missing", counter_key);
            result = 0;
        } else {
            const std::string start = stored_value(record);
            char work[64];
            std::snprintf(work, sizeof work, "%s", start.c_str());
            for (;;) {
                IncrementMaskedNumber(mask.c_str(), classes.c_str(), work);
                // Back at the start means that the whole cycle was tried. Without a table to
                // check, the first step is accepted.
                if (start == work || table < 0) break;
                char key[DBI_KEY_SIZE + 1];
                std::snprintf(key, sizeof key, "%s", work);
                const int used = dbi_read(table, DBI_READ_D, key, 1, 0, nullptr, 0);
                if (used == MISSING) break;
                if (used < 0) {   // unreadable: never count a number free
                    // Putting the start back makes the test below refuse the number, so the
                    // counter is not rewritten.
                    std::snprintf(work, sizeof work, "%s", start.c_str());
                    break;
                }
            }
            if (start == work) {
                exhausted = true;
                result = 0;
            } else if (!fits_value(counter_key, static_cast<int>(std::strlen(work)), kPictureChars)) {
                result = 0;
            } else {
                char stored[kValueSize];
                std::snprintf(stored, sizeof stored, "%-30.30s", work);
                store_value(record, stored);
                // `out` gets the number without padding and only after the rewrite succeeded; it
                // must hold kValueSize characters.
                if (rewrite_counter(sysdir.handle, record)) fieldtext::copy(out, kValueSize, work);
                else result = 0;
            }
        }
        if (table >= 0) dbi_close(table, 0);
    }
    if (exhausted) fpopmsg("no_more_numbers", counter_key);
    return result;
}

int NextSequenceNumber(const char *counter_key, const char *mask_key, const char *class_key, char *out, int check)
{
    return NextSequenceNumberEx(counter_key, mask_key, class_key, out, check, 0, 0);
}

void IncrementAlnumCode(char *code)
{
    // Five places: four decimal digits behind a first place that runs 0 to 9 and then A to Z.
    // "09999" becomes "10000", "99999" becomes "A0000" and "Z9999" starts again at "00000".
    for (int i = 4; i >= 0; --i) {
        char &c = code[i];
        if (i > 0) {
            if (c >= '0' && c < '9') {
                ++c;
                return;
            }
            c = '0';
            continue;
        }
        if ((c >= '0' && c < '9') || (c >= 'A' && c < 'Z')) ++c;
        else if (c == '9') c = 'A';
        else std::memcpy(code, "00000", 5);
    }
}

// ---- numeric or alphanumeric batch keys, reference forms ----

int IsPlInvBatchNumeric(void) { return g_pl_inv.get(); }
int IsSlInvBatchNumeric(void) { return g_sl_inv.get(); }
int IsSlRefBatchNumeric(void) { return g_sl_ref.get(); }
int IsReceiptBatchNumeric(void) { return g_receipt.get(); }
int IsSlCashBatchNumeric(void) { return g_sl_cash.get(); }
int IsPlCashBatchNumeric(void) { return g_pl_cash.get(); }

int PlOurRefKind(int handle, const char *reference) { return g_pl_forms.kind(handle, reference); }
int PoOurRefKind(int handle, const char *reference) { return g_po_forms.kind(handle, reference); }

int CbBatchLock(int mode, const char *type, const char *batch)
{
    const std::string key = std::string("C").append(trimmed(type)).append(trimmed(batch));
    // The key must fit the row's lock field with its terminator; a cut key could stand for another
    // batch. A release uses the remembered key, so its length does not matter.
    if (mode != 'R' && key.size() >= sizeof g_batch_lock) {
        fpopmsg("batch_lock_too_long", key.c_str(), std::to_string(sizeof g_batch_lock - 1).c_str());
        return 0;
    }
    bool taken = true;
    std::string holder;
    {
        Discrete discrete;
        BatchLockTable table;
        if (table.handle < 0) return 0;
        // One lock per run: a second lock lets the first go rather than
        // leave its row behind for ever.
        release_batch_lock(table);
        if (mode != 'R') taken = take_batch_lock(table, key.c_str(), holder);
    }
    // Has the lock released when the run finishes, even if the caller never asks for it.
    onfinish(1, CbBatchUnlockAtFinish);
    // Told only once the transaction is over: nobody waits on a pop-up
    // while this process could hold the database's write lock.
    if (!taken)
        fpopmsg(trimmed(type).c_str()[0] == 'J' ? "journal_locked" : "batch_locked", trimmed(batch).c_str(),
                holder.c_str());
    return taken ? -1 : 0;
}

void CbBatchUnlockAtFinish(void) { CbBatchLock('R', "", ""); }

int ClaimSysKeyLock(const char *name)
{
    std::snprintf(g_held_lock, sizeof g_held_lock, "%s", name);
    OwnSysDir sysdir;
    if (sysdir.handle < 0) return 0;
    SysdirRec record;
    char key[FILE_KEY_LEN + 1];
    std::snprintf(key, sizeof key, "%s", name);
    // A first look without a lock: a missing key or "NO" means that locking is not in use, and the
    // claim succeeds at once.
    if (AReadRow(sysdir.handle, DBI_READ_D, key, 1, 0, record) < 0 || stored_value(record) == "NO") return 1;
    for (;;) {
        const int status = read_counter(sysdir.handle, name, record, "syskey_locked");
        // Asked again under the lock, because the row may have changed since the first look.
        if (status == MISSING || (status >= 0 && stored_value(record) == "NO")) return 1;
        if (status < 0) return 0;
        const std::string value = stored_value(record);
        // Free, or already this run's own from an earlier claim. The loop ends with the row still
        // locked, so the rewrite below cannot overtake another claim.
        if (value.empty() || value == trimmed(this_holder().c_str())) break;
        // Never keep the row while the operator reads who holds it.
        dbi_unlock(sysdir.handle, 0);
        // Gives up where nobody can answer, or where waiting would keep the database's write lock
        // from others.
        if (!FileLockCanAsk() || dbi_holds_write_lock()) return 0;
        const std::string user = trimmed(value.substr(0, 8).c_str());
        const std::string device = value.size() > 9 ? trimmed(value.substr(9, 12).c_str()) : "";
        allowkey(1, 9, 0);
        const std::string holder = user + " (" + device + ")";
        poplist(fmsg("syskey_in_use", name, holder.c_str(), 0), "",
                FnKeyLegend("f1_abandon", "f9_retry", static_cast<const char *>(nullptr)));
        allowkey(0);
        // Key 9 tries again from the locked read; any other key abandons the claim.
        if (*Getgotkey() != 9) return 0;
    }
    store_value(record, this_holder().c_str());
    const bool claimed = rewrite_counter(sysdir.handle, record);
    dbi_unlock(sysdir.handle, 0);
    if (claimed) onfinish(1, ReleaseSysKeyLock);
    return claimed ? 1 : 0;
}

void ReleaseSysKeyLock(void)
{
    if (!g_held_lock[0]) return;
    OwnSysDir sysdir;
    if (sysdir.handle < 0) return;
    SysdirRec record;
    if (read_counter(sysdir.handle, g_held_lock, record, "syskey_locked") >= 0 && stored_value(record) != "NO") {
        // Blanks trim to an empty value, which a claim takes as free. A key set to "NO" is left
        // alone, so locking stays switched off.
        store_value(record, std::string(kHolderChars, ' ').c_str());
        // The finish call is withdrawn only once the lock is really gone.
        if (rewrite_counter(sysdir.handle, record)) onfinish(0, ReleaseSysKeyLock);
    }
    KeepStatus keep;
    dbi_unlock(sysdir.handle, 0);
}

int NextBcPlFxRef(int table, char *out, const char *code1, const char *code2)
{
    char pair[FILE_KEY_LEN + 1];
    std::snprintf(pair, sizeof pair, "%-8.8s%-8.8s", code1 ? code1 : "", code2 ? code2 : "");
    BcplfxrefRec row;
    // A pair of codes that already has a reference gets the same one again, and no counter is
    // touched.
    if (FileRead(TABLE_BCPLFXREF, 1, 'D', 2, pair, 0, &row, 0)) {
        std::snprintf(out, 9, "%.8s", row.reference);
        return 1;
    }
    const int sysdir = FileHandle(TABLE_SYSDIR, 2);
    SysdirRec record;
    if (sysdir < 0 || read_counter(sysdir, "BCPLFXREF", record, nullptr) < 0) return 0;
    char reference[kValueSize];
    std::snprintf(reference, sizeof reference, "%s", stored_value(record).c_str());
    const std::string start = reference;
    int result = 0;
    // Wrap and all-zero values are both allowed, so the cycle passes through every value and comes
    // back to the start. If zeros were skipped, a start at "00000000" would never be met again.
    while (NextBatchValue("BCPLFXREF", reference, "xxxxxxxx", -1, 8, 1, 1)) {
        if (start == reference) break;   // every reference is in use
        char key[FILE_KEY_LEN + 1];
        std::snprintf(key, sizeof key, "%.8s", reference);
        const int used = ARead(table, DBI_READ_D, key, 1, 0, nullptr, 0);
        // The reference is taken; the loop steps on under the same counter lock.
        if (used >= 0) continue;
        if (used != MISSING) break;   // unreadable: never count a reference free
        std::memset(&row, 0, sizeof row);
        std::memcpy(row.reference, reference, sizeof row.reference);
        std::memcpy(row.pair_key, pair, 16);
        store_value(record, reference);
        // The reference is kept only when its row and the counter both are.
        TransactionScope unit;
        unit.begin();
        // The order matters: the row, then the counter, then the commit, each only if the one
        // before succeeded. `out` is filled after the commit, so a reference that was not kept is
        // never handed out.
        if (AWrite(table, &row, sizeof row, 0) >= 0 && rewrite_counter(sysdir, record) && unit.end(true)) {
            std::snprintf(out, 9, "%.8s", reference);
            result = 1;
        }
        break;
    }
    KeepStatus keep;
    dbi_unlock(sysdir, 0);
    return result;
}

int MatchesRefForm(const char *reference, const char *last_reference, const char *form, int length)
{
    // The form may hold only 'C' and '#' within the length. A 'C' place must equal the last
    // reference and a '#' place takes any character: with "CC####" and last "PI0041", "PI0007"
    // matches and "PC0007" does not.
    for (int i = 0; i < length; ++i)
        if (form[i] != 'C' && form[i] != '#') return 0;
    for (int i = 0; i < length; ++i)
        if (form[i] == 'C' && reference[i] != last_reference[i]) return 0;
    return -1;
}

} // extern "C"

namespace {
// Registered while the program loads; the constant exists only for that effect.
[[maybe_unused]] const int kRunStateKept = RegisterRunState(reset_counter_state);
}

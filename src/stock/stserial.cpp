// Serial numbers. Every number comes from the company counter STSNNEXT, read
// under its row lock and rewritten before the lock goes, so no number is
// handed out twice. STSNLOCK keeps a whole goods-in entry of serial numbers
// to one run at a time: a run waits for another holder only a bounded time,
// tells who holds it, and never takes it from the holder.
#include "stserial.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "counters.h"
#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "fileaudit.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "linkedlist.h"
#include "scopes.h"
#include "stbin.h"
#include "stsettings.h"
#include "syskeys.h"
#include "sysrecs.h"
#include "tables.h"
#include "typedrow.h"

namespace {

using fieldtext::trimmed;

constexpr int kDefaultLockWait = 120;
// Seconds StSerialLock goes on trying for a held STSNLOCK. StSerialLockSetWait changes it.
int g_lock_wait = kDefaultLockWait;

LinkedList g_list;                  // the reserved numbers (StSerialList)
// True only while g_list holds a list that ListCreateUnique made, so StSerialList never destroys
// or hands out one that isn't there.
bool g_list_made = false;

// Reads the list's first (or next) number into serial: false at its end.
bool read_reserved(bool first, char *serial)
{
    LinkedList *list = StSerialList(2);
    char record[ST_SERIAL_LEN + 1];
    // Both list calls used here report success as -1. The list keeps its own position, so 'N' goes
    // on from the record read last.
    if (!list || ListReadRec(list, first ? 'F' : 'N', record) != -1) return false;
    fieldtext::copy(serial, ST_SERIAL_LEN + 1, std::string(record, strnlen(record, ST_SERIAL_LEN)).c_str());
    return true;
}

// Only the step from 0 to 1 writes the row and only the step back to 0 frees it; the takes between
// just count.
int g_lock_depth = 0;               // nested takes of STSNLOCK by this run
bool g_release_registered = false;

// The counter rows' locks go when the work on them is over: after its
// transaction has ended (declared before it, so gone after it).
struct SysDir {
    int handle = FileHandle(TABLE_SYSDIR, 2);
    ~SysDir()
    {
        KeepStatus keep;
        if (handle >= 0) dbi_unlock(handle, 0);
    }
};

int read_key(int handle, const char *name, SysdirRec &record, int lock)
{
    char key[FILE_KEY_LEN + 1];
    SysdirRecKey1(key, name);
    return AReadRow(handle, DBI_READ_D, key, 1, lock, record);
}

// The key's row under its lock; a holder is waited for a bounded time.
int read_locked(int handle, const char *name, SysdirRec &record)
{
    // This lock covers the row just while one transaction works on it. Holding STSNLOCK over a
    // whole entry is a matter of the text stored in that row, not of this lock.
    const LockWait wait = {TABLE_SYSDIR, name, LOCK_WAIT_BOUNDED, nullptr, nullptr, nullptr};
    return FileWaitForRow(wait, [&] { return read_key(handle, name, record, 1); });
}

// The value brought to exactly width characters: blanks are added to a short one, a longer one is
// cut. The field may be full without a closing zero, hence strnlen.
std::string value_of(const SysdirRec &record, size_t width)
{
    std::string value(record.key_value, strnlen(record.key_value, sizeof record.key_value));
    value.resize(width, ' ');
    return value;
}

void store(SysdirRec &record, const std::string &value)
{
    // The field is cleared first and filled to one short of its size, so its last byte stays zero.
    // Readers trim the value, so the padding doesn't count in comparisons.
    std::memset(record.key_value, 0, sizeof record.key_value);
    fieldtext::pad(record.key_value, value.c_str(), sizeof record.key_value - 1);
}

bool fits(const std::string &picture, const char *classes, const std::string &number)
{
    const char markers[2] = {classes[0], classes[1]};
    return StCheckPicture(picture.c_str(), markers, number.c_str()) == 0;
}

std::string picture_value() { return trimmed(GetSysKey("STSNFORMAT", "01"), ST_SERIAL_LEN); }

// The number after number under the picture; false when there is none: the
// counter would run past its last number and start again at the first, and
// hand out numbers that are in use.
bool step(const std::string &picture, const char *classes, std::string &number)
{
    // The work is done on a copy, so number keeps its last good value when the step fails. The
    // comparison goes by characters, not by amount: "009" to "010" passes, while a wrap from "999"
    // to "000" comes out smaller and is refused.
    std::string next = number;
    IncrementMaskedNumber(picture.c_str(), classes, next.data());
    if (!fits(picture, classes, next) || next <= number) return false;
    number = next;
    return true;
}

// The text that stands for this run in STSNLOCK: five digits, a blank, eight characters of user
// and twelve of device. A unique number of 1234567 gives "34567", and 42 gives "00042". try_lock
// and release_lock compare this text to tell their own lock from another's, so it must come out
// the same throughout a run.
std::string holder_text()
{
    // The process's unique number's last five digits.
    const std::string id = fieldtext::printed("%05d", uniqueno() % 100000);
    return fieldtext::printed("%-5.5s %-8.8s%-12.12s", id.c_str(), ch_getuser(), getdev(0));
}

// One try at STSNLOCK: 1 taken, 0 held by the holder named, -1 failed.
int try_lock(std::string &holder)
{
    SysDir sysdir;
    TransactionScope tx;
    tx.begin();
    if (sysdir.handle < 0) return -1;
    SysdirRec record;
    const int read = read_locked(sysdir.handle, "STSNLOCK", record);
    const std::string mine = holder_text();
    // First use: the row doesn't exist yet, so it is created with this run already entered as
    // holder. The record is cleared because the failed read left nothing usable in it.
    if (read == MISSING) {
        std::memset(&record, 0, sizeof record);
        fieldtext::copy(record.key_name, "STSNLOCK");
        store(record, mine);
        const std::string description = fmsg("fifo_lock_key", static_cast<const char *>(nullptr));
        fieldtext::pad(record.description, description.c_str(), 30);
        if (AWriteRow(sysdir.handle, record, 0) < 0) return -1;
        return tx.end(true) ? 1 : -1;
    }
    if (read < 0) return -1;
    holder = trimmed(record.key_value);
    // A blank value means free. This run's own text also counts as free to take, so a row still
    // carrying it doesn't shut the run out.
    if (!holder.empty() && holder != trimmed(mine.c_str())) return 0;
    store(record, mine);
    if (ARewriteRow(sysdir.handle, record, 1) < 0) return -1;
    return tx.end(true) ? 1 : -1;
}

void release_lock()
{
    SysDir sysdir;
    TransactionScope tx;
    tx.begin();
    if (sysdir.handle < 0) return;
    SysdirRec record;
    if (read_locked(sysdir.handle, "STSNLOCK", record) < 0) return;
    // Another run's lock is never ours to free.
    if (trimmed(record.key_value) != trimmed(holder_text().c_str())) return;
    // Freeing keeps the row and blanks its value, which try_lock reads as free.
    store(record, "");
    if (ARewriteRow(sysdir.handle, record, 1) < 0) return;
    tx.end(true);
}

void release_at_end()
{
    if (g_lock_depth <= 0) return;
    // Set to zero before the release, so a second call does nothing. However many takes are still
    // open, the row is freed once.
    g_lock_depth = 0;
    release_lock();
}

}  // namespace

extern "C" {

// Returns 0 with the new number in serial, 2 when the counter's value doesn't fit the picture, and
// 1 for other failures; serial is empty unless 0 comes back. STSNNEXT holds the number given out
// last: with "00041" there, last_out gets "00041" filled with blanks, and "00042" is both stored
// and returned. The three output buffers each need ST_SERIAL_LEN + 1 bytes.
int StNextSerialNumber(char *picture_out, const char *classes, char *last_out, char *serial)
{
    fieldtext::copy(serial, ST_SERIAL_LEN + 1, "");
    SysDir sysdir;
    if (sysdir.handle < 0) return 1;
    SysdirRec record;
    if (read_key(sysdir.handle, "STSNFORMAT", record, 0) < 0) return 1;
    fieldtext::copy(picture_out, ST_SERIAL_LEN + 1, value_of(record, ST_SERIAL_LEN).c_str());
    const std::string picture = trimmed(record.key_value, ST_SERIAL_LEN);
    TransactionScope tx;
    tx.begin();
    if (read_locked(sysdir.handle, "STSNNEXT", record) < 0) return 1;
    std::string number = trimmed(record.key_value, ST_SERIAL_LEN);
    fieldtext::copy(last_out, ST_SERIAL_LEN + 1, value_of(record, ST_SERIAL_LEN).c_str());
    if (!fits(picture, classes, number)) return 2;
    if (!step(picture, classes, number) || fieldtext::blank(number.c_str())) return 1;
    store(record, number);
    if (ARewriteRow(sysdir.handle, record, 1) < 0 || !tx.end(true)) return 1;
    // Handed over only after the transaction has ended well; before that the counter could still
    // fall back and give the same number again.
    fieldtext::copy(serial, ST_SERIAL_LEN + 1, number.c_str());
    return 0;
}

// Operation 1 starts an empty list and drops the old one, 2 returns the current list or null, 3
// destroys it. The pointer is to the one shared g_list, so a later 1 or 3 takes the contents away
// from whoever still holds it.
LinkedList *StSerialList(int operation)
{
    switch (operation) {
    case 1:
        if (g_list_made) ListDestroy(&g_list);
        std::memset(&g_list, 0, sizeof g_list);
        g_list_made = ListCreateUnique(&g_list, ST_SERIAL_LEN + 1, ST_SERIAL_LEN) == -1;
        return g_list_made ? &g_list : nullptr;
    case 2: return g_list_made ? &g_list : nullptr;
    case 3:
        if (g_list_made) ListDestroy(&g_list);
        g_list_made = false;
        return nullptr;
    default: aborterr(fmsg("internal_list_error", static_cast<const char *>(nullptr))); return nullptr;
    }
}

// Reserves count numbers with a single rewrite of the counter. The old list goes first, so after a
// failure nothing stale is left to read. Returns 1 only when the full count was reserved.
int StSerialBlockFill(int count, const char *classes)
{
    StSerialList(3);
    const std::string picture = picture_value();
    SysDir sysdir;
    TransactionScope tx;
    tx.begin();
    if (sysdir.handle < 0) return 0;
    SysdirRec record;
    if (read_locked(sysdir.handle, "STSNNEXT", record) < 0) return 0;
    std::string number = trimmed(record.key_value, ST_SERIAL_LEN);
    if (!fits(picture, classes, number)) return 0;
    std::vector<std::string> block;
    // Stops early when the picture runs out. With count 5 and a two-digit counter at "97", the
    // block is "98" and "99", "99" is stored, and the result is 0 although both numbers are in the
    // list.
    for (int i = 0; i < count && step(picture, classes, number); ++i) block.push_back(number);
    store(record, number);
    if (ARewriteRow(sysdir.handle, record, 1) < 0 || !tx.end(true)) return 0;
    // The list is built after the counter is safely stored. A failure here can leave numbers
    // unused, but never lists one that the counter would give out again.
    LinkedList *list = StSerialList(1);
    if (!list) return 0;
    for (const std::string &serial : block) {
        // Zero-filled, so the bytes behind a short number are the same in each record; the list's
        // key covers ST_SERIAL_LEN of them.
        char row[ST_SERIAL_LEN + 1] = {};
        fieldtext::copy(row, serial.c_str());
        ListWrite(list, row);
    }
    return static_cast<int>(block.size()) == count ? 1 : 0;
}

// Numbers still in the list are dropped, not given back: the counter stays where the fill left it.
void StSerialBlockClear(void) { StSerialList(3); }

int StSerialBlockCount(void)
{
    const LinkedList *list = StSerialList(2);
    return list ? list->count : 0;
}

// Returns 0 with a number in serial, 1 when there is none. A nonzero first starts again at the
// head of the list; otherwise the next number is read. When the list is missing or used up, a new
// block of count is reserved.
int StSerialFromBlock(int first, char *serial, const char *classes, int count)
{
    if (read_reserved(first != 0, serial)) return 0;
    // The result isn't needed: a block that came out short still has numbers to give, and the read
    // that follows shows whether there are any.
    StSerialBlockFill(count, classes);
    return read_reserved(true, serial) ? 0 : 1;
}

// This run's own text as it would stand in STSNLOCK, not the text now in the row. The pointer's
// contents change with the next call.
const char *StSerialLockHolder(void)
{
    static std::string text;
    text = holder_text();
    return text.c_str();
}

// Returns the old wait so a caller can put it back. Zero or less restores the default of 120
// seconds. A wait already under way keeps its deadline.
int StSerialLockSetWait(int seconds)
{
    const int previous = g_lock_wait;
    g_lock_wait = seconds > 0 ? seconds : kDefaultLockWait;
    return previous;
}

// Takes or gives back the lock; 1 means done, 0 means not taken. Calls must pair up, since an
// inner give-back only lowers the depth. Giving back with nothing held is harmless and returns 1.
int StSerialLock(int take, const StockRec *, const char *)
{
    const char *none = nullptr;
    if (!take) {
        if (g_lock_depth <= 0) return 1;
        if (--g_lock_depth == 0) release_lock();
        return 1;
    }
    if (g_lock_depth > 0) {
        ++g_lock_depth;
        return 1;
    }
    // Set once for all tries. The steady clock doesn't move when the system time is changed.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(g_lock_wait);
    bool logged = false;
    for (;;) {
        std::string holder;
        const int result = try_lock(holder);
        if (result == 1) {
            g_lock_depth = 1;
            if (!g_release_registered) {
                onfinish(1, release_at_end);
                g_release_registered = true;
            }
            return 1;
        }
        if (result < 0) return 0;
        // Held by another run. No wait inside a caller's transaction: its
        // writes would keep the holder from finishing.
        if (dbi_in_transaction() != 0) {
            fpopmsg("serial_lock_held", holder.c_str(), none);
            return 0;
        }
        if (FileLockCanAsk()) {
            allowkey(1, 9, 0);
            const std::string line = fmsg("serial_lock_held", holder.c_str(), none);
            const std::string legend = fmsg("list_19c", none);
            // With someone to ask, the answer decides and the deadline isn't looked at: 9 tries
            // again, anything else gives up.
            if (poplist(line.c_str(), legend.c_str(), none) != 9) return 0;
            continue;
        }
        if (!logged) {
            printlog("serial numbers:", fmsg("serial_lock_held", holder.c_str(), none), none);
            logged = true;
        }
        if (std::chrono::steady_clock::now() >= until) {
            printlog("serial numbers:", fmsg("serial_lock_gave_up", holder.c_str(), none), none);
            fpopmsg("serial_lock_gave_up", holder.c_str(), none);
            return 0;
        }
        FileLockPause(1);
    }
}

// Returns 0 when the serial number may be booked in, -1 when not or when the table can't be
// opened. It walks the product's layers with this serial number. A number without layers passes
// for any movement; asked allows a question on the screen.
int StSerialMayBookInAsk(char movement, int handle, const char *product, const char *serial, const char *context,
                         int asked)
{
    const char *none = nullptr;
    const bool bm_reuse = IsSysKeyYes("BMSNREUSE", "00") != 0;
    const bool po_reuse = IsSysKeyYes("POSNREUSE", "00") != 0;
    KeepStatus keep;
    const int h = handle >= 0 ? handle : FileHandle(TABLE_STQUE, 3);
    if (h < 0) return -1;
    char key[FILE_KEY_LEN + 1];
    StqueRecKey2(key, product, serial);
    const std::string wanted(key, STQUE_M_KEY2_LEN);
    const bool transfer_in = context && std::strcmp(context, "aw") == 0 && movement == 'T';
    const bool reuse_allowed = std::strchr("AJKRV", movement) != nullptr || (movement == 'F' && bm_reuse) ||
                               (movement == 'G' && po_reuse);
    bool found = false;
    StqueRec layer;
    // The first pass reads the key directly, the later ones read on from there. Each read leaves
    // the found row's key in key, and a key that differs from wanted ends the walk.
    for (int mode = DBI_READ_D;; mode = DBI_READ_N) {
        if (AReadRow(h, mode, key, 2, 0, layer) < 0) {
            // A missed direct read leaves the position before the next key.
            if (mode == DBI_READ_D && *Geterrcode() == MISSING) continue;
            break;
        }
        if (std::string(key, STQUE_M_KEY2_LEN) != wanted) break;
        found = true;
        // Free quantity means the number is in stock now, which rules it out whatever the
        // movement. A used-up layer is refused only if neither the transfer nor a reuse rule
        // covers it.
        if (layer.quantity_free != 0) return -1;
        if (!transfer_in && !reuse_allowed) return -1;
    }
    const bool asks = (movement == 'F' && bm_reuse) || (movement == 'G' && po_reuse);
    if (found && asks && asked) {
        if (context && std::strcmp(context, "ai") == 0) return -1;
        allowkey(1, 9, 0);
        const std::string line = fmsg(movement == 'F' ? "only_reuse_if_decomp" : "only_reuse_if_return", none);
        const std::string legend = fmsg("list_19c", none);
        // Only answer 1 refuses; any other lets the number through.
        if (poplist(line.c_str(), legend.c_str(), none) == 1) return -1;
    }
    return 0;
}

// The same check without questions, with the result turned round: 1 for allowed, 0 for refused.
int StSerialMayBookIn(const StockRec *stock, const char *serial, char movement, const char *context)
{
    const std::string product(stock->product, strnlen(stock->product, sizeof stock->product));
    return StSerialMayBookInAsk(movement, -1, product.c_str(), serial, context, 0) == 0 ? 1 : 0;
}

// Works in place on all ST_SERIAL_SLOTS slots: "B2", "", "A1" becomes "A1", "B2", "" with a count
// of 2. The order is by characters, so "10" comes before "9".
void StSerialSort(StSerialSlot *list, int *count)
{
    std::vector<std::string> entries;
    for (int i = 0; i < ST_SERIAL_SLOTS; ++i)
        if (!fieldtext::blank(list[i])) entries.push_back(list[i]);
    std::sort(entries.begin(), entries.end());
    for (int i = 0; i < ST_SERIAL_SLOTS; ++i)
        fieldtext::copy(list[i], i < static_cast<int>(entries.size()) ? entries[static_cast<size_t>(i)].c_str() : "");
    *count = static_cast<int>(entries.size());
}

// Fills the free slots with a run of numbers from start and returns how many it put in, start
// included; 0 means the page was full. The counter STSNNEXT isn't touched.
int StSerialRangeFill(StSerialSlot *list, int size, int units, const char *picture, const char *classes,
                      const char *start, const char *end, int count)
{
    const char *none = nullptr;
    // The entries already typed move to the front.
    std::vector<std::string> kept;
    for (int i = 0; i < size; ++i)
        if (!fieldtext::blank(list[i])) kept.push_back(list[i]);
    for (int i = 0; i < size; ++i)
        fieldtext::copy(list[i], i < static_cast<int>(kept.size()) ? kept[static_cast<size_t>(i)].c_str() : "");
    int free_at = static_cast<int>(kept.size());
    if (free_at >= size) {
        fpopmsg("serial_page_full", none);
        return 0;
    }
    // A count between 1 and units - 1 lowers the limit. For 10 units, a count of 3 gives 3, while
    // 0 or 12 gives 10.
    const int wanted = count > 0 && count < units ? count : units;
    const std::string pic = trimmed(picture);
    const std::string last_wanted = trimmed(end);
    std::string number = trimmed(start);
    fieldtext::copy(list[free_at++], number.c_str());
    int put = 1;
    // The end is included: "A007" to "A010" puts in four numbers, if slots and wanted allow, and
    // stops once number equals the end. A blank end sets no limit.
    while (free_at < size && put < wanted && (last_wanted.empty() || number < last_wanted)) {
        if (!step(pic, classes, number)) {
            fpopmsg("serial_increment_bad", none);
            break;
        }
        fieldtext::copy(list[free_at++], number.c_str());
        ++put;
    }
    return put;
}

// Returns the index of the first slot in error, or -1 when there is none. errors gets a text
// beside each bad slot, and filled counts the slots that aren't blank, duplicates included.
int StSerialValidate(StSerialSlot *list, StSerialSlot *errors, int size, char movement, int handle,
                     const char *product, const char *context, int *filled)
{
    const char *none = nullptr;
    const std::string dup = fmsg("serial_error", none);
    const std::string used = fmsg("serial_file_error", none);
    int first = -1;
    *filled = 0;
    for (int i = 0; i < size; ++i) fieldtext::copy(errors[i], "");
    for (int i = 0; i < size; ++i) {
        if (fieldtext::blank(list[i])) continue;
        ++*filled;
        // Looking ahead is enough, because both slots of a pair are marked: by the time i reaches
        // the later one, its error is already there.
        for (int j = i + 1; j < size; ++j)
            if (trimmed(list[j]) == trimmed(list[i])) {
                fieldtext::copy(errors[i], dup.c_str());
                fieldtext::copy(errors[j], dup.c_str());
            }
        // A duplicate skips the file check, so no question comes up for a number that is refused
        // anyway.
        if (fieldtext::blank(errors[i]) &&
            StSerialMayBookInAsk(movement, handle, product, trimmed(list[i]).c_str(), context, 1) != 0)
            fieldtext::copy(errors[i], used.c_str());
        if (first < 0 && !fieldtext::blank(errors[i])) first = i;
    }
    return first;
}

}  // extern "C"

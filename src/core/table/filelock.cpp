// Reading rows for update under a lock policy, key lookups with messages, and
// the row pop-ups and lock log lines they share.
#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>

#include "coreupcalls.h"
#include "cwin.h"
#include "dbihdr.h"
#include "dbfuncs.h"
#include "defs.h"
#include "filea.h"
#include "filelock.h"
#include "filex.h"
#include "general.h"
#include "korel.h"

// Calls into the libraries above go through their registered tables.
using namespace core_up;

namespace {

constexpr int kRetrySeconds = 10;
constexpr int kDefaultWaitLimit = 120;
int g_wait_limit = kDefaultWaitLimit;
constexpr int kLineWidth = 78;

// A real wait: unattended retries must not turn into a busy loop, whatever
// SLEEP says (SLEEP speeds up the number allocators, not lock waits).
void real_sleep(int seconds)
{
    struct timespec t = {seconds, 0};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
}

FileLockSleepFn g_sleep = real_sleep;

bool unattended() { return korel_clauto_enabled() || scr_headless(); }

// The key shown for a row: the caller's key, or what the row-key builder makes
// of the struct, cut to the primary key's length.
std::string key_text(int file, const char *key, void *xstruct)
{
    std::string text = key ? key : "";
    FXContext *fx = FXContextIfAny(file);
    if (text.empty() && fx && fx->rowkey && fx->keys && xstruct) {
        const char *built = fx->keys(fx->groups[0].record, (char *)xstruct, 'O', 1);
        text = built ? built : "";
    }
    int length = 0;
    if (fx && fx->rowkey) length = (int)text.size();
    else {
        const TableDescription *desc = FileDbt(file);
        PrimaryKeyProperties(desc, nullptr, nullptr, nullptr);   // ends the run without one
        length = KeyTextLength(FindPrimaryKey(desc, nullptr));
    }
    if ((int)text.size() > length) text.resize((size_t)length);
    return text;
}

// The first line of an unattended wait: the caller's own message, or the
// table's lock log line.
void log_wait(const LockWait &wait, const char *key)
{
    if (!wait.message_id) {
        LogLock(wait.file, key, 1);
        return;
    }
    printlog(fmsg(wait.message_id, wait.arg1 ? wait.arg1 : key, wait.arg2 ? wait.arg2 : "", 0));
}

void log_gave_up(const LockWait &wait, const char *key, int seconds)
{
    const char *table = FileNumberValid(wait.file) ? FileName(wait.file) : "";
    printlog(fmsg("log_lock_gave_up", table, key, std::to_string(seconds).c_str(), 0));
}

int read_row(int file, int slot, int index, char *key, int lock, void *record, void *xstruct)
{
    if (!xstruct) return FileRead(file, slot, 'D', index, key, lock, record, 0);
    return FileReadX(file, slot, -1, 'D', index, key, lock, record, xstruct, 0, 0, 0);
}

} // namespace

extern "C" {

int FileLockSetWaitLimit(int seconds)
{
    int previous = g_wait_limit;
    g_wait_limit = seconds > 0 ? seconds : kDefaultWaitLimit;
    return previous;
}

int FileLockWaitLimit(void) { return g_wait_limit; }

int FileLockUnattended(void) { return unattended() ? 1 : 0; }

int FileLockCanAsk(void)
{
    if (korel_clauto_enabled()) return 0;
    return !scr_headless() || scr_script_left() > 0 ? 1 : 0;
}

FileLockSleepFn FileLockSetSleep(FileLockSleepFn sleep)
{
    FileLockSleepFn previous = g_sleep;
    g_sleep = sleep ? sleep : real_sleep;
    return previous;
}

void FileLockPause(int seconds)
{
    if (seconds <= 0 || std::getenv("SLEEP")) return;
    // The runtime's own wait ends early when the run is being stopped.
    if (g_sleep == real_sleep) SleepSeconds(seconds);
    else g_sleep(seconds);
}

int FileRowPopup(int file, const char *key_text, const char *message_id, int type)
{
    int status = *Geterrcode();
    int gotkey = *Getgotkey();
    int fnkey = *Getfnkey();
    std::string caption = FileNumberValid(file) ? fmsg(FileMsgId(file, "key"), 0) : "";
    const char *key = key_text ? key_text : "";
    std::string line1, line2;
    if (file == 108) {
        std::string group = ExtractCoverageGroup(key, 108);
        std::string contract = ExtractContract(key, 105);
        line1 = fmsg(message_id, caption.c_str(), group.c_str(), 0);
        line2 = fmsg("file_row_extra", fmsg(FileMsgId(105, "key"), 0), contract.c_str(), 0);
    } else {
        std::string alone = fmsg(message_id, caption.c_str(), "", 0);
        if (alone.size() + std::strlen(key) > (size_t)kLineWidth) {
            line1 = alone;
            line2 = key;
        } else {
            line1 = fmsg(message_id, caption.c_str(), key, 0);
        }
    }
    std::string legend;
    if (type == 1) {
        legend = FnKeyLegend("f1_abandon", "f9_retry", (const char *)nullptr);
        allowkey(1, 9, 0);
    } else {
        legend = fmsg("press_label", getlabel(SK_RETURN), 0);
    }
    int pressed = poplist(line1.c_str(), line2.c_str(), "", legend.c_str());
    if (type == 1) allowkey(0);
    *Getgotkey() = gotkey;
    *Getfnkey() = fnkey;
    Seterrcode(status);
    return (type == 1 && pressed == 9) || type == 2;
}

void FileRowMissing(int file, const char *key_text, int missing)
{
    if (missing == 1) {
        FileRowPopup(file, key_text, "file_row_missing_die", 0);
        aborterr(fmsg("aborting", 0));
        std::abort();
    }
    if (missing == -1) FileRowPopup(file, key_text, "file_row_missing", 0);
}

void LogLock(int file, const char *key_text, int locked)
{
    std::string first = fmsg(locked ? "log_lock" : "log_lock_released", uniqueno(), 0);
    // A caller reading by handle may know no table number.
    const char *table = FileNumberValid(file) ? FileName(file) : "";
    std::string second = fmsg("log_lock_record", table, key_text ? key_text : "", 0);
    printlog(first.c_str(), second.c_str());
}

int FileWaitForRow(const LockWait *wait, LockedRowRead read, void *context)
{
    const char *key = wait->key_text ? wait->key_text : "";
    const bool own_message = wait->message_id != nullptr;
    int policy = wait->policy & 0xff;
    const int attempts = wait->policy >> 8;   // 0: no limit
    // Operators' retries have no operator in unattended work: they wait and
    // log instead, at the pace the caller's own waits always had.
    if ((policy == LOCK_ASK || policy == LOCK_RETRY_ON_KEY) && unattended())
        policy = own_message ? LOCK_WAIT_SECONDS : LOCK_WAIT;
    bool logged = false;
    bool retry = false;
    // A bounded wait counts the seconds slept and the time passed, so that
    // neither a test clock nor SLEEP's retries at once make it endless.
    const bool bounded = policy == LOCK_WAIT_BOUNDED && unattended();
    const time_t started = time(nullptr);
    long slept = 0;
    int status;
    int tried = 0;
    do {
        status = read(context);
        ++tried;
        retry = false;
        if (status == LOCKED && !dbi_holds_write_lock()) {
            switch (policy) {
            case LOCK_GIVE_UP: break;
            case LOCK_ASK:
            case LOCK_RETRY_ON_KEY:
                if (own_message) {
                    fpopmsg(wait->message_id, wait->arg1 ? wait->arg1 : key, wait->arg2 ? wait->arg2 : "");
                    retry = true;
                } else {
                    retry = FileRowPopup(wait->file, key, "file_row_in_use", policy == LOCK_ASK ? 1 : 2);
                }
                break;
            case LOCK_WAIT:
            case LOCK_WAIT_SECONDS:
            case LOCK_WAIT_BOUNDED:
                if (attempts > 0 && tried >= attempts) break;
                if (bounded && std::max<long>(slept, time(nullptr) - started) >= g_wait_limit) {
                    log_gave_up(*wait, key, g_wait_limit);
                    break;
                }
                if (!logged) log_wait(*wait, key);
                if (policy != LOCK_WAIT) {
                    if (!std::getenv("SLEEP")) {
                        g_sleep(1);
                        ++slept;
                    }
                } else if (logged) {
                    g_sleep(kRetrySeconds);
                }
                logged = true;
                retry = true;
                break;
            default: FileRowPopup(wait->file, key, "file_row_in_use", 0); break;
            }
        } else if (status != LOCKED && logged) {
            LogLock(wait->file, key, 0);
        }
        Seterrcode(status);
    } while (retry);
    return status;
}

int FileReadForUpdate(int file, int slot, const char *key, void *record, void *xstruct, int policy,
                      int missing)
{
    char buffer[FILE_KEY_LEN + 1] = "";
    if (key) std::snprintf(buffer, sizeof buffer, "%s", key);
    std::string text = key_text(file, key, xstruct);
    int *selections = nullptr;
    SaveSelectedExtensions(file, &selections);
    const LockWait wait = {file, text.c_str(), policy, nullptr, nullptr, nullptr};
    int status = FileWaitForRow(wait, [&] {
        // Every attempt reads the same extension groups.
        RestoreSelectedExtensions(file, selections);
        read_row(file, slot, 1, buffer, 1, record, xstruct);
        return *Geterrcode();
    });
    if (status < 0 && status != LOCKED) FileRowMissing(file, text.c_str(), missing);
    FreeIfSet(selections);
    Seterrcode(status);
    return status >= 0;
}

int FileReadKeyChecked(int file, int index, const char *key, void *record, void *xstruct,
                       int missing, int blank_allowed)
{
    char buffer[FILE_KEY_LEN + 1] = "";
    if (key) std::snprintf(buffer, sizeof buffer, "%s", key);
    std::string text = key_text(file, key, xstruct);
    if (text.find_first_not_of(' ') == std::string::npos) {
        if (blank_allowed == -1) {
            Seterrcode(NOERROR);
            return 1;
        }
        if (missing == -1) FileRowPopup(file, text.c_str(), "file_row_key_blank", 0);
        Seterrcode(ERROR);
        return 0;
    }
    read_row(file, 1, index, buffer, 0, record, xstruct);
    int status = *Geterrcode();
    if (status < 0) FileRowMissing(file, text.c_str(), missing);
    Seterrcode(status);
    return status >= 0;
}

}

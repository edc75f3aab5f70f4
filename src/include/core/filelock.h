/* Reading rows for update under a lock policy, key lookups with messages, the
 * row pop-ups they share and the lock log of unattended work. */
#ifndef FILELOCK_H
#define FILELOCK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Lock policies of FileReadForUpdate and FileWaitForRow. In unattended work
 * the operator's policies wait instead: LOCK_WAIT, or LOCK_WAIT_SECONDS for a
 * caller with its own message. */
enum {
    LOCK_GIVE_UP = 0,     /* status stays LOCKED */
    LOCK_ASK = 1,         /* pop-up, F9 retries, F1 abandons */
    LOCK_RETRY_ON_KEY = 2,/* pop-up, any key retries */
    LOCK_WAIT = 4,        /* log once, retry at once, then every 10 seconds */
    LOCK_WAIT_SECONDS = 8,/* log once, retry a second apart (at once while SLEEP is set) */
    LOCK_WAIT_BOUNDED = 16/* as LOCK_WAIT_SECONDS; unattended, gives up (LOCKED, a log line
                             naming the row) once FileLockWaitLimit seconds have passed */
};
/* LOCK_WAIT_BOUNDED that also gives up after this many reads (attended too). */
#define LOCK_WAIT_ATTEMPTS(n) (LOCK_WAIT_BOUNDED | ((n) << 8))
/* Missing-row behaviours: 1 pop-up then end of run, -1 pop-up, else nothing. */

/* A wait for a row that another process holds, read by the caller's own read. */
typedef struct {
    int file;                /* the table: its key caption and descriptor (-1: none known) */
    const char *key_text;    /* the row's key as shown and logged */
    int policy;              /* LOCK_* */
    const char *message_id;  /* the caller's pop-up (given arg1, arg2) in place of
                                "file_row_in_use", logged once when unattended;
                                null: the table's own */
    const char *arg1;
    const char *arg2;
} LockWait;

/* One locked read of the caller's: the status word it leaves. */
typedef int (*LockedRowRead)(void *context);

/* Reads, and reads again by the policy while the row is held; answers the last
 * status (also left in the status word). Never waits while this process's
 * transaction holds the database's write lock (the row's holder could not
 * commit and let the row go): the answer is then LOCKED at once, for the
 * caller to fail or to try again after its transaction. */
int FileWaitForRow(const LockWait *wait, LockedRowRead read, void *context);

int  FileReadForUpdate(int file, int slot, const char *key, void *record, void *xstruct,
                       int policy, int missing);
int  FileReadKeyChecked(int file, int index, const char *key, void *record, void *xstruct,
                        int missing, int blank_allowed);
int  FileRowPopup(int file, const char *key_text, const char *message_id, int type);
void FileRowMissing(int file, const char *key_text, int missing);
void LogLock(int file, const char *key_text, int locked);

/* The longest unattended LOCK_WAIT_BOUNDED wait, in seconds (120 unless set);
 * answers the previous one, 0 or less restores the default. */
int FileLockSetWaitLimit(int seconds);
int FileLockWaitLimit(void);
/* 1 when nobody can answer a pop-up (an unattended or headless run). */
int FileLockUnattended(void);
/* 1 when a question may be asked: an operator, or scripted keys still to
 * come; never in an unattended run. */
int FileLockCanAsk(void);

/* The wait between lock retries (seconds); a test may put its own clock in.
 * Answers the previous one. Null puts the real wait back. */
typedef void (*FileLockSleepFn)(int seconds);
FileLockSleepFn FileLockSetSleep(FileLockSleepFn sleep);
/* A retry loop's own wait between its attempts, through the same wait: none
 * while SLEEP is set. */
void FileLockPause(int seconds);

#ifdef __cplusplus
}

#include <type_traits>

/* FileWaitForRow with a callable as the read. */
template <typename Read>
int FileWaitForRow(const LockWait &wait, Read &&read)
{
    using Callable = std::remove_reference_t<Read>;
    auto call = [](void *context) { return (*static_cast<Callable *>(context))(); };
    return FileWaitForRow(&wait, call, const_cast<void *>(static_cast<const void *>(&read)));
}
#endif
#endif

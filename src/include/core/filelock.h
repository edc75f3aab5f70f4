/* Reading rows for update under a lock policy, key lookups with messages, the
 * row pop-ups they share and the lock log of unattended work. */
#ifndef FILELOCK_H
#define FILELOCK_H

#ifdef __cplusplus
extern "C" {
#endif

/* Lock policies of FileReadForUpdate. */
enum {
    LOCK_GIVE_UP = 0,     /* status stays LOCKED */
    LOCK_ASK = 1,         /* pop-up, F9 retries, F1 abandons */
    LOCK_RETRY_ON_KEY = 2,/* pop-up, any key retries */
    LOCK_WAIT = 4         /* log once, retry at once, then every 10 seconds */
};
/* Missing-row behaviours: 1 pop-up then end of run, -1 pop-up, else nothing. */

int  FileReadForUpdate(int file, int slot, const char *key, void *record, void *xstruct,
                       int policy, int missing);
int  FileReadKeyChecked(int file, int index, const char *key, void *record, void *xstruct,
                        int missing, int blank_allowed);
int  FileRowPopup(int file, const char *key_text, const char *message_id, int type);
void FileRowMissing(int file, const char *key_text, int missing);
void LogLock(int file, const char *key_text, int locked);

/* The wait between lock retries (seconds); a test may put its own clock in.
 * Answers the previous one. Null puts the real wait back. */
typedef void (*FileLockSleepFn)(int seconds);
FileLockSleepFn FileLockSetSleep(FileLockSleepFn sleep);

#ifdef __cplusplus
}
#endif
#endif

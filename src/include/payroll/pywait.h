// The payroll helpers' wait for a row another program holds: at a terminal
// the Part's pop-up before each try, unattended a logged wait of a second
// between tries that gives up after the lock-wait limit; never inside a
// transaction that holds the database's write lock.
#ifndef PAYROLL_PYWAIT_H
#define PAYROLL_PYWAIT_H

#include "filelock.h"

template <typename Read>
int PyWaitForRow(int file, const char *key_text, const char *message_id, Read &&read)
{
    const int policy = FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_ASK;
    const LockWait wait = {file, key_text, policy, message_id, key_text, nullptr};
    return FileWaitForRow(wait, read);
}

#endif

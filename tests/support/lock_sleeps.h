// The waits between lock retries counted instead of slept, for as long as
// the object lives: a case sees how often (and how long) a locked row was
// waited for without waiting itself. The wait the run had comes back at the
// end of the object's life.
#ifndef TESTS_SUPPORT_LOCK_SLEEPS_H
#define TESTS_SUPPORT_LOCK_SLEEPS_H

#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "filelock.h"

namespace testco {

class LockSleeps {
public:
    LockSleeps()
    {
        calls_ = 0;
        seconds_ = 0;
        before_ = FileLockSetSleep(&LockSleeps::count);
    }
    ~LockSleeps() { FileLockSetSleep(before_); }
    LockSleeps(const LockSleeps &) = delete;
    LockSleeps &operator=(const LockSleeps &) = delete;

    // How many waits there were, and the seconds they would have taken.
    int calls() const { return calls_; }
    int seconds() const { return seconds_; }

private:
    // The lock layer takes a plain function: the counts are the run's own,
    // and one object at a time owns them.
    static void count(int seconds)
    {
        ++calls_;
        seconds_ += seconds;
    }
    static inline int calls_ = 0;
    static inline int seconds_ = 0;
    FileLockSleepFn before_ = nullptr;
};

// The waits between lock retries made real but short, for as long as the
// object lives: a second of a wait lasts a tenth of one, and SLEEP (which
// makes them none) is put aside meanwhile. Processes that contend then wait
// for each other as a run does, their retries spread over time rather than
// spent at once while the holder is still busy.
class ShortLockWaits {
public:
    ShortLockWaits()
    {
        if (const char *sleep = std::getenv("SLEEP")) sleep_ = sleep;
        unsetenv("SLEEP");
        before_ = FileLockSetSleep(&ShortLockWaits::pause);
    }
    ~ShortLockWaits()
    {
        FileLockSetSleep(before_);
        if (sleep_) setenv("SLEEP", sleep_->c_str(), 1);
    }
    ShortLockWaits(const ShortLockWaits &) = delete;
    ShortLockWaits &operator=(const ShortLockWaits &) = delete;

private:
    static void pause(int seconds) { usleep(static_cast<useconds_t>(seconds) * 100000); }
    FileLockSleepFn before_ = nullptr;
    std::optional<std::string> sleep_;  // SLEEP as it was, if set
};

}  // namespace testco

#endif

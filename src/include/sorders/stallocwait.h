// What the allocation routines share when a row they need is held by
// another process: the row noted, the wait for it outside the transaction
// (asked at a terminal, logged and bounded when unattended), and the pop-ups
// of work inside a transaction held back until it has ended.
#ifndef SORDERS_STALLOCWAIT_H
#define SORDERS_STALLOCWAIT_H

#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "korel.h"
#include "scopes.h"
#include "strecs.h"

namespace stwait {

// The table slot of locked reads and writes of the allocation routines.
constexpr int kUpdateSlot = 4;

// The first row another process held when the work met it.
struct Held {
    bool set = false;
    int file = -1;
    std::string key;
    const char *message = nullptr;
};

void note_held(Held &held, int file, const std::string &key, const char *message);

// Waits, with the transaction closed, until the held row is free; with none
// named (the database busy) pauses, a bounded number of times. failed: a
// table that refused for another reason, which no retry mends. True when
// the work may run again.
bool wait_for(const Held &held, int &busy_tries, const std::string &failed = std::string());

// A pop-up now, or after the transaction when one is open.
void notice(const char *id, const std::string &text);
// A pop-up kept for after the transaction, whatever is open.
void notice_later(const char *id, const std::string &text);
// Shows the kept pop-ups; drop_notices forgets them (a rolled-back attempt).
void show_notices();
void drop_notices();

// After each allocation row written, before the commit: the test hook
// (StAllocSetWriteHook) with the layer key.
void wrote(const std::string &layer_key);

// The item's own quantity decimals, else the company's.
int quantity_decimals(const StockRec &stock);

// The allocation routines' message context ("st", "lifo_fifo") while it
// lives, unless it is already the current one.
struct LifoFifoContext {
    bool own;
    char saved[APPCTX_SIZE];
    LifoFifoContext();
    ~LifoFifoContext();
    LifoFifoContext(const LifoFifoContext &) = delete;
    LifoFifoContext &operator=(const LifoFifoContext &) = delete;
};

// Work on rows kept whole (work(held, failed) -> true to commit): run again
// from fresh rows after a wait for a row another process held; the pop-ups
// it held back shown at the end, with "allocation_failed" naming a table
// that refused. True when kept.
template <class Work>
bool run_whole(Work &&work)
{
    Held held;
    std::string failed;
    int busy_tries = 0;
    const bool kept = RunWholeOrWait(
        [&] {
            held = Held{};
            drop_notices();   // an attempt rolled back says nothing
            return work(held, failed) && dbi_txn_failure() == NOERROR;
        },
        [&] { return wait_for(held, busy_tries, failed); });
    if (!kept && !failed.empty()) notice_later("allocation_failed", failed);
    show_notices();
    return kept;
}

// Notes a table that refused as run_whole's failed ("table (status)"); a
// busy database (LOCKED) is not noted: the work is tried again.
inline void refused(std::string &failed, const char *table, int status)
{
    if (status == LOCKED || !failed.empty()) return;
    failed = std::string(table) + " (" + ErrcodeName(status) + ")";
}

}  // namespace stwait

#endif

// Rows held by another process during allocation work: noted inside the
// transaction, waited for after it. Pop-ups of that work wait for its end,
// so nobody is kept waiting for a key while the write lock is held.
#include "stallocwait.h"

#include <cstdlib>
#include <vector>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "fieldtext.h"
#include "filea.h"
#include "filelock.h"
#include "korel.h"
#include "stalloc.h"
#include "stsettings.h"

namespace stwait {

namespace {

constexpr int kBusyTries = 30;
const char *const kNone = nullptr;

struct Notice {
    std::string id, text;
};
std::vector<Notice> g_notices;
StAllocWriteHook g_write_hook = nullptr;

}  // namespace

void note_held(Held &held, int file, const std::string &key, const char *message)
{
    if (held.set) return;
    held = {true, file, key, message};
}

bool wait_for(const Held &held, int &busy_tries, const std::string &failed)
{
    if (!failed.empty()) return false;   // storage refused: no retry mends it
    // No row named: the database was busy or a peer's commit came first.
    // Tried again after a pause, a bounded number of times.
    if (!held.set) {
        if (++busy_tries > kBusyTries) return false;
        FileLockPause(1);
        return true;
    }
    const int handle = FileHandle(held.file, kUpdateSlot);
    if (handle < 0) return false;
    const std::string shown = fieldtext::trimmed(held.key.c_str());
    const LockWait wait{held.file, shown.c_str(), FileLockUnattended() ? LOCK_WAIT_BOUNDED : LOCK_RETRY_ON_KEY,
                        held.message, shown.c_str(), nullptr};
    char k[FILE_KEY_LEN + 1];
    const int status = FileWaitForRow(wait, [&] {
        fieldtext::copy(k, held.key.c_str());
        return dbi_read(handle, DBI_READ_D, k, 1, 1, nullptr, 0);
    });
    dbi_unlock(handle, 0);
    return status != LOCKED;
}

void notice(const char *id, const std::string &text)
{
    if (dbi_in_transaction()) g_notices.push_back({id, text});
    else fpopmsg(id, text.c_str(), kNone);
}

void notice_later(const char *id, const std::string &text) { g_notices.push_back({id, text}); }

void show_notices()
{
    std::vector<Notice> shown;
    shown.swap(g_notices);
    for (const Notice &n : shown) fpopmsg(n.id.c_str(), n.text.c_str(), kNone);
}

void drop_notices() { g_notices.clear(); }

void wrote(const std::string &layer_key)
{
    if (g_write_hook) g_write_hook(layer_key.c_str());
}

LifoFifoContext::LifoFifoContext()
    : own(!(fieldtext::trimmed(Get_module()) == "st" && fieldtext::trimmed(Getc_appid()) == "lifo_fifo"))
{
    saveapp(saved);
    if (own) setapp("st", "lifo_fifo", 0);
}

LifoFifoContext::~LifoFifoContext()
{
    if (own) restapp(saved);
}

int quantity_decimals(const StockRec &stock)
{
    const std::string own = fieldtext::trimmed(stock.qty_decimals, sizeof stock.qty_decimals);
    if (!own.empty() && own.find_first_not_of("0123456789") == std::string::npos) return std::atoi(own.c_str());
    return StockSettingsBlock()->qty_decimals;
}

}  // namespace stwait

extern "C" void StAllocSetWriteHook(StAllocWriteHook hook) { stwait::g_write_hook = hook; }

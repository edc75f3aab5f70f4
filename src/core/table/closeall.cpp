// Closing all tables. The callbacks are taken out of the table before any of
// them runs, so a callback that itself ends in CloseAll cannot run twice.
#include "closeall.h"

#include <array>

#include "dbihdr.h"

namespace {

std::array<CloseAllCallback, CLOSEALL_SLOTS> g_callbacks{};

} // namespace

extern "C" {

int CloseAllAdd(CloseAllCallback callback)
{
    for (int i = 0; i < CLOSEALL_SLOTS; ++i) {
        if (!g_callbacks[i]) {
            g_callbacks[i] = callback;
            return i;
        }
    }
    return -1;
}

int CloseAll(void)
{
    auto due = g_callbacks;
    g_callbacks.fill(nullptr);
    for (CloseAllCallback cb : due)
        if (cb) cb();
    return dbi_close(-1, 0);
}

} // extern "C"

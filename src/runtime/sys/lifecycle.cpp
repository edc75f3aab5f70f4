// End of the run: shutdown hooks of the runtime layers, the library's onfinish
// routines, then exit. finish never commits: the database layer's hook rolls
// back whatever transaction is still open.
#include "korel.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

std::vector<RtShutdownHook> &hooks()
{
    static std::vector<RtShutdownHook> list;
    return list;
}

std::vector<void (*)(void)> &finish_routines()
{
    static std::vector<void (*)(void)> list;
    return list;
}

bool g_ending = false;

// A finish or aborterr from inside a hook or routine ends at once, so the end
// of the run can never loop back into itself.
[[noreturn]] void exit_now(int status)
{
    std::fflush(nullptr);
    _exit(status);
}

void run_end_of_run(int aborting)
{
    g_ending = true;
    // Each list is taken away before it runs: every hook and routine runs once.
    std::vector<RtShutdownHook> h;
    h.swap(hooks());
    for (auto it = h.rbegin(); it != h.rend(); ++it) (*it)(aborting);
    std::vector<void (*)(void)> r;
    r.swap(finish_routines());
    for (auto it = r.rbegin(); it != r.rend(); ++it) (*it)();
}

}  // namespace

extern "C" {

void rt_add_shutdown_hook(RtShutdownHook hook)
{
    if (hook && std::find(hooks().begin(), hooks().end(), hook) == hooks().end())
        hooks().push_back(hook);
}

void onfinish(int flag, void (*routine)(void))
{
    if (!routine) return;
    auto &list = finish_routines();
    auto it = std::find(list.begin(), list.end(), routine);
    if (flag && it == list.end()) list.push_back(routine);
    if (!flag && it != list.end()) list.erase(it);
}

void finish(int status)
{
    if (g_ending) exit_now(status);
    run_end_of_run(0);
    std::fflush(nullptr);
    std::exit(status);
}

void aborterr(const char *text)
{
    const char *message = text && *text ? text : "aborted";
    if (g_ending) {
        std::fprintf(stderr, "%s: %s\n", getprog(), message);
        exit_now(RT_ABORT_STATUS);
    }
    g_ending = true;
    printlog("ABORT:", message, nullptr);
    // Routines registered with onfinish release locks held in shared tables;
    // an aborted run must release them too.
    run_end_of_run(1);
    // Only now: the hooks have handed the terminal back, so the text stays visible.
    std::fprintf(stderr, "%s: %s\n", getprog(), message);
    std::fflush(nullptr);
    std::exit(RT_ABORT_STATUS);
}

int SleepMillis(int millis)
{
    if (millis <= 0 || std::getenv("SLEEP")) return 0;
    struct timespec t = {millis / 1000, long(millis % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0 && errno == EINTR) {}
    return 0;
}

int SleepSeconds(int seconds)
{
    if (seconds <= 0) return 0;
    if (seconds > 86400) seconds = 86400;  // keeps the milliseconds within int
    return SleepMillis(seconds * 1000);
}

int korel_clauto_enabled(void)
{
    if (rt_run_options()->automatic) return 1;
    const char *env = std::getenv("ORDFEED_AUTO");
    return env && *env && !(env[0] == '0' && env[1] == '\0');
}

}  // extern "C"

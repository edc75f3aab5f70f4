// End of the run: shutdown hooks of the runtime layers, the library's onfinish
// routines, then exit. finish never commits: the database layer's hook rolls
// back whatever transaction is still open.
#include "korel.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

std::vector<RtShutdownHook> &hooks()
{
    static std::vector<RtShutdownHook> list;
    return list;
}

// A routine registered with onfinish, or one with its argument (onfinish_with):
// one list, so that both kinds run in the reverse order of registration.
struct FinishRoutine {
    void (*plain)(void);
    void (*with_argument)(void *);
    void *argument;
    bool operator==(const FinishRoutine &) const = default;
};

std::vector<FinishRoutine> &finish_routines()
{
    static std::vector<FinishRoutine> list;
    return list;
}

void register_finish_routine(int flag, const FinishRoutine &routine)
{
    auto &list = finish_routines();
    auto it = std::find(list.begin(), list.end(), routine);
    if (flag && it == list.end()) list.push_back(routine);
    if (!flag && it != list.end()) list.erase(it);
}

bool g_ending = false;
std::string g_abort_text;
std::string g_final_line;

// The signal that asked the run to stop; the handler only records it, the
// program ends at its next safe point.
volatile sig_atomic_t g_stop_signal = 0;

extern "C" void record_stop_signal(int signo) { g_stop_signal = signo; }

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
    std::vector<FinishRoutine> r;
    r.swap(finish_routines());
    for (auto it = r.rbegin(); it != r.rend(); ++it) {
        if (it->plain) it->plain();
        else it->with_argument(it->argument);
    }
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
    if (routine) register_finish_routine(flag, {routine, nullptr, nullptr});
}

void onfinish_with(int flag, void (*routine)(void *), void *argument)
{
    if (routine) register_finish_routine(flag, {nullptr, routine, argument});
}

void finish(int status)
{
    if (g_ending) exit_now(status);
    run_end_of_run(0);
    std::fflush(nullptr);
    std::exit(status);
}

void rt_abort_with_status(const char *text, int status)
{
    const char *message = text && *text ? text : "aborted";
    if (g_ending) {
        std::fprintf(stderr, "%s: %s\n", getprog(), message);
        exit_now(status);
    }
    g_ending = true;
    g_abort_text = message;
    printlog("ABORT:", message);
    // Routines registered with onfinish release locks held in shared tables;
    // an aborted run must release them too.
    run_end_of_run(1);
    // Only now: the hooks have handed the terminal back, so the text stays visible.
    std::fprintf(stderr, "%s: %s\n", getprog(), message);
    if (!g_final_line.empty()) std::fprintf(stderr, "%s\n", g_final_line.c_str());
    std::fflush(nullptr);
    std::exit(status);
}

void rt_set_final_line(const char *text) { g_final_line = text ? text : ""; }

const char *rt_abort_text(void) { return g_abort_text.c_str(); }

int rt_ending(void) { return g_ending ? 1 : 0; }

void aborterr(const char *text) { rt_abort_with_status(text, RT_ABORT_STATUS); }

void rt_setup_error(const char *path, const char *cause)
{
    if (path && *path) std::fprintf(stderr, "%s: %s: %s\n", getprog(), path, cause ? cause : "");
    else std::fprintf(stderr, "%s: %s\n", getprog(), cause ? cause : "");
    std::fflush(nullptr);
    std::exit(RT_SETUP_STATUS);
}

void rt_catch_stop_signals(void)
{
    struct sigaction sa {};
    sa.sa_handler = record_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: a sleep or a key wait returns at once
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) sigaction(signo, &sa, nullptr);
}

int rt_stop_signal(void) { return g_stop_signal; }

const char *rt_stop_text(void)
{
    static char text[48];
    const int signo = g_stop_signal;
    const char *name = signo ? sigabbrev_np(signo) : nullptr;
    std::snprintf(text, sizeof text, "stopped by signal SIG%s", name ? name : "?");
    return signo ? text : "";
}

void rt_stop_at_signal(void)
{
    if (g_stop_signal) rt_abort_with_status(rt_stop_text(), 128 + g_stop_signal);
}

int rt_pause_millis(int millis)
{
    if (millis <= 0) return g_stop_signal ? 1 : 0;
    struct timespec t = {millis / 1000, long(millis % 1000) * 1000000L};
    while (!g_stop_signal && nanosleep(&t, &t) != 0 && errno == EINTR) {}
    return g_stop_signal ? 1 : 0;
}

int SleepMillis(int millis)
{
    if (millis <= 0 || std::getenv("SLEEP")) return 0;
    rt_pause_millis(millis);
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

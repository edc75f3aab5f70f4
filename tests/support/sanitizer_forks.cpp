// Linked into the test binaries of the sanitizer build. A death test's child
// is the test process forked, ended mid-test by design (a fatal error's
// exit()); what it still holds then is no leak. LeakSanitizer scanning the
// whole heap of a long test process at every such end cost most of the
// sanitizer job's time. The test process itself, and every program a test
// starts (a process of its own), are still checked when they end.
#include <unistd.h>

namespace {

const pid_t test_process = getpid();

}  // namespace

extern "C" int __lsan_is_turned_off()
{
    return getpid() != test_process;
}

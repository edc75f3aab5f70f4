// Runs the terminal test program this one was called as (tmuxprogs.h).
#include "tmuxprogs.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {

// Built on the first call, so a registration made while another file's statics are still being
// initialized finds the map ready.
std::map<std::string, TmuxProgMain> &registered_programs()
{
    static std::map<std::string, TmuxProgMain> programs;
    return programs;
}

}  // namespace

bool RegisterTmuxProg(const char *name, TmuxProgMain entry)
{
    // A name registered twice keeps the later entry.
    registered_programs()[name] = entry;
    return true;
}

int main(int argc, char **argv)
{
    const char *slash = argc > 0 ? std::strrchr(argv[0], '/') : nullptr;
    // Called as /build/tests/foo the key is "foo"; without a slash it is argv[0] whole.
    const std::string called = argc == 0 ? "" : slash ? slash + 1 : argv[0];
    const auto found = registered_programs().find(called);
    if (found == registered_programs().end()) {
        std::fprintf(stderr, "%s: not one of the terminal test programs linked here\n", called.c_str());
        return 2;
    }
    return found->second(argc, argv);
}

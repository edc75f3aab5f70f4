// Where the installation's data (messages/, forms/, projects.conf) lives.
#include "korel.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool is_dir(const fs::path &p)
{
    std::error_code ec;
    return fs::is_directory(p, ec);
}

std::string find_home()
{
    if (const char *env = std::getenv("ORDFEED_HOME"); env && *env) return env;
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    // Prefer a directory holding both messages/ and forms/; a tree that has
    // only messages/ so far still serves messages.
    // An installed program (<prefix>/bin) finds them in <prefix>/share/ordfeed.
    std::string messages_only;
    for (fs::path above = exe.parent_path(); !above.empty(); above = above.parent_path()) {
        for (const fs::path &dir : {above, above / "share" / "ordfeed"}) {
            if (!is_dir(dir / "messages")) continue;
            if (is_dir(dir / "forms")) return dir.string();
            if (messages_only.empty()) messages_only = dir.string();
        }
        if (above == above.root_path()) break;
    }
    return messages_only;
}

}  // namespace

extern "C" {

const char *rt_home(void)
{
    // Found again only when ORDFEED_HOME changes (tests point it elsewhere).
    static std::string home, seen_env;
    static bool found = false;
    const char *env = std::getenv("ORDFEED_HOME");
    if (!env) env = "";
    if (!found || seen_env != env) {
        home = find_home();
        seen_env = env;
        found = true;
    }
    return home.c_str();
}

const char *rt_home_file(const char *relative)
{
    static std::string ring[8];
    static int next = 0;
    std::string &slot = ring[next];
    next = (next + 1) % 8;
    slot = rt_home();
    if (!slot.empty() && slot.back() != '/') slot += '/';
    slot += relative ? relative : "";
    return slot.c_str();
}

}  // extern "C"

// The command line and the company's place: read by the program's start
// (tmain) and by the company set-up tool alike.
#include "korel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The one set of options for the process: rt_run_options gives out its address, so a change made
// through that pointer is seen by all who ask.
RtRunOptions g_options;

// "--name value" or "--name=value"; advances i past a separate value.
bool option_value(int argc, char **argv, int &i, const char *name, const char **value)
{
    size_t len = std::strlen(name);
    const char *arg = argv[i];
    // A prefix match is not enough: with name "--keys" and argument "--keys-file", the character
    // after the prefix is '-', so both tests below fail and the argument is left for its own
    // option.
    if (std::strncmp(arg, name, len) != 0) return false;
    if (arg[len] == '=') {
        *value = arg + len + 1;
        return true;
    }
    if (arg[len] != '\0') return false;
    *value = i + 1 < argc ? argv[++i] : nullptr;
    return true;
}

}  // namespace

extern "C" {

RtRunOptions *rt_run_options(void) { return &g_options; }

// Fills o from the arguments and returns an RT_CMD code; error is written only with RT_CMD_ERROR.
// The strings in o point into argv, which must outlive them. Help and version return at once,
// leaving later arguments unread.
int rt_parse_command_line(int argc, char **argv, RtRunOptions *o, char *error, int size)
{
    *o = RtRunOptions{};
    int positional = 0;
    for (int i = 1; i < argc; i++) {
        const char *arg = argv[i];
        const char *value = nullptr;
        const char **target = nullptr;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) return RT_CMD_HELP;
        if (std::strcmp(arg, "--version") == 0) return RT_CMD_VERSION;
        if (std::strcmp(arg, "--auto") == 0) { o->automatic = 1; continue; }
        if (std::strcmp(arg, "--headless") == 0) { o->headless = 1; continue; }
        if (std::strcmp(arg, "--verbose") == 0) { o->verbose = 1; continue; }
        if (option_value(argc, argv, i, "--keys-file", &value)) target = &o->keys_file;
        else if (option_value(argc, argv, i, "--keys", &value)) target = &o->keys;
        else if (option_value(argc, argv, i, "--session-log", &value)) target = &o->session_log;
        else if (option_value(argc, argv, i, "--company", &value)) target = &o->company;
        else if (option_value(argc, argv, i, "--entry", &value)) target = &o->entry;
        if (target) {
            // Catches both an option at the end of the line, where value is null, and an empty one
            // such as "--entry=".
            if (!value || !*value) {
                std::snprintf(error, size_t(size), "option %s needs a value", arg);
                return RT_CMD_ERROR;
            }
            *target = value;
            continue;
        }
        if (arg[0] == '-' && arg[1] != '\0') {
            std::snprintf(error, size_t(size), "unknown option %s", arg);
            return RT_CMD_ERROR;
        }
        // Positional arguments fill what is still unset: "acme po:x" gives company and entry,
        // while after "--company acme" a single "po:x" is already the entry.
        if (positional == 0 && !o->company) o->company = arg;
        else if (positional <= 1 && !o->entry) o->entry = arg;
        else {
            std::snprintf(error, size_t(size), "unexpected argument %s", arg);
            return RT_CMD_ERROR;
        }
        positional++;
    }
    return RT_CMD_RUN;
}

const char *rt_master_path_of(const char *company_dir)
{
    static std::string master;
    const char *env = std::getenv("ORDFEED_MASTER");
    if (env && *env) {
        master = env;
    } else if (company_dir && *company_dir) {
        fs::path dir(company_dir);
        // A trailing slash leaves the path without a file name, so it is stripped first:
        // "/data/acme/" and "/data/acme" both give "/data".
        master = (dir.has_filename() ? dir : dir.parent_path()).parent_path().string();
    } else {
        master.clear();
    }
    return master.c_str();
}

// Returns the company's directory, or "" when neither the argument nor ORDFEED_COMPANY names one.
// The text is static and replaced by the next call. Whether the directory exists is left to the
// caller.
const char *rt_resolve_company(const char *company)
{
    static std::string dir;
    dir.clear();
    if (!company || !*company) {
        const char *env = std::getenv("ORDFEED_COMPANY");
        if (!env || !*env) return "";
        company = env;
    }
    std::error_code ec;
    fs::path given(company);
    // A slash or an existing directory of that name makes it a path, taken from the current
    // directory; otherwise it is a name under the data root. With ORDFEED_DATA=/srv/data and no
    // ./acme, "acme" becomes "/srv/data/acme".
    if (std::strchr(company, '/') || fs::is_directory(given, ec)) {
        fs::path abs = fs::absolute(given, ec);
        dir = (ec ? given : abs.lexically_normal()).string();
    } else {
        const char *data = std::getenv("ORDFEED_DATA");
        fs::path root = data && *data ? fs::path(data) : fs::path(rt_home_file("data"));
        dir = (root / given).lexically_normal().string();
    }
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir.c_str();
}

}  // extern "C"

// System keys held in memory for tests: stands in for the runtime's reader
// and records every read with its flag word.
#ifndef SYSKEYS_FAKE_H
#define SYSKEYS_FAKE_H

#include "temp_dir.h"
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "cwin.h"
#include "defs.h"
#include "runstate.h"
#include "syskeys.h"

namespace fakekeys {

inline std::map<std::string, std::string> &values()
{
    static std::map<std::string, std::string> v;
    return v;
}

inline std::vector<std::pair<std::string, int>> &reads()
{
    static std::vector<std::pair<std::string, int>> r;
    return r;
}

inline int reads_of(const std::string &name)
{
    int n = 0;
    for (auto &r : reads()) n += r.first == name;
    return n;
}

// As the runtime: the value, or "" and a non-zero status for a missing key;
// every read leaves its outcome in the status word.
inline char *reader(const char *name, int flags, int, int *status)
{
    static char ring[8][32];
    static int next = 0;
    char *out = ring[next];
    next = (next + 1) % 8;
    reads().emplace_back(name, flags);
    auto it = values().find(name);
    std::snprintf(out, 32, "%s", it == values().end() ? "" : it->second.c_str());
    const int result = it == values().end() ? MISSING : NOERROR;
    if (status) *status = result;
    Seterrcode(result);
    return out;
}

// Installed projects through the runtime's own list: a fresh file each time,
// since the runtime reads a list again only when its path changes.
class Projects {
public:
    Projects() { dir_.make("ordfeed-projects"); }
    ~Projects() { unsetenv("ORDFEED_PROJECTS"); }
    void install(std::initializer_list<const char *> names)
    {
        std::string text;
        for (const char *n : names) text += std::string(n) + "\n";
        std::string path = dir_.write(std::string("p").append(std::to_string(count_++)), text);
        setenv("ORDFEED_PROJECTS", path.c_str(), 1);
    }

private:
    testco::TempDir dir_;
    int count_ = 0;
};

// Fresh cells, getters and keys for each test; pop-ups answered headlessly.
inline void reset_all()
{
    values().clear();
    reads().clear();
    SetSysKeyReader(reader);
    ResetRunState();
    setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
    scr_script_push("");
    scr_log_clear();
    Seterrcode(NOERROR);
}

// The real system keys again, for the suites that run after.
inline void restore_all()
{
    SetSysKeyReader(nullptr);
    ResetRunState();
}

inline bool popped(const char *id)
{
    return scr_log_find((std::string("POPUP ") + id + ":").c_str(), 0) >= 0;
}

inline int pop_count(const char *id)
{
    int n = 0;
    std::string text = std::string("POPUP ") + id + ":";
    for (int at = scr_log_find(text.c_str(), 0); at >= 0; at = scr_log_find(text.c_str(), at + 1)) ++n;
    return n;
}

} // namespace fakekeys

#endif

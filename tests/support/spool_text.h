// What the print spool holds, read back as text.
#ifndef TESTS_SUPPORT_SPOOL_TEXT_H
#define TESTS_SUPPORT_SPOOL_TEXT_H

#include <cstring>
#include <string>
#include <vector>

#include "file_text.h"
#include "korprint.h"

namespace testco {

// The text of the last spooled report that match() takes ("" when there is none).
template <typename Match>
std::string last_spool_matching(Match match)
{
    std::vector<SpoolEntry> spools(64);
    const int n = spool_list(spools.data(), (int)spools.size());
    for (int i = n - 1; i >= 0; --i) {
        if (!match(spools[i])) continue;
        char path[512];
        if (spool_path(spools[i].spool_id, path, sizeof path) != 0) return "";
        return file_text(path);
    }
    return "";
}

inline std::string last_spool_titled(const char *title)
{
    return last_spool_matching([title](const SpoolEntry &e) { return std::strcmp(e.title, title) == 0; });
}

inline std::string last_spool_of(const char *report_def)
{
    return last_spool_matching([report_def](const SpoolEntry &e) { return std::strcmp(e.report_def, report_def) == 0; });
}

// The texts of every spooled report of the definition, in the order made.
inline std::string all_spools_of(const char *report_def)
{
    std::vector<SpoolEntry> spools(256);
    const int n = spool_list(spools.data(), (int)spools.size());
    std::string all;
    for (int i = 0; i < n; ++i) {
        if (std::strcmp(spools[i].report_def, report_def) != 0) continue;
        char path[512];
        if (spool_path(spools[i].spool_id, path, sizeof path) == 0) all += file_text(path);
    }
    return all;
}

}  // namespace testco

#endif

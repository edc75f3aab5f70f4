// The run log: where it ends now, and what was written after that.
#ifndef TESTS_SUPPORT_RUN_LOG_H
#define TESTS_SUPPORT_RUN_LOG_H

#include <fstream>
#include <sstream>
#include <string>

#include "korel.h"

namespace testco {

inline long run_log_size()
{
    std::ifstream in(rt_runlog_path(), std::ios::binary | std::ios::ate);
    return in ? static_cast<long>(in.tellg()) : 0;
}

inline std::string run_log_since(long from)
{
    std::ifstream in(rt_runlog_path(), std::ios::binary);
    if (!in) return "";
    in.seekg(from);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// How often text occurs in what was logged after from.
inline int run_log_count(long from, const std::string &text)
{
    const std::string log = run_log_since(from);
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

}  // namespace testco

#endif

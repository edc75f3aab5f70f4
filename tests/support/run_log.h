// The run log: where it ends now, and what was written after that.
#ifndef TESTS_SUPPORT_RUN_LOG_H
#define TESTS_SUPPORT_RUN_LOG_H

#include <string>

#include "file_text.h"
#include "korel.h"

namespace testco {

inline long run_log_size() { return file_size(rt_runlog_path()); }

inline std::string run_log_since(long from) { return file_text_since(rt_runlog_path(), from); }

// All of it.
inline std::string run_log() { return file_text(rt_runlog_path()); }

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

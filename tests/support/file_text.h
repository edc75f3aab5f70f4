// Files read whole: the working company's system log, say.
#ifndef TESTS_SUPPORT_FILE_TEXT_H
#define TESTS_SUPPORT_FILE_TEXT_H

#include <fstream>
#include <sstream>
#include <string>

#include "defs.h"

namespace testco {

// The whole of a file ("" when it cannot be read).
inline std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A log's length now (0 when there is none), and what was written to it
// after a length.
inline long file_size(const std::string &path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<long>(in.tellg()) : 0;
}

inline std::string file_text_since(const std::string &path, long from)
{
    const std::string all = file_text(path);
    return from < static_cast<long>(all.size()) ? all.substr(from) : std::string();
}

// The working company's system log, and what it holds.
inline std::string system_log_path() { return std::string(Get_wdname()) + "/log/system.log"; }
inline std::string system_log() { return file_text(system_log_path()); }

}  // namespace testco

#endif

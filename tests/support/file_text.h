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

// What the working company's system log holds.
inline std::string system_log() { return file_text(std::string(Get_wdname()) + "/log/system.log"); }

}  // namespace testco

#endif

// Around the screen of a program that a terminal test runs: the company it
// works in, and its answer handed back through a file once the screen ends.
#ifndef TESTS_SUPPORT_TMUX_PROGRAM_H
#define TESTS_SUPPORT_TMUX_PROGRAM_H

#include <cstdio>
#include <string>

#include "cwin.h"
#include "dbihdr.h"
#include "defs.h"
#include "filea.h"

namespace tmuxprog {

// The company in dir is the working one; its parent is the master data path.
inline void work_in(const std::string &dir)
{
    std::snprintf(Get_wdname(), 512, "%s", dir.c_str());
    std::snprintf(Get_mdpath(), 512, "%s", dir.substr(0, dir.rfind('/')).c_str());
}

// Ends the screen, closes the tables and writes the answer as a line of path.
inline void finish(const char *path, const std::string &answer)
{
    scr_end();
    FileCloseAllSlots();
    dbi_close(-1, 0);
    if (FILE *f = std::fopen(path, "w")) {
        std::fprintf(f, "%s\n", answer.c_str());
        std::fclose(f);
    }
}

}  // namespace tmuxprog

#endif

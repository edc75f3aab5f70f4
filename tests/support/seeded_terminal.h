// A real-terminal test whose company is made by the set-up program and then
// seeded from rows in the seeding program's text form, as an office would.
#ifndef TESTS_SUPPORT_SEEDED_TERMINAL_H
#define TESTS_SUPPORT_SEEDED_TERMINAL_H

#include <fstream>
#include <string>

#include "ddict.h"
#include "tmux_session.h"

namespace tmuxs {

class SeededTerminal : public Tmux {
protected:
    std::string company_;

    // The company folder under the test's directory, seeded with rows kept
    // in it as <name>.seed.
    void make_seeded_company(const std::string &name, const std::string &rows, const char *folder = "company")
    {
        company_ = dir_ + "/" + folder;
        char err[256] = "";
        ASSERT_EQ(dd_create_company(dir_.c_str(), company_.c_str(), err, sizeof err), 0) << err;
        const std::string seed = company_ + "/" + name + ".seed";
        std::ofstream(seed) << rows;
        ASSERT_EQ(dd_seed_company(company_.c_str(), seed.c_str(), nullptr, err, sizeof err), 0) << err;
    }
};

}  // namespace tmuxs

#endif

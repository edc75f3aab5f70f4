// A real-terminal test with a company of its own under the test's directory:
// its rows are seeded while it is the working company, and the connection is
// let go before the program under test opens it.
#pragma once

#include <cstdio>
#include <string>

#include "dbihdr.h"
#include "defs.h"
#include "temp_company.h"
#include "tmux_session.h"

namespace tmuxs {

class TmuxCompany : public Tmux {
protected:
    std::string company_;

    template <class Seed>
    void make_company(Seed seed)
    {
        company_ = dir_ + "/company";
        ASSERT_EQ(testco::copy_company(dir_, "company"), "");
        const std::string saved = Get_wdname();
        std::snprintf(Get_wdname(), 512, "%s", company_.c_str());
        seed();
        dbi_disconnect();
        std::snprintf(Get_wdname(), 512, "%s", saved.c_str());
    }
};

}  // namespace tmuxs

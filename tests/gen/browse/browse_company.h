// A company of its own per case for the browse windows, with the installed
// projects a case turns on, and what the windows showed read back from the
// session log.
#ifndef BROWSE_COMPANY_H
#define BROWSE_COMPANY_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "cwin.h"
#include "fieldtext.h"
#include "runstate.h"
#include "syskeys_fake.h"

namespace browse_test {

// The rows the windows showed, trimmed, from log line from on.
inline std::vector<std::string> shown_rows(int from = 0)
{
    std::vector<std::string> rows;
    for (int i = std::max(from, 0); i < scr_log_count(); ++i) {
        const std::string line = scr_log_line(i);
        if (line.rfind("ROW ", 0) == 0) rows.push_back(fieldtext::trimmed(line.c_str() + 4));
    }
    return rows;
}

// The session log, for a failure's message.
inline std::string log_text()
{
    std::string text;
    for (int i = 0; i < scr_log_count(); ++i) text += std::string(scr_log_line(i)) + "\n";
    return text;
}

class BrowseCompany : public BackendCompany {
protected:
    fakekeys::Projects projects_;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        use({});
    }
    // Exactly these projects installed, the cached answers forgotten.
    void use(std::initializer_list<const char *> projects)
    {
        projects_.install(projects);
        ResetRunState();
    }
};

}  // namespace browse_test

#endif

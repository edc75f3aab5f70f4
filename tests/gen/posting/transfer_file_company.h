// The company of the postings of transfer files, on each backend: a file
// written where the posting looks for it, each posting followed by a fresh
// run state, and a posting run in a child that a test's kill point (the
// posting's environment variable) may end part way.
#ifndef TESTS_GEN_POSTING_TRANSFER_FILE_COMPANY_H
#define TESTS_GEN_POSTING_TRANSFER_FILE_COMPANY_H

#include <cstdlib>
#include <string>
#include <vector>

#include "../core/backend_company.h"
#include "cashbook_rows.h"
#include "child_process.h"
#include "company_rows.h"
#include "filea.h"
#include "runstate.h"

class TransferFileCompany : public BackendCompany {
protected:
    // The posting under test: 0 when the file was posted.
    virtual int run_posting(const char *name) = 0;
    // The variable naming the posting's kill point.
    virtual const char *kill_variable() const = 0;

    void SetUp() override
    {
        BackendCompany::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        setenv("SLEEP", "1", 1);
    }
    void TearDown() override
    {
        unsetenv(kill_variable());
        unsetenv("SLEEP");
        BackendCompany::TearDown();
    }
    void seed(const std::string &rows)
    {
        testco::seed_rows(rows);
        fresh();
    }
    static void fresh()
    {
        FileCloseAllSlots();
        ResetRunState();
    }
    static std::string path(const char *name) { return rmc(name); }
    int post(const char *name, const std::vector<std::string> &lines)
    {
        cbrows::write_file(path(name), lines);
        return post_again(name);
    }
    int post_again(const char *name)
    {
        const int result = run_posting(name);
        fresh();
        return result;
    }
    // Posts the file in a child that ends as the kill point says; its status.
    int post_in_child(const char *name, const char *kill_at)
    {
        FileCloseAllSlots();
        const int status = testco::status_of_child(kill_variable(), kill_at, [this, name] {
            ResetRunState();
            return run_posting(name) == 0;
        });
        fresh();
        return status;
    }
    // Each file posted by a process of its own, all at once: their answers.
    std::vector<std::string> post_at_once(const std::vector<std::string> &names)
    {
        FileCloseAllSlots();
        dbi_disconnect();
        std::vector<testco::LineWriter> writers;
        for (const std::string &name : names)
            writers.push_back(testco::spawn_line_writer([this, name](int fd) {
                ResetRunState();
                const int result = run_posting(name.c_str());
                testco::write_text(fd, std::to_string(result) + "\n");
                return result == 0 ? 0 : 1;
            }));
        const std::vector<std::string> results = testco::drain_all(writers);
        fresh();
        return results;
    }
};

#endif

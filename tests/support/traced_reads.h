// The reads the table layer makes during a stretch of work, counted from the
// file-operation trace written to the debug log (POP_FILE 2): a guard of how
// a run's reads grow with its documents that holds on any machine, since it
// counts operations instead of timing them.
#pragma once

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filea.h"
#include "korel.h"

class TracedReads {
public:
    // The debug log is opened once a process, in the directory current at
    // its first line: the one current now in a test process.
    TracedReads()
    {
        char dir[PATH_MAX] = ".";
        if (!getcwd(dir, sizeof dir)) dir[0] = '.', dir[1] = '\0';
        path_ = std::string(dir) + "/deb" + std::to_string(uniqueno()) + ".log";
        from_ = lines().size();
        setenv("POP_FILE", "2", 1);
        FileTraceMode(-1);
    }
    ~TracedReads() { stop(); }
    TracedReads(const TracedReads &) = delete;
    TracedReads &operator=(const TracedReads &) = delete;

    void stop()
    {
        if (stopped_) return;
        FileTraceMode(0);
        unsetenv("POP_FILE");
        FileTraceMode(-1);
        stopped_ = true;
    }

    // Reads of the table of that file name ("slitem.m"), or of every table
    // and handle when none is named.
    int reads(const std::string &file = "") const
    {
        const std::string start = file.empty() ? "Read  " : "Read  " + file + " (";
        int n = 0;
        const std::vector<std::string> all = lines();
        for (size_t i = from_; i < all.size(); ++i) n += all[i].rfind(start, 0) == 0;
        return n;
    }

private:
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    std::string path_;
    size_t from_ = 0;
    bool stopped_ = false;
};

// The reads of runs of 2, 4 and 8 documents a customer (for the same number
// of customers): 4 documents more from the first run to the second and 8 from
// the second to the third, so every document more must cost the same reads.
inline ::testing::AssertionResult ReadsGrowAsTheDocuments(const std::vector<int> &reads)
{
    if (reads.size() != 3 || reads[0] <= 0) return ::testing::AssertionFailure() << "the trace counted no reads";
    if (reads[2] - reads[1] == 2 * (reads[1] - reads[0])) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "reads of runs of 2, 4 and 8 documents a customer: " << reads[0] << ", "
                                         << reads[1] << ", " << reads[2];
}

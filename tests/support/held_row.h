// A row that another process holds under its lock until the case lets it go:
// a child process reads it with lock on a connection of its own. The case's
// own tables are closed and its connection let go before the child starts.
#ifndef TESTS_SUPPORT_HELD_ROW_H
#define TESTS_SUPPORT_HELD_ROW_H

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "company_rows.h"
#include "dbihdr.h"
#include "filea.h"

namespace testco {

class HeldRow {
public:
    // Use as ASSERT_NO_FATAL_FAILURE(row.hold(file, key)).
    void hold(int file, const std::string &key)
    {
        FileCloseAllSlots();
        dbi_disconnect();
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(release_), 0);
        pid_ = fork();
        if (pid_ == 0) {
            const int h = dbi_open(table_path(file).c_str(), DBI_MODE_UPDATE, 0, 1);
            char k[DBI_KEY_SIZE + 1];
            std::snprintf(k, sizeof k, "%s", key.c_str());
            const char got = dbi_read(h, DBI_READ_D, k, 1, 1, nullptr, 0) >= 0 ? 'y' : 'n';
            char c;
            if (write(ready[1], &got, 1) != 1 || read(release_[0], &c, 1) < 0) std::_Exit(3);
            dbi_disconnect();
            std::_Exit(0);
        }
        char got = 'n';
        ASSERT_EQ(read(ready[0], &got, 1), 1);
        ASSERT_EQ(got, 'y') << key;
    }
    void release()
    {
        if (pid_ <= 0) return;
        if (write(release_[1], "x", 1) != 1) ADD_FAILURE() << "the holder did not hear";
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    ~HeldRow() { release(); }

private:
    pid_t pid_ = -1;
    int release_[2] = {-1, -1};
};

}  // namespace testco

#endif

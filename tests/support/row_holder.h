// Another process holding one row of a table locked until release(): the
// row another user is changing. The caller's own connections are closed
// first, so that the child shares none of them.
#ifndef TESTS_SUPPORT_ROW_HOLDER_H
#define TESTS_SUPPORT_ROW_HOLDER_H

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dbihdr.h"
#include "filea.h"

namespace testco {

class RowHolder {
public:
    // True once the child holds the row of key in the table at path; with
    // let_go_ms of 0 or more the child lets it go by itself after that time.
    bool hold(const std::string &path, const std::string &key, int row_size, int let_go_ms = -1)
    {
        if (!keep_slots_) FileCloseAllSlots();
        dbi_disconnect();
        int down[2], up[2];
        if (pipe(down) != 0 || pipe(up) != 0) return false;
        pid_ = fork();
        if (pid_ == 0) {
            close(down[1]);   // the parent's close of its end is the release
            close(up[0]);
            int h = dbi_open(path.c_str(), DBI_MODE_UPDATE, 0, 1);
            char k[DBI_KEY_SIZE + 1];
            std::snprintf(k, sizeof k, "%s", key.c_str());
            std::vector<char> row((size_t)row_size);
            char answer = dbi_read(h, DBI_READ_D, k, 1, 1, row.data(), row_size) >= 0 ? 'L' : 'E';
            if (write(up[1], &answer, 1) != 1) _exit(2);
            pollfd released = {down[0], POLLIN, 0};
            if (poll(&released, 1, let_go_ms) < 0) _exit(2);
            dbi_unlock(h, 0);
            dbi_disconnect();
            _exit(0);
        }
        close(down[0]);
        close(up[1]);
        to_child_ = down[1];
        from_child_ = up[0];
        char c = 0;
        return read(from_child_, &c, 1) == 1 && c == 'L';
    }
    void release()
    {
        if (to_child_ < 0) return;
        // Closing the pipe wakes the child (it may have let go already).
        close(to_child_);
        close(from_child_);
        to_child_ = from_child_ = -1;
        waitpid(pid_, nullptr, 0);
        if (!keep_slots_) FileCloseAllSlots();
    }
    // The caller's table slots stay as they are: a release from inside a
    // wait of the caller's own read must not close the table it reads.
    RowHolder &keeping_slots()
    {
        keep_slots_ = true;
        return *this;
    }
    ~RowHolder() { release(); }

private:
    pid_t pid_ = -1;
    bool keep_slots_ = false;
    int to_child_ = -1, from_child_ = -1;
};

}  // namespace testco

#endif

// A transfer file posted by a child process that is killed part way.
#ifndef KILLED_POSTING_H
#define KILLED_POSTING_H

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "dbihdr.h"
#include "filea.h"
#include "nlpost.h"
#include "runstate.h"

namespace nominal_test {

// Posts the file in a child killed after delay_ms; this process's tables
// and connection are closed first so that the child opens its own.
inline void post_killed_after(const std::string &file, int delay_ms)
{
    FileCloseAllSlots();
    dbi_disconnect();
    pid_t pid = fork();
    if (pid == 0) {
        ResetRunState();
        _exit(NlPostTransferFile(file.c_str(), "") == 0 ? 0 : 1);
    }
    usleep(delay_ms * 1000);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

}  // namespace nominal_test

#endif

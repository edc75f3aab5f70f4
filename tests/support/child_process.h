// Child processes of a test that write lines to a pipe while the test reads
// them: the numbers several processes took at once, say; and a child that a
// test's kill point may end part way.
#ifndef TESTS_SUPPORT_CHILD_PROCESS_H
#define TESTS_SUPPORT_CHILD_PROCESS_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "dbihdr.h"

namespace testco {

struct LineWriter {
    pid_t pid = -1;
    int from = -1;   // the read end of its pipe
};

// Forks a child that runs body(fd) on the write end of a pipe and ends with
// the status body answers (its connections closed first); pid -1 when the
// pipe or the fork failed.
template <typename Body>
LineWriter spawn_line_writer(Body body)
{
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid != 0) {
        close(fds[1]);
        if (pid < 0) close(fds[0]);
        return {pid, pid < 0 ? -1 : fds[0]};
    }
    close(fds[0]);
    const int status = body(fds[1]);
    dbi_disconnect();
    std::_Exit(status);
}

// Runs body (the exit status it answers) in a forked child, the test's own
// connections let go first and the child's closed at its end; the child's
// wait status (a kill point met inside shows as SIGKILL).
template <typename Body>
int status_of_forked(Body body)
{
    dbi_disconnect();
    const pid_t pid = fork();
    if (pid == 0) {
        const int result = body();
        dbi_disconnect();
        std::_Exit(result);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Runs body (true: its work succeeded) in a child with the environment
// variable kill_variable set to kill_at, the test's own connections let go
// first; the child's wait status (killed by SIGKILL when the point was met,
// else exit 0 or 1).
template <typename Body>
int status_of_child(const char *kill_variable, const char *kill_at, Body body)
{
    return status_of_forked([&] {
        setenv(kill_variable, kill_at, 1);
        return body() ? 0 : 1;
    });
}

// Runs body in a forked child (the test's own connections let go first)
// and kills it with SIGKILL after delay_ms unless it ended before; the
// child's wait status.
template <typename Body>
int status_killed_after(int delay_ms, Body body)
{
    dbi_disconnect();
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        dbi_disconnect();
        std::_Exit(0);
    }
    usleep(static_cast<useconds_t>(delay_ms) * 1000);
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

// Runs each body in a child of its own, all at once (the test's own
// connections let go first); true when every child ended with status 0.
template <typename Body>
bool all_at_once(const std::vector<Body> &bodies)
{
    dbi_disconnect();
    std::vector<pid_t> children;
    for (const Body &body : bodies) {
        const pid_t pid = fork();
        if (pid == 0) {
            const int result = body();
            dbi_disconnect();
            std::_Exit(result);
        }
        children.push_back(pid);
    }
    bool all_ended_well = true;
    for (pid_t pid : children) {
        int status = 0;
        if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            all_ended_well = false;
    }
    return all_ended_well;
}

inline bool write_text(int fd, const std::string &text)
{
    return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Every whole line still to come from fd, until its writer closes it; fd is
// closed then.
inline std::vector<std::string> drain(int fd)
{
    std::vector<std::string> lines;
    std::string line;
    char c;
    while (read(fd, &c, 1) == 1) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    close(fd);
    return lines;
}

// All the lines of the writers, each read to its end, and each writer
// expected to have ended well.
inline std::vector<std::string> drain_all(const std::vector<LineWriter> &writers)
{
    std::vector<std::string> all;
    for (const LineWriter &w : writers) {
        for (std::string &line : drain(w.from)) all.push_back(std::move(line));
        int status = 0;
        waitpid(w.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << w.pid << ": " << status;
    }
    return all;
}

// The lines that count children write at once, each running body(fd) on a
// connection of its own (the test's let go first), all of them drained.
template <typename Body>
std::vector<std::string> lines_of_children(int count, Body body)
{
    dbi_disconnect();
    std::vector<LineWriter> children;
    for (int n = 0; n < count; ++n) children.push_back(spawn_line_writer(body));
    return drain_all(children);
}

// Runs body in a child with the test hook named by hook set (a variable that
// makes the code under test kill its own process at a chosen point, with
// SIGKILL); true when the child died that way. The caller lets its tables
// and connection go first, as before any fork.
template <typename Body>
bool killed_at_hook(const char *hook, Body body)
{
    setenv(hook, "1", 1);
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        std::_Exit(0);
    }
    unsetenv(hook);
    if (pid < 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

// Runs body(fd) in a child (the caller lets its tables and connection go
// first), reads the line it writes on reaching the point it is to be killed
// at, and kills it there with SIGKILL: the line ("" when none came).
template <typename Body>
std::string killed_when_told(Body body)
{
    LineWriter child = spawn_line_writer(body);
    if (child.pid <= 0) return "";
    std::string said;
    char c;
    while (read(child.from, &c, 1) == 1 && c != '\n') said += c;
    kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    close(child.from);
    return said;
}

}  // namespace testco

#endif

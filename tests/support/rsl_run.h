// Runs the real `rsl` command of the build: its arguments, what it reads on
// standard input, and what it writes (standard output and error as one text)
// with its exit status.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace rsltest {

struct Run {
    int status = -1;
    std::string output;
};

// The day `today` gives in these runs, so that outputs can be compared.
inline const char *fixed_day() { return "15/12/2026"; }

inline Run run_rsl(const std::vector<std::string> &args, const std::string &input, const std::string &dir = ".",
                   const std::vector<std::string> &env = {})
{
    int out[2], in[2];
    Run r;
    if (pipe(out) != 0 || pipe(in) != 0) return r;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(in[1]);
        close(out[0]);
        if (chdir(dir.c_str()) != 0) _exit(127);
        setenv("ORDFEED_DATE", fixed_day(), 1);
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        unsetenv("TESTING");
        unsetenv("ORDFEED_COMPANY");
        for (const std::string &e : env) putenv(const_cast<char *>(e.c_str()));
        std::vector<char *> argv{const_cast<char *>(RSL_BIN)};
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(RSL_BIN, argv.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    if (!input.empty() && write(in[1], input.data(), input.size()) < 0) {}
    close(in[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) r.output.append(buf, (size_t)n);
    close(out[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

} // namespace rsltest

// The run log: one text file per company, <company>/log/run.log, one line per
// printlog call: "dd/mm/yyyy hh:mm:ss <program>@<host> <pid> <texts>" (the
// host tells apart processes of machines sharing a company on a server). Without a
// company the log is run.log in the user's private directory (rt_private_dir),
// and is not written when that is not private. Lines go out in one append
// each, so processes sharing a company never interleave within a line.
#include "korel.h"
#include "rtfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

// "" when there is no place the log may be written.
std::string log_path()
{
    const char *company = Get_wdname();
    if (company && *company) {
        std::string dir = std::string(company) + "/log";
        rt_make_dir(dir.c_str());
        return dir + "/run.log";
    }
    const char *own = rt_private_dir();
    return own ? std::string(own) + "/run.log" : std::string();
}

// Said once per run when a file or directory planted in the log's place is
// refused; a log that cannot be written at all is lost silently, as ever.
void say_not_logged(const std::string &path)
{
    static bool said = false;
    if (said || (errno != EACCES && errno != ELOOP)) return;
    said = true;
    std::string why = path.empty() ? std::string("$TMPDIR/ordfeed-<uid> is not a private directory of this user")
                                   : path + ": " + std::strerror(errno);
    std::fprintf(stderr, "%s: the run log is not written: %s\n", getprog(), why.c_str());
}

}  // namespace

extern "C" {

const char *rt_runlog_path(void)
{
    static std::string path;
    path = log_path();
    return path.c_str();
}

void printlog_texts(const char *const *texts)
{
    // The wall clock, not the run's system date and time, which stay as the
    // job last refreshed them.
    char stamp[32];
    std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    std::strftime(stamp, sizeof stamp, "%d/%m/%Y %H:%M:%S", &now);

    static const std::string host = [] {
        char name[256] = "";
        gethostname(name, sizeof name - 1);
        return std::string(name);
    }();
    std::string line = std::string(stamp) + " " + getprog() + "@" + host + " " + std::to_string(getpid());
    for (; texts && *texts; ++texts) {
        line += ' ';
        for (const char *p = *texts; *p; p++) line += (*p == '\n' || *p == '\r') ? ' ' : *p;
    }
    line += '\n';

    const std::string path = log_path();
    int fd = path.empty() ? -1 : rt_open_file(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW);
    if (fd < 0) {
        say_not_logged(path);
        return;
    }
    ssize_t ignored = write(fd, line.data(), line.size());
    (void)ignored;
    close(fd);
}

}  // extern "C"

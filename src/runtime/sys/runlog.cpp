// The run log: one text file per company, <company>/log/run.log, one line per
// printlog call: "dd/mm/yyyy hh:mm:ss <program>@<host> <pid> <texts>" (the
// host tells apart processes of machines sharing a company on a server). Without a
// company the log is $TMPDIR/ordfeed-run.log. Lines go out in one append each,
// so processes sharing a company never interleave within a line.
#include "korel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

std::string log_path()
{
    const char *company = Get_wdname();
    if (company && *company) {
        std::string dir = std::string(company) + "/log";
        mkdir(dir.c_str(), 0775);
        return dir + "/run.log";
    }
    const char *tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/ordfeed-run.log";
}

}  // namespace

extern "C" {

const char *rt_runlog_path(void)
{
    static std::string path;
    path = log_path();
    return path.c_str();
}

void printlog(const char *text, ...)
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
    va_list ap;
    va_start(ap, text);
    for (const char *part = text; part; part = va_arg(ap, const char *)) {
        line += ' ';
        for (const char *p = part; *p; p++) line += (*p == '\n' || *p == '\r') ? ' ' : *p;
    }
    va_end(ap);
    line += '\n';

    int fd = open(log_path().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0664);
    if (fd < 0) return;
    ssize_t ignored = write(fd, line.data(), line.size());
    (void)ignored;
    close(fd);
}

}  // extern "C"

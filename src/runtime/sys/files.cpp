// Files the program makes hold a company's rows, its users' password hashes
// or what a run did: they are created with modes of their own, never the
// umask's; those at fixed names outside a company live in a directory of the
// user's own and are never opened through a link planted there.
#include "korel.h"
#include "rtfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

std::string parent_of(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

extern "C" {

int rt_new_file_mode(const char *dir)
{
    struct stat st;
    const mode_t group = dir && stat(dir, &st) == 0 ? st.st_mode & (S_IRGRP | S_IWGRP) : 0;
    return int(S_IRUSR | S_IWUSR | group);
}

int rt_open_file(const char *path, int flags)
{
    const bool only_new = flags & O_EXCL;
    flags |= O_CLOEXEC;
    const int mode = rt_new_file_mode(parent_of(path).c_str());
    int fd = open(path, flags | O_CREAT | O_EXCL, mode);
    if (fd >= 0) {
        // The umask may have taken group bits the directory grants.
        if (fchmod(fd, mode_t(mode)) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }
    if (errno != EEXIST || only_new) return -1;
    return open(path, flags & ~(O_CREAT | O_EXCL));
}

int rt_make_dir(const char *path)
{
    if (mkdir(path, 0700) == 0) {
        struct stat parent;
        const mode_t group = stat(parent_of(path).c_str(), &parent) == 0 ? parent.st_mode & S_IRWXG : 0;
        return chmod(path, S_IRWXU | group);
    }
    struct stat st;
    return errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

const char *rt_private_dir(void)
{
    static std::string dir;
    const char *tmp = std::getenv("TMPDIR");
    dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/ordfeed-" + std::to_string(getuid());
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return nullptr;
    // Ours alone, or another user (or a link) got there first.
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        errno = EACCES;
        return nullptr;
    }
    return dir.c_str();
}

}  // extern "C"

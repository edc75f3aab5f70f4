// A preloaded library that makes the storage fail as a full or broken disk
// does, for the files a test names, so that a program's answer to a failed
// write or sync can be seen end to end. Set in the environment:
//   ORDFEED_FAULT_PATH   a part of the path of the files that fail; with a
//                        last "$", the end of their path
//   ORDFEED_FAULT_OP     write (write, pwrite, stdio flushes) or sync
//                        (fsync, fdatasync); default write
//   ORDFEED_FAULT_AFTER  how many such calls pass before they fail; default 0
//   ORDFEED_FAULT_ERRNO  ENOSPC (default) or EIO
// Without ORDFEED_FAULT_PATH every call passes.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Op { Write, Sync };

template <typename Fn>
Fn next_fn(const char *name)
{
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

std::atomic<long> passed{0};

bool path_matches(int fd)
{
    const char *part = std::getenv("ORDFEED_FAULT_PATH");
    if (!part || !*part || fd < 0) return false;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = '\0';
    const size_t want = std::strlen(part), have = (size_t)n;
    if (part[want - 1] != '$') return std::strstr(path, part) != nullptr;
    return have >= want - 1 && std::strncmp(path + have - (want - 1), part, want - 1) == 0;
}

// Whether this call on fd fails; errno is set when it does.
bool fails(int fd, Op op)
{
    const char *want = std::getenv("ORDFEED_FAULT_OP");
    const Op wanted = want && std::strcmp(want, "sync") == 0 ? Op::Sync : Op::Write;
    if (op != wanted || !path_matches(fd)) return false;
    const char *after = std::getenv("ORDFEED_FAULT_AFTER");
    if (passed.fetch_add(1) < (after ? std::atol(after) : 0)) return false;
    const char *code = std::getenv("ORDFEED_FAULT_ERRNO");
    errno = code && std::strcmp(code, "EIO") == 0 ? EIO : ENOSPC;
    return true;
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void *buf, size_t n)
{
    static auto real = next_fn<ssize_t (*)(int, const void *, size_t)>("write");
    return fails(fd, Op::Write) ? -1 : real(fd, buf, n);
}

ssize_t pwrite(int fd, const void *buf, size_t n, off_t off)
{
    static auto real = next_fn<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
    return fails(fd, Op::Write) ? -1 : real(fd, buf, n, off);
}

ssize_t pwrite64(int fd, const void *buf, size_t n, off64_t off)
{
    static auto real = next_fn<ssize_t (*)(int, const void *, size_t, off64_t)>("pwrite64");
    return fails(fd, Op::Write) ? -1 : real(fd, buf, n, off);
}

ssize_t writev(int fd, const struct iovec *iov, int count)
{
    static auto real = next_fn<ssize_t (*)(int, const struct iovec *, int)>("writev");
    return fails(fd, Op::Write) ? -1 : real(fd, iov, count);
}

int fsync(int fd)
{
    static auto real = next_fn<int (*)(int)>("fsync");
    return fails(fd, Op::Sync) ? -1 : real(fd);
}

int fdatasync(int fd)
{
    static auto real = next_fn<int (*)(int)>("fdatasync");
    return fails(fd, Op::Sync) ? -1 : real(fd);
}

// The C library's streams write through its own internal calls, which a
// preloaded write never sees: their flushes fail here instead, as a full
// disk makes them fail.
int fflush(FILE *stream)
{
    static auto real = next_fn<int (*)(FILE *)>("fflush");
    if (stream && fails(fileno(stream), Op::Write)) return EOF;
    return real(stream);
}

}  // extern "C"

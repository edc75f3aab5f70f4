// The permission bits of files the program made, and a umask set for the
// length of a test.
#ifndef TESTS_SUPPORT_FILE_MODES_H
#define TESTS_SUPPORT_FILE_MODES_H

#include <sys/stat.h>

#include <string>

namespace testco {

// The permission bits of path (links not followed), or -1 when it is missing.
inline int mode_of(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

class UmaskFor {
public:
    explicit UmaskFor(mode_t mask) : before_(umask(mask)) {}
    ~UmaskFor() { umask(before_); }
    UmaskFor(const UmaskFor &) = delete;
    UmaskFor &operator=(const UmaskFor &) = delete;

private:
    mode_t before_;
};

} // namespace testco

#endif

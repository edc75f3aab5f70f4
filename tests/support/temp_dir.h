// A temporary directory for tests.
//
// Death-test children and runs that end through the runtime's abort leave by
// exit(): a directory is removed only by the process that made it, so a child
// never pulls it from under its parent.
#ifndef TESTS_SUPPORT_TEMP_DIR_H
#define TESTS_SUPPORT_TEMP_DIR_H

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace testco {

class TempDir {
public:
    TempDir() = default;
    ~TempDir() { remove(); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // A fresh /tmp/<prefix>-XXXXXX; false when none could be made.
    bool make(const char *prefix)
    {
        remove();
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data())) return false;
        path_ = pattern;
        creator_ = getpid();
        return true;
    }
    void remove()
    {
        if (path_.empty()) return;
        if (getpid() == creator_) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
        path_.clear();
    }
    bool made() const { return !path_.empty(); }
    const std::string &path() const { return path_; }
    std::string file(const std::string &relative) const { return path_ + "/" + relative; }
    // Writes text to a file in the directory; its full path.
    std::string write(const std::string &relative, const std::string &text) const
    {
        std::string full = file(relative);
        std::ofstream(full) << text;
        return full;
    }

private:
    std::string path_;
    pid_t creator_ = 0;
};

} // namespace testco

#endif

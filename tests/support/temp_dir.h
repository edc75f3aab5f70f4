// A temporary directory for tests.
//
// Death-test children and runs that end through the runtime's abort leave by
// exit(): a directory is removed only by the process that made it, so a child
// never pulls it from under its parent; one that a process made and never
// removed (its owner skipped by exit()) goes when that process exits.
#ifndef TESTS_SUPPORT_TEMP_DIR_H
#define TESTS_SUPPORT_TEMP_DIR_H

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace testco {

// Directories made by this process and not removed yet. Never destroyed:
// static TempDirs are destroyed after it would be.
// Each with the process that made it: a forked child inherits the list.
inline std::map<std::string, pid_t> &pending_dirs()
{
    static auto *dirs = new std::map<std::string, pid_t>;
    return *dirs;
}

inline void remove_pending_dirs()
{
    std::error_code ec;
    for (const auto &[dir, creator] : pending_dirs())
        if (creator == getpid()) std::filesystem::remove_all(dir, ec);
    pending_dirs().clear();
}

// Where temporary directories go: $TMPDIR, else /tmp.
inline std::string temp_root()
{
    const char *tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

class TempDir {
public:
    TempDir() = default;
    ~TempDir() { remove(); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    // A fresh <temp_root>/<prefix>-XXXXXX; false when none could be made.
    bool make(const char *prefix)
    {
        remove();
        std::string pattern = temp_root() + "/" + prefix + "-XXXXXX";
        if (!mkdtemp(pattern.data())) return false;
        path_ = pattern;
        creator_ = getpid();
        static const bool hooked = (std::atexit(remove_pending_dirs), true);
        (void)hooked;
        pending_dirs()[path_] = creator_;
        return true;
    }
    void remove()
    {
        if (path_.empty()) return;
        if (getpid() == creator_) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
            pending_dirs().erase(path_);
        }
        path_.clear();
    }
    bool made() const { return !path_.empty(); }
    const std::string &path() const { return path_; }
    std::string file(const std::string &relative) const { return path_ + "/" + relative; }
    // Writes text to a file in the directory (making its folders); its full path.
    std::string write(const std::string &relative, const std::string &text) const
    {
        std::string full = file(relative);
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path(), ec);
        std::ofstream(full) << text;
        return full;
    }
    // A file's text; "" when there is none.
    std::string read(const std::string &relative) const
    {
        std::ifstream in(file(relative));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
    pid_t creator_ = 0;
};

} // namespace testco

#endif

// A fresh temporary directory for one test, removed with everything in it.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class ScratchDir {
public:
    // mkdtemp fills in the X characters inside pattern's own buffer and returns null on failure,
    // which leaves path_ empty.
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ordfeed-core-XXXXXX").string();
        char *made = mkdtemp(pattern.data());
        path_ = made ? made : "";
    }
    ~ScratchDir()
    {
        // The error_code overload reports failure without throwing, which matters in a destructor.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same directory a second time, while the other object still used it.
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    const std::string &path() const { return path_; }
    std::string file(const std::string &relative) const { return path_ + "/" + relative; }

    void write(const std::string &relative, const std::string &content) const
    {
        std::filesystem::path p = file(relative);
        // Makes missing parents, so writing acme/ordfeed.db also creates the company directory.
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << content;
    }
    std::string read(const std::string &relative) const
    {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(file(relative));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

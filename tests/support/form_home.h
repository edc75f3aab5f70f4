// An installation of its own for screen tests: the real messages and the
// forms a test writes (ORDFEED_HOME points at it while it lives).
#ifndef TESTS_GEN_CORE_FORM_HOME_H
#define TESTS_GEN_CORE_FORM_HOME_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "temp_dir.h"

namespace testco {

class FormHome {
public:
    ~FormHome() { setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1); }
    // Use as ASSERT_NO_FATAL_FAILURE(home.make()).
    void make()
    {
        ASSERT_TRUE(dir_.make("ordfeed-home"));
        std::filesystem::create_symlink(std::filesystem::path(ORDFEED_SOURCE_DIR) / "messages", dir_.file("messages"));
        setenv("ORDFEED_HOME", dir_.path().c_str(), 1);
    }
    // Writes forms/<relative> (".frm" or ".prt" included).
    void form(const std::string &relative, const std::string &text) const
    {
        std::filesystem::path p = dir_.file("forms/" + relative);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    const std::string &path() const { return dir_.path(); }

private:
    TempDir dir_;
};

} // namespace testco

#endif

// A fresh installation home and company directory per test, and helpers to
// read what was printed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "defs.h"
#include "korel.h"
#include "korprint.h"
#include "temp_dir.h"

// Gives each print test a temporary directory with its own home and company, and points the
// process-wide settings at them: ORDFEED_HOME, the working directory name, the module and context,
// and the error code. TearDown restores the environment and clears the directory name. A derived
// SetUp must call this one first, because write_form and the log readers build on the paths set
// here.
class PrintTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.make("print_test"));
        root_ = dir_.path();
        home_ = root_ + "/home";
        company_ = root_ + "/company";
        std::filesystem::create_directories(home_ + "/forms/sys");
        std::filesystem::create_directories(company_);
        // Copied before setenv, which may invalidate the pointer from getenv. An unset variable is
        // kept as an empty string, and TearDown then unsets it.
        saved_home_ = std::getenv("ORDFEED_HOME") ? std::getenv("ORDFEED_HOME") : "";
        setenv("ORDFEED_HOME", home_.c_str(), 1);
        std::snprintf(Get_wdname(), 512, "%s", company_.c_str());
        setapp_context("po", "order_load_sql");
        Seterrcode(NOERROR);
    }

    void TearDown() override
    {
        if (saved_home_.empty()) unsetenv("ORDFEED_HOME");
        else setenv("ORDFEED_HOME", saved_home_.c_str(), 1);
        Get_wdname()[0] = '\0';
        dir_.remove();
    }

    static void setapp_context(const char *module, const char *context)
    {
        std::snprintf(Get_module(), 16, "%s", module);
        std::snprintf(Getc_appid(), 64, "%s", context);
    }

    // Writes forms/<relative>.prt under the test home.
    void write_form(const std::string &relative, const std::string &text)
    {
        std::filesystem::path path = home_ + "/forms/" + relative + ".prt";
        std::filesystem::create_directories(path.parent_path());
        // The temporary stream closes at the end of the statement, so the form is on disk before
        // the next call looks for it.
        std::ofstream(path) << text;
    }

    static std::string read_file(const std::string &path)
    {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    static std::vector<std::string> lines_of(const std::string &text)
    {
        std::vector<std::string> lines;
        std::stringstream in(text);
        // A final newline adds no empty line, and a form feed stays at the front of its line.
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    static std::string spool_text(int spool_id)
    {
        char path[1024];
        if (spool_path(spool_id, path, sizeof path) != 0) return "";
        return read_file(path);
    }

    std::string run_log() const { return read_file(company_ + "/log/run.log"); }

    testco::TempDir dir_;
    std::string root_, home_, company_, saved_home_;
};

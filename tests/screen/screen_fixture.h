// A fresh installation directory per test (forms and messages of a test
// context) and a clean headless screen session.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cwin.h"
#include "defs.h"
#include "korel.h"
#include "temp_dir.h"

// SetUp and TearDown bracket each test, so a derived class that overrides either must call the
// base version too.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.make("scrtest"));
        home_ = dir_.path();
        // getenv gives null for an unset variable. That is kept as an empty string, which tells
        // TearDown to unset it again.
        saved_home_ = std::getenv("ORDFEED_HOME") ? std::getenv("ORDFEED_HOME") : "";
        setenv("ORDFEED_HOME", home_.c_str(), 1);
        // An inherited ORDFEED_AUTO would make pop-ups answer by themselves and leave scripted
        // keys unread.
        unsetenv("ORDFEED_AUTO");
        write("messages/common.msg",
              "f1\tF1 Exit\nf9\tF9 Accept\nno_records\tNo records found\n"
              "row_in_use\tRow %s of %s is in use\nconfirm_delete\tDelete this row?\n");
        setapp("tt", "screen_test", 10);
        scr_reset();
        scr_script_push(nullptr); // headless from here on
        // Logged lines are searched from index 0, so whatever the setup logged is dropped first.
        scr_log_clear();
        // Any key may end input until a test sets its own list.
        allowkey(0);
        *Getfieldnum() = 1;
    }

    void TearDown() override
    {
        scr_reset();
        dir_.remove();
        if (saved_home_.empty()) unsetenv("ORDFEED_HOME");
        else setenv("ORDFEED_HOME", saved_home_.c_str(), 1);
    }

    void write(const std::string &relative, const std::string &text) { dir_.write(relative, text); }

    void form(const std::string &name, const std::string &text)
    {
        write("forms/tt/screen_test/" + name + ".frm", text);
    }

    // scr_log_find returns the index of the first matching line, or -1, so index 0 counts as
    // found.
    bool logged(const std::string &text) { return scr_log_find(text.c_str(), 0) >= 0; }
    int where(const std::string &text) { return scr_log_find(text.c_str(), 0); }

    testco::TempDir dir_;
    std::string home_, saved_home_;
};

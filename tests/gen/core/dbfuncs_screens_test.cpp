// Key columns shown on a form, headless, from a form file in a temporary
// installation home.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "cwin.h"
#include "dbfuncs.h"
#include "korel.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own installation home holding a single form file, with that form already open
// and a two-part key ready in key_. TearDown undoes the steps, so neither the environment nor the
// application context carries over to another test.
class KeyColumnsForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home_dir_.make("ordfeed-keyform"));
        home_ = home_dir_.path();
        fs::create_directories(home_ / "forms/dd/keys");
        fs::create_directories(home_ / "messages");
        std::ofstream(home_ / "forms/dd/keys/keycols.frm") << "array key_column_name 2 1 20 S20 8\n"
                                                             "array range_separator 2 23 1 S1 8\n";
        // The old value is copied because setenv may invalidate the pointer from getenv; had_home_
        // tells an unset variable from an empty one, so TearDown can restore either.
        const char *old = std::getenv("ORDFEED_HOME");
        old_home_ = old ? old : "";
        had_home_ = old != nullptr;
        setenv("ORDFEED_HOME", home_.c_str(), 1);
        // The context is saved before setapp replaces it, and restapp puts it back.
        saveapp(context_);
        setapp("dd", "keys", 0);
        scr_script_push("");
        scr_log_clear();
        ASSERT_EQ(openform("keycols"), 0);
        key_.nparts = 2;
        std::strcpy(key_.parts[0].name, "warehouse");
        std::strcpy(key_.parts[1].name, "product");
    }
    void TearDown() override
    {
        scr_reset();
        restapp(context_);
        if (had_home_) setenv("ORDFEED_HOME", old_home_.c_str(), 1);
        else unsetenv("ORDFEED_HOME");
        home_dir_.remove();
    }
    testco::TempDir home_dir_;
    fs::path home_;
    std::string old_home_;
    bool had_home_ = false;
    char context_[APPCTX_SIZE] = {};
    KeyDescription key_{};
    KeyColumnText texts_[8];
};

TEST_F(KeyColumnsForm, PartsAndRangeSeparatorsFillTheArrays)
{
    // With the last argument 1, each of the two parts gets a "-" separator, so element 2 has one
    // and element 3 has none. A name is padded to 18 characters, then a blank and a colon make 20.
    FormKeyColumns("keycols", texts_, &key_, 1);
    EXPECT_STREQ(texts_[0], "warehouse          :");
    EXPECT_STREQ(texts_[1], "product            :");
    EXPECT_STREQ(texts_[2], "");
    EXPECT_GE(scr_log_find("FIELD keycols.key_column_name[1]=warehouse", 0), 0);
    EXPECT_GE(scr_log_find("FIELD keycols.range_separator[2]=-", 0), 0);
    EXPECT_EQ(scr_log_find("FIELD keycols.range_separator[3]=-", 0), -1);

    scr_log_clear();
    FormKeyColumns("keycols", texts_, &key_, 0);
    EXPECT_EQ(scr_log_find("=-", 0), -1);
}

TEST_F(KeyColumnsForm, ScreenItemsAreNumberedOnFromTheCounter)
{
    int item = 5;
    // The counter moves on by 16 whether the key has two parts (5 to 21) or three (1 to 17).
    EXPECT_EQ(ScreenKeyColumns(texts_, &item, &key_, 1), 21);
    EXPECT_EQ(item, 21);
    EXPECT_STREQ(texts_[1], "product            :");
    EXPECT_STREQ(texts_[7], "");
    item = 1;
    KeyDescription three = key_;
    three.nparts = 3;
    // Nineteen characters, one more than fits, so the last underscore is cut.
    std::strcpy(three.parts[2].name, "a_name_of_nineteen_");
    EXPECT_EQ(ScreenKeyColumns(texts_, &item, &three, 0), 17);
    EXPECT_STREQ(texts_[2], "a_name_of_nineteen :");
}

}  // namespace

// The interest-category browse run headless with scripted keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cwin.h"
#include "interest_rows.h"
#include "ledgerxref.h"

namespace {

// The browse takes its rows from a source installed by the test and its keys from a script, so it
// runs without a terminal or a company. What it would show goes to the screen log, and the choice
// comes back in the caller's field. The source and the script are global to the screen layer, so
// they are cleared around each test.
class InterestCategories : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        scr_reset();
        scr_log_clear();
    }
    void TearDown() override
    {
        scr_browse_source(nullptr);
        scr_reset();
    }
};

TEST_F(InterestCategories, TheChosenCategoryReplacesTheCallersOnlyOnF9)
{
    const struct {
        const char *start, *keys, *category;
    } cases[] = {
        {"", "F9", "A01"},
        {"", "DOWN,F9", "B02"},          // A01's second row is not offered
        {"B02", "DOWN,F9", "C03"},
        {"C03", "UP,UP,F9", "A01"},
        {"A01", "DOWN,F1", "A01"},       // abandoned: the field stays
        {"ZZZ", "F9", "C03"},            // past the last: the last is shown
    };
    for (const auto &c : cases) {
        scr_reset();
        // Installed after the reset and before the browse, which reads its rows from it.
        scr_browse_source(&interestrows::kSource);
        scr_script_push(c.keys);
        // Room for a three-character category and its end. The field is both the starting position
        // and the result, so F1 must leave it as it was.
        char category[4];
        std::snprintf(category, sizeof category, "%s", c.start);
        InterestCategoryBrowse(category, 1);
        EXPECT_STREQ(category, c.category) << c.start << " " << c.keys;
        EXPECT_EQ(interestrows::g_last_index, 1);
    }
}

TEST_F(InterestCategories, ShowsTitleAndColumnsAsTheRowsGiveThem)
{
    scr_browse_source(&interestrows::kSource);
    scr_script_push("F1");
    char category[4] = "";
    InterestCategoryBrowse(category, 1);
    std::string shown;
    // Joining the log into one text lets the search below prove that the three rows follow each
    // other directly, with no repeated row between them.
    for (int line = 0; line < scr_log_count(); ++line) shown += std::string(scr_log_line(line)) + "\n";
    // The category cut to three in eleven, the description, the days in eight.
    EXPECT_NE(shown.find("BROWSE Interest categories | Category    Description          Lat days\n"),
              std::string::npos) << shown;
    EXPECT_NE(shown.find("ROW A01         Monthly accounts           30\n"
                         "ROW B02         Trade customers            45\n"
                         "ROW C03         Overseas                   60\n"),
              std::string::npos) << "a repeated category is left out\n" << shown;
}

} // namespace

// The manual apportionment screen headless, with scripted keys: the
// system's split kept, amounts changed and kept or dropped, an amount above
// its maximum and a total off the control total refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cwin.h"
#include "manual_split.h"
#include "vlmanual.h"

namespace {

using vote_test::amounts_text;
using vote_test::partly_paid_split;

class ManualApportion : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("ORDFEED_HOME", ORDFEED_SOURCE_DIR, 1);
        scr_reset();
        scr_log_clear();
    }
    void TearDown() override { scr_reset(); }

    bool shown(const char *text) const { return scr_log_find(text, 0) >= 0; }
};

struct KeysCase {
    const char *keys;
    const char *amounts;
    int last_key;
};

class ManualKeys : public ManualApportion, public ::testing::WithParamInterface<KeysCase> {};

TEST_P(ManualKeys, AmountsAfterTheKeys)
{
    std::vector<VlWorkRow> rows = partly_paid_split();
    ASSERT_EQ(amounts_text(rows), "30 20");
    scr_script_push(GetParam().keys);
    EXPECT_EQ(VlManualApportion(rows), GetParam().last_key);
    EXPECT_EQ(amounts_text(rows), GetParam().amounts) << GetParam().keys;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, ManualKeys,
    ::testing::Values(KeysCase{"F9", "30 20", 9},                           // the system's split kept
                      KeysCase{"F4,=25,F8,=25,F1,F9", "25 25", 9},          // changed and kept
                      KeysCase{"F4,=25,F8,=25,F1,F1", "30 20", 1},          // changed and dropped
                      KeysCase{"F4,=20,F8,=30,F1,F9", "20 30", 9},          // row 2 up to its maximum of 40
                      KeysCase{"F4,F8,F8,F7,=26,F8,=24,F1,F9", "26 24", 9}));   // past the end, back up

TEST_F(ManualApportion, AmountAboveItsMaximumIsRefused)
{
    std::vector<VlWorkRow> rows = partly_paid_split();
    // Row 1 may take at most 60: -70 is refused and the row keeps 30.
    scr_script_push("F4,=-70,F1,RETURN,F1,F9");
    VlManualApportion(rows);
    EXPECT_TRUE(shown("greater than the line's maximum"));
    EXPECT_EQ(amounts_text(rows), "30 20");
}

TEST_F(ManualApportion, TotalOffTheControlTotalIsRefusedUntilPutRight)
{
    std::vector<VlWorkRow> rows = partly_paid_split();
    scr_script_push("F4,=25,F1,RETURN,F8,=25,F1,F9");
    EXPECT_EQ(VlManualApportion(rows), 9);
    EXPECT_TRUE(shown("must equal the control total"));
    EXPECT_EQ(amounts_text(rows), "25 25");
}

TEST_F(ManualApportion, TotalOffByLessThanACentPasses)
{
    std::vector<VlWorkRow> rows = partly_paid_split();
    scr_script_push("F4,=29.999,F8,=20.001,F1,F9");
    EXPECT_EQ(VlManualApportion(rows), 9);
    EXPECT_FALSE(shown("must equal the control total"));
}

TEST_F(ManualApportion, UnansweredWithTheTotalOffDropsTheChanges)
{
    std::vector<VlWorkRow> rows = partly_paid_split();
    scr_script_push("F4,=25,F1");
    EXPECT_EQ(VlManualApportion(rows), 1);
    EXPECT_EQ(amounts_text(rows), "30 20");
}

}  // namespace

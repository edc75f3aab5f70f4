// One call forgets what every unit kept for the run.
#include <gtest/gtest.h>

#include "po_fixture.h"
#include "posettings.h"
#include "runstate.h"

namespace {

int g_resets = 0;
void count_reset() { ++g_resets; }

TEST(RunStateTest, EveryRegisteredResetRunsAtEachCall)
{
    RegisterRunState(count_reset);
    RegisterRunState(nullptr);  // ignored, not called
    g_resets = 0;
    ResetRunState();
    ResetRunState();
    EXPECT_EQ(2, g_resets);
}

class RunStateSettingsTest : public pofix::Company {};

// Settings of two units read once for the run: both read afresh after the one call.
TEST_F(RunStateSettingsTest, SettingsKeptForTheRunAreReadAgain)
{
    pofix::set_key("POFMTCHAR", "AB");
    pofix::set_key("POPRICING", "NO");
    ResetRunState();
    EXPECT_STREQ("AB", LoadPoReqKeys()->format_chars);
    EXPECT_EQ(0, +LoadPoSettings()->pricing);
    pofix::set_key("POFMTCHAR", "CD");
    pofix::set_key("POPRICING", "P");
    EXPECT_STREQ("AB", LoadPoReqKeys()->format_chars);  // kept until the reset
    ResetRunState();
    EXPECT_STREQ("CD", LoadPoReqKeys()->format_chars);
    EXPECT_EQ(1, +LoadPoSettings()->pricing);
}

} // namespace

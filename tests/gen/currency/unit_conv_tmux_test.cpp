// The entry of a missing unit conversion at a real terminal: a refused
// factor, then one accepted and stored for the next conversion.
#include <cstdio>
#include <string>

#include "seeded_terminal.h"

namespace {

using tmuxs::run;

class UnitConversionScreen : public tmuxs::SeededTerminal {};

TEST_F(UnitConversionScreen, RefusedFactorThenAcceptedAndStored)
{
    ASSERT_NO_FATAL_FAILURE(make_seeded_company(
        "units", "[sysdir.m]\nkey_name,key_value\n\"STCHECKDEC\",\"N\"\n"
                 "[stunitd.m]\nunit_code,description,long_description,no_of_decs\n"
                 "\"CRATE\",\"Crate\",\"Crate of packs\",\"0\"\n\"PACK\",\"Pack\",\"Pack\",\"0\"\n"));
    const std::string out = dir_ + "/unitconv.txt";
    start_program("prices_tmuxprog", out + " " + company_ + " unitconv");
    ASSERT_TRUE(shows("Unit Conversion")) << pane();
    EXPECT_NE(pane().find("01WIDGET"), std::string::npos) << pane();
    EXPECT_NE(pane().find("CRATE"), std::string::npos) << pane();
    // A factor of 0 is refused and the cursor goes back to it.
    run(tmux("send-keys -t scr 0 Enter M Enter F9"));
    ASSERT_TRUE(shows("The factor must be greater than zero")) << pane();
    run(tmux("send-keys -t scr Enter"));
    run(tmux("send-keys -t scr 1 2 Enter F9"));   // typing replaces the refused value
    EXPECT_EQ(first_line(out), "unitconv -1 24 * 12") << pane();

    // Stored: the next conversion of the pair asks nothing.
    run(tmux("kill-session -t scr") + " 2>/dev/null");
    std::remove(out.c_str());
    start_program("prices_tmuxprog", out + " " + company_ + " unitconv");
    EXPECT_EQ(first_line(out), "unitconv -1 24 * 12") << pane();
}

}  // namespace

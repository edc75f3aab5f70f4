// The ship tail at a real terminal: the order's values beside the ones
// worked out from its lines, a negative weight refused, and F9 keeping what
// was entered.
#include <string>

#include "tmux_company.h"

namespace {

using tmuxs::run;

class ShipTailTerminal : public tmuxs::TmuxCompany {
protected:
    void send(const std::string &keys) { run(tmux("send-keys -t scr ") + keys); }
};

TEST_F(ShipTailTerminal, DefaultsShownNegativeRefusedThenAccepted)
{
    ASSERT_NO_FATAL_FAILURE(make_company([] {}));
    const std::string out = dir_ + "/tail.txt";
    start_program("shiptail_tmuxprog", out + " " + company_, 100);
    ASSERT_TRUE(shows("Packages from the lines")) << pane();
    EXPECT_TRUE(shows("Weight on the order")) << pane();
    EXPECT_TRUE(shows("0.50000")) << pane();
    EXPECT_TRUE(shows("F9 Accept")) << pane();
    send("Down");
    send("-- '-1' F9");   // a key that begins with a minus sign is no option
    ASSERT_TRUE(shows("The ship weight cannot be negative")) << pane();
    send("Enter");
    send("'3.25' F9");
    ASSERT_EQ(first_line(out), "5 3.25000") << pane();
}

}  // namespace

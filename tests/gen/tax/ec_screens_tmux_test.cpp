// A customer's EC fields at a real terminal: a VAT state without its number
// is refused with the reason shown, and both given are stored.
#include <fstream>
#include <string>

#include "ddict.h"
#include "seeded_terminal.h"

namespace {

using tmuxs::run;

class EcScreenTerminal : public tmuxs::SeededTerminal {
protected:
    void make_company()
    {
        make_seeded_company("ec", "[sysdir.m]\nkey_name,key_value\n\"SL_INSTAL\",\"YES\"\n\"ECSTATE\",\"FR\"\n"
                                  "\"NONECSTATE\",\"XX\"\n");
    }
};

TEST_F(EcScreenTerminal, VatStateWithoutNumberIsRefusedThenBothAreStored)
{
    ASSERT_NO_FATAL_FAILURE(make_company());
    const std::string refused = dir_ + "/refused.txt";
    start_program("ectrade_tmuxprog", refused + " " + company_);
    ASSERT_TRUE(shows("EC trade statistics")) << pane();
    keys("DE F9");
    EXPECT_TRUE(shows("Give both the VAT registration state and the number, or neither")) << pane();
    keys("Enter");
    keys("F1");
    EXPECT_EQ(first_line(refused), "answer 0 [] []");
    run(tmux("kill-session -t scr") + " 2>/dev/null");

    const std::string stored = dir_ + "/stored.txt";
    start_program("ectrade_tmuxprog", stored + " " + company_);
    ASSERT_TRUE(shows("EC trade statistics")) << pane();
    keys("DE Enter DE123456789 F9");
    EXPECT_EQ(first_line(stored), "answer -1 [DE] [DE123456789]") << pane();
}

} // namespace

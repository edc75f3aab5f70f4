// The pallets of a receipt at a real terminal: the first pallet's form opens
// at once with the whole quantity, a new pallet is offered the rest, a
// pallet amended above the receipt is refused, and leaving with less on
// pallets than received asks first; what is on pallets is handed back.
#include <fstream>
#include <string>

#include "tmux_company.h"

namespace {

class PalletTerminal : public tmuxs::TmuxCompany {
protected:
    void SetUp() override
    {
        tmuxs::TmuxCompany::SetUp();
        ASSERT_NO_FATAL_FAILURE(make_company([] {}));
    }
};

TEST_F(PalletTerminal, ThePalletsOfAReceiptAreEnteredOnTheBrowse)
{
    const std::string out = dir_ + "/pallets.txt";
    start_program("pallet_tmuxprog", out + " " + company_);
    // Nothing on pallets yet: the new pallet's form, offered all 10.
    ASSERT_TRUE(shows("Pallet Quantity")) << pane();
    ASSERT_TRUE(shows("Quantity            10")) << pane();
    keys("P1 Enter 4 F9");
    ASSERT_TRUE(shows("Pallets for 01 PAL")) << pane();
    ASSERT_TRUE(shows("P1                          4")) << pane();
    // F4: a new pallet, offered the 6 left.
    keys("F4");
    ASSERT_TRUE(shows("Quantity            6")) << pane();
    keys("P2 Enter F9");
    ASSERT_TRUE(shows("P2                          6")) << pane();
    // Everything is on pallets: no further pallet.
    keys("F4");
    ASSERT_TRUE(shows("The whole quantity is on pallets already")) << pane();
    keys("Enter");
    // P1 amended to 7 would put 13 on pallets: refused, the form stays.
    keys("F9");
    ASSERT_TRUE(shows("F1 Abandon  F9 Accept")) << pane();
    keys("7 F9");
    ASSERT_TRUE(shows("The pallets would hold more than the quantity to receive")) << pane();
    keys("Enter");
    keys("3 F9");
    ASSERT_TRUE(shows("P1                          3")) << pane();
    EXPECT_FALSE(std::ifstream(out).good()) << "the program waits on the browse";
    // F1 with 9 of 10 on pallets asks; F9 receives what is on them.
    keys("F1");
    ASSERT_TRUE(shows("Only 9 of 10 is on pallets")) << pane();
    keys("F9");
    EXPECT_EQ(first_line(out), "palletised=9 P1=3 P2=6") << pane();
}

}  // namespace
